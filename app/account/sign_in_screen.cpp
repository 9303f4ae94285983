/*
 * Builds a centred column of buttons and connects each button to a page change. The constructor
 * creates the widgets bare; the theme and language callbacks give them their styles and texts, so
 * both can change while the page is open. Opening the page restores the window, and each resize
 * sets the column's width again.
 */
#include "app/account/sign_in_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/account_navigation.h"
#include "app/account/auth_components.h"
#include "app/account/login_pages.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/components/edition_artwork.h"
#include "app/ui/components/styles.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"
#include "app/ui/window_setup.h"

namespace hc {

SignInScreen::SignInScreen(QWidget* parent)
    : Page(parent), m_column(new QWidget), m_withoutAccount(new QPushButton), m_login(new QPushButton),
      m_noAccount(new QLabel), m_register(new QPushButton) {
    followTheme(this, [this] {
        m_withoutAccount->setStyleSheet(filledButtonStyle(this));
        m_login->setStyleSheet(filledButtonStyle(this));
        m_register->setStyleSheet(linkButtonStyle(false));
    });
    followLanguage(this, [this] {
        const auto& l10n = localizationsOf(this);
        m_withoutAccount->setText(l10n.continue_() + " " + l10n.withoutAnAccount());
        m_login->setText(l10n.login());
        m_noAccount->setText(l10n.dontHaveAnAccount());
        m_register->setText(l10n.signUpText());
    });
    m_register->setCursor(Qt::PointingHandCursor);
    // Going on without an account replaces this page, whereas the two links below push theirs on
    // top of it.
    connect(m_withoutAccount, &QPushButton::clicked, this,
            [this] { replacePage(this, AccountNavigation::makeHomePage()); });
    connect(m_login, &QPushButton::clicked, this, [this] { pushPage(this, new LoginPage); });
    connect(m_register, &QPushButton::clicked, this, [this] { pushPage(this, new RegistrationPage); });

    auto* registration = new QHBoxLayout;
    registration->addStretch(1);
    registration->addWidget(m_noAccount);
    registration->addWidget(m_register);
    registration->addStretch(1);
    auto* column = new QVBoxLayout(m_column);
    column->setSpacing(16);
    column->addStretch(1);
    column->addWidget(new AuthPageHeader);
    column->addSpacing(20);
    column->addWidget(m_withoutAccount);
    column->addWidget(m_login);
    column->addLayout(registration);
    column->addStretch(1);
    // The column has no parent until addWidget puts it under this page; the equal stretches keep
    // it centred.
    auto* layout = new QHBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_column);
    layout->addStretch(1);
}

void SignInScreen::opened() {
    restoreLoginWindow();
}

void SignInScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintPageBackground(painter, rect());
}

void SignInScreen::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    // Multiplies before dividing, as 3 / 4 alone is 0 in integers: a width of 801 gives 2403 / 4 =
    // 600, and the stretches share the rest.
    m_column->setFixedWidth(width() * 3 / 4);
}

} // namespace hc
