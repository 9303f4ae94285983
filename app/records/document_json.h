#pragma once
// The stored text of records and live recordings, written and read without a JSON tree of their data
// points: a record of millions of points would otherwise need several hundred bytes per point twice
// over. The text is exactly what the models' toJson().dump() gives, and reading follows fromJson.
//
// The local database keeps a document in a stored form: its text with the points of each channel taken
// out, and those points packed (packed_points.h). The stored form gives back exactly the same text.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "app/records/live_measurement_model.h"
#include "app/records/record_model.h"

namespace hc {

std::string documentJsonText(const RecordModel& model);
std::string documentJsonText(const LiveMeasurementModel& model);

// Takes the pieces of a text in order.
using TextSink = std::function<void(std::string_view)>;
// documentJsonText(model) handed to `sink` in pieces of a few hundred KiB, so that the text of a record of
// millions of points never exists whole.
void writeDocumentJsonText(const RecordModel& model, const TextSink& sink);

// Appends the text of one data point (what dataPointToJson(point).dump() gives).
void appendDataPointJson(std::string& out, const RecordDataPoint& point);

// A document as the local database keeps it: `body` is the text with the "data" lists of the packed
// channels left empty, `points` the packed points of those channels (empty when none is packed).
struct StoredForm {
    std::string body;
    std::string points;
};

StoredForm storedForm(const RecordModel& model);
StoredForm storedForm(const LiveMeasurementModel& model);
// The text a stored form gives back: documentJsonText of the model it was made from. PackedPointsError
// when the packed points are damaged.
std::string storedFormText(std::string_view body, std::string_view points);

// A document text read in one pass: the tree of everything but the points of the channels in its
// top-level "channel" list, which are read straight into `points`. A point that cannot be read does
// not stop the reading, so a text that is not JSON is always found as such; it is kept in
// `pointFailure` and raised when a model is made.
struct ParsedDocument {
    Json tree;
    StreamedChannelPoints points;
    std::exception_ptr pointFailure;
};

// A JsonFormatError when the text is not JSON (the JSON library's grammar; nesting deeper than 1000
// levels is refused too).
ParsedDocument parseDocumentText(std::string_view text);
// A stored form: its body read as above, and the points of its packed channels put in place.
// PackedPointsError when they are damaged or do not fit the body.
ParsedDocument parseStoredForm(std::string_view body, std::string_view points);

// The models of a parsed document; they fail as fromJson does.
RecordModel recordModelFrom(ParsedDocument parsed);
LiveMeasurementModel liveMeasurementFrom(ParsedDocument parsed);

RecordModel recordModelFromJsonText(std::string_view text);
LiveMeasurementModel liveMeasurementFromJsonText(std::string_view text);

} // namespace hc
