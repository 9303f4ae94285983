#pragma once
// The parts the sign-in, registration and password-reset pages are built from, and the checked text
// field the account dialogs share with them. Fields are checked only when the form is submitted; a
// field's message then shows under it.
#include <QFrame>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/navigation.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace hc {

class LoginController;
class LoadingIndicator;
class SvgIcon;

// An eye drawn as the button's face: open while the text shows, crossed out while it is hidden.
class EyeButton : public QToolButton {
    Q_OBJECT
public:
    explicit EyeButton(QWidget* parent = nullptr);

    bool showsHidden() const { return m_hidden; }
    void setShowsHidden(bool hidden);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_hidden = true;
};

// An input with an optional label above it, an optional eye button at its end and, after a failed
// check, the check's message below it.
class CheckedTextField : public QWidget {
    Q_OBJECT
public:
    // The message of a text that fails, or an empty text when it passes.
    using Check = std::function<QString(const QString& text)>;

    CheckedTextField(bool withEye, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QLabel* label() const { return m_label; }
    QLabel* message() const { return m_message; }
    // None without an eye.
    EyeButton* eyeButton() const { return m_eye; }

    void setLabelText(const QString& text);
    void setCheck(Check check) { m_check = std::move(check); }
    // Hides or shows the typed text and draws the eye to match.
    void setTextHidden(bool hidden);
    // Runs the check and shows or clears its message; true when the text passes.
    bool validate();

private:
    QLabel* m_label;
    QLineEdit* m_field;
    EyeButton* m_eye = nullptr;
    QLabel* m_message;
    Check m_check;
};

// The fields a form checks together.
class AuthForm {
public:
    void add(CheckedTextField* field) { m_fields.push_back(field); }
    // Checks every field (each shows its own message); true when all pass.
    bool validate() const;

private:
    std::vector<CheckedTextField*> m_fields;
};

// The welcome title above the edition logo, the logo 16 % of the window height tall.
class AuthPageHeader : public QWidget {
    Q_OBJECT
public:
    explicit AuthPageHeader(QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // As tall as 16 % of the window allows, narrower when the header is.
    void fitLogo();
    QLabel* m_title;
    SvgIcon* m_logo = nullptr;
};

// The e-mail label above an input with an example address as placeholder; refuses an empty text and one
// the sign-in pattern does not match. Every change reaches the controller.
class EmailField : public CheckedTextField {
    Q_OBJECT
public:
    EmailField(LoginController& controller, QWidget* parent = nullptr);
};

// The password label above a hidden input with the same placeholder; its eye shows the text.
class PasswordField : public CheckedTextField {
    Q_OBJECT
public:
    PasswordField(LoginController& controller, QWidget* parent = nullptr);
};

// The repeated password, compared with the controller's password as last typed.
class ConfirmPasswordField : public CheckedTextField {
    Q_OBJECT
public:
    ConfirmPasswordField(LoginController& controller, QWidget* parent = nullptr);
};

// A check box with its text beside it, showing a controller flag.
class AuthCheckbox : public QWidget {
    Q_OBJECT
public:
    explicit AuthCheckbox(QWidget* parent = nullptr);
    QCheckBox* box() const { return m_box; }
    QLabel* text() const { return m_text; }

protected:
    QCheckBox* m_box;
    QLabel* m_text;
};

class StayLoggedInCheckbox : public AuthCheckbox {
    Q_OBJECT
public:
    StayLoggedInCheckbox(LoginController& controller, QWidget* parent = nullptr);
};

// With an information button beside the text that explains the choice.
class SaveDataToCloudCheckbox : public AuthCheckbox {
    Q_OBJECT
public:
    SaveDataToCloudCheckbox(LoginController& controller, QWidget* parent = nullptr);
    QToolButton* infoButton() const { return m_info; }

private:
    QToolButton* m_info;
};

// The page's main button; the loading indicator in its place while the request runs.
class AuthSubmitButton : public QWidget {
    Q_OBJECT
public:
    AuthSubmitButton(LoginController& controller, std::function<QString()> label,
                     std::function<void()> submit, QWidget* parent = nullptr);

    QPushButton* button() const { return m_button; }
    LoadingIndicator* indicator() const { return m_indicator; }

private:
    QStackedWidget* m_stack;
    QPushButton* m_button;
    LoadingIndicator* m_indicator;
};

// Back to the page before.
class AuthBackButton : public QPushButton {
    Q_OBJECT
public:
    explicit AuthBackButton(QWidget* parent = nullptr);
};

// A text button in the theme colour, underlined or not.
QString linkButtonStyle(bool underlined);

// The label of the back and cancel buttons: the toolkit's own word, since the catalog has none.
QString backLabel();

// What the three form pages share: their own login controller, the page background, a column three
// quarters of the window wide, and the main Enter key (not the keypad's) submitting the form from
// wherever the focus is on the page, which holds the focus from its opening.
class AuthFormPage : public Page {
    Q_OBJECT
public:
    explicit AuthFormPage(QWidget* parent = nullptr);
    ~AuthFormPage() override;

    LoginController& controller() const { return *m_controller; }
    // Takes the focus from the fields, checks the form and, when it passes, sends the page's request.
    void submit();

protected:
    void opened() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Lays out the content and starts following the controller; called once by each page's constructor.
    void finish(QWidget* content);
    virtual void sendRequest() = 0;
    virtual void stateChanged() = 0;

    AuthForm m_form;

private:
    std::unique_ptr<LoginController> m_controller;
    QWidget* m_column = nullptr;
};

} // namespace hc
