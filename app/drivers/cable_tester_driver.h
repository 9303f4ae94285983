#pragma once
// "Norvell-Yuna 1": its own command table (identification 05 01), the common live read over one
// channel, its length unit and offset, and its predefined and custom cable lists.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/drivers/serial_driver.h"

namespace hc {

// The device code of a cable type: its declared position.
int cableTypeCode(CableType type);
// The first of communication, coax, installation whose name occurs in the text (case counts).
std::optional<CableType> cableTypeFromText(std::string_view text);
// A 46-byte cable entry: Name (20 bytes), a spare byte, Type (20 bytes), a spare byte, VoP float. A
// shorter block fails with a RangeError.
CableModel cableModelFromBytes(std::span<const std::uint8_t> block);
// The 25-byte block of a cable to add; a name over 20 UTF-8 bytes or a Type without a cable-type name
// fails.
Bytes customCableBlock(const CableModel& cable);

class CableTesterDriver : public SerialDriver, public CableTesterOperations {
public:
    static constexpr int fixedChannelCount = 1;
    explicit CableTesterDriver(std::string portName);

    // Reads give their default (nothing for the lists, an empty model) without a reply; writes fail
    // when the instrument did not take them.
    QCoro::Task<std::string> readUnitYuna() override;
    // "ft" sends 1, any other text 0.
    QCoro::Task<> writeUnitsYuna(std::string unit) override;
    QCoro::Task<std::optional<double>> getOffsetValueYuna() override;
    // Neither connects nor ejects.
    QCoro::Task<> setOffsetValueYuna(double value) override;
    QCoro::Task<std::vector<std::string>> getPredefinedCablesList() override;
    QCoro::Task<std::vector<std::string>> getCustomCablesList() override;
    QCoro::Task<CableModel> getPredefinedCableData(int index, CableType type) override;
    QCoro::Task<CableModel> getCustomCableData(int index) override;
    QCoro::Task<CableModel> getSelectedCableData() override;
    QCoro::Task<> selectPredefinedCable(int index, CableType type) override;
    QCoro::Task<> selectCustomCable(int index) override;
    QCoro::Task<> addCustomCable(CableModel cable) override;
    QCoro::Task<> deleteCustomCable(int index) override;
    QCoro::Task<> deleteAllCustomCables() override;

private:
    QCoro::Task<CableModel> readCable(std::string name, Commands command,
                                      std::optional<std::vector<int>> data);
    QCoro::Task<std::vector<std::string>> readList(std::string name, Commands command,
                                                   std::optional<int> extraReplyBytes);
};

} // namespace hc
