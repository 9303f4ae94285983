/*
 * Gives the account operations their default behaviour: each fails with the "not-configured"
 * error, whose text is completed by the action named at the throw. No state is read or changed and
 * no signal is sent, so a subclass overrides just what it can serve.
 */
#include "plugins/cloud/cloud_auth_plugin.h"

#include "plugins/cloud/cloud_error.h"

namespace hc {
namespace {

CloudError notConfigured(const std::string& action) {
    return cloudNotConfigured(kCloudAuthPluginName, action);
}

} // namespace

QCoro::Task<std::optional<CloudUser>> CloudAuthPlugin::signUp(std::string, std::string) {
    throw notConfigured("sign up");
    // Never reached, yet needed: a co_return makes the function a coroutine, so the exception is
    // kept in the task and rethrown where the caller awaits it, not at the call.
    co_return std::nullopt;
}

QCoro::Task<std::optional<CloudUser>> CloudAuthPlugin::signIn(std::string, std::string) {
    throw notConfigured("sign in");
    co_return std::nullopt;
}

QCoro::Task<> CloudAuthPlugin::sendPasswordResetEmail(std::string, std::string) {
    throw notConfigured("send a password reset");
    co_return;
}

QCoro::Task<> CloudAuthPlugin::signOut() {
    throw notConfigured("sign out");
    co_return;
}

QCoro::Task<std::optional<CloudUser>> CloudAuthPlugin::reauthenticate(std::string, std::string) {
    throw notConfigured("reauthenticate");
    co_return std::nullopt;
}

QCoro::Task<> CloudAuthPlugin::updatePassword(std::string) {
    throw notConfigured("change the password");
    co_return;
}

QCoro::Task<> CloudAuthPlugin::verifyBeforeUpdateEmail(std::string, std::string) {
    throw notConfigured("change the e-mail address");
    co_return;
}

QCoro::Task<> CloudAuthPlugin::deleteUser() {
    throw notConfigured("delete the account");
    co_return;
}

QCoro::Task<std::string> CloudAuthPlugin::idToken(bool) {
    throw notConfigured("get an id token");
    co_return std::string();
}

void CloudAuthPlugin::setSessionAside() {}

} // namespace hc
