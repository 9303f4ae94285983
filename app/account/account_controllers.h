#pragma once
// Stand-ins for the account and profile controllers until the account and profile issues land: created
// with their dependencies, they accept their load events and publish nothing yet; the profiles are empty
// and their clear events publish them empty.
#include <string>

#include "app/base/state_controller.h"
#include "app/base/value.h"

namespace hc {

class AuthStatusRepository;
class CloudUserRepository;
class PreferenceStore;

struct AccountState {
    bool operator==(const AccountState&) const = default;
};
// The user profile as far as the side menu shows it.
struct UserProfile {
    std::string name;

    auto fields() const { return tieFields(*this, name); }
    bool operator==(const UserProfile&) const = default;
};

struct UserProfileState {
    UserProfile storedProfile;

    auto fields() const { return tieFields(*this, storedProfile); }
    bool operator==(const UserProfileState&) const = default;
};
struct CompanyProfileState {
    bool operator==(const CompanyProfileState&) const = default;
};

struct UserProfileLoadRequested {};
struct CompanyProfileLoadRequested {};
struct UserProfileCleared {};
struct CompanyProfileCleared {};

class AccountController : public StateController<AccountState> {
public:
    AccountController(AuthStatusRepository&, CloudUserRepository&, QObject* parent = nullptr)
        : StateController<AccountState>(AccountState{}, parent) {}
};

class UserProfileController : public StateController<UserProfileState> {
public:
    UserProfileController(CloudUserRepository&, PreferenceStore&, QObject* parent = nullptr)
        : StateController<UserProfileState>(UserProfileState{}, parent) {
        on<UserProfileLoadRequested>([](UserProfileLoadRequested) -> Handler { co_return; });
        on<UserProfileCleared>([this](UserProfileCleared) -> Handler {
            update([](UserProfileState& s) { s.storedProfile = UserProfile{}; });
            co_return;
        });
    }
};

class CompanyProfileController : public StateController<CompanyProfileState> {
public:
    CompanyProfileController(CloudUserRepository&, PreferenceStore&, QObject* parent = nullptr)
        : StateController<CompanyProfileState>(CompanyProfileState{}, parent) {
        on<CompanyProfileLoadRequested>([](CompanyProfileLoadRequested) -> Handler { co_return; });
        on<CompanyProfileCleared>([this](CompanyProfileCleared) -> Handler {
            emit(CompanyProfileState{});
            co_return;
        });
    }
};

} // namespace hc
