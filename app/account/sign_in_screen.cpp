#include "app/account/sign_in_screen.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/ui/components/edition_artwork.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"
#include "app/ui/window_setup.h"

namespace hc {

SignInScreen::SignInScreen(QWidget* parent) : Page(parent), m_title(new QLabel) {
    const auto& theme = currentTheme();
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    const QString logo = editionLogoAsset();
    QSize logoSize = svgAssetSize(logo);
    if (!logoSize.isEmpty()) {
        logoSize.scale(QSize(300, 120), Qt::KeepAspectRatio);
        layout->addWidget(new SvgIcon(logo, logoSize, false, this), 0, Qt::AlignHCenter);
    }
    m_title->setFont(theme.font(theme.text.headlineSmall));
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    layout->addStretch(1);
}

void SignInScreen::opened() {
    m_title->setText(localizationsOf(this).login());
    restoreLoginWindow();
}

} // namespace hc
