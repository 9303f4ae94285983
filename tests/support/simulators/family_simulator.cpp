#include "tests/support/simulators/family_simulator.h"

namespace hc::test {

void FamilySimulator::setFault(Bytes code, Fault fault, std::uint8_t errorCode) {
    std::lock_guard lock(m_faultMutex);
    m_faults[std::move(code)] = FaultSetting{fault, errorCode};
}

Fault FamilySimulator::faultOf(const Bytes& code) const {
    std::lock_guard lock(m_faultMutex);
    const auto found = m_faults.find(code);
    return found == m_faults.end() ? Fault::none : found->second.fault;
}

std::uint8_t FamilySimulator::errorCodeOf(const Bytes& code) const {
    std::lock_guard lock(m_faultMutex);
    const auto found = m_faults.find(code);
    return found == m_faults.end() ? 0x01 : found->second.errorCode;
}

Bytes FamilySimulator::cut(Bytes reply) {
    reply.resize(reply.size() > kCutBytes ? reply.size() - kCutBytes : 0);
    return reply;
}

void FamilySimulator::onTwoFrame(Bytes code, std::function<Bytes(const Request&)> data) {
    on(kTwoByteCodes, code, [this, code, data](const Request& request) -> std::optional<Bytes> {
        switch (faultOf(code)) {
        case Fault::noReply:
            return std::nullopt;
        case Fault::errorFrame:
            return errorReply(request, errorCodeOf(code));
        case Fault::shortReply:
            return cut(twoFrameReply(request, data(request)));
        case Fault::none:
            break;
        }
        return twoFrameReply(request, data(request));
    });
}

void FamilySimulator::addSharedConnectionCommands() {
    const auto empty = [](const Request&) { return Bytes{}; };
    const auto status = [](const Request&) { return Bytes{0x00}; };
    // Replies as long as the session waits for: twice the 10-byte frame plus 1 after connect, plus 2
    // (one status byte) after eject and the jump.
    onTwoFrame({0x01, 0x01}, empty);  // establish connection
    onTwoFrame({0x01, 0x02}, status); // eject
    onTwoFrame({0x01, 0x1A}, status); // jump to the bootloader
}

void appendFloats(Bytes& out, const std::vector<double>& values) {
    for (double value : values) {
        const auto single = static_cast<float>(value);
        std::uint32_t bits = 0;
        std::memcpy(&bits, &single, sizeof bits);
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        }
    }
}

} // namespace hc::test
