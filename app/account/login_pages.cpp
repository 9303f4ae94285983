/*
 * Builds the sign-in, registration and password-reset forms and reacts to the outcome of their
 * requests. A constructor binds the fields to the page's controller, adds the text fields to
 * m_form and lays everything out; the submit button calls submit(). sendRequest() adds the event
 * that starts the request, and stateChanged() later reads the status from the controller. It shows
 * an error bar on failure, moves to another page on success and does nothing for the other
 * statuses.
 */
#include "app/account/login_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/account/account_navigation.h"
#include "app/account/company_profile_controller.h"
#include "app/account/login_controller.h"
#include "app/account/user_profile_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/components/styles.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

// Share of the screen height left between the send button and the back button of the reset page.
constexpr double kResetGapPercent = 15;

// The message of a failed sign-in or registration: the account service's own, else the unknown error
// (a store's failure text is English and says nothing the user can act on).
QString failureMessage(const LoginState& state, const QObject* context) {
    // The stored exception has to be thrown again to learn its type. A CloudError of another
    // plugin, an exception of another type and a missing one all end at the unknown-error text.
    if (state.error) {
        try {
            std::rethrow_exception(state.error);
        } catch (const CloudError& error) {
            if (error.plugin() == kCloudAuthPluginName) {
                return authErrorMessage(error, context);
            }
        } catch (...) {
        }
    }
    return localizationsOf(context).unknownErrorOccurred();
}

QVBoxLayout* columnOf(QWidget* content) {
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 20, 0, 20);
    column->setSpacing(14);
    return column;
}

} // namespace

// controller() can be used in the initializer list because the AuthFormPage part is built before
// these members. The button's label is passed as a function, so its text can be fetched again in
// another language.
LoginPage::LoginPage(QWidget* parent)
    : AuthFormPage(parent), m_email(new EmailField(controller())),
      m_password(new PasswordField(controller())), m_stay(new StayLoggedInCheckbox(controller())),
      m_submit(new AuthSubmitButton(
          controller(), [this] { return localizationsOf(this).login(); }, [this] { submit(); })),
      m_forgotten(new QPushButton) {
    m_form.add(m_email);
    m_form.add(m_password);
    auto* prompt = new QLabel;
    // The prompt and the link get their texts nowhere else, so a text added to this row belongs in
    // this function too.
    followLanguage(this, [this, prompt] {
        const auto& l10n = localizationsOf(this);
        prompt->setText(l10n.forgotYourPassword());
        m_forgotten->setText(l10n.clickHere());
    });
    followTheme(m_forgotten, [this] { m_forgotten->setStyleSheet(linkButtonStyle(true)); });
    m_forgotten->setCursor(Qt::PointingHandCursor);
    // Keeps the link out of the Tab order, so the keyboard moves through the form without stopping
    // at it.
    m_forgotten->setFocusPolicy(Qt::NoFocus);
    connect(m_forgotten, &QPushButton::clicked, this, [this] { pushPage(this, new PasswordResetPage); });
    auto* forgottenRow = new QHBoxLayout;
    forgottenRow->addStretch(1);
    forgottenRow->addWidget(prompt);
    forgottenRow->addWidget(m_forgotten);
    forgottenRow->addStretch(1);

    auto* content = new QWidget;
    auto* column = columnOf(content);
    // This stretch and the equal one at the end share the spare height, which centres the form
    // vertically.
    column->addStretch(1);
    column->addWidget(new AuthPageHeader);
    column->addWidget(m_email);
    column->addWidget(m_password);
    column->addWidget(m_stay);
    column->addWidget(m_submit);
    column->addLayout(forgottenRow);
    column->addWidget(new AuthBackButton);
    column->addStretch(1);
    finish(content);
}

void LoginPage::sendRequest() {
    controller().add(SignInRequested{});
}

void LoginPage::stateChanged() {
    const LoginState& state = controller().state();
    if (state.status == ProcessStatus::failure) {
        showErrorSnackBar(this, failureMessage(state, this));
    } else if (state.status == ProcessStatus::success) {
        // The loads are requested before the stack is replaced, because the controllers are looked
        // up from this page, which the replacement takes away.
        provided<UserProfileController>(this).add(UserProfileLoadRequested{});
        provided<CompanyProfileController>(this).add(CompanyProfileLoadRequested{});
        provided<AppSettingsController>(this).add(PrivacySettingsLoadRequested{});
        replaceStackWithPage(this, AccountNavigation::makeHomePage());
    }
}

