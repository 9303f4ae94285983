/*
 * Turns the user profile, company profile and profile settings into JSON maps and back, and tells
 * whether a profile fits one cloud document. One key list per profile serves both directions: the
 * visitor copies texts out of a const profile or assigns them into a new one. Pictures take a
 * separate path through Base64. The size check builds the same map that would be stored and adds
 * up its bytes with those of the document's path.
 */
#include "app/cloud/profile_records.h"

#include <initializer_list>
#include <string_view>

#include "app/base/errors.h"

namespace hc {
namespace {

// The text fields of a user profile with their keys, in the stored order (the picture comes last).
template <class Profile, class Visit> void forEachUserText(Profile& p, Visit&& visit) {
    // A key added here is written and also required on reading, so a profile stored without it no
    // longer loads.
    visit("title", p.title);
    visit("name", p.name);
    visit("company", p.company);
    visit("profession", p.profession);
    visit("department", p.department);
    visit("email", p.email);
    visit("phoneNumber", p.phoneNumber);
    visit("mobilePhoneNumber", p.mobilePhoneNumber);
    visit("fax", p.fax);
    visit("secondEmail", p.secondEmail);
    visit("secondPhoneNumber", p.secondPhoneNumber);
    visit("secondMobilePhoneNumber", p.secondMobilePhoneNumber);
    visit("secondFax", p.secondFax);
    visit("street", p.street);
    visit("city", p.city);
    visit("zipCode", p.zipCode);
    visit("country", p.country);
}

// Read through optionalString, so a key added here reads as "" from documents that lack it.
template <class Profile, class Visit> void forEachCompanyText(Profile& p, Visit&& visit) {
    visit("name", p.name);
    visit("customerNumber", p.customerNumber);
    visit("street", p.street);
    visit("zipCode", p.zipCode);
    visit("country", p.country);
    visit("city", p.city);
    visit("website", p.website);
}

// Every 3 bytes become 4 characters, a rest of 1 or 2 bytes is padded to 4, and it is this longer
// text that counts against the document limit.
std::string encodePicture(const QByteArray& bytes) {
    return bytes.toBase64().toStdString();
}

QByteArray pictureFrom(const Json& json) {
    // On a value that is not an object, find would report end(), and a list or text would pass as
    // a profile without a picture.
    if (!json.is_object()) {
        throw TypeError("Expected a JSON object holding \"profilePicture\"");
    }
    const auto it = json.find("profilePicture");
    if (it == json.end() || it->is_null()) {
        return {};
    }
    if (!it->is_string()) {
        throw TypeError("\"profilePicture\" is not a string");
    }
    return decodePicture(it->get<std::string>());
}

// The store's storage size of a value, as its documentation counts it: a text is its UTF-8 bytes and
// one more, a truth value or null one byte, a map the names (each and one more) and values inside it.
std::size_t storedSize(const Json& value) {
    // {"name": "Al"} counts 4 + 1 for the key and 2 + 1 for the text, 8 in all.
    if (value.is_string()) {
        return value.get_ref<const std::string&>().size() + 1;
    }
    if (value.is_object()) {
        std::size_t size = 0;
        for (const auto& [key, item] : value.items()) {
            size += key.size() + 1 + storedSize(item);
        }
        return size;
    }
    if (value.is_array()) {
        std::size_t size = 0;
        for (const auto& item : value) {
            size += storedSize(item);
        }
        return size;
    }
    return value.is_boolean() || value.is_null() ? 1 : 8;
}

// The longest user id the authentication hands out.
constexpr std::size_t kMaxUserIdLength = 128;

// For "user profile data" the fixed part is 48 + 6 + 129 + 13 + 18 = 214 bytes, leaving 1048362
// for the fields. The longest id is assumed, so a yes also holds for shorter ones.
bool fitsProfileDocument(std::string_view documentId, const Json& fields) {
    // The document's name: each segment and one more, then 16; every document adds 32.
    std::size_t size = 16 + 32;
    for (const std::size_t segment : {std::string_view("users").size(), kMaxUserIdLength,
                                      std::string_view("user profile").size(), documentId.size()}) {
        size += segment + 1;
    }
    return size + storedSize(fields) <= kMaxCloudDocumentSize;
}

} // namespace

QByteArray decodePicture(const std::string& text) {
    // Without the abort option Qt skips invalid characters, and a damaged text would give a
    // damaged picture instead of an error.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        throw FormatException("Invalid Base64 picture data");
    }
    return *decoded;
}

Json userProfileToJson(const UserProfile& profile) {
    Json json = Json::object();
    forEachUserText(profile, [&](const char* key, const std::string& value) { json[key] = value; });
    json["profilePicture"] = encodePicture(profile.profilePicture);
    return json;
}

Json companyProfileToJson(const CompanyProfile& profile) {
    Json json = Json::object();
    forEachCompanyText(profile, [&](const char* key, const std::string& value) { json[key] = value; });
    json["profilePicture"] = encodePicture(profile.profilePicture);
    json["contactPerson"] = userProfileToJson(profile.contactPerson);
    return json;
}

Json profileSettingsToJson(const ProfileSettings& settings) {
    return Json{{"reuseContactDataForCompanyTab", settings.reuseContactDataForCompanyTab}};
}

UserProfile userProfileFromJson(const Json& json) {
    UserProfile profile;
    forEachUserText(profile, [&](const char* key, std::string& value) { value = requireString(json, key); });
    profile.profilePicture = pictureFrom(json);
    return profile;
}

CompanyProfile companyProfileFromJson(const Json& json) {
    CompanyProfile profile;
    forEachCompanyText(profile,
                       [&](const char* key, std::string& value) { value = optionalString(json, key); });
    profile.profilePicture = pictureFrom(json);
    // Stricter than the company's own texts: without a contact person holding all 17 texts, the
    // whole company profile fails to read.
    const Json& contact = requireMember(json, "contactPerson");
    if (!contact.is_object()) {
        throw TypeError("\"contactPerson\" is not an object");
    }
    profile.contactPerson = userProfileFromJson(contact);
    return profile;
}

ProfileSettings profileSettingsFromJson(const Json& json) {
    return ProfileSettings{requireBool(json, "reuseContactDataForCompanyTab")};
}

// A picture of 786432 bytes becomes 1048576 characters, the entire limit before any other field is
// counted.
bool fitsCloudDocument(const UserProfile& profile) {
    return fitsProfileDocument("user profile data", userProfileToJson(profile));
}

// The company's picture and the contact person's share one limit, so each may fit alone but not
// both.
bool fitsCloudDocument(const CompanyProfile& profile) {
    return fitsProfileDocument("company profile data", companyProfileToJson(profile));
}

} // namespace hc
