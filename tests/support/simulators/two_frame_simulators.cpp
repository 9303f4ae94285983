#include "tests/support/simulators/two_frame_simulators.h"

namespace hc::test {

TwoFrameFamilySimulator::TwoFrameFamilySimulator(SimulatedIdentity identity, Bytes identificationCode)
    : m_identificationCode(std::move(identificationCode)) {
    addSharedConnectionCommands();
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

CommonReadSimulator::CommonReadSimulator(SimulatedIdentity identity, int channels, Bytes identificationCode)
    : TwoFrameFamilySimulator(std::move(identity), std::move(identificationCode)), m_channels(channels) {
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
