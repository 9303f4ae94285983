#include "tests/support/simulators/vibration_meter_simulator.h"

namespace hc::test {

VibrationMeterSimulator::VibrationMeterSimulator(std::uint8_t modelCode, Bytes firmware, Bytes serial) {
    Bytes identification{modelCode};
    identification.insert(identification.end(), firmware.begin(), firmware.end());
    identification.insert(identification.end(), serial.begin(), serial.end());
    // Replies as long as the driver waits for: 19 bytes after connect, 20 after eject.
    onVibration(kConnect, Bytes(9, 0x01));
    onVibration(kIdentification, identification);
    onVibration(kEject, Bytes(10, 0x01));
    addSharedConnectionCommands();
    addGeneralSettings(GeneralCodes::shared);
}

void VibrationMeterSimulator::onVibration(Bytes code, Bytes data) {
    on(kVibrationCodes, code, [this, code, data](const Request& request) -> std::optional<Bytes> {
        switch (faultOf(code)) {
        case Fault::noReply:
            return std::nullopt;
        case Fault::errorFrame: {
            // A ten-byte answer carrying the error code in its last byte.
            Bytes reply = vibrationReply(request, {});
            reply.back() = errorCodeOf(code);
            return reply;
        }
        case Fault::shortReply:
            return cut(vibrationReply(request, data));
        case Fault::none:
            break;
        }
        return vibrationReply(request, data);
    });
}

} // namespace hc::test
