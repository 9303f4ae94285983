#pragma once
// The user profile, the company profile (whose contact person is a user profile) and the profile
// settings, with their JSON forms: the same map is the cloud document and, while nobody is signed in,
// the text of the preference entries "userProfile" and "companyProfile". Pictures are kept as read and
// stored as Base64 text.
#include <QByteArray>
#include <cstddef>
#include <string>

#include "app/base/json_read.h"
#include "app/base/value.h"

namespace hc {

inline constexpr const char* kUserProfilePreference = "userProfile";
inline constexpr const char* kCompanyProfilePreference = "companyProfile";

// Texts default to "", the picture to no bytes (an empty array). Compared field by field, the picture by
// its bytes (18 fields: more than a field list checks, so the defaulted comparison is the list).
struct UserProfile {
    std::string title;
    std::string name;
    std::string company;
    std::string profession;
    std::string department;
    std::string email;
    std::string phoneNumber;
    std::string mobilePhoneNumber;
    std::string fax;
    std::string secondEmail;
    std::string secondPhoneNumber;
    std::string secondMobilePhoneNumber;
    std::string secondFax;
    std::string street;
    std::string city;
    std::string zipCode;
    std::string country;
    QByteArray profilePicture;

    bool operator==(const UserProfile&) const = default;
};

struct CompanyProfile {
    std::string name;
    std::string customerNumber;
    std::string street;
    std::string zipCode;
    std::string country;
    std::string city;
    std::string website;
    QByteArray profilePicture;
    UserProfile contactPerson;

    bool operator==(const CompanyProfile&) const = default;
};

struct ProfileSettings {
    bool reuseContactDataForCompanyTab = false;

    auto fields() const { return tieFields(*this, reuseContactDataForCompanyTab); }
    bool operator==(const ProfileSettings&) const = default;
};

// The 18 keys in field order; the picture as standard Base64 with padding, "" for no bytes.
Json userProfileToJson(const UserProfile& profile);
// The 9 keys in field order; the contact person as a nested user-profile map.
Json companyProfileToJson(const CompanyProfile& profile);
Json profileSettingsToJson(const ProfileSettings& settings);

// Every text key must be present and hold a text; the picture may be missing or null (no bytes). A
// TypeError (or a FormatException for a picture that is not Base64) otherwise.
UserProfile userProfileFromJson(const Json& json);
// Missing or null texts read as ""; "contactPerson" must be an object read as a user profile.
CompanyProfile companyProfileFromJson(const Json& json);
// The key must hold a bool.
ProfileSettings profileSettingsFromJson(const Json& json);

// The bytes of a stored picture text: "" gives no bytes; text that is not standard Base64 is a
// FormatException.
QByteArray decodePicture(const std::string& text);

// The store keeps documents of at most this many bytes, counted by its storage-size rules.
inline constexpr std::size_t kMaxCloudDocumentSize = 1048576;
// Whether the profile fits one cloud document under users/<uid>/user profile, for any user id the
// authentication hands out: a picture that does not would make every later save of the profile fail.
bool fitsCloudDocument(const UserProfile& profile);
bool fitsCloudDocument(const CompanyProfile& profile);

} // namespace hc
