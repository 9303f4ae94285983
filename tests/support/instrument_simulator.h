#pragma once
// A serial instrument as the wire sees it: decodes request frames and answers them byte-exactly from an
// answer table keyed by frame layout and command code. Family simulators fill the table; the codes are
// written from the wire description, never taken from the application's command tables, so a wrong
// code in the application shows as a failed round trip.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "app/base/byte_io.h"

namespace hc::test {

class InstrumentSimulator {
public:
    // How a request frame lays out its length field and command code.
    struct Layout {
        int lengthFieldWidth = 4;
        int codeWidth = 2;
        auto operator<=>(const Layout&) const = default;
    };
    static constexpr Layout kTwoByteCodes{4, 2};   // every family's two-byte commands
    static constexpr Layout kPacketCodes{1, 1};    // the data logger's one-byte commands
    static constexpr Layout kVibrationCodes{4, 1}; // the vibration meter's one-byte commands

    // One decoded request.
    struct Request {
        Bytes frame;
        std::uint8_t type = 0;
        Layout layout;
        std::uint32_t lengthField = 0;
        Bytes code;
        Bytes payload;  // the bytes the length field counts after the code
        Bytes appended; // bytes after those, not counted by the length field
    };

    // The whole reply to send, or none for an instrument that stays silent.
    using Handler = std::function<std::optional<Bytes>(const Request&)>;

    virtual ~InstrumentSimulator() = default;

    // Registers (or replaces) the answer to a command code in a layout.
    void on(Layout layout, Bytes code, Handler handler);
    void on(Bytes code, Handler handler) { on(kTwoByteCodes, std::move(code), std::move(handler)); }
    // Answers a command with a two-frame reply carrying fixed data.
    void answerData(Bytes code, Bytes data);

    // The reply to a frame; none for a frame that no entry matches, or when the entry stays silent.
    // Thread-safe: the pseudo-terminal bench calls it from its own thread.
    virtual std::optional<Bytes> answer(const Bytes& frame);

    // Every frame received, decoded where an entry matched (unmatched frames keep only `frame`).
    std::vector<Request> requests() const;
    void clearRequests();
    // Keeps only the newest this many requests (a run of hours); all of them when unset.
    void setHistoryLimit(std::optional<std::size_t> limit);

    // Decodes a frame in a layout; none when it is too short or does not start AA CC 01.
    static std::optional<Request> decode(const Bytes& frame, Layout layout);

    // Reply builders, as an instrument forms them.
    // Acknowledgement frame (the request's header echoed, then FF) and a second frame carrying the code and
    // data.
    static Bytes twoFrameReply(const Request& request, const Bytes& data);
    // A second frame with L = 4 holding FE and the error code.
    static Bytes errorReply(const Request& request, std::uint8_t errorCode);
    // A data-logger packet: header, P, request id | 0x40, status, data, trailer 00.
    static Bytes packetReply(const Request& request, std::uint8_t status, const Bytes& data);
    // A vibration-meter reply: header with length, the code, the data and the trailer 00.
    static Bytes vibrationReply(const Request& request, const Bytes& data);

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<Layout, Bytes>, Handler> m_table;
    std::vector<Layout> m_layouts; // in registration order
    std::vector<Request> m_requests;
    std::optional<std::size_t> m_historyLimit;
};

// How a reply travels the line: whole, in 1-byte or 64-byte chunks, or split after the acknowledgement frame.
enum class Delivery { whole, bytes1, bytes64, splitAfterAck };

std::vector<Bytes> chunkReply(const Bytes& reply, Delivery delivery);

} // namespace hc::test
