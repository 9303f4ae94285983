#pragma once
// The report texts of a language, read from the message source file the catalogs are built from.
#include "app/base/json_read.h"

namespace hc {

// The decoded file of the language; an empty object (logged as an error) when the language has no
// catalog or its file is not a JSON object, so the report then fails on its first text.
Json loadReportLanguageFile(const std::string& languageCode);

} // namespace hc
