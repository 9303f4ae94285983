/*
 * Checks how the update preferences controller turns events into a state and into stored entries.
 * A test starts a controller on a shared preference store, adds events, and compares both the
 * published state and what a second store reads from the file. Starting another controller on the
 * same file stands for the next start of the application. The events take effect within add(), as
 * the tests read the state straight after it.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/base/preference_store.h"
#include "app/shell/update_preferences_controller.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// The keys in the order in which the five values of a state are written in the expectations below:
// notification, user decides, automatic, automatic firmware, automatic software.
const char* const kKeys[] = {"updateNotification", "userDefinedUpdates", "automaticUpdates",
                             "automaticFirmwareUpdate", "automaticSoftwareUpdate"};

class UpdatePreferencesTest : public ::testing::Test {
protected:
    // Adds the load request at once, so the returned controller already shows what the file holds.
    // Calling it again in the same test gives a second controller on the same store.
    std::unique_ptr<UpdatePreferencesController> start() {
        auto controller = std::make_unique<UpdatePreferencesController>(preferences);
        controller->add(UpdatePreferencesLoadRequested{});
        return controller;
    }
    // The stored entries by key; keys without an entry are left out.
    std::map<std::string, bool> stored() {
        std::map<std::string, bool> entries;
        // A separate store is opened on the file, so the result shows what was written to disk and
        // not what the shared store may hold in memory.
        PreferenceStore reader(file());
        for (const char* key : kKeys) {
            if (const auto value = test::runTask(reader.readBool(key))) {
                entries[key] = *value;
            }
        }
        return entries;
    }
    std::filesystem::path file() const { return folder.path() / kPreferencesFileName; }

    // Must stay above preferences, whose initialiser calls file() and so needs the folder's path.
    test::TempDir folder;
    PreferenceStore preferences{file()};
};

using S = UpdatePreferencesState;

TEST_F(UpdatePreferencesTest, AFirstStartLetsTheUserDecideAndWritesNothing) {
    const auto updates = start();
    EXPECT_EQ(updates->state(), (S{false, true, false, false, false}));
    // Loading the defaults must not create the file; entries appear once the user has chosen
    // something.
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(UpdatePreferencesTest, TheTwoAnswersExcludeEachOtherAndUserDefinedClearsTheAutomaticChoices) {
    const auto updates = start();
    updates->add(AutomaticUpdatesChosen{});
    EXPECT_EQ(updates->state(), (S{false, false, true, false, false}));
    // Choosing writes the two answers alone. The other three keys have no entry yet, which
    // stored() tells apart from an entry that is false.
    EXPECT_EQ(stored(),
              (std::map<std::string, bool>{{"userDefinedUpdates", false}, {"automaticUpdates", true}}));

    updates->add(AutomaticSoftwareUpdateToggled{});
    updates->add(AutomaticFirmwareUpdateToggled{});
    updates->add(UpdateNotificationToggled{});
    EXPECT_EQ(updates->state(), (S{true, false, true, true, true}));
    // Choosing automatic again while it is already chosen must not reset the two sub-choices,
    // unlike the switch to user-defined below.
    updates->add(AutomaticUpdatesChosen{});
    EXPECT_EQ(updates->state(), (S{true, false, true, true, true})) << "the sub-choices keep their values";

    updates->add(UserDefinedUpdatesChosen{});
    // Both automatic sub-choices fall back to false, in the state and in the file, while the
    // notification choice is independent and stays true.
    EXPECT_EQ(updates->state(), (S{true, true, false, false, false}));
    EXPECT_EQ(stored(), (std::map<std::string, bool>{{"updateNotification", true},
                                                     {"userDefinedUpdates", true},
                                                     {"automaticUpdates", false},
                                                     {"automaticFirmwareUpdate", false},
                                                     {"automaticSoftwareUpdate", false}}));

    // The page disables these while the user decides; the controller still carries them out.
    updates->add(AutomaticFirmwareUpdateToggled{});
    EXPECT_EQ(updates->state(), (S{true, true, false, true, false}));
    EXPECT_TRUE(stored().at("automaticFirmwareUpdate"));
    EXPECT_EQ(start()->state(), (S{true, true, false, true, false})) << "read again at the next start";
}

TEST_F(UpdatePreferencesTest, StoredEntriesReplaceOnlyTheirOwnFields) {
    test::runTask(preferences.writeValue("automaticUpdates", true));
    test::runTask(preferences.writeValue("automaticSoftwareUpdate", true));
    // Both answers are true here: userDefinedUpdates has no entry and keeps its initial true,
    // while automaticUpdates is read from the file. The load does not enforce the exclusion that
    // the events keep.
    EXPECT_EQ(start()->state(), (S{false, true, true, false, true}));

    // A value of another type ends the load: nothing is published, the initial values stay.
    test::runTask(preferences.writeValue("userDefinedUpdates", "yes"));
    // The two entries written earlier are still in the file and readable, yet they do not show
    // either: a load is published as a whole or not at all.
    EXPECT_EQ(start()->state(), S{});
}

} // namespace
} // namespace hc
