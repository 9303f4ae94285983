#pragma once
// The date, time and duration texts of exports and of the record and measurement details.
#include <string>

#include "app/drivers/date_time.h"

namespace hc {

// "dd.MM.yyyy".
std::string formatExportDate(const DateTime& dateTime);
// "HH:mm:ss" (24-hour, two digits each); with high accuracy followed by ".", the milliseconds and the
// microseconds, three digits each (09:15:03.007250).
std::string formatExportTime(const DateTime& dateTime, bool highAccuracy = false);
// formatExportDate, " - ", formatExportTime.
std::string formatExportDateTime(const DateTime& dateTime, bool highAccuracy = false);

// The time from start to end in days, hours, minutes and seconds, leading units that are zero left out
// ("2 day(s) 0 h 0 min 3 s", "1 h 0 min 0 s", "5 min 0 s", "59 s").
std::string formatDuration(const DateTime& start, const DateTime& end);

} // namespace hc
