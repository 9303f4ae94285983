/*
 * Plays an authentication service in memory, with accounts keyed by e-mail and one optional user
 * as the session. Each coroutine operation first goes through call, which logs it and may throw
 * the planned failure; only then does it check the accounts and throw a coded error or change
 * state. Session changes pass through signIn(CloudUser) and signOutNow, which update user before
 * they notify.
 */
#include "tests/support/scripted_cloud_auth.h"

namespace hc::test {
namespace {

CloudError failure(const std::string& code, const std::string& message) {
    return CloudError(kCloudAuthPluginName, code, message);
}

} // namespace

// Checks no account and logs nothing. A user signed in this way without a matching account makes
// signedInAccount fail with userNotFound. The user is stored before the signal so that a slot
// asking currentUser sees the new one.
void ScriptedCloudAuth::signIn(CloudUser signedIn) {
    user = std::move(signedIn);
    Q_EMIT authStateChanged(user);
}

void ScriptedCloudAuth::signOutNow() {
    user.reset();
    Q_EMIT authStateChanged(user);
}

// The first account gets "uid-1". Adding the same e-mail again replaces the account and gives it a
// new uid.
std::string ScriptedCloudAuth::addAccount(const std::string& email, const std::string& password) {
    const auto uid = "uid-" + std::to_string(m_nextUid++);
    accounts[email] = Account{uid, password};
    return uid;
}

// Logs before failing, so a failed operation still appears in calls.
void ScriptedCloudAuth::call(const std::string& operation) {
    calls.push_back(operation);
    if (m_failNext) {
        const auto code = *m_failNext;
        // Cleared before the throw, so the failure strikes one operation only.
        m_failNext.reset();
        throw failure(code, "The service failed as the test asked");
    }
}

// Accounts are keyed by e-mail, so the uid is searched for one by one. The reference points into
// the map and ends with the account's removal.
ScriptedCloudAuth::Account& ScriptedCloudAuth::signedInAccount() {
    if (!user) {
        throw failure(auth_code::permissionDenied, "Nobody is signed in");
    }
    for (auto& [email, account] : accounts) {
        if (account.uid == user->uid) {
            return account;
        }
    }
    throw failure(auth_code::userNotFound, "The signed-in user has no account");
}

QCoro::Task<std::optional<CloudUser>> ScriptedCloudAuth::signUp(std::string email, std::string password) {
    call("signUp " + email);
    if (accounts.contains(email)) {
        throw failure(auth_code::emailAlreadyInUse, "EMAIL_EXISTS");
    }
    if (password.size() < 6) {
        throw failure(auth_code::weakPassword, "WEAK_PASSWORD : Password should be at least 6 characters");
    }
    signIn(CloudUser{addAccount(email, password), std::nullopt, email});
    std::optional<CloudUser> result = user; // a copy: co_return moves from an lvalue
    co_return result;
}

QCoro::Task<std::optional<CloudUser>> ScriptedCloudAuth::signIn(std::string email, std::string password) {
    call("signIn " + email);
    auto it = accounts.find(email);
    if (it == accounts.end()) {
        throw failure(auth_code::userNotFound, "EMAIL_NOT_FOUND");
    }
    if (it->second.password != password) {
        throw failure(auth_code::wrongPassword, "INVALID_PASSWORD");
    }
    signIn(CloudUser{it->second.uid, std::nullopt, email});
    std::optional<CloudUser> result = user; // a copy: co_return moves from an lvalue
    co_return result;
}

QCoro::Task<> ScriptedCloudAuth::sendPasswordResetEmail(std::string email, std::string languageCode) {
    call("sendPasswordResetEmail " + email);
    if (!accounts.contains(email)) {
        throw failure(auth_code::userNotFound, "EMAIL_NOT_FOUND");
    }
    mails.push_back(Mail{"PASSWORD_RESET", email, languageCode});
    co_return;
}

// Writes to calls directly instead of using call, so a planned failure stays pending for the next
// operation.
void ScriptedCloudAuth::setSessionAside() {
    calls.push_back("setSessionAside");
    if (user) {
        signOutNow();
    }
}

QCoro::Task<> ScriptedCloudAuth::signOut() {
    call("signOut");
    signOutNow();
    co_return;
}

QCoro::Task<std::optional<CloudUser>> ScriptedCloudAuth::reauthenticate(std::string email,
                                                                        std::string password) {
    call("reauthenticate " + email);
    // Without a session the answer is an empty optional, not an error.
    if (!user) {
        co_return std::nullopt;
    }
    auto it = accounts.find(email);
    if (it == accounts.end()) {
        throw failure(auth_code::userNotFound, "EMAIL_NOT_FOUND");
    }
    if (it->second.password != password) {
        throw failure(auth_code::wrongPassword, "INVALID_PASSWORD");
    }
    if (it->second.uid != user->uid) {
        throw failure(auth_code::userMismatch, "The credential belongs to another account");
    }
    std::optional<CloudUser> result = user; // a copy: co_return moves from an lvalue
    co_return result;
}

QCoro::Task<> ScriptedCloudAuth::updatePassword(std::string newPassword) {
    call("updatePassword");
    auto& account = signedInAccount();
    if (newPassword.size() < 6) {
        throw failure(auth_code::weakPassword, "WEAK_PASSWORD : Password should be at least 6 characters");
    }
    account.password = newPassword;
    co_return;
}

QCoro::Task<> ScriptedCloudAuth::verifyBeforeUpdateEmail(std::string newEmail, std::string languageCode) {
    call("verifyBeforeUpdateEmail " + newEmail);
    // Called for its checks alone: the account keeps its old address and only the mail is
    // recorded.
    signedInAccount();
    mails.push_back(Mail{"VERIFY_AND_CHANGE_EMAIL", newEmail, languageCode});
    co_return;
}

QCoro::Task<> ScriptedCloudAuth::deleteUser() {
    call("deleteUser");
    // The uid is copied because the account it comes from is erased on the next line.
    const auto uid = signedInAccount().uid;
    std::erase_if(accounts, [&](const auto& entry) { return entry.second.uid == uid; });
    signOutNow();
    co_return;
}

QCoro::Task<std::string> ScriptedCloudAuth::idToken(bool forceRefresh) {
    call("idToken");
    if (!user) {
        throw failure(auth_code::permissionDenied, "Nobody is signed in");
    }
    // The count is shared by all users and survives signing out, so a forced refresh changes the
    // token while plain calls repeat it.
    if (forceRefresh) {
        ++tokenRenewals;
    }
    co_return "id-token-" + user->uid + "-" + std::to_string(tokenRenewals);
}

} // namespace hc::test
