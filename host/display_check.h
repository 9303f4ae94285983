#pragma once
// Whether a display platform can start, checked before the Qt application exists: without a display Qt
// would abort the process instead of letting the host report the reason and exit with 1.
#include <optional>
#include <string>

namespace hc {

// The reason no platform of the requested list ("-platform" argument, QT_QPA_PLATFORM, or Qt's default
// for the session) can start, or none when one can. Platforms that need no display server always can.
// A display it reached stays connected until `endDisplayCheck`, called once the application has its own
// connection.
std::optional<std::string> displayUnavailableReason(int argc, const char* const* argv);
void endDisplayCheck();

} // namespace hc
