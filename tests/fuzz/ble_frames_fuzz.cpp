// The oil tester's notification stream: however the radio cuts it into notifications, the parser
// gives the same samples, in the same order, as from the stream in one piece, keeps the same rest,
// and never holds more than one frame.
#include <cstdint>
#include <cstring>

#include "app/link/oil_tester_frames.h"
#include "tests/fuzz/fuzz_support.h"

namespace hc {
namespace {

// Values compare bit for bit: a frame may carry NaN.
bool sameSamples(const std::vector<MeasurementValues>& a, const std::vector<MeasurementValues>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].states != b[i].states || a[i].timestamp != b[i].timestamp ||
            a[i].values.size() != b[i].values.size() ||
            std::memcmp(a[i].values.data(), b[i].values.data(), a[i].values.size() * sizeof(double)) != 0) {
            return false;
        }
    }
    return true;
}

std::vector<MeasurementValues> parseInPieces(BleFrameParser& parser, const Bytes& stream,
                                             const std::vector<std::size_t>& pieceSizes) {
    std::vector<MeasurementValues> samples;
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        const std::size_t size =
            std::min(i < pieceSizes.size() ? pieceSizes[i] : stream.size(), stream.size() - at);
        auto got = parser.parseBleFrame(std::span<const std::uint8_t>(stream).subspan(at, size));
        samples.insert(samples.end(), got.begin(), got.end());
        at += size;
        fuzz::require(parser.buffer().size() < BleFrameParser::kMaxFrameLength,
                      "the parser never holds more than one frame");
    }
    return samples;
}

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    return 0;
}

// Input: a count n, n notification sizes (one byte each; 0 is an empty notification), then the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hc;
    fuzz::InputReader input(data, size);
    std::vector<std::size_t> pieces(input.byte() % 64);
    for (auto& piece : pieces) {
        piece = input.byte();
    }
    const Bytes stream = input.rest();

    BleFrameParser whole;
    const auto expected = whole.parseBleFrame(stream);
    for (const auto& sample : expected) {
        fuzz::require(sample.values.size() == 2 && sample.states.size() == 2, "a sample has two channels");
    }
    BleFrameParser cut;
    fuzz::require(sameSamples(parseInPieces(cut, stream, pieces), expected) && cut.buffer() == whole.buffer(),
                  "notifications cut anywhere give the samples of the whole stream");
    BleFrameParser bytewise;
    fuzz::require(
        sameSamples(parseInPieces(bytewise, stream, std::vector<std::size_t>(stream.size(), 1)), expected) &&
            bytewise.buffer() == whole.buffer(),
        "notifications of one byte each give the samples of the whole stream");
    return 0;
}
