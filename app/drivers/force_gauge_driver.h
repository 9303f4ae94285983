#pragma once
// "Norvell-Brio Q" and "Halden Calder": the force gauge's own command table, whose gauge settings come
// in two generations chosen by the firmware major version (below 2: group 10, else group 80), and its
// own one-value live read (kilograms below firmware 2, newtons from then on).
#include <string_view>

#include "app/drivers/serial_driver.h"

namespace hc {

class ForceGaugeDriver : public SerialDriver, public ForceGaugeOperations {
public:
    static constexpr std::string_view defaultText = "N/A";
    // Sampling rate in Hz the rate read answers without a reply.
    static constexpr int defaultSamplingRate = 5;

    explicit ForceGaugeDriver(std::string portName);

    // Connects when needed; one value, one ok state; an empty list when the payload is too short.
    QCoro::Task<MeasurementValues> getMeasurementValues() override;
    // The first-generation command below firmware 2, else the second.
    Commands byFirmware(Commands firstGeneration, Commands secondGeneration) const;

    // The gauge settings, each in the generation of the cached firmware and each ejecting the gauge.
    // Texts decode through the force-gauge maps ("N/A" without a reply or for a code without an entry);
    // numbers are single-precision floats (0.0 without a reply).
    QCoro::Task<std::string> getWeightUnit() override;
    // Without the idle wait.
    QCoro::Task<> setWeightUnit(std::string unit) override;
    QCoro::Task<std::string> getAreaUnit() override;
    QCoro::Task<> setAreaUnit(std::string unit) override;
    QCoro::Task<std::optional<double>> getAreaValue() override;
    QCoro::Task<> setAreaValue(double value) override;
    // gOption is always 0; the second generation puts its float after a leading byte.
    QCoro::Task<GravitySetting> getGravityValue() override;
    QCoro::Task<> setGravityValue(GravitySetting value) override;
    QCoro::Task<std::optional<double>> getZerosThreshold() override;
    QCoro::Task<> setZerosThreshold(double value) override;
    // Compression only for byte 1; tension otherwise and without a reply.
    QCoro::Task<std::optional<MeasuringDirection>> getMeasuringDirection() override;
    QCoro::Task<> setMeasuringDirection(MeasuringDirection direction) override;
    QCoro::Task<std::string> getAlarmMode() override;
    QCoro::Task<> setAlarmMode(std::string mode) override;
    // The limits travel in the base unit of the generation (kilograms, then newtons) and are converted
    // from and to the instrument's force unit with its gravity, each read in its own transaction. A
    // conversion never runs on what the instrument did not give: without a force unit, or without a
    // gravity the unit needs, both fail and the write sends nothing. Both flags read as on.
    QCoro::Task<std::optional<AlarmLimits>> getAlarmLimits() override;
    // The limit texts must be numbers; the enabled flags are not sent.
    QCoro::Task<> setAlarmLimits(AlarmLimits limits) override;

    // The logger's sampling rate through the generation's rate table; 5 Hz without a reply or for a
    // code outside it. A rate outside the table is written as code 0.
    QCoro::Task<int> getDataLoggingSamplingRate() override;
    QCoro::Task<> setDataLoggingSamplingRate(int rate) override;
    // A condition in the caller's force unit. The first generation reads mode and data in one reply;
    // the second reads the mode and then the limit or time in exchanges of their own. Without a reply,
    // or when the data cannot be had (a limit never converts with a gravity the instrument did not
    // give), a manual condition.
    QCoro::Task<LoggingCondition> getDataLoggingStartCondition(std::string unit) override;
    QCoro::Task<LoggingCondition> getDataLoggingStopCondition(std::string unit) override;
    // The first generation sends mode and data in one write; the second writes the limit or time first
    // and the mode second. A duration is sent as manual. A date mode without a date fails (first
    // generation) or writes the mode alone (second); a limit that needs a gravity the instrument did not
    // give fails before anything is written.
    QCoro::Task<> setDataLoggingStartCondition(LoggingCondition condition, std::string unit) override;
    QCoro::Task<> setDataLoggingStopCondition(LoggingCondition condition, std::string unit) override;
    // Second-generation limits in newtons, whatever the firmware; 0 without a reply or for a short one.
    // None when the gauge did not give the limit.
    QCoro::Task<std::optional<double>> getDataLoggerStartLimit();
    QCoro::Task<std::optional<double>> getDataLoggerStopLimit();
    QCoro::Task<> setDataLoggerStartLimit(double limit);
    QCoro::Task<> setDataLoggerStopLimit(double limit);
    // Through the second generation's condition codes, whatever the firmware.
    QCoro::Task<> setStartMode(DataLoggerMode mode) override;
    QCoro::Task<> setStopMode(DataLoggerMode mode) override;
    QCoro::Task<> setDataLoggingCondition(Commands command, std::vector<int> payload);

    // Its records in the generation's layout, read until the line falls silent; an empty list without a
    // reply.
    QCoro::Task<RecordList> getRecords() override;
    // First generation: calibrated raw values, then the area read the instrument expects after a download
    // (a missing reply is logged and keeps the record). Second generation: newtons converted into the
    // gauge's force unit, refused when that needs a gravity the gauge did not give.
    QCoro::Task<std::vector<RecordData>> getRecordData(int numberOfChannels,
                                                       std::shared_ptr<Record> record) override;

private:
    QCoro::Task<LoggingCondition> readCondition(bool start, std::string unit);
    QCoro::Task<> writeCondition(bool start, LoggingCondition condition, std::string unit);
    QCoro::Task<std::optional<double>> readLimit(std::string name, Commands command);
    QCoro::Task<> writeLimit(std::string name, Commands command, double limit);

    struct ForceBasis {
        std::string unit;
        double gravity = 0.0;
    };
    // The force unit and gravity the limits convert with; fails for `name` when one is missing.
    QCoro::Task<ForceBasis> alarmLimitBasis(std::string name);
    QCoro::Task<std::optional<double>> readFloat(std::string name, Commands first, Commands second);
    QCoro::Task<> writeBytes(std::string name, Commands first, Commands second, std::vector<int> data,
                             CommandForm form = {});
};

} // namespace hc
