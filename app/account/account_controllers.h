#pragma once
// Stand-ins for the account and profile controllers until the account and profile issues land: created
// with their dependencies, they accept their load events and publish nothing yet.
#include "app/base/state_controller.h"

namespace hc {

class AuthStatusRepository;
class CloudUserRepository;
class PreferenceStore;

struct AccountState {
    bool operator==(const AccountState&) const = default;
};
struct UserProfileState {
    bool operator==(const UserProfileState&) const = default;
};
struct CompanyProfileState {
    bool operator==(const CompanyProfileState&) const = default;
};

struct UserProfileLoadRequested {};
struct CompanyProfileLoadRequested {};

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
    }
};

class CompanyProfileController : public StateController<CompanyProfileState> {
public:
    CompanyProfileController(CloudUserRepository&, PreferenceStore&, QObject* parent = nullptr)
        : StateController<CompanyProfileState>(CompanyProfileState{}, parent) {
        on<CompanyProfileLoadRequested>([](CompanyProfileLoadRequested) -> Handler { co_return; });
    }
};

} // namespace hc
