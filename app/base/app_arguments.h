#pragma once
#include <string>
#include <vector>

namespace hc {

// The command-line arguments (without the program path), set once by the start-up.
const std::vector<std::string>& appArguments();
void setAppArguments(std::vector<std::string> arguments);

} // namespace hc
