#pragma once
// The edition's artwork: which logo, page background and loading icon a screen draws, by the edition of
// the configuration and the brightness of the current theme.
#include <QPainter>
#include <QString>
#include <QWidget>
#include <optional>

#include "app/base/company_config.h"

namespace hc {

// The full logo: "assets/halden/halden_logo.svg" for halden; norvell's dark logo on a light theme and its
// white logo on a dark one.
QString editionLogoAsset(SupportedCompany company, bool darkTheme);
// The logo of the collapsed side menu: halden's full logo; norvell's sign without text, dark on a light
// theme and white on a dark one.
QString smallLogoAsset(SupportedCompany company, bool darkTheme);
// The page background, none for halden.
std::optional<QString> pageBackgroundAsset(SupportedCompany company, bool darkTheme);
QString loadingIconAsset(SupportedCompany company, bool darkTheme);

// The same for the configured edition and the current theme.
QString editionLogoAsset();
QString smallLogoAsset();
std::optional<QString> pageBackgroundAsset();
QString loadingIconAsset();

// Paints the page background into the rectangle, scaled to cover it (the theme's background colour alone
// for halden).
void paintPageBackground(QPainter& painter, const QRect& rect);

// Fills the widget with the page background, scaled to cover it; an empty box for halden.
class PageBackground : public QWidget {
    Q_OBJECT
public:
    explicit PageBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace hc
