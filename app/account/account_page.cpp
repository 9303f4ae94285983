/*
 * Builds the page with its three buttons and the dialogs they open. Typed text and eye clicks go
 * to the shared AccountController as events, and the dialogs follow its state in stateChanged(). A
 * subclass constructor creates its fields and checks first and calls finish() last, which lays
 * them out and begins following the controller. Confirming validates the fields and, when all
 * pass, calls sendRequest(); success then comes back through stateChanged() and closes the dialog.
 */
#include "app/account/account_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/account/account_controller.h"
#include "app/account/account_navigation.h"
#include "app/account/auth_components.h"
#include "app/account/auth_status_controller.h"
#include "app/account/company_profile_controller.h"
#include "app/account/sign_in_screen.h"
#include "app/account/user_profile_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/styles.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kDialogContentWidth = 250;
constexpr int kFailureGap = 40;

using TextOf = std::function<QString(const AppLocalizations&)>;

std::string utf8(const QString& text) {
    return text.toStdString();
}

// An empty result means that the text is accepted. The text is not trimmed, so a password of
// blanks passes.
QString requiredPassword(const QObject* context, const QString& text) {
    return text.isEmpty() ? localizationsOf(context).pleaseEnterYourPassword() : QString();
}

// A labelled password field whose eye sends `toggle`, and whose every change sends `changed`.
template <class Toggle, class Changed>
CheckedTextField* passwordField(QWidget* owner, AccountController& controller, TextOf label) {
    // The field has no parent yet; the layout in finish() gives it one. The owner is the context
    // of both connections below, so they end with the dialog while the controller lives on.
    auto* field = new CheckedTextField(true);
    followLanguage(field,
                   [field, label = std::move(label)] { field->setLabelText(label(localizationsOf(field))); });
    QObject::connect(field->eyeButton(), &QToolButton::clicked, owner,
                     [&controller] { controller.add(Toggle{}); });
    // textEdited fires for the user's typing but not for setText(), so text set by code would not
    // reach the controller.
    QObject::connect(field->field(), &QLineEdit::textEdited, owner,
                     [&controller](const QString& text) { controller.add(Changed{utf8(text)}); });
    return field;
}

QLabel* information(QWidget* owner, TextOf text) {
    auto* label = new QLabel;
    label->setWordWrap(true);
    followLanguage(owner,
                   [owner, label, text = std::move(text)] { label->setText(text(localizationsOf(owner))); });
    return label;
}

} // namespace

bool isAccountEmail(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text.trimmed()).hasMatch();
}

AccountPage::AccountPage(QWidget* parent)
    : QWidget(parent), m_changePassword(new QPushButton), m_changeEmail(new QPushButton),
      m_deleteAccount(new QPushButton) {
    setAutoFillBackground(true);
    auto* passwordLabel = new QLabel;
    auto* emailLabel = new QLabel;
    auto* deleteLabel = new QLabel;
    // The callback outlives this constructor, so the label pointers are captured by copy;
    // references to these locals would dangle.
    followLanguage(this, [=, this] {
        const auto& l10n = localizationsOf(this);
        passwordLabel->setText(l10n.password());
        m_changePassword->setText(l10n.changePassword());
        emailLabel->setText(l10n.email());
        m_changeEmail->setText(l10n.changeEmail());
        deleteLabel->setText(l10n.deleteAccount());
        m_deleteAccount->setText(l10n.deleteAccount());
    });
    followTheme(this, [this] {
        for (auto* button : {m_changePassword, m_changeEmail, m_deleteAccount}) {
            button->setStyleSheet(filledButtonStyle(this));
        }
    });
    auto* grid = new QGridLayout(this);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
    grid->setVerticalSpacing(16);
    const std::pair<QLabel*, QPushButton*> rows[] = {
        {passwordLabel, m_changePassword}, {emailLabel, m_changeEmail}, {deleteLabel, m_deleteAccount}};
    int row = 0;
    for (const auto& [label, button] : rows) {
        label->setWordWrap(true);
        grid->addWidget(label, row, 0);
        grid->addWidget(button, row, 1);
        ++row;
    }
    // After the loop row is 3, an empty row below the buttons. It takes the spare height and keeps
    // the three rows together at the top.
    grid->setRowStretch(row, 1);

    connect(m_changePassword, &QPushButton::clicked, this,
            [this] { showAppDialog(this, new ChangePasswordDialog); });
    connect(m_changeEmail, &QPushButton::clicked, this,
            [this] { showAppDialog(this, new ChangeEmailDialog); });
    connect(m_deleteAccount, &QPushButton::clicked, this,
            [this] { showAppDialog(this, new DeleteAccountDialog); });

    auto& status = provided<AuthStatusController>(this);
    const auto enable = [this, &status] {
        const bool signedIn = status.state().status == AuthenticationStatus::authenticated;
        for (auto* button : {m_changePassword, m_changeEmail, m_deleteAccount}) {
            button->setEnabled(signedIn);
        }
    };
    // The signal reports later changes alone, so the first state is applied by hand. Losing the
    // authenticated status while the page is open disables the buttons through the same function.
    enable();
    connect(&status, &StateControllerBase::stateChanged, this, enable);
}

