#pragma once
// "Norvell-Elva 2": its own group-10 command table, the common live read over four channels, and the
// stored measurements of its last record-list read.
#include <string_view>
#include <vector>

#include "app/drivers/record.h"
#include "app/drivers/serial_driver.h"

namespace hc {

class MoistureMeterDriver : public SerialDriver {
public:
    static constexpr std::string_view defaultText = "N/A";
    static constexpr int kChannelCount = 4;
    explicit MoistureMeterDriver(std::string portName);

    // The list the last record-list read returned.
    const std::vector<MoistureRecord>& records() const { return m_records; }

protected:
    std::vector<MoistureRecord> m_records;
};

} // namespace hc
