#pragma once
// The points of a channel packed for the local database: about ten bytes a point where their text takes
// about a hundred, so a record of millions of points is stored and read back at the speed of the disk.
// Packing keeps exactly what reading the points' text gives: NaN and the infinities come back as NaN
// (their text is null), and a channel whose text could not be read back is never packed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/errors.h"
#include "app/drivers/record.h"

namespace hc {

// Packed points that cannot be read: "Damaged packed points: " + what.
class PackedPointsError : public Failure {
public:
    explicit PackedPointsError(const std::string& what)
        : Failure("Damaged packed points: " + what, "Damaged packed points: " + what) {}
};

// One channel's packed points in a document's set: the channel's position in the document's "channel"
// list, the byte in the document's text where the points' text belongs, the number of points and the
// packed bytes.
struct PackedChannel {
    std::uint32_t position = 0;
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    std::string_view bytes;
};

// True when the points can be packed: every date-time's year has at most six digits (a longer one
// makes the text unreadable, and packing must not make it readable).
bool canPackPoints(const std::vector<RecordDataPoint>& points);

// Adds one channel to a document's set of packed channels (an empty set is an empty string).
void appendPackedChannel(std::string& set, std::uint32_t position, std::uint64_t offset,
                         const std::vector<RecordDataPoint>& points);

// The channels of a set, in the order they were added; PackedPointsError when its framing is damaged.
std::vector<PackedChannel> packedChannels(std::string_view set);

// The points of one packed channel; PackedPointsError when they are damaged.
std::vector<RecordDataPoint> unpackPoints(const PackedChannel& channel);

} // namespace hc
