#include "tests/support/simulators/two_frame_simulators.h"

namespace hc::test {

TwoFrameFamilySimulator::TwoFrameFamilySimulator(SimulatedIdentity identity, Bytes identificationCode,
                                                 GeneralCodes settingCodes)
    : m_identificationCode(std::move(identificationCode)) {
    addSharedConnectionCommands();
    addGeneralSettings(settingCodes);
    setIdentity(std::move(identity));
    answerStoredData(m_identificationCode);
}

void TwoFrameFamilySimulator::setIdentity(SimulatedIdentity identity) {
    setData(m_identificationCode, identificationPayload(identity));
}

void TwoFrameFamilySimulator::setData(const Bytes& code, Bytes data) {
    std::lock_guard lock(m_dataMutex);
    m_data[code] = std::move(data);
}

Bytes TwoFrameFamilySimulator::dataOf(const Bytes& code) const {
    std::lock_guard lock(m_dataMutex);
    const auto found = m_data.find(code);
    return found == m_data.end() ? Bytes{} : found->second;
}

void TwoFrameFamilySimulator::answerStoredData(Bytes code) {
    onTwoFrame(code, [this, code](const Request&) { return dataOf(code); });
}

Bytes TwoFrameFamilySimulator::identificationPayload(const SimulatedIdentity& identity) {
    Bytes payload = identity.firmware;
    payload.insert(payload.end(), identity.serial.begin(), identity.serial.end());
    payload.insert(payload.end(), identity.name.begin(), identity.name.end());
    return payload;
}

CommonReadSimulator::CommonReadSimulator(SimulatedIdentity identity, int channels, Bytes identificationCode,
                                         GeneralCodes settingCodes)
    : TwoFrameFamilySimulator(std::move(identity), std::move(identificationCode), settingCodes),
      m_channels(channels) {
    answerStoredData({0x04, 0x01});
    setSample(std::vector<double>(static_cast<std::size_t>(channels), 0.0),
              Bytes(static_cast<std::size_t>(channels), 0));
}

void CommonReadSimulator::setSample(const std::vector<double>& values, const Bytes& statusBytes) {
    Bytes data;
    appendFloats(data, values);
    // The instrument's second set of floats: filled with something that must not show up as values.
    appendFloats(data, std::vector<double>(values.size(), -777.0));
    data.insert(data.end(), statusBytes.begin(), statusBytes.end());
    setData({0x04, 0x01}, data);
}

ThermometerSimulator::ThermometerSimulator(SimulatedIdentity identity, int channels)
    : CommonReadSimulator(std::move(identity), channels) {
    const auto n = static_cast<std::size_t>(channels);
    // Every channel on with a type K thermocouple (code 3); offsets and alarms off and zero.
    Bytes states(n, 0x01);
    states.insert(states.end(), n, 0x03);
    keepSettings({
        {kStatesRead, {0x04, 0x03}, states, 0xD0, 0x0D},
        {kOffsetsRead, {0x04, 0x05}, Bytes(5 * n, 0x00)},
        {kAlarmsRead, {0x04, 0x07}, Bytes(10 * n, 0x00), 0x0E, 0x0D},
        {kUnitRead, {0x01, 0x07}, {0x00}, 0x06, 0x07, true},
    });
}

PhMeterSimulator::PhMeterSimulator(SimulatedIdentity identity) : CommonReadSimulator(std::move(identity), 3) {
    keepSettings({{kUnitRead, {}, {0x00}}});
}

MoistureMeterSimulator::MoistureMeterSimulator(SimulatedIdentity identity)
    : CommonReadSimulator(std::move(identity), 4) {
    keepSettings({{kMaterialRead, {0x10, 0x02}, {0x07}},
                  {kCompensationRead, {0x10, 0x04}, {0x00, 0, 0, 0, 0}},
                  {kTemperatureUnitRead, {0x10, 0x06}, {0x00}},
                  {kMoistureTypeRead, {0x10, 0x0B}, {0x00}},
                  {kSelectedCustomRead, {0x10, 0x1B}, {0x00}}});
    answerStoredData(kCustomMaterialsSet);
    setData(kCustomMaterialsSet, {0x00, 0x00, 0x00});
    for (std::uint8_t low : {0x15, 0x16, 0x17}) {
        answerStoredData({0x10, low});
        setData({0x10, low}, customMaterialBlock(false, 0, {}, {}, {}));
    }
}

Bytes MoistureMeterSimulator::customMaterialBlock(bool registered, int points, const Bytes& nameField,
                                                  const std::vector<double>& resistances,
                                                  const std::vector<double>& moistures) {
    Bytes block{static_cast<std::uint8_t>(registered ? 1 : 0), static_cast<std::uint8_t>(points)};
    Bytes name = nameField;
    name.resize(25, 0x00);
    block.insert(block.end(), name.begin(), name.end());
    std::vector<double> r = resistances;
    std::vector<double> m = moistures;
    r.resize(10, 0.0);
    m.resize(10, 0.0);
    appendFloats(block, r);
    appendFloats(block, m);
    return block;
}

FlowMeterSimulator::FlowMeterSimulator(SimulatedIdentity identity)
    : TwoFrameFamilySimulator(std::move(identity)) {
    answerStoredData({0x05, 0x40});
    setSample(std::vector<double>(8, 0.0));
}

void FlowMeterSimulator::setSample(const std::vector<double>& values) {
    Bytes data;
    appendFloats(data, values);
    setData({0x05, 0x40}, data);
}

ForceGaugeSimulator::ForceGaugeSimulator(SimulatedIdentity identity)
    : TwoFrameFamilySimulator(std::move(identity)) {
    answerStoredData({0x10, 0x1D});
    answerStoredData({0x80, 0x1D});
    setForce(0.0);
}

void ForceGaugeSimulator::setForce(double value) {
    Bytes data;
    appendFloats(data, {value});
    setData({0x10, 0x1D}, data);
    setData({0x80, 0x1D}, data);
}

RadiationMeterSimulator::RadiationMeterSimulator(SimulatedIdentity identity)
    : TwoFrameFamilySimulator(std::move(identity)) {
    answerStoredData({0x10, 0x0F});
    answerStoredData({0x10, 0x15});
    answerStoredData({0x10, 0x10});
    setSample(0.0, 0.0, 0.0);
    keepSettings({{kRadiationUnitRead, {}, {0x00}}, {kPulseUnitRead, {}, {0x00}}});
}

void RadiationMeterSimulator::setSample(double doseRate, double pulses, double accumulatedDose) {
    Bytes dose;
    appendFloats(dose, {doseRate});
    Bytes count;
    appendFloats(count, {pulses});
    Bytes total;
    appendFloats(total, {accumulatedDose});
    setData({0x10, 0x0F}, dose);
    setData({0x10, 0x15}, count);
    setData({0x10, 0x10}, total);
}

} // namespace hc::test
