#pragma once
// The entry page of a signed-out user: the welcome header, going on without an account, and the ways to
// the sign-in and registration pages. On opening it makes the window the fixed sign-in window again.
#include "app/ui/navigation.h"

class QLabel;
class QPushButton;

namespace hc {

class SignInScreen : public Page {
    Q_OBJECT
public:
    explicit SignInScreen(QWidget* parent = nullptr);

    QPushButton* withoutAccountButton() const { return m_withoutAccount; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* registerLink() const { return m_register; }

protected:
    void opened() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_column;
    QPushButton* m_withoutAccount;
    QPushButton* m_login;
    QLabel* m_noAccount;
    QPushButton* m_register;
};

} // namespace hc