// Creates the shared widgets but neither lays them out nor reads the state: stateChanged() is
// still pure virtual while this constructor runs, so that part waits for finish().
AccountDialog::AccountDialog(QWidget* parent)
    : QFrame(parent), m_progressText(new QLabel), m_controller(&provided<AccountController>(parent)),
      m_title(new QLabel), m_body(new QStackedWidget), m_failure(new QLabel), m_back(new QPushButton),
      m_confirm(new QPushButton) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_title->setWordWrap(true);
    m_failure->setWordWrap(true);
    m_progressText->setWordWrap(true);
    m_progressText->setAlignment(Qt::AlignCenter);
    followTheme(this, [this] {
        const auto& theme = currentTheme();
        m_title->setFont(theme.font(theme.text.titleLarge));
        QPalette colours = m_failure->palette();
        colours.setColor(QPalette::WindowText, theme.scheme.error);
        m_failure->setPalette(colours);
        m_back->setStyleSheet(filledButtonStyle(this));
        m_confirm->setStyleSheet(filledButtonStyle(this));
    });
    m_back->setText(backLabel());
    connect(m_back, &QPushButton::clicked, this, [this] { navigateBack(this); });
    markDialogCloseButton(m_back);
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
}

// Has to be the last call in a subclass constructor, since it ends by using that subclass's
// stateChanged(), which needs the fields. The order of the fields is their order on screen and in
// validation.
void AccountDialog::finish(const std::vector<CheckedTextField*>& fields, QLabel* info, bool gap) {
    m_fields = fields;
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (auto* field : fields) {
        column->addWidget(field);
    }
    column->addWidget(info);
    column->addWidget(m_failure);
    if (gap) {
        m_gap = new QWidget;
        m_gap->setFixedHeight(kFailureGap);
        column->addWidget(m_gap);
    }
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_back, 1);
    buttons->addWidget(m_confirm, 1);
    column->addLayout(buttons);

    auto* progress = new QWidget;
    auto* progressColumn = new QVBoxLayout(progress);
    progressColumn->addWidget(m_progressText);
    progressColumn->addWidget(new LoadingIndicator, 0, Qt::AlignHCenter);

    // The order fixes the page numbers: 0 is the form and 1 the progress, as showProgress() and
    // progressShown() expect.
    m_body->addWidget(form);
    m_body->addWidget(progress);
    m_body->setFixedWidth(kDialogContentWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addWidget(m_title);
    layout->addWidget(m_body);
    // Keeps the dialog at the size its content asks for, so it grows or shrinks when the failure
    // text or a field's message comes or goes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The controller outlives the dialogs, so its state may hold flags and a status from an
    // earlier one; they are applied now, before the first signal.
    stateChanged();
    connect(m_controller, &StateControllerBase::stateChanged, this, [this] { stateChanged(); });
}

