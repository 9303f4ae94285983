#pragma once
// The account and profile controllers the root component provides. The account controller is a
// stand-in until the account changes land: created with its dependencies, it publishes nothing yet.
#include "app/account/company_profile_controller.h"
#include "app/account/user_profile_controller.h"
#include "app/base/state_controller.h"

namespace hc {

class AuthStatusRepository;
class CloudUserRepository;

struct AccountState {
    bool operator==(const AccountState&) const = default;
};

class AccountController : public StateController<AccountState> {
public:
    AccountController(AuthStatusRepository&, CloudUserRepository&, QObject* parent = nullptr)
        : StateController<AccountState>(AccountState{}, parent) {}
};

} // namespace hc
