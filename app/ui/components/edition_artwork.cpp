/*
 * Chooses asset paths from the edition and the theme's brightness, and paints the page background
 * from the chosen one. The functions with parameters depend on nothing else; those without look up
 * the configuration and the theme at each call and pass them on. A path obtained earlier therefore
 * does not change with the theme, while the background picks its picture anew at each paint.
 */
#include "app/ui/components/edition_artwork.h"

#include <QPainter>
#include <QSvgRenderer>

#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

// Without a loaded configuration the halden artwork is used, so these functions also work before
// one is set.
SupportedCompany configuredCompany() {
    return hasCompanyConfig() ? companyConfig().company : SupportedCompany::halden;
}

} // namespace

QString editionLogoAsset(SupportedCompany company, bool darkTheme) {
    // This edition has one logo for both themes, so darkTheme has no effect here.
    if (company == SupportedCompany::halden) {
        return QStringLiteral("assets/halden/halden_logo.svg");
    }
    return darkTheme ? QStringLiteral("assets/images/norvell-instruments-logo-small-white.svg")
                     : QStringLiteral("assets/images/norvell-instruments-logo-small-dark.svg");
}

QString smallLogoAsset(SupportedCompany company, bool darkTheme) {
    if (company == SupportedCompany::halden) {
        return QStringLiteral("assets/halden/halden_logo.svg");
    }
    return darkTheme ? QStringLiteral("assets/images/norvell-instruments-logo-small-white-without-text.svg")
                     : QStringLiteral("assets/images/norvell-instruments-logo-small-dark-without-text.svg");
}

std::optional<QString> pageBackgroundAsset(SupportedCompany company, bool darkTheme) {
    // No asset means that paintPageBackground() stops after filling with the colour.
    if (company == SupportedCompany::halden) {
        return std::nullopt;
    }
    return darkTheme ? QStringLiteral("assets/images/background-dark-desktop.svg")
                     : QStringLiteral("assets/images/background-light-desktop.svg");
}

QString loadingIconAsset(SupportedCompany company, bool darkTheme) {
    if (company == SupportedCompany::halden) {
        return QStringLiteral("assets/halden/halden_loading_icon.svg");
    }
    return darkTheme ? QStringLiteral("assets/icons/Norvell-Icons_Clock-dark.svg")
                     : QStringLiteral("assets/icons/Norvell-Icons_Clock-light.svg");
}

QString editionLogoAsset() {
    return editionLogoAsset(configuredCompany(), currentTheme().isDark());
}

QString smallLogoAsset() {
    return smallLogoAsset(configuredCompany(), currentTheme().isDark());
}

std::optional<QString> pageBackgroundAsset() {
    return pageBackgroundAsset(configuredCompany(), currentTheme().isDark());
}

QString loadingIconAsset() {
    return loadingIconAsset(configuredCompany(), currentTheme().isDark());
}

PageBackground::PageBackground(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
}

void paintPageBackground(QPainter& painter, const QRect& rect) {
    // The colour goes down first: it shows through transparent parts of the picture and is all
    // that remains on the early returns below.
    painter.fillRect(rect, currentTheme().scheme.background);
    const auto asset = pageBackgroundAsset();
    if (!asset) {
        return;
    }
    const QSize own = svgAssetSize(*asset);
    // An empty size gives no proportions to scale by.
    if (own.isEmpty()) {
        return;
    }
    // Cover: scale until both sides are filled, centred, the overflow cut off.
    QSizeF covered = own;
    // Expanding uses the larger of the two factors. A picture of 1600 x 900 in a rectangle of 800
    // x 600 becomes about 1067 x 600, and its left edge lies about 133 pixels outside.
    covered.scale(rect.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(rect.x() + (rect.width() - covered.width()) / 2.0,
                        rect.y() + (rect.height() - covered.height()) / 2.0, covered.width(),
                        covered.height());
    QSvgRenderer renderer(assetResourcePath(*asset));
    // The clip cuts off what sticks out; save and restore give the caller's painter its own clip
    // back.
    painter.save();
    painter.setClipRect(rect);
    renderer.render(&painter, target);
    painter.restore();
}

void PageBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPageBackground(painter, rect());
}

} // namespace hc
