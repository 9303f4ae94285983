/*
 * Keeps two process-wide hooks that the account screens call without knowing the shell's types. A
 * setter replaces the earlier hook, and a call made while its hook is empty throws a StateError.
 */
#include "app/account/account_navigation.h"

#include "app/base/errors.h"

namespace hc {
namespace {

// A function-local static is built on first use, so registering does not depend on the order of
// static initialisers.
AccountNavigation::HomePageFactory& homePageFactory() {
    static AccountNavigation::HomePageFactory factory;
    return factory;
}

AccountNavigation::WindowEnlargedReset& windowEnlargedReset() {
    static AccountNavigation::WindowEnlargedReset reset;
    return reset;
}

} // namespace

void AccountNavigation::setHomePageFactory(HomePageFactory factory) {
    homePageFactory() = std::move(factory);
}

void AccountNavigation::setWindowEnlargedReset(WindowEnlargedReset reset) {
    windowEnlargedReset() = std::move(reset);
}

QWidget* AccountNavigation::makeHomePage() {
    if (!homePageFactory()) {
        throw StateError("No home page registered for the account screens");
    }
    return homePageFactory()();
}

void AccountNavigation::resetWindowEnlarged(const QObject* context) {
    if (!windowEnlargedReset()) {
        throw StateError("No window-enlarged reset registered for the account screens");
    }
    windowEnlargedReset()(context);
}

} // namespace hc
