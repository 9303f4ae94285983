// The device manager's list rules, as tables over the pure merge functions.
#include <gtest/gtest.h>

#include "app/link/device_merge.h"
#include "tests/link/device_fixtures.h"

namespace hc {

namespace {

using namespace test_devices;

// Feeds literal device lists to the pure merge functions and compares what they return with the
// exact lists expected. Search merging is table-driven: rows supply the inputs and the resulting
// SearchMerge, and one parameterised body checks them; the other functions have small tests of
// their own. Being the same instrument is looser than being equal: kadoA and kadoAOtherPort match
// as one instrument yet are different records. The expectations therefore pin down which record
// survives a merge and where in the list it stands.
const DeviceModel rivaBStored = stored("Norvell-Riva 5", "B2");
const DeviceModel yunaStored = stored("Norvell-Yuna 1", "Y9");

struct SearchCase {
    const char* name;
    // Same order as the parameters of mergeSearchResult. All five share one type, so a row with
    // two lists swapped still compiles and silently tests another situation.
    DeviceList found, lastUsed, devices, selected, shared;
    // Rows brace this as connected, last used, selected, shared to remove; the inputs above put
    // last used before connected.
    SearchMerge expected;
};

class SearchMergeTest : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchMergeTest, MergesTheSearchResultIntoTheLists) {
    const auto& c = GetParam();
    const auto merge = mergeSearchResult(c.found, c.lastUsed, c.devices, c.selected, c.shared);
    EXPECT_EQ(merge.devices, c.expected.devices);
    EXPECT_EQ(merge.lastUsedDevices, c.expected.lastUsedDevices);
    EXPECT_EQ(merge.selectedDevices, c.expected.selectedDevices);
    // Holds what must leave the shared set, not what stays in it: with {kadoA, rivaB} shared and
    // only kadoA's instrument found again, it is {rivaB}.
    EXPECT_EQ(merge.sharedToRemove, c.expected.sharedToRemove);
}

// The last argument turns each row's name into a test name suffix, so names must be unique and
// made of letters, digits or underscores. In the row where nothing is found, kadoA is a last-used
// entry that went missing and so leaves the selection, while moroC, which is not in the last-used
// list, stays selected; both still have to leave the shared set.
INSTANTIATE_TEST_SUITE_P(
    Combinations, SearchMergeTest,
    testing::Values(SearchCase{"EmptySelectionSelectsTheFirstFound",
                               {kadoA, rivaB, moroC},
                               {},
                               {},
                               {},
                               {},
                               {{}, {}, {kadoA}, {}}},
                    SearchCase{"SelectedInstrumentFoundAgainKeepsTheSelection",
                               {kadoA, rivaB, moroC},
                               {},
                               {},
                               {rivaB},
                               {},
                               {{}, {}, {rivaB}, {}}},
                    SearchCase{"LastUsedFoundAgainBecomesTheFoundRecordAvailable",
                               {kadoA},
                               {kadoAStored, rivaBStored},
                               {},
                               {kadoA},
                               {},
                               {{}, {kadoA.copyWith(true), resetDeviceFlags(rivaBStored)}, {kadoA}, {}}},
                    SearchCase{"LastUsedNotFoundIsResetAndLeavesTheSelection",
                               {kadoA},
                               {rivaB, kadoAStored},
                               {},
                               {rivaB, kadoA},
                               {},
                               {{}, {resetDeviceFlags(rivaB), kadoA}, {kadoA}, {}}},
                    SearchCase{"NothingFoundEmptiesConnectedAndSharedAndKeepsOtherSelections",
                               {},
                               {kadoA, rivaBStored},
                               {kadoA},
                               {kadoA, moroC},
                               {kadoA, moroC},
                               {{}, {resetDeviceFlags(kadoA), rivaBStored}, {moroC}, {kadoA, moroC}}},
                    SearchCase{"SeveralFoundRecordsOfOneLastUsedEntryTheLastWins",
                               {kadoA, kadoAOtherPort},
                               {kadoAStored},
                               {},
                               {kadoA},
                               {},
                               {{}, {kadoAOtherPort}, {kadoA}, {}}},
                    SearchCase{"ConnectedFoundAgainKeepOldRecordsOthersLeave",
                               {kadoAOtherPort, moroC},
                               {},
                               {kadoA, rivaB},
                               {kadoA},
                               {kadoA, rivaB},
                               {{kadoA}, {}, {kadoA}, {rivaB}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceMerge, DedupeKeepsTheFirstRecordOfEachInstrument) {
    // Shares the serial "B2" with rivaBStored but not the name, and must survive: a matching
    // serial alone does not make two records the same instrument.
    const auto riva5Plus = stored("Norvell-Riva 5+", "B2");
    EXPECT_EQ(dedupeLastUsed({kadoAStored, rivaBStored, kadoA, riva5Plus, kadoAOtherPort}),
              (DeviceList{kadoAStored, rivaBStored, riva5Plus}));
    EXPECT_EQ(dedupeLastUsed({}), DeviceList{});
}

TEST(DeviceMerge, ToggleDropsTheSameInstrumentOrAppends) {
    struct Case {
        DeviceList selected;
        DeviceModel toggled;
        DeviceList expected;
    };
    // Removal keeps the order of the remaining entries, and a new entry goes to the end, as in
    // {rivaB} becoming {rivaB, kadoA}.
    const Case cases[] = {
        {{}, kadoA, {kadoA}},
        {{rivaB}, kadoA, {rivaB, kadoA}},
        {{rivaB, kadoA}, kadoA, {rivaB}},
        // An entry of the same instrument on another port is removed, not doubled.
        {{kadoAOtherPort, rivaB}, kadoA, {rivaB}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toggleSelection(c.selected, c.toggled), c.expected);
    }
    // Toggling twice restores the list because the instrument was absent at the start. Starting
    // from {kadoAOtherPort, rivaB} it would give {rivaB, kadoA} instead.
    EXPECT_EQ(toggleSelection(toggleSelection({rivaB}, kadoA), kadoA), DeviceList{rivaB});
}

TEST(DeviceMerge, ConnectingTakesTheFoundRecordsOfTheSelection) {
    // The result follows the order of the found list, not of the selection, and takes the found
    // record kadoA where the selection holds kadoAStored.
    EXPECT_EQ(connectedFromSelection({kadoA, rivaB, moroC}, {moroC, kadoAStored}),
              (DeviceList{kadoA, moroC}));
    // Two found records of one instrument both connect.
    EXPECT_EQ(connectedFromSelection({kadoA, kadoAOtherPort}, {kadoA}), (DeviceList{kadoA, kadoAOtherPort}));
    EXPECT_EQ(connectedFromSelection({kadoA}, {}), DeviceList{});
}

TEST(DeviceMerge, SavingMergesConnectedInstrumentsIntoTheLastUsedList) {
    // One already listed is replaced in place, the other appended at the end.
    EXPECT_EQ(mergeConnectedIntoLastUsed({yunaStored, kadoAStored}, {kadoA, rivaB}),
              (DeviceList{yunaStored, kadoA, rivaB}));
    // Two connected records of one instrument leave one entry: the later one replaces the earlier.
    EXPECT_EQ(mergeConnectedIntoLastUsed({}, {kadoA, kadoAOtherPort}), DeviceList{kadoAOtherPort});
}

TEST(DeviceMerge, AvailabilityKeepsConnectedInstrumentsStillPresent) {
    // The second list only decides who stays. The records come from the first, so kadoA keeps its
    // old port although the instrument was seen on the other one.
    EXPECT_EQ(keepAvailable({kadoA, rivaB, moroC}, {moroC, kadoAOtherPort}), (DeviceList{kadoA, moroC}));
}

TEST(DeviceMerge, DisconnectTouchesOnlyTheListsHoldingTheInstrument) {
    // All the list arguments have the same type, so the compiler cannot catch a swap; the second
    // is the last-used list and the fourth the found list.
    const auto inAll = mergeDisconnect(kadoA, {rivaB, kadoA}, {kadoA.copyWith(true), rivaBStored},
                                       {kadoA, rivaB}, {kadoA, rivaB, kadoAOtherPort});
    EXPECT_EQ(inAll.selectedDevices, DeviceList{rivaB});
    // Disconnecting does not forget the instrument: its last-used entry keeps its place and only
    // has the flag set by copyWith turned off.
    EXPECT_EQ(inAll.lastUsedDevices, (DeviceList{kadoA.copyWith(false), rivaBStored}));
    EXPECT_EQ(inAll.devices, DeviceList{rivaB});
    // Only the first entry of the instrument goes.
    EXPECT_EQ(inAll.foundDevices, (DeviceList{rivaB, kadoAOtherPort}));

    // An instrument missing from every list leaves them all as they were.
    const auto inNone = mergeDisconnect(moroC, {rivaB}, {rivaBStored}, {rivaB}, {rivaB});
    EXPECT_EQ(inNone.selectedDevices, DeviceList{rivaB});
    EXPECT_EQ(inNone.lastUsedDevices, DeviceList{rivaBStored});
    EXPECT_EQ(inNone.devices, DeviceList{rivaB});
    EXPECT_EQ(inNone.foundDevices, DeviceList{rivaB});
}

TEST(DeviceMerge, RemovingALastUsedEntryTakesTheFirstEqualOne) {
    // Equal duplicates are removed one at a time, so the second rivaBStored is still there, now at
    // the end.
    EXPECT_EQ(removeFirstEqual({rivaBStored, kadoAStored, rivaBStored}, rivaBStored),
              (DeviceList{kadoAStored, rivaBStored}));
    // The same instrument with other values is not equal and stays.
    EXPECT_EQ(removeFirstEqual({kadoA}, kadoAOtherPort), DeviceList{kadoA});
}

} // namespace
} // namespace hc
