/*
 * Works out the next contents of the device lists from the current ones; arguments are copied or
 * only read, so callers must store what is returned. The lookups compare by isSameDevice, so a
 * record whose flags have changed still finds its instrument, while removeFirstEqual compares
 * whole records with ==. The search and disconnect merges fill one struct with several lists, so
 * the caller can replace related lists together.
 */
#include "app/link/device_merge.h"

#include <algorithm>

namespace hc {
namespace {

bool anyMatches(const DeviceList& list, const DeviceModel& device) {
    return std::any_of(list.begin(), list.end(),
                       [&](const DeviceModel& d) { return isSameDevice(d, device); });
}

DeviceList::iterator firstSame(DeviceList& list, const DeviceModel& device) {
    return std::find_if(list.begin(), list.end(),
                        [&](const DeviceModel& d) { return isSameDevice(d, device); });
}

} // namespace

DeviceList dedupeLastUsed(DeviceList devices) {
    DeviceList kept;
    for (auto& device : devices) {
        // Compares against the records already kept, so the earliest one wins and order is
        // preserved. The record is moved only after this test has read it.
        if (!anyMatches(kept, device)) {
            kept.push_back(std::move(device));
        }
    }
    return kept;
}

DeviceList resetAllFlags(const DeviceList& devices) {
    DeviceList result;
    result.reserve(devices.size());
    for (const auto& device : devices) {
        result.push_back(resetDeviceFlags(device));
    }
    return result;
}

SearchMerge mergeSearchResult(const DeviceList& found, const DeviceList& lastUsed, const DeviceList& devices,
                              const DeviceList& selected, const DeviceList& shared) {
    SearchMerge merge;
    merge.lastUsedDevices = lastUsed;
    // There is no break after a match: when the search lists an instrument twice, the later record
    // overwrites the earlier one.
    for (auto& entry : merge.lastUsedDevices) {
        for (const auto& foundDevice : found) {
            if (isSameDevice(entry, foundDevice)) {
                entry = foundDevice.copyWith(true);
            }
        }
    }

    merge.selectedDevices = selected;
    for (std::size_t i = 0; i < merge.lastUsedDevices.size(); ++i) {
        if (anyMatches(found, merge.lastUsedDevices[i])) {
            continue;
        }
        // A copy, because the slot is overwritten on the next line while the erase below still
        // compares against the record.
        const DeviceModel missing = merge.lastUsedDevices[i];
        merge.lastUsedDevices[i] = resetDeviceFlags(missing);
        std::erase_if(merge.selectedDevices, [&](const DeviceModel& d) { return isSameDevice(d, missing); });
    }

    std::copy_if(devices.begin(), devices.end(), std::back_inserter(merge.devices),
                 [&](const DeviceModel& d) { return anyMatches(found, d); });
    std::copy_if(shared.begin(), shared.end(), std::back_inserter(merge.sharedToRemove),
                 [&](const DeviceModel& d) { return !anyMatches(found, d); });

    // Must follow the loop that empties the selection of missing instruments. With last-used [A],
    // selected [A] and found [B], A is erased above and B becomes the selection.
    if (merge.selectedDevices.empty() && !found.empty()) {
        merge.selectedDevices.push_back(found.front());
    }
    return merge;
}

DeviceList keepAvailable(const DeviceList& devices, const DeviceList& available) {
    DeviceList result;
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(result),
                 [&](const DeviceModel& d) { return anyMatches(available, d); });
    return result;
}

DisconnectMerge mergeDisconnect(const DeviceModel& device, const DeviceList& selected,
                                const DeviceList& lastUsed, const DeviceList& devices,
                                const DeviceList& found) {
    DisconnectMerge merge{selected, lastUsed, devices, found};
    // Removes at most one entry per list. The end check is required, since erasing end() is
    // undefined.
    const auto dropFirstSame = [&](DeviceList& list) {
        if (auto it = firstSame(list, device); it != list.end()) {
            list.erase(it);
        }
    };
    dropFirstSame(merge.selectedDevices);
    // Unlike the other three lists, this one keeps its entry and only has the flag rewritten, so
    // the instrument stays known after a disconnect.
    if (auto it = firstSame(merge.lastUsedDevices, device); it != merge.lastUsedDevices.end()) {
        *it = it->copyWith(false);
    }
    dropFirstSame(merge.devices);
    dropFirstSame(merge.foundDevices);
    return merge;
}

DeviceList removeFirstEqual(DeviceList devices, const DeviceModel& device) {
    // A record of the same instrument with any differing compared field does not match and stays.
    if (auto it = std::find(devices.begin(), devices.end(), device); it != devices.end()) {
        devices.erase(it);
    }
    return devices;
}

DeviceList toggleSelection(DeviceList selected, const DeviceModel& device) {
    if (auto it = firstSame(selected, device); it != selected.end()) {
        selected.erase(it);
    } else {
        selected.push_back(device);
    }
    return selected;
}

DeviceList connectedFromSelection(const DeviceList& found, const DeviceList& selected) {
    DeviceList connected;
    for (const auto& foundDevice : found) {
        for (const auto& chosen : selected) {
            // Yields one record per matching pair in found order, so an instrument selected twice
            // appears twice.
            if (isSameDevice(foundDevice, chosen)) {
                connected.push_back(foundDevice);
            }
        }
    }
    return connected;
}

DeviceList mergeConnectedIntoLastUsed(DeviceList lastUsed, const DeviceList& connected) {
    for (const auto& device : connected) {
        if (auto it = firstSame(lastUsed, device); it != lastUsed.end()) {
            *it = device;
        } else {
            lastUsed.push_back(device);
        }
    }
    // Updating the first match and then keeping first records lets the fresh record survive.
    // Last-used [A, B, A] with connected [A', C] becomes [A', B, A, C] and then [A', B, C].
    return dedupeLastUsed(std::move(lastUsed));
}

} // namespace hc
