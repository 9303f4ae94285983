/*
 * Answers request frames from a table of handlers. A frame is decoded under each registered layout
 * until one yields a code with a handler; the request is recorded, and the handler builds the
 * reply, typically with one of the reply builders here. One mutex guards the table, the layouts
 * and the recorded requests, but handlers run outside it. chunkReply then cuts a finished reply
 * into the pieces in which a line would deliver it.
 */
#include "tests/support/instrument_simulator.h"

#include <algorithm>

namespace hc::test {
namespace {

constexpr std::uint8_t kAck = 0xFF;
constexpr std::uint8_t kErrorMarker = 0xFE;

Bytes header(std::uint8_t type) {
    return {0xAA, 0xCC, 0x01, type};
}

void appendU32le(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

} // namespace

void InstrumentSimulator::on(Layout layout, Bytes code, Handler handler) {
    std::lock_guard lock(m_mutex);
    // Each layout is kept once, in order of first registration, which is the order answer() tries
    // them. Registering the same layout and code again replaces the handler.
    if (std::find(m_layouts.begin(), m_layouts.end(), layout) == m_layouts.end()) {
        m_layouts.push_back(layout);
    }
    m_table[{layout, std::move(code)}] = std::move(handler);
}

void InstrumentSimulator::answerData(Bytes code, Bytes data) {
    // The data is captured by value, so each matching request gets the same bytes.
    on(std::move(code), [data](const Request& request) { return twoFrameReply(request, data); });
}

std::optional<Bytes> InstrumentSimulator::answer(const Bytes& frame) {
    // Copied out under the lock and called after it is released, so a handler may itself call on()
    // or requests().
    Handler handler;
    Request matched;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& layout : m_layouts) {
            auto request = decode(frame, layout);
            if (!request) {
                continue;
            }
            // A frame can decode under a layout it was not meant for; without a handler for the
            // resulting code, the next layout is tried.
            auto entry = m_table.find({layout, request->code});
            if (entry != m_table.end()) {
                handler = entry->second;
                matched = *request;
                break;
            }
        }
        // Recorded before the handler runs. A frame nobody answers is kept too, with only its raw
        // bytes filled in.
        m_requests.push_back(handler ? matched : Request{.frame = frame});
        if (m_historyLimit && m_requests.size() > *m_historyLimit) {
            m_requests.erase(m_requests.begin(),
                             m_requests.end() - static_cast<std::ptrdiff_t>(*m_historyLimit));
        }
        if (!handler) {
            return std::nullopt;
        }
    }
    return handler(matched);
}

std::vector<InstrumentSimulator::Request> InstrumentSimulator::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void InstrumentSimulator::setHistoryLimit(std::optional<std::size_t> limit) {
    std::lock_guard lock(m_mutex);
    // A lower limit trims nothing by itself; the surplus goes when the next frame is answered.
    m_historyLimit = limit;
}

void InstrumentSimulator::clearRequests() {
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}

std::optional<InstrumentSimulator::Request> InstrumentSimulator::decode(const Bytes& frame, Layout layout) {
    const auto w = static_cast<std::size_t>(layout.lengthFieldWidth);
    const auto c = static_cast<std::size_t>(layout.codeWidth);
    // With a 4-byte length field and a 2-byte code, the shortest frame accepted is 10 bytes.
    if (frame.size() < 4 + w + c || frame[0] != 0xAA || frame[1] != 0xCC || frame[2] != 0x01) {
        return std::nullopt;
    }
    Request request;
    request.frame = frame;
    request.type = frame[3];
    request.layout = layout;
    for (std::size_t i = 0; i < w; ++i) {
        request.lengthField |= static_cast<std::uint32_t>(frame[4 + i]) << (8 * i);
    }
    // The length counts the code as well as the payload, so it cannot be smaller than the code.
    if (request.lengthField < c) {
        return std::nullopt;
    }
    const auto codeStart = frame.begin() + static_cast<std::ptrdiff_t>(4 + w);
    request.code.assign(codeStart, codeStart + static_cast<std::ptrdiff_t>(c));
    // A length beyond the end of the frame is cut to what is there, not rejected. With a 4-byte
    // length field holding 5 and a 2-byte code, a 15-byte frame ends its payload at 13: 3 bytes of
    // payload, 2 appended.
    const std::size_t payloadEnd = std::min<std::size_t>(frame.size(), 4 + w + request.lengthField);
    request.payload.assign(codeStart + static_cast<std::ptrdiff_t>(c),
                           frame.begin() + static_cast<std::ptrdiff_t>(payloadEnd));
    request.appended.assign(frame.begin() + static_cast<std::ptrdiff_t>(payloadEnd), frame.end());
    return request;
}