// The text fields and check boxes sit in a scroll area, while the header and the buttons stay
// outside it and remain in view on a low screen.
RegistrationPage::RegistrationPage(QWidget* parent)
    : AuthFormPage(parent), m_email(new EmailField(controller())),
      m_password(new PasswordField(controller())), m_confirm(new ConfirmPasswordField(controller())),
      m_stay(new StayLoggedInCheckbox(controller())), m_saveData(new SaveDataToCloudCheckbox(controller())),
      m_submit(new AuthSubmitButton(
          controller(), [this] { return localizationsOf(this).register_(); }, [this] { submit(); })) {
    m_form.add(m_email);
    m_form.add(m_password);
    // The confirmation is part of the form like the other two text fields; the check boxes are not
    // added to it.
    m_form.add(m_confirm);

    auto* fields = new QWidget;
    auto* fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(14);
    fieldColumn->addWidget(m_email);
    fieldColumn->addWidget(m_password);
    fieldColumn->addWidget(m_confirm);
    fieldColumn->addWidget(m_stay);
    fieldColumn->addWidget(m_saveData);
    // Takes up spare height, so the fields stay together at the top when the area is taller than
    // they are.
    fieldColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The fields follow the width of the viewport; with the horizontal bar off, there would be no
    // way to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(fields);
    // The child selectors reach the area and the widget it holds but not the fields inside, which
    // keep their own backgrounds.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));

    auto* content = new QWidget;
    auto* column = columnOf(content);
    column->addWidget(new AuthPageHeader);
    // The scroll area alone has a stretch factor, so it absorbs the height that the header and
    // buttons leave.
    column->addWidget(scroll, 1);
    column->addWidget(m_submit);
    column->addWidget(new AuthBackButton);
    finish(content);
}

void RegistrationPage::sendRequest() {
    controller().add(SignUpRequested{});
}

void RegistrationPage::stateChanged() {
    const LoginState& state = controller().state();
    if (state.status == ProcessStatus::failure) {
        showErrorSnackBar(this, failureMessage(state, this));
    } else if (state.status == ProcessStatus::success) {
        // Registration asks for the user profile alone, where sign-in also loads the company
        // profile and the privacy settings.
        provided<UserProfileController>(this).add(UserProfileLoadRequested{});
        replaceStackWithPage(this, AccountNavigation::makeHomePage());
    }
}

PasswordResetPage::PasswordResetPage(QWidget* parent)
    : AuthFormPage(parent), m_email(new EmailField(controller())),
      m_submit(new AuthSubmitButton(
          controller(), [this] { return localizationsOf(this).sendEmail(); }, [this] { submit(); })) {
    m_form.add(m_email);
    auto* title = new QLabel;
    auto* description = new QLabel;
    title->setWordWrap(true);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignJustify);
    followTheme(title, [title] { title->setFont(currentTheme().font(currentTheme().text.headlineSmall)); });
    followLanguage(this, [this, title, description] {
        const auto& l10n = localizationsOf(this);
        title->setText(l10n.cantRememberYourPassword());
        description->setText(l10n.passwordResetHint());
    });
    // Has no height of its own yet; resizeEvent() sets it.
    m_gap = new QWidget;

    auto* content = new QWidget;
    auto* column = columnOf(content);
    column->addStretch(1);
    column->addWidget(title);
    column->addWidget(description);
    column->addWidget(m_email);
    column->addWidget(m_submit);
    column->addWidget(m_gap);
    column->addWidget(new AuthBackButton);
    column->addStretch(1);
    finish(content);
}

// The gap depends on the screen height, so it is worked out again on each resize, with the
// fraction of a pixel cut off.
void PasswordResetPage::resizeEvent(QResizeEvent* event) {
    AuthFormPage::resizeEvent(event);
    m_gap->setFixedHeight(static_cast<int>(percentOfScreenHeight(this, kResetGapPercent)));
}

void PasswordResetPage::sendRequest() {
    controller().add(PasswordResetRequested{});
}

// A fixed text is shown on failure because the reset request sets the status alone and leaves the
// error in the state untouched.
void PasswordResetPage::stateChanged() {
    const ProcessStatus status = controller().state().status;
    if (status == ProcessStatus::failure) {
        showErrorSnackBar(this, localizationsOf(this).somethingWentWrong());
    } else if (status == ProcessStatus::success) {
        // The text and the navigator are fetched before going back, since both are looked up from
        // this page, which is about to leave the stack.
        const QString sent = localizationsOf(this).emailSentSuccessfully();
        Navigator* navigator = Navigator::of(this);
        navigateBack(this);
        // The bar goes on the page that is on top after the return, so it stays visible once this
        // page is gone.
        if (navigator != nullptr && navigator->topWidget() != nullptr) {
            showSuccessSnackBar(navigator->topWidget(), sent);
        }
    }
}

} // namespace hc
