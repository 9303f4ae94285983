#pragma once
// "Norvell-Elva 2": its own group-10 command table, the common live read over four channels, the stored
// measurements of its last record-list read, and its material, custom-material, moisture-type,
// compensation and temperature-unit settings.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "app/drivers/record.h"
#include "app/drivers/serial_driver.h"

namespace hc {

// The material code whose moisture values are in digits.
inline constexpr int kBuildingMoistureMaterial = 47;

// Unit text of a stored moisture value: "D" for the building-moisture material, "%" otherwise.
std::string moistureUnitForMaterial(int materialCode);

// The UTF-8 text from `start` up to the first zero byte (malformed UTF-8 fails); empty when no zero
// byte follows `start`.
std::string decodeZeroTerminatedText(std::span<const std::uint8_t> bytes, std::size_t start,
                                     std::size_t length);

// A custom-material reply: registered flag, point count, 25-byte name field, ten resistance floats, ten
// moisture floats. A point count above ten or a reply too short for its floats fails after `material`
// holds what was decoded before.
void decodeCustomMaterial(std::span<const std::uint8_t> reply, CustomMaterial& material);

class MoistureMeterDriver : public SerialDriver, public MoistureMeterOperations {
public:
    static constexpr std::string_view defaultText = "N/A";
    static constexpr int kChannelCount = 4;
    explicit MoistureMeterDriver(std::string portName);

    // The records the last record-list read returned (the same objects), less those removed since.
    const std::vector<std::shared_ptr<MoistureRecord>>& records() const { return m_records; }

    // The stored measurements, kept in `records`; an empty list without a reply, the records read
    // before a failure otherwise.
    QCoro::Task<RecordList> getRecords() override;
    // One point per channel from the kept record's entry; fails for a record not kept, an entry the
    // reply lacks, or more than four channels.
    QCoro::Task<std::vector<RecordData>> getRecordData(int numberOfChannels,
                                                       std::shared_ptr<Record> record) override;
    // Addressed by the record's position in `records`, which it leaves only once the instrument
    // answered. Fails for a record not kept, a position beyond 16 bits, or an instrument that did not
    // take it.
    QCoro::Task<> removeRecord(std::shared_ptr<Record> record) override;

    // Reads give their default after a logged failure; writes fail when the instrument did not take
    // them. None waits for the session to be idle.
    QCoro::Task<int> getMaterial() override;
    // A name in no material map fails with "No element" before anything is sent.
    QCoro::Task<> setMaterial(std::string material) override;
    QCoro::Task<std::string> getMoistureType() override;
    QCoro::Task<> setMoistureType(std::string type) override;
    QCoro::Task<TemperatureCompensation> getTemperatureCompensation() override;
    QCoro::Task<> setTemperatureCompensation(std::string mode, double temperature) override;
    // Stays connected.
    QCoro::Task<std::string> getTemperatureUnit() override;
    QCoro::Task<> setTemperatureUnits(std::string unit) override;
    QCoro::Task<std::vector<bool>> getNumberCustomMaterialsSet() override;
    // Number 1 to 3; any other fails with "Unknown Custom Material".
    QCoro::Task<CustomMaterial> getCustomMaterial(int number) override;
    // The index is limited to 0..3.
    QCoro::Task<> setSelectedCustomMaterial(int index) override;
    // Fails without a reply.
    QCoro::Task<int> getSelectedCustomMaterial() override;
    QCoro::Task<std::string> moistureUnit() override;
    // "Manual" or "Automatic"; "N/A" after a logged failure or for a code without a text.
    QCoro::Task<std::string> getSaveSingleMeasures() override;
    // A text without a code is sent as 0 ("Manual"); fails, after its log line, when the instrument
    // did not take it.
    QCoro::Task<> setSaveSingleMeasures(std::string mode) override;

protected:
    std::vector<std::shared_ptr<MoistureRecord>> m_records;

private:
    // The guarded read: the reply, or none after "No response from command <name>" was logged.
    QCoro::Task<std::optional<Bytes>> guardedRead(std::string name, Commands command, CommandForm form);
    // One code byte through the map; "N/A" after a logged failure.
    QCoro::Task<std::string> readMappedGuarded(std::string name, Commands command, CommandForm form,
                                               const valuemaps::TextCodeMap& map);
};

} // namespace hc
