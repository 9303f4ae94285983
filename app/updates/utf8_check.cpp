#include "app/updates/utf8_check.h"

#include <QStringDecoder>

namespace hc {

bool isStrictUtf8(std::span<const std::uint8_t> bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts when its result becomes a string.
    const QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !utf8.hasError();
}

} // namespace hc
