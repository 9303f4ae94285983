#pragma once
// The short signed decimals the cable offset and the manual compensation temperature are typed as.
#include <optional>
#include <string>

class QObject;
class QValidator;

namespace hc {

// True for an optional minus, at most two integer digits, optionally "." or "," and one decimal; the
// input filter lets only such texts through ("", "-" and "1." included).
bool decimalInputAccepted(const std::string& text);
// The text read as a number after every "," became "."; none for anything else ("", "-", ".").
std::optional<double> parseDecimalText(std::string text);
// A field validator that takes only such texts: a refused key changes nothing, the caret included.
QValidator* decimalInputValidator(QObject* parent);

} // namespace hc
