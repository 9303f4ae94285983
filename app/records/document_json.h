#pragma once
// The stored text of records and live recordings, written and read without a JSON tree of their data
// points: a record of millions of points would otherwise need several hundred bytes per point twice
// over. The text is exactly what the models' toJson().dump() gives, and reading follows fromJson.
#include <string>
#include <string_view>

#include "app/records/live_measurement_model.h"
#include "app/records/record_model.h"

namespace hc {

std::string documentJsonText(const RecordModel& model);
std::string documentJsonText(const LiveMeasurementModel& model);

// Appends the text of one data point (what dataPointToJson(point).dump() gives).
void appendDataPointJson(std::string& out, const RecordDataPoint& point);

// Decodes a document text: the tree of everything but the points of the channels in its top-level
// "channel" list, which are read straight into `streamed` as the text is parsed. A text that is not
// JSON is a JsonFormatError; a point that cannot be read fails as fromJson does.
Json parseDocumentText(std::string_view text, StreamedChannelPoints& streamed);

RecordModel recordModelFromJsonText(std::string_view text);
LiveMeasurementModel liveMeasurementFromJsonText(std::string_view text);

} // namespace hc
