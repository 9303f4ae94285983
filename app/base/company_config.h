#pragma once
// The edition configuration: which firm this build is for and what the edition offers. Read once at
// start-up from "assets/supported_company.json", set once, never changed; reading it unset is an error.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/base/enum_names.h"
#include "app/base/value.h"

namespace hc {

// The firm an edition is built for; index 1 is the brand firm's edition.
HC_ENUM(SupportedCompany, norvell, halden)

// The firm text of the configuration file ("Norvell Instruments", "Halden").
const std::string& firmText(SupportedCompany company);

// The SupportedCompany whose firm text equals the text exactly, or none.
std::optional<SupportedCompany> companyFromName(std::string_view text);

// One firm's contact data; an empty text means the row is not shown.
struct CompanyContact {
    std::string name;
    std::string email;
    std::string website; // host name without scheme
    std::string phone;
    std::string salesPhone;
    std::string technicalPhone;

    bool operator==(const CompanyContact&) const = default;
    auto fields() const { return tieFields(*this, name, email, website, phone, salesPhone, technicalPhone); }
};

// The built-in contact record of a firm (created on first use and kept).
const CompanyContact& contactForCompany(SupportedCompany company);

// The edition configuration, fields in their declared order.
struct CompanyConfig {
    SupportedCompany company = SupportedCompany::norvell;
    bool useCloudServices = false;
    std::string appTitle;
    std::vector<std::string> supportedDevices; // shown by the information dialog only
    CompanyContact contact;
    bool enableExportToCloud = false;
    bool enableAllowNotificationFromCompany = false;
    bool enableSubscribeToNewsletter = false;
    bool visibleBluetoothButton = false;

    bool operator==(const CompanyConfig&) const = default;
};

// The configuration set at start-up; a StateError when it was never set.
const CompanyConfig& companyConfig();
bool hasCompanyConfig();
// Sets the configuration; a second call is a StateError.
void setCompanyConfig(CompanyConfig config);
// Test seam: forget the configuration so a case can set its own.
void resetCompanyConfigForTests();

// Parses the configuration file's JSON text; fails on bad JSON, a missing or mistyped key, an unknown firm.
CompanyConfig parseCompanyConfig(const std::string& jsonText);

// The text of "supported_company.json" in the asset folder (":/assets" unless given).
std::string readCompanyConfigAsset(const std::string& assetFolder = {});

// Reads, parses and stores the configuration; never fails: a failure is logged as
// "Error loading company config file: " + failure and the configuration stays unset.
void loadCompanyConfig(const std::string& assetFolder = {});

} // namespace hc