void AccountDialog::showFailure(bool failed) {
    m_failure->setVisible(failed);
    // The gap shows just when the failure text does not, which limits how far the buttons move. It
    // is null after a finish() with gap false, as in the deletion dialog.
    if (m_gap != nullptr) {
        m_gap->setVisible(!failed);
    }
}

void AccountDialog::showProgress(bool loading) {
    m_body->setCurrentIndex(loading ? 1 : 0);
    // The running request's outcome shows in this dialog: nothing closes it meanwhile.
    setDialogBusy(this, loading);
    m_back->setEnabled(!loading);
    m_confirm->setEnabled(!loading);
}

bool AccountDialog::progressShown() const {
    return m_body->currentIndex() == 1;
}

void AccountDialog::confirm() {
    bool valid = true;
    for (auto* field : m_fields) {
        // validate() stands first so that it runs for each field: with valid first, && would skip
        // the rest after one failure. If the first of three fields is empty and the others are
        // right, valid stays false to the end, yet all three messages are up to date.
        valid = field->validate() && valid;
    }
    if (valid) {
        sendRequest();
    }
}

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent) : AccountDialog(parent) {
    m_current = passwordField<CurrentPasswordVisibilityToggled, CurrentPasswordChanged>(
        this, controller(), [](const AppLocalizations& l10n) { return l10n.currentPassword(); });
    m_new = passwordField<NewPasswordVisibilityToggled, NewPasswordChanged>(
        this, controller(), [](const AppLocalizations& l10n) { return l10n.changePassword(); });
    m_repeat = passwordField<ConfirmNewPasswordVisibilityToggled, ConfirmNewPasswordChanged>(
        this, controller(), [](const AppLocalizations& l10n) { return l10n.repeatNewPassword(); });
    m_current->setCheck([this](const QString& text) { return requiredPassword(this, text); });
    m_new->setCheck([this](const QString& text) { return requiredPassword(this, text); });
    // Compares with the new password in the controller's state, which the edits of m_new have put
    // there. With abcd stored, an entry of abc gives the mismatch text; an empty entry is tested
    // first and asks for a password instead.
    m_repeat->setCheck([this](const QString& text) {
        if (text.isEmpty()) {
            return requiredPassword(this, text);
        }
        return utf8(text) == controller().state().newPassword ? QString()
                                                              : localizationsOf(this).passwordsDoNotMatch();
    });
    followLanguage(this, [this] {
        const auto& l10n = localizationsOf(this);
        title()->setText(l10n.changePassword());
        failureText()->setText(l10n.passwordChangeFailed());
        confirmButton()->setText(l10n.ok());
    });
    finish({m_current, m_new, m_repeat},
           information(this, [](const AppLocalizations& l10n) { return l10n.passwordRulesHint(); }), true);
}

void ChangePasswordDialog::sendRequest() {
    controller().add(ChangePasswordRequested{});
}

void ChangePasswordDialog::stateChanged() {
    const AccountState& state = controller().state();
    m_current->setTextHidden(state.hideCurrentPassword);
    m_new->setTextHidden(state.hideNewPassword);
    m_repeat->setTextHidden(state.hideConfirmNewPassword);
    showFailure(state.changePasswordStatus == ProcessStatus::failure);
    // The status stays at success until a later event resets it, and finish() calls this for a
    // newly built dialog too. So success alone does not close the dialog: isMounted() has to hold
    // as well.
    if (state.changePasswordStatus == ProcessStatus::success && isMounted(QPointer<QWidget>(this))) {
        navigateBack(this);
    }
}

