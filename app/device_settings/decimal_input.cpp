/*
 * Filters decimal text while it is typed and turns it into a number afterwards; the filter also
 * passes unfinished texts, and for those without a digit the parser gives no value.
 */
#include "app/device_settings/decimal_input.h"

#include <QValidator>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace hc {

bool decimalInputAccepted(const std::string& text) {
    static const std::regex pattern(R"(^-?\d{0,2}([.,]\d{0,1})?$)");
    return std::regex_match(text, pattern);
}

std::optional<double> parseDecimalText(std::string text) {
    for (auto& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it can't use: "1.5x" leaves end before the x, so it
    // gives none, and "-" leaves end at the start.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

namespace {

class DecimalInputValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return decimalInputAccepted(input.toStdString()) ? Acceptable : Invalid;
    }
};

} // namespace

QValidator* decimalInputValidator(QObject* parent) {
    return new DecimalInputValidator(parent);
}

} // namespace hc
