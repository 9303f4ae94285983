#pragma once
// The current call stack as text, one frame per line, for the link layer's failure log lines.
#include <string>

namespace hc {

std::string stackTraceText();

} // namespace hc
