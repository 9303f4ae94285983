/*
 * Turns an SVG asset path into an image, and shows such an image in a widget. Each call resolves
 * the path, loads the file into a new renderer and draws it; nothing is cached, so repeated calls
 * repeat the work. SvgIcon renders on each paint, which is how it picks up the current tint and
 * pixel ratio.
 */
#include "app/ui/components/svg_icon.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include "app/ui/theme.h"

namespace hc {
namespace {

// QSvgRenderer warns on the console about a file it cannot read; look before loading.
bool loadRenderer(const QString& assetPath, QSvgRenderer& renderer) {
    const QString path = assetResourcePath(assetPath);
    // An empty path would otherwise resolve to ":/", the resource root.
    if (assetPath.isEmpty() || !QFile::exists(path)) {
        return false;
    }
    return renderer.load(path) && renderer.isValid();
}

} // namespace

QString assetResourcePath(const QString& assetPath) {
    if (assetPath.startsWith(QLatin1Char(':')) || assetPath.startsWith(QLatin1Char('/'))) {
        return assetPath;
    }
    return QStringLiteral(":/") + assetPath;
}

bool svgAssetValid(const QString& assetPath) {
    QSvgRenderer renderer;
    return loadRenderer(assetPath, renderer);
}

QSize svgAssetSize(const QString& assetPath) {
    QSvgRenderer renderer;
    if (!loadRenderer(assetPath, renderer)) {
        // A default QSize is -1 x -1, for which isEmpty() is true.
        return {};
    }
    return renderer.defaultSize();
}

QImage renderSvgAsset(const QString& assetPath, QSize size, std::optional<QColor> tint) {
    // The one case that returns a null image; a missing asset still yields a transparent image of
    // the requested size.
    if (size.isEmpty()) {
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, which would show around the drawing.
    image.fill(Qt::transparent);
    QSvgRenderer renderer;
    if (!loadRenderer(assetPath, renderer)) {
        return image;
    }
    QSizeF drawn = renderer.defaultSize();
    // A drawing without a size of its own is stretched over the whole target.
    if (drawn.isEmpty()) {
        drawn = size;
    }
    // A 100 x 50 drawing put into 30 x 30 becomes 30 x 15 and starts at (0, 7.5).
    drawn.scale(size, Qt::KeepAspectRatio);
    const QRectF target((size.width() - drawn.width()) / 2.0, (size.height() - drawn.height()) / 2.0,
                        drawn.width(), drawn.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    if (tint) {
        // Source-in scales the tint by the alpha already in the image, so smooth edges stay smooth
        // and empty pixels stay empty although the whole rectangle is filled.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), *tint);
    }
    return image;
}

QColor iconTint(const QWidget*) {
    return currentTheme().scheme.onPrimaryContainer;
}

SvgIcon::SvgIcon(QString assetPath, QSize size, bool tinted, QWidget* parent)
    : QWidget(parent), m_assetPath(std::move(assetPath)), m_size(size), m_tinted(tinted) {
    setFixedSize(size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SvgIcon::setAssetPath(QString assetPath) {
    m_assetPath = std::move(assetPath);
    update();
}

void SvgIcon::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    QImage image = renderSvgAsset(m_assetPath, (QSizeF(size()) * ratio).toSize(),
                                  m_tinted ? std::optional<QColor>(iconTint(this)) : std::nullopt);
    if (image.isNull()) {
        return;
    }
    image.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), image);
}

} // namespace hc
