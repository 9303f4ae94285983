// The protocol session's reply checks and completion tests on any bytes: a check returns the data or
// fails as a protocol error, never otherwise; the completion of a growing reply, once reached, stays;
// and the session's two-frame completion agrees with the stand-alone one wherever the first frame is
// acknowledged.
#include <cstdint>
#include <string>

#include "app/protocol/device_protocol_session.h"
#include "tests/fuzz/fuzz_support.h"

namespace hc {
namespace {

// Runs one check and sorts its outcome. On a ProtocolException the caller's optional stays empty,
// which is how checks knows to skip the tests on the data; a different std::exception ends the run
// under the check's name.
template <class F> void expectDataOrProtocolFailure(F&& check, std::string_view name) {
    try {
        check();
    } catch (const ProtocolException&) {
    } catch (const std::exception& e) {
        fuzz::require(false, std::string(name) + " fails only as a protocol error", fuzz::describeFailure(e));
    }
}

void checks(const Bytes& reply, std::uint8_t packetId, const Bytes& vibrationRequest) {
    std::optional<Bytes> sized;
    expectDataOrProtocolFailure([&] { sized = DeviceProtocolSession::checkReply(reply, true); },
                                "checkReply");
    std::optional<Bytes> unsized;
    expectDataOrProtocolFailure([&] { unsized = DeviceProtocolSession::checkReply(reply, false); },
                                "checkReply without the size check");
    // Only one direction is demanded: a reply may fail the size check and still be read without
    // it.
    if (sized) {
        fuzz::require(unsized == sized, "a reply that passes the size check reads the same without it");
        // Adding to the data size, rather than subtracting from the reply size, keeps the unsigned
        // arithmetic from wrapping on a short reply. A 30-byte reply has to give 9 bytes of data.
        fuzz::require(sized->size() + 21 == reply.size(), "the two-frame data is what follows the code");
    }
    std::optional<Bytes> packet;
    expectDataOrProtocolFailure([&] { packet = DeviceProtocolSession::checkPacketReply(reply, packetId); },
                                "checkPacketReply");
    if (packet) {
        fuzz::require(packet->size() + 8 == reply.size(), "the packet data lies between status and trailer");
    }
    std::optional<Bytes> vibration;
    expectDataOrProtocolFailure(
        [&] { vibration = DeviceProtocolSession::checkVibrationReply(reply, vibrationRequest); },
        "checkVibrationReply");
    if (vibration) {
        // A 12-byte reply has to give 3 bytes here, the last of them zero.
        fuzz::require(vibration->size() + 9 == reply.size() && vibration->back() == 0,
                      "the vibration data runs from the code to the trailer");
    }
}

// Feeds the reply one byte at a time and asks for completion at every length from 0 to the full
// reply. The first loop takes the listed kinds with the fuzzed size; the second takes the
// stand-alone two-frame test and compares it with the session's.
void completions(const Bytes& reply, std::size_t requestLength, std::int64_t expectedSize) {
    for (const ReplyKind kind : {ReplyKind::twoFrame, ReplyKind::packet, ReplyKind::none}) {
        const ExpectedReply expected{kind, expectedSize};
        bool complete = false;
        Bytes received;
        for (std::size_t n = 0; n <= reply.size(); ++n) {
            if (n > 0) {
                received.push_back(reply[n - 1]);
            }
            const bool now = DeviceProtocolSession::isReplyComplete(received, expected);
            // Reads as an implication: if the prefix one byte shorter was complete, this one has
            // to be complete as well.
            fuzz::require(!complete || now, "a complete reply stays complete as bytes follow");
            complete = now;
        }
    }
    // The expected size is twice the request length, so a request of 9 bytes gives 18.
    const ExpectedReply twoFrame{ReplyKind::twoFrame, 2 * static_cast<std::int64_t>(requestLength)};
    bool complete = false;
    Bytes received;
    for (std::size_t n = 0; n <= reply.size(); ++n) {
        if (n > 0) {
            received.push_back(reply[n - 1]);
        }
        bool now = false;
        try {
            now = DeviceProtocolSession::isTwoFrameReplyComplete(received, requestLength);
        } catch (const std::exception& e) {
            fuzz::require(false, "the two-frame completion test does not fail", fuzz::describeFailure(e));
        }
        fuzz::require(!complete || now, "a complete two-frame reply stays complete as bytes follow");
        complete = now;
        // The length test comes first because index 10 exists only from 11 bytes on. With another
        // value there the two tests may differ, so they are not compared.
        if (received.size() >= 11 && received[10] == 0xFF) {
            fuzz::require(now == DeviceProtocolSession::isReplyComplete(received, twoFrame),
                          "the session and the stand-alone two-frame completion agree");
        }
    }
}

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    return 0;
}

// Input: packet id, vibration command code, request length, expected size, then the reply.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hc::fuzz::InputReader input(data, size);
    // The order of these reads is the input format, so changing it gives stored inputs a new
    // meaning. The hex bytes 01 02 09 12 AA give packet id 1, vibration code 2, request length 9,
    // expected size 18 and the reply AA; an input under five bytes leaves the reply empty.
    const std::uint8_t packetId = input.byte();
    const std::uint8_t vibrationCode = input.byte();
    const std::size_t requestLength = input.byte();
    const std::int64_t expectedSize = input.byte();
    const hc::Bytes reply = input.rest();
    const hc::Bytes vibrationRequest = {0xAA, 0xCC, 0x01, 0x05, 0x01, 0x00, 0x00, 0x00, vibrationCode};
    hc::checks(reply, packetId, vibrationRequest);
    hc::completions(reply, requestLength, expectedSize);
    return 0;
}
