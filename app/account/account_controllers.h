#pragma once
// The account and profile controllers the root component provides.
#include "app/account/account_controller.h"
#include "app/account/company_profile_controller.h"
#include "app/account/user_profile_controller.h"
