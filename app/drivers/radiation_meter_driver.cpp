/*
 * Reads live values, unit texts and stored records over the exchanges inherited from SerialDriver.
 * A live read holds one transaction while three single-value reads run in turn, then puts the
 * values in channel order. A record download fetches the record list first, because the scaling
 * depends on unit texts found there, and then the record's data. Both replies are kept as outcomes
 * until the eject is done; only then are they opened, checked and decoded.
 */
#include "app/drivers/radiation_meter_driver.h"

#include <limits>

#include "app/base/log.h"
#include "app/base/text_forms.h"

namespace hc {
namespace {

// Idle wait and eject, no connect step.
constexpr CommandForm kRadiationUnitForm{true, false, true};

} // namespace

RadiationMeterDriver::RadiationMeterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellZeta3) {}

QCoro::Task<std::string> RadiationMeterDriver::getRadiationUnit() {
    return readMapped("getRadiationUnit", Commands::cmdGetRadiationUnit, kRadiationUnitForm,
                      valuemaps::radiation::radiationUnit());
}

QCoro::Task<std::string> RadiationMeterDriver::getPulsesUnit() {
    return readMapped("getPulsesUnit", Commands::cmdGetPulseUnit, kRadiationUnitForm,
                      valuemaps::radiation::pulseUnit());
}

// Opens no transaction itself; getMeasurementValues holds one around its three calls. The value is
// the first four payload bytes as a little-endian float. A shorter payload keeps the NaN set at
// the start and logs `shortPayloadText`.
QCoro::Task<double> RadiationMeterDriver::readFirstFloat(Commands command, std::string failurePrefix,
                                                         std::string shortPayloadText) {
    requireConnected();
    auto pending = exchangeLiveRead(command, std::move(failurePrefix), true);
    const Bytes payload = co_await std::move(pending);
    double value = std::numeric_limits<double>::quiet_NaN();
    if (payload.size() >= 4) {
        ByteReader reader(payload);
        value = reader.f32le();
    } else {
        logDebug(shortPayloadText);
    }
    logDebug(QString::number(value).toStdString());
    logDebug(hexDump(payload, "measurementValues:"));
    co_return value;
}

QCoro::Task<MeasurementValues> RadiationMeterDriver::getMeasurementValues() {
    requireConnected();
    Transaction transaction(*this, "getMeasurementValues");
    // Only a payload too short for its value is guarded (it reads as NaN): a failed exchange or reply
    // check fails the read, so an unplugged instrument ends the polling instead of being polled for ever.
    auto doseRead = readFirstFloat(Commands::cmdGetRadiation,
                                   "Error getting measurement Radiation: ", "error in getting Radiation.");
    const double doseRate = co_await std::move(doseRead);
    auto pulsesRead = readFirstFloat(Commands::cmdGetPulseCounts,
                                     "Error getting measurement values: ", "error in getting values.");
    const double pulses = co_await std::move(pulsesRead);
    auto doseTotalRead = readFirstFloat(Commands::cmdGetAccumulatedRadiation,
                                        "Error getting measurement values: ", "error in getting values.");
    const double accumulated = co_await std::move(doseTotalRead);
    MeasurementValues sample;
    // The reads run as dose rate, pulses, accumulated dose, but the channels are dose rate,
    // accumulated dose, pulses. scaleRadiationValue counts on the same order for stored records:
    // channels 0 and 1 are doses, channel 2 is pulses.
    sample.values = {doseRate, accumulated, pulses};
    logDebug("Values: " + numberList(sample.values));
    sample.states = {SampleError::ok, SampleError::ok, SampleError::ok};
    // Taken after the third reply, so the time marks the end of the sample.
    sample.timestamp = currentTimestamp();
    co_return sample;
}

QCoro::Task<std::vector<RecordData>> RadiationMeterDriver::getRecordData(int numberOfChannels,
                                                                         std::shared_ptr<Record> record) {
    // Fails on an index that does not fit before anything is sent.
    Bytes dataRequest = recordRequest(Commands::cmdGetRecordData, kTypeRecords, *record);
    // Waiting and connecting come before the transaction below opens.
    auto idle = waitUntilIdle();
    co_await std::move(idle);
    if (!connected()) {
        auto connecting = connect();
        co_await std::move(connecting);
    }
    // Optionals, because the outcomes are filled inside the transaction's block and read after it
    // has closed.
    std::optional<Outcome<Bytes>> list;
    std::optional<Outcome<Bytes>> data;
    {
        // Both exchanges under one transaction, so no other operation comes between them.
        Transaction transaction(*this, "getRecordData");
        Bytes listRequest = buildRequest(Commands::cmdGetListOfRecords, kTypeRecords);
        auto listing =
            awaitOutcome(exchange(std::move(listRequest), ExpectedReply{ReplyKind::twoFrame, 34, true}));
        list = co_await std::move(listing);
        // Without a list there are no units to scale by, so a failed listing skips the download
        // and leaves `data` unset.
        if (*list) {
            const ExpectedReply expected{ReplyKind::twoFrame, recordReplySize(*record, numberOfChannels),
                                         true};
            auto downloading = awaitOutcome(exchange(std::move(dataRequest), expected));
            data = co_await std::move(downloading);
        }
    }
    auto ejecting = eject();
    co_await std::move(ejecting);
    // Must stay ahead of `data->value()`: a failed listing ends the read here, and in that case
    // `data` holds nothing to open.
    const Bytes& listReply = list->value();
    const std::vector<std::string> texts =
        listReply.empty() ? std::vector<std::string>{} : decodeRadiationUnitTexts(checkReply(listReply));
    // The texts of this record: a record logged in other units scales by its own.
    const auto first = static_cast<std::size_t>(record->recordIndex) * 3;
    // Three texts per record in list order: record 2 owns texts 6 to 8, so the list must hold at
    // least 9. A negative index cannot get here, as recordRequest has refused it.
    if (texts.size() < first + 3) {
        throw RangeError("The record list gives record " + std::to_string(record->recordIndex) +
                         " no three unit texts");
    }
    const std::vector<std::string> units(texts.begin() + static_cast<std::ptrdiff_t>(first),
                                         texts.begin() + static_cast<std::ptrdiff_t>(first + 3));
    const Bytes& reply = data->value();
    if (reply.empty()) {
        co_return std::vector<RecordData>{};
    }
    FixedGroupRule rule;
    rule.convert = [units](std::size_t channel, double value) {
        return scaleRadiationValue(units, channel, value);
    };
    co_return decodeFixedRecordData(checkReply(reply), numberOfChannels, rule);
}

} // namespace hc