Bytes InstrumentSimulator::twoFrameReply(const Request& request, const Bytes& data) {
    Bytes reply = header(request.type);
    appendU32le(reply, static_cast<std::uint32_t>(request.code.size()));
    reply.insert(reply.end(), request.code.begin(), request.code.end());
    // Pads a one-byte code so the acknowledgement is always the eleventh byte, where splitAfterAck
    // cuts. The length field before it still states the code's real size.
    reply.resize(10, 0x00);
    reply.push_back(kAck);
    const auto second = header(request.type);
    reply.insert(reply.end(), second.begin(), second.end());
    // The second frame always carries a two-byte code, zero-filled if needed. A one-byte code with
    // 3 data bytes gives 11 + 13 = 24 bytes in all.
    appendU32le(reply, static_cast<std::uint32_t>(2 + data.size()));
    Bytes code = request.code;
    code.resize(2, 0x00);
    reply.insert(reply.end(), code.begin(), code.end());
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

Bytes InstrumentSimulator::errorReply(const Request& request, std::uint8_t errorCode) {
    // An error has the shape of a normal reply; only the marker at the start of its data tells
    // them apart.
    return twoFrameReply(request, {kErrorMarker, errorCode});
}

Bytes InstrumentSimulator::packetReply(const Request& request, std::uint8_t status, const Bytes& data) {
    Bytes reply = header(request.type);
    // Echoes the request's sixth byte with bit 0x40 set, so 0x03 returns as 0x43; a shorter
    // request counts as 0.
    const std::uint8_t id = request.frame.size() > 5 ? request.frame[5] : 0;
    // Counts the id, the status and the closing zero besides the data. Being a single byte, it
    // holds for at most 252 data bytes.
    reply.push_back(static_cast<std::uint8_t>(data.size() + 3));
    reply.push_back(static_cast<std::uint8_t>(id | 0x40));
    reply.push_back(status);
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(0x00);
    return reply;
}

Bytes InstrumentSimulator::vibrationReply(const Request& request, const Bytes& data) {
    Bytes reply = header(request.type);
    // The 2 stands for the byte echoed from the request and the closing zero.
    appendU32le(reply, static_cast<std::uint32_t>(data.size() + 2));
    reply.push_back(request.frame.size() > 8 ? request.frame[8] : 0);
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(0x00);
    return reply;
}

std::vector<Bytes> chunkReply(const Bytes& reply, Delivery delivery) {
    std::vector<Bytes> chunks;
    auto cut = [&](std::size_t size) {
        for (std::size_t at = 0; at < reply.size(); at += size) {
            // The last piece may be shorter: 150 bytes cut by 64 give 64, 64 and 22. An empty
            // reply gives no pieces.
            const auto end = std::min(reply.size(), at + size);
            chunks.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(at),
                                reply.begin() + static_cast<std::ptrdiff_t>(end));
        }
    };
    switch (delivery) {
    case Delivery::whole:
        if (!reply.empty()) {
            chunks.push_back(reply);
        }
        break;
    case Delivery::bytes1:
        cut(1);
        break;
    case Delivery::bytes64:
        cut(64);
        break;
    case Delivery::splitAfterAck: {
        // Eleven bytes are the whole first frame of twoFrameReply, so the second frame arrives on
        // its own; a reply of 11 bytes or fewer stays in one piece.
        const auto split = std::min<std::size_t>(11, reply.size());
        chunks.emplace_back(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(split));
        if (split < reply.size()) {
            chunks.emplace_back(reply.begin() + static_cast<std::ptrdiff_t>(split), reply.end());
        }
        break;
    }
    }
    return chunks;
}

} // namespace hc::test
