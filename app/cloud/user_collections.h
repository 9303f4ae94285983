#pragma once
// The names of the user documents' collections in the cloud store: users/<uid> and the collections the
// application keeps below it. Everything the application writes for a user lies under one of them, so
// removing a user's data walks this list.
#include <array>

namespace hc::user_collection {

inline constexpr const char* users = "users";
inline constexpr const char* loginSetting = "login setting";
inline constexpr const char* dataSaving = "data saving";
inline constexpr const char* userProfile = "user profile";
inline constexpr const char* settings = "settings";
inline constexpr const char* records = "records";
// The compressed chunks of one record: users/<uid>/records/<uuid>/RecordData/<batch number>.
inline constexpr const char* recordData = "RecordData";
inline constexpr const char* measurements = "measurements";

// Every collection directly under users/<uid>.
inline constexpr std::array<const char*, 6> belowUser = {loginSetting, dataSaving, userProfile,
                                                         settings,     records,    measurements};

} // namespace hc::user_collection
