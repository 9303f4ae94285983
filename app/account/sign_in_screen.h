#pragma once
// Placeholder of the sign-in page until the account pages land: the edition logo and the sign-in title.
// On opening it makes the window the fixed sign-in window again.
#include "app/ui/navigation.h"

class QLabel;

namespace hc {

class SignInScreen : public Page {
    Q_OBJECT
public:
    explicit SignInScreen(QWidget* parent = nullptr);

protected:
    void opened() override;

private:
    QLabel* m_title;
};

} // namespace hc
