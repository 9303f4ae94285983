// Stored documents (records and live recordings): the streaming reader accepts exactly the texts the
// whole-tree reader accepts and reads them to the same document; the text written from it is the one
// the tree gives, so a stored text writes back unchanged, and reading and writing it again changes
// nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/base/json_read.h"
#include "app/records/document_json.h"
#include "tests/fuzz/fuzz_support.h"

namespace hc {
namespace {

template <class Model> Model readStreamed(std::string_view text) {
    if constexpr (std::is_same_v<Model, RecordModel>) {
        return recordModelFromJsonText(text);
    } else {
        return liveMeasurementFromJsonText(text);
    }
}

template <class Model> void check(std::string_view text) {
    const auto tree = fuzz::outcomeOf<Model>([&] { return Model::fromJson(decodeJson(text)); });
    const auto streamed = fuzz::outcomeOf<Model>([&] { return readStreamed<Model>(text); });
    fuzz::require(tree.value.has_value() == streamed.value.has_value(),
                  "the streaming reader accepts what the whole-tree reader accepts",
                  "tree: " + tree.failure + "; streamed: " + streamed.failure);
    if (!tree.value) {
        return;
    }
    const std::string written = documentJsonText(*streamed.value);
    const std::string fromTree = tree.value->toJson().dump();
    fuzz::require(written == fromTree, "the streamed document writes the text of the tree",
                  written + "\n" + fromTree);
    fuzz::require(documentJsonText(*tree.value) == fromTree, "the text writer writes the tree's text");
    const auto again = fuzz::outcomeOf<Model>([&] { return readStreamed<Model>(written); });
    fuzz::require(again.value.has_value(), "a written document reads back", again.failure);
    fuzz::require(documentJsonText(*again.value) == written, "a written document writes back the same text",
                  written);
}

} // namespace
} // namespace hc

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hc::fuzz::initialise();
    return 0;
}

// Input: "R" (a record) or anything else (a live recording), then the document text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 'R') {
        hc::check<hc::RecordModel>(text);
    } else {
        hc::check<hc::LiveMeasurementModel>(text);
    }
    return 0;
}
