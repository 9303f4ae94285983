// The stand-in's project key and the accounts the cloud tests sign in with.
#pragma once

#include <string>

namespace hc::test_accounts {

inline constexpr const char* kApiKey = "stand-in-api-key";
inline const std::string kEmail = "ada@example.com";
inline const std::string kPassword = "first-Secret-9";
inline const std::string kOtherEmail = "ben@example.com";

} // namespace hc::test_accounts
