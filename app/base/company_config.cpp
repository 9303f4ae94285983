/*
 * Turns the edition's JSON text into a configuration and keeps it in one process-wide optional.
 * loadCompanyConfig() chains the steps: read the asset, parse it, store the result. A failure in
 * any of them is logged and leaves the store as it was, so companyConfig() can still throw after a
 * load; hasCompanyConfig() tells beforehand.
 */
#include "app/base/company_config.h"

#include <array>

#include "app/base/json_asset.h"
#include "app/base/json_read.h"
#include "app/base/log.h"
#include "hc_base/edition_contacts.h"

namespace hc {
namespace {

std::optional<CompanyConfig>& storedConfig() {
    static std::optional<CompanyConfig> config;
    return config;
}

} // namespace

const std::string& firmText(SupportedCompany company) {
    // Indexed by the enum position, so the order must follow SupportedCompany: norvell is 0,
    // halden is 1. at() throws for a position outside the array.
    static const std::array<std::string, 2> texts{"Norvell Instruments", "Halden"};
    return texts.at(static_cast<std::size_t>(position(company)));
}

std::optional<SupportedCompany> companyFromName(std::string_view text) {
    for (auto company : enumValues<SupportedCompany>()) {
        // The comparison is case-sensitive: "Halden" gives halden, while "HALDEN" gives none.
        if (firmText(company) == text) {
            return company;
        }
    }
    return std::nullopt;
}

const CompanyContact& contactForCompany(SupportedCompany company) {
    // Name, phone and e-mail are those of the catalogs' firm texts. The web sites and the maker's sales and
    // technical lines appear in no catalog text; the brand firm lists no separate sales or support lines.
    using edition_contacts::kHalden;
    using edition_contacts::kNorvell;
    static const CompanyContact maker{kNorvell.name,  kNorvell.email,     "www.norvell.example",
                                      kNorvell.phone, "+49 30 23125 221", "+49 30 23125 222"};
    static const CompanyContact brand{
        kHalden.name, kHalden.email, "www.halden.example", kHalden.phone, "", ""};
    return company == SupportedCompany::halden ? brand : maker;
}

const CompanyConfig& companyConfig() {
    if (!storedConfig()) {
        throw StateError("The company configuration has not been loaded");
    }
    return *storedConfig();
}

bool hasCompanyConfig() {
    return storedConfig().has_value();
}

// Refusing a second set keeps the object behind references from companyConfig() from changing
// under their holders.
void setCompanyConfig(CompanyConfig config) {
    if (storedConfig()) {
        throw StateError("The company configuration is already set");
    }
    storedConfig() = std::move(config);
}

// Destroys the stored value, so references obtained earlier from companyConfig() must not be used
// afterwards.
void resetCompanyConfigForTests() {
    storedConfig().reset();
}

// Builds the result locally and stores nothing, so a throw part-way leaves no half-filled
// configuration behind.
CompanyConfig parseCompanyConfig(const std::string& jsonText) {
    const auto json = decodeJson(jsonText);
    if (!json.is_object()) {
        throw TypeError("The company configuration is not a JSON object");
    }
    const auto firm = requireString(json, "company");
    const auto company = companyFromName(firm);
    if (!company) {
        throw AppException("Unknown company \"" + firm + "\"");
    }
    CompanyConfig config;
    config.company = *company;
    // The contact comes from the built-in record; the JSON only names the firm.
    config.contact = contactForCompany(*company);
    config.useCloudServices = requireBool(json, "useCloudServices");
    requireBool(json, "useFirebaseAnalytics"); // checked, then dropped
    config.appTitle = requireString(json, "appTitle");
    config.supportedDevices = requireStringArray(json, "supportedDevices");
    config.enableExportToCloud = requireBool(json, "enableExportToCloud");
    config.enableAllowNotificationFromCompany = requireBool(json, "enableAllowNotificationFromCompany");
    config.enableSubscribeToNewsletter = requireBool(json, "enableSubscribeToNewsletter");
    config.visibleBluetoothButton = requireBool(json, "visibleBluetoothButton");
    return config;
}

std::string readCompanyConfigAsset(const std::string& assetFolder) {
    return readJsonAsset("supported_company.json", assetFolder);
}

void loadCompanyConfig(const std::string& assetFolder) {
    try {
        // A second load ends here too: setCompanyConfig() throws, the error is logged, and the
        // first configuration stays.
        setCompanyConfig(parseCompanyConfig(readCompanyConfigAsset(assetFolder)));
    } catch (const std::exception& e) {
        logError("Error loading company config file: " + describe(e), &e);
    }
}

} // namespace hc
