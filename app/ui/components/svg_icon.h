#pragma once
// SVG artwork by asset path ("assets/icons/x.svg", compiled in as ":/assets/icons/x.svg"). A missing or
// invalid file draws nothing and never fails.
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

namespace hc {

// The resource path of an asset path (a resource or absolute file path is kept).
QString assetResourcePath(const QString& assetPath);

// True when the asset exists and is a valid SVG.
bool svgAssetValid(const QString& assetPath);
// The drawing's own size; empty when the asset is missing or invalid.
QSize svgAssetSize(const QString& assetPath);

// The drawing scaled into `size` (aspect kept, centred) on a transparent image; with a tint, every drawn
// pixel takes the tint's colour (source-in). Transparent when the asset is missing or invalid.
QImage renderSvgAsset(const QString& assetPath, QSize size, std::optional<QColor> tint = std::nullopt);

// The colour screens tint their SVG icons with: the scheme's on-primary-container colour.
QColor iconTint(const QWidget* context);

// Shows an SVG asset at a fixed size, optionally tinted with `iconTint`.
class SvgIcon : public QWidget {
    Q_OBJECT
public:
    SvgIcon(QString assetPath, QSize size, bool tinted, QWidget* parent = nullptr);

    const QString& assetPath() const { return m_assetPath; }
    void setAssetPath(QString assetPath);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_assetPath;
    QSize m_size;
    bool m_tinted;
};

} // namespace hc
