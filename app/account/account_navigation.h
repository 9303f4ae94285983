#pragma once
// What the account screens lead to in the shell above them: the home page after a sign-in and the
// layout's reset of the window-enlarged flag after an account deletion. The root component registers
// both before the first page opens.
#include <QObject>
#include <QWidget>
#include <functional>

namespace hc {

class AccountNavigation {
public:
    using HomePageFactory = std::function<QWidget*()>;
    using WindowEnlargedReset = std::function<void(const QObject* context)>;

    static void setHomePageFactory(HomePageFactory factory);
    static void setWindowEnlargedReset(WindowEnlargedReset reset);

    // A new home page; a StateError while nothing is registered.
    static QWidget* makeHomePage();
    static void resetWindowEnlarged(const QObject* context);
};

} // namespace hc
