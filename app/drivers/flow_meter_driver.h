#pragma once
// "Norvell-Riva", "Norvell-Riva 5", "Norvell-Riva 5+": shared command table and its own live read of
// the current results (eight values; the largest float marks a disconnected sensor); the measuring
// setup kept in the instrument. The setup commands leave the instrument connected.
#include <string_view>

#include "app/drivers/serial_driver.h"

namespace hc {

class FlowMeterDriver : public SerialDriver, public FlowMeterOperations {
public:
    static constexpr std::string_view defaultText = "N/A";
    static constexpr int liveValueCount = 8;
    // The value the instrument reports for a disconnected sensor (the largest single-precision number).
    static constexpr double missingValue = 3.4028234663852886e38;

    explicit FlowMeterDriver(std::string portName);

    QCoro::Task<MeasurementValues> getMeasurementValues() override;
    // 05 1F through the flow meter's own unit map.
    QCoro::Task<std::string> getTemperatureUnit() override;

    // Texts decode through the flow-meter maps ("N/A" without a reply or for a code without an entry);
    // numbers are single-precision floats in the instrument's unit (0.0 without a reply or for a reply
    // too short). A map read whose reply lacks its bytes is a RangeError, after the transaction ended.
    QCoro::Task<std::string> readUnitFlowRate() override;
    QCoro::Task<> writeUnitFlowRate(std::string unit) override;
    QCoro::Task<std::string> readUnitFlowVelocity() override;
    QCoro::Task<> writeUnitFlowVelocity(std::string unit) override;
    QCoro::Task<std::string> readUnitVolume() override;
    QCoro::Task<> writeUnitVolume(std::string unit) override;
    QCoro::Task<std::string> readUnitQuantityOfHeat() override;
    QCoro::Task<> writeUnitQuantityOfHeat(std::string unit) override;
    QCoro::Task<std::string> readUnitPower() override;
    QCoro::Task<> writeUnitPower(std::string unit) override;
    QCoro::Task<> writeUnitTemperature(std::string unit) override;
    QCoro::Task<std::string> readCurrencyUnit() override;
    QCoro::Task<> writeCurrencyUnit(std::string currency) override;
    QCoro::Task<std::optional<double>> readCostsPerUnit() override;
    QCoro::Task<> writeCostsPerUnit(double value) override;

    QCoro::Task<AlarmMeasurand> readAlarmMeasurand() override;
    QCoro::Task<> writeAlarmMeasurand(AlarmMeasurand value) override;
    QCoro::Task<std::string> readAlarmMode() override;
    QCoro::Task<> writeAlarmMode(std::string mode) override;
    QCoro::Task<std::optional<double>> readAlarmUpperLimit() override;
    QCoro::Task<> writeAlarmUpperLimit(double value) override;
    QCoro::Task<std::optional<double>> readAlarmLowerLimit() override;
    QCoro::Task<> writeAlarmLowerLimit(double value) override;

    QCoro::Task<std::string> readPipeMaterial() override;
    QCoro::Task<> writePipeMaterial(std::string material) override;
    QCoro::Task<std::optional<double>> readOuterPipeDiameter() override;
    QCoro::Task<> writeOuterPipeDiameter(double value) override;
    QCoro::Task<std::optional<double>> readInnerPipeDiameter() override;
    QCoro::Task<> writeInnerPipeDiameter(double value) override;
    QCoro::Task<std::optional<double>> readPipeWallThickness() override;
    QCoro::Task<> writePipeWallThickness(double value) override;
    QCoro::Task<std::string> readLinerMaterial() override;
    QCoro::Task<> writeLinerMaterial(std::string material) override;
    QCoro::Task<std::optional<double>> readLinerThickness() override;
    QCoro::Task<> writeLinerThickness(double value) override;
    QCoro::Task<std::string> readFluidType() override;
    QCoro::Task<> writeFluidType(std::string fluid) override;
    QCoro::Task<std::string> readMeasurementMethod() override;
    QCoro::Task<> writeMeasurementMethod(std::string method) override;
    QCoro::Task<std::string> readTransducerType() override;
    QCoro::Task<> writeTransducerType(std::string type) override;
    QCoro::Task<std::string> readDistanceUnit() override;
    QCoro::Task<> writeDistanceUnit(std::string unit) override;
    QCoro::Task<std::optional<double>> readFlowVelocityThreshold() override;
    QCoro::Task<> writeFlowVelocityThreshold(double value) override;
    // Written as a float, read back as the whole seconds of byte 0 (0 without a reply).
    QCoro::Task<std::optional<int>> readDampingTime() override;
    QCoro::Task<> writeDampingTime(double seconds) override;

    QCoro::Task<std::optional<double>> readManualCompensationTemp() override;
    QCoro::Task<> writeManualCompensationTemp(double value) override;
    // K without a reply.
    QCoro::Task<ThermometerCouple> readThermocoupleType(int channel) override;
    QCoro::Task<> writeThermocoupleType(int channel, ThermometerCouple type) override;
    QCoro::Task<std::optional<double>> readTemperatureChannelOffset(int channel) override;
    QCoro::Task<> writeTemperatureChannelOffset(int channel, double offset) override;

    // Groups of the record's own channel count; the largest float marks a disconnected sensor. The
    // instrument stays connected.
    QCoro::Task<std::vector<RecordData>> getRecordData(int numberOfChannels,
                                                       std::shared_ptr<Record> record) override;

protected:
    // The flow meter's own logger codes (group 08); a start or stop without a reply gives invalidValue.
    const LoggerCommands& loggerCommands() const override;

private:
    QCoro::Task<std::optional<double>> readFloat(std::string name, Commands command,
                                                 std::optional<std::vector<int>> data = std::nullopt);
    QCoro::Task<> writeBytes(std::string name, Commands command, std::vector<int> data);
    QCoro::Task<> writeFloat(std::string name, Commands command, double value);
    QCoro::Task<> writeCode(std::string name, Commands command, const valuemaps::TextCodeMap& map,
                            const std::string& text);
};

} // namespace hc
