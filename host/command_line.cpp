/*
 * Copies the arguments after argv[0] and blanks each one that isValidUtf8 rejects, so positions
 * stay aligned with argv; with argc 0 or 1 the result is empty.
 */
#include "host/command_line.h"

#include <QStringDecoder>

namespace hc {
namespace {

// Assigning to a QString makes the conversion run, so hasError is read only afterwards.
bool isValidUtf8(const std::string& text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

} // namespace

std::vector<std::string> commandLineArgumentsUtf8(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i] ? argv[i] : "";
        arguments.push_back(isValidUtf8(argument) ? std::move(argument) : std::string());
    }
    return arguments;
}

} // namespace hc
