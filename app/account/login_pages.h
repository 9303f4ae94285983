#pragma once
// The three form pages of a signed-out user: sign-in, registration and password reset. Each has its own
// login controller for as long as it is open. A failed request shows in a red bar and leaves the page as
// it is; a sign-in or registration replaces every page by the home page; a sent reset mail returns to
// the page before with a green bar.
#include "app/account/auth_components.h"

namespace hc {

class LoginPage : public AuthFormPage {
    Q_OBJECT
public:
    explicit LoginPage(QWidget* parent = nullptr);

    EmailField* emailField() const { return m_email; }
    PasswordField* passwordField() const { return m_password; }
    StayLoggedInCheckbox* stayLoggedIn() const { return m_stay; }
    AuthSubmitButton* submitButton() const { return m_submit; }
    QPushButton* forgottenPasswordLink() const { return m_forgotten; }

protected:
    void sendRequest() override;
    void stateChanged() override;

private:
    EmailField* m_email;
    PasswordField* m_password;
    StayLoggedInCheckbox* m_stay;
    AuthSubmitButton* m_submit;
    QPushButton* m_forgotten;
};

class RegistrationPage : public AuthFormPage {
    Q_OBJECT
public:
    explicit RegistrationPage(QWidget* parent = nullptr);

    EmailField* emailField() const { return m_email; }
    PasswordField* passwordField() const { return m_password; }
    ConfirmPasswordField* confirmField() const { return m_confirm; }
    StayLoggedInCheckbox* stayLoggedIn() const { return m_stay; }
    SaveDataToCloudCheckbox* saveDataToCloud() const { return m_saveData; }
    AuthSubmitButton* submitButton() const { return m_submit; }

protected:
    void sendRequest() override;
    void stateChanged() override;

private:
    EmailField* m_email;
    PasswordField* m_password;
    ConfirmPasswordField* m_confirm;
    StayLoggedInCheckbox* m_stay;
    SaveDataToCloudCheckbox* m_saveData;
    AuthSubmitButton* m_submit;
};

class PasswordResetPage : public AuthFormPage {
    Q_OBJECT
public:
    explicit PasswordResetPage(QWidget* parent = nullptr);

    EmailField* emailField() const { return m_email; }
    AuthSubmitButton* submitButton() const { return m_submit; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void sendRequest() override;
    void stateChanged() override;

private:
    EmailField* m_email;
    AuthSubmitButton* m_submit;
    QWidget* m_gap;
};

} // namespace hc
