#pragma once
// The account tab of the profile screen: password change, e-mail change and account deletion, each a
// row whose button (enabled only while a user is signed in) opens a dialog. The dialogs ask for the
// current password, send their request to the application's account controller and close themselves
// once it has succeeded; a failure shows in red until the next change of one of their fields.
#include <QFrame>
#include <QRegularExpression>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace hc {

class AccountController;
class CheckedTextField;
class LoadingIndicator;

// The addresses the account's e-mail change accepts: lower-case letters only (the pattern holds two
// backticks).
inline constexpr const char* kAccountEmailPattern =
    R"(^[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?$)";
// Whether the text, without the blanks at its ends, matches the pattern.
bool isAccountEmail(const QRegularExpression& pattern, const QString& text);

class AccountPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountPage(QWidget* parent = nullptr);

    QPushButton* changePasswordButton() const { return m_changePassword; }
    QPushButton* changeEmailButton() const { return m_changeEmail; }
    QPushButton* deleteAccountButton() const { return m_deleteAccount; }

private:
    QPushButton* m_changePassword;
    QPushButton* m_changeEmail;
    QPushButton* m_deleteAccount;
};

// What the three dialogs share: the title above content 250 wide, the failure text (or a gap), and the
// back and confirm buttons side by side.
class AccountDialog : public QFrame {
    Q_OBJECT
public:
    explicit AccountDialog(QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* failureText() const { return m_failure; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* confirmButton() const { return m_confirm; }

protected:
    AccountController& controller() const { return *m_controller; }
    // Lays the fields out above the information text, the failure text (or, with `gap`, a gap 40 high
    // in its place) and the buttons, checks the fields on confirm and starts following the controller.
    void finish(const std::vector<CheckedTextField*>& fields, QLabel* information, bool gap);
    void showFailure(bool failed);
    // Shows the progress form in place of the fields while `loading`.
    void showProgress(bool loading);
    bool progressShown() const;
    virtual void sendRequest() = 0;
    virtual void stateChanged() = 0;

    QLabel* m_progressText;

private:
    void confirm();

    AccountController* m_controller;
    std::vector<CheckedTextField*> m_fields;
    QLabel* m_title;
    QStackedWidget* m_body;
    QLabel* m_failure;
    QWidget* m_gap = nullptr;
    QPushButton* m_back;
    QPushButton* m_confirm;
};

class ChangePasswordDialog : public AccountDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget* parent = nullptr);

    CheckedTextField* currentPasswordField() const { return m_current; }
    CheckedTextField* newPasswordField() const { return m_new; }
    CheckedTextField* confirmField() const { return m_repeat; }

protected:
    void sendRequest() override;
    void stateChanged() override;

private:
    CheckedTextField* m_current;
    CheckedTextField* m_new;
    CheckedTextField* m_repeat;
};

class ChangeEmailDialog : public AccountDialog {
    Q_OBJECT
public:
    explicit ChangeEmailDialog(QWidget* parent = nullptr);

    CheckedTextField* currentPasswordField() const { return m_current; }
    CheckedTextField* newEmailField() const { return m_email; }

protected:
    void sendRequest() override;
    void stateChanged() override;

private:
    QRegularExpression m_pattern;
    CheckedTextField* m_current;
    CheckedTextField* m_email;
};

// While the deletion runs: only the deleting text above the loading indicator.
class DeleteAccountDialog : public AccountDialog {
    Q_OBJECT
public:
    explicit DeleteAccountDialog(QWidget* parent = nullptr);

    CheckedTextField* currentPasswordField() const { return m_current; }
    bool showsProgress() const { return progressShown(); }

protected:
    void sendRequest() override;
    void stateChanged() override;

private:
    CheckedTextField* m_current;
    bool m_done = false;
};

} // namespace hc
