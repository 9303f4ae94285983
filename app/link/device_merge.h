#pragma once
// The device manager's list rules as pure functions over instrument records, so each rule can be
// checked on its own. Identity is `isSameDevice` (model and serial number); equality is value equality.
#include <vector>

#include "app/protocol/device_model.h"

namespace hc {

using DeviceList = std::vector<DeviceModel>;

// Keeps the first record of each (model, serial number) pair and drops the later ones.
DeviceList dedupeLastUsed(DeviceList devices);

// Every record reset to `connected` and `isAvailable` false.
DeviceList resetAllFlags(const DeviceList& devices);

// What a search result makes of the device manager's lists.
struct SearchMerge {
    DeviceList devices;
    DeviceList lastUsedDevices;
    DeviceList selectedDevices;
    // Members of the shared set that the search did not find again.
    DeviceList sharedToRemove;
};

// Last-used entries found again become the found record (the last matching one) marked available, the
// others are reset and leave the selection; connected instruments not found leave the connected list;
// the first found instrument is selected when nothing is.
SearchMerge mergeSearchResult(const DeviceList& found, const DeviceList& lastUsed, const DeviceList& devices,
                              const DeviceList& selected, const DeviceList& shared);

// The connected instruments that some available instrument matches, in order.
DeviceList keepAvailable(const DeviceList& devices, const DeviceList& available);

// What a disconnect of one instrument makes of the lists. A list that does not hold the instrument is
// left as it is.
struct DisconnectMerge {
    DeviceList selectedDevices;
    DeviceList lastUsedDevices;
    DeviceList devices;
    DeviceList foundDevices;
};
DisconnectMerge mergeDisconnect(const DeviceModel& device, const DeviceList& selected,
                                const DeviceList& lastUsed, const DeviceList& devices,
                                const DeviceList& found);

// The list without its first entry equal to the record.
DeviceList removeFirstEqual(DeviceList devices, const DeviceModel& device);

// Drops the first selected entry that is the same instrument, or appends the record when there is none.
DeviceList toggleSelection(DeviceList selected, const DeviceModel& device);

// For each found instrument, and for each selected one that is the same instrument, the found record.
DeviceList connectedFromSelection(const DeviceList& found, const DeviceList& selected);

// Each connected instrument replaces the first last-used entry of the same instrument or is appended;
// the result is deduplicated.
DeviceList mergeConnectedIntoLastUsed(DeviceList lastUsed, const DeviceList& connected);

} // namespace hc
