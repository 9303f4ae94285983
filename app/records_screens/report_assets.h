#pragma once
// The PDF report's fonts, logo and colours for the edition, read from the application's assets. The fonts
// are TrueType files taken from Debian packages at build time (see build.cmake).
#include <string>

#include "app/base/company_config.h"
#include "app/records/pdf_report_data.h"

namespace hc {

// Where an edition's report assets are, and its colours as hexadecimal texts.
struct ReportAssetPaths {
    std::string regularFont;
    std::string boldFont;
    std::string logo;
    std::string bandColour;
    std::string accentColour;
};

ReportAssetPaths reportAssetPaths(SupportedCompany company);

// The four fallback fonts, in the order they are tried: Latin, Japanese, simplified and traditional
// Chinese.
const std::vector<std::string>& reportFallbackFontPaths();

// Fails with "Failed to load font" (the cause logged) when the asset is missing or not a font.
ReportFont loadReportFont(const std::string& assetPath);

std::vector<ReportFont> loadFallbackFonts();

// The assets of the configured edition; fails with "Failed to load fonts and images: " + cause.
ReportAssets loadReportAssets();
ReportAssets loadReportAssets(SupportedCompany company);

} // namespace hc
