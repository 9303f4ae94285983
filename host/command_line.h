#pragma once
// The command-line arguments the application module receives: every argument after the program path, in
// order, as UTF-8; an argument that is not valid UTF-8 becomes an empty text in its place.
#include <string>
#include <vector>

namespace hc {

std::vector<std::string> commandLineArgumentsUtf8(int argc, const char* const* argv);

} // namespace hc