// The pattern is compiled once here and reused at each validation. QRegularExpression is
// case-sensitive by default, which keeps capital letters out.
ChangeEmailDialog::ChangeEmailDialog(QWidget* parent)
    : AccountDialog(parent), m_pattern(QString::fromLatin1(kAccountEmailPattern)) {
    m_current = passwordField<CurrentPasswordVisibilityToggled, CurrentPasswordChanged>(
        this, controller(), [](const AppLocalizations& l10n) { return l10n.password(); });
    m_current->setCheck([this](const QString& text) { return requiredPassword(this, text); });
    m_email = new CheckedTextField(false);
    m_email->field()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setCheck([this](const QString& text) {
        const auto& l10n = localizationsOf(this);
        if (text.isEmpty()) {
            return l10n.pleaseEnterYourEmail();
        }
        return isAccountEmail(m_pattern, text) ? QString() : l10n.enterValidEmailAddress();
    });
    connect(m_email->field(), &QLineEdit::textEdited, this,
            [this](const QString& text) { controller().add(NewEmailChanged{utf8(text)}); });
    followLanguage(this, [this] {
        const auto& l10n = localizationsOf(this);
        title()->setText(l10n.changeEmail());
        m_email->setLabelText(l10n.changeEmail());
        failureText()->setText(l10n.emailChangeFailed());
        confirmButton()->setText(l10n.ok());
    });
    finish({m_current, m_email},
           information(this, [](const AppLocalizations& l10n) { return l10n.confirmationEmailInfo(); }),
           true);
}

void ChangeEmailDialog::sendRequest() {
    // Sends the dialog itself, as the controller reads the mail's language from the localization
    // scope around it.
    controller().add(ChangeEmailRequested{this});
}

void ChangeEmailDialog::stateChanged() {
    const AccountState& state = controller().state();
    m_current->setTextHidden(state.hideCurrentPassword);
    // Typing in either field clears this status. The eye does not, since its event resets only the
    // password-change status, so a failure text stays through a toggle.
    showFailure(state.changeEmailStatus == ProcessStatus::failure);
    if (state.changeEmailStatus == ProcessStatus::success && isMounted(QPointer<QWidget>(this))) {
        navigateBack(this);
    }
}

DeleteAccountDialog::DeleteAccountDialog(QWidget* parent) : AccountDialog(parent) {
    m_current = passwordField<CurrentPasswordVisibilityToggled, CurrentPasswordChanged>(
        this, controller(), [](const AppLocalizations& l10n) { return l10n.password(); });
    m_current->setCheck([this](const QString& text) { return requiredPassword(this, text); });
    followTheme(confirmButton(), [this] { confirmButton()->setStyleSheet(stateButtonStyle(this)); });
    followLanguage(this, [this] {
        const auto& l10n = localizationsOf(this);
        title()->setText(l10n.deleteYourAccount());
        failureText()->setText(l10n.accountDeletionFailed());
        confirmButton()->setText(l10n.deleteAccount());
        m_progressText->setText(l10n.deletingAccount());
    });
    finish({m_current},
           information(this, [](const AppLocalizations& l10n) { return l10n.deleteAccountInfo(); }), false);
}

void DeleteAccountDialog::sendRequest() {
    controller().add(DeleteAccountRequested{});
}

void DeleteAccountDialog::stateChanged() {
    const AccountState& state = controller().state();
    m_current->setTextHidden(state.hideCurrentPassword);
    showProgress(state.deleteAccountStatus == ProcessStatus::loading);
    showFailure(state.deleteAccountStatus == ProcessStatus::failure);
    if (state.deleteAccountStatus != ProcessStatus::success || m_done ||
        !isMounted(QPointer<QWidget>(this))) {
        return;
    }
    // Set before the steps below, so that they run once: the status remains success, and a further
    // state change, even one they cause, calls this method again.
    m_done = true;
    // Fetched before the dialog closes, because the remaining steps need a context in the widget
    // tree that does not depend on the dialog.
    Navigator* navigator = Navigator::of(this);
    navigateBack(this);
    // The flag and both profiles are reset before the sign-in screen replaces the page.
    // resetWindowEnlarged() throws if no reset is registered, and the steps after it would then
    // not run.
    AccountNavigation::resetWindowEnlarged(navigator);
    provided<UserProfileController>(navigator).add(UserProfileResetRequested{});
    provided<CompanyProfileController>(navigator).add(CompanyProfileResetRequested{});
    replacePage(navigator, new SignInScreen);
}

} // namespace hc
