/*
 * Gathers the fonts, logo and colours a report of one edition is drawn with. loadReportAssets
 * picks the paths by company, then reads and checks each asset, so the caller gets a complete set
 * or an exception. Fonts go through a cache kept for the life of the program, while the logo is
 * read on each call. Font paths are built by fontAsset, which makes the font resource available
 * before any of them can be opened.
 */
#include "app/records_screens/report_assets.h"

#include <QFile>
#include <QRawFont>
#include <map>
#include <stdexcept>

#include "app/base/errors.h"
#include "app/base/log.h"

// Outside any namespace, as the resource's initialiser is declared.
static void initReportFonts() {
    Q_INIT_RESOURCE(hc_report_fonts);
}

namespace hc {
namespace {

QByteArray readAsset(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Cannot open " + path);
    }
    return file.readAll();
}

QColor parseColour(const std::string& text) {
    // Unreadable text gives an invalid colour and no error, hence the check. "#16489A" becomes red
    // 22, green 72, blue 154.
    const QColor colour = QColor::fromString(QString::fromStdString(text));
    if (!colour.isValid()) {
        throw std::runtime_error("Invalid colour " + text);
    }
    return colour;
}

constexpr const char* kFontFolder = ":/assets/fonts/";

std::string fontAsset(const char* relative) {
    // The static's initialiser runs once, on the first call. Building a font path here is what
    // registers the resource, so a path written out by hand could be opened too early.
    static const bool initialised = [] {
        initReportFonts();
        return true;
    }();
    (void)initialised;
    return std::string(kFontFolder) + relative;
}

} // namespace

ReportAssetPaths reportAssetPaths(SupportedCompany company) {
    if (company == SupportedCompany::halden) {
        return {fontAsset("Liberation_Sans/LiberationSans-Regular.ttf"),
                fontAsset("Liberation_Sans/LiberationSans-Bold.ttf"), ":/assets/halden/halden_logo.svg",
                "#464646", "#16489A"};
    }
    // Any company other than halden gets this set.
    return {fontAsset("Roboto_Condensed/RobotoCondensed-Regular.ttf"),
            fontAsset("Roboto_Condensed/RobotoCondensed-Bold.ttf"),
            ":/assets/images/norvell-instruments-logo-small-dark.svg", "#373737", "#F8AD15"};
}

const std::vector<std::string>& reportFallbackFontPaths() {
    static const std::vector<std::string> paths = {
        fontAsset("Roboto/Roboto-Regular.ttf"),
        fontAsset("IPAGothic/ipag.ttf"),
        fontAsset("WenQuanYi_Micro_Hei/wqy-microhei.ttc"),
        fontAsset("Droid_Sans_Fallback/DroidSansFallbackFull.ttf"),
    };
    return paths;
}

ReportFont loadReportFont(const std::string& assetPath) {
    // Assets are part of the program and never change: each is read and checked once (on the UI thread).
    static std::map<std::string, ReportFont> loaded;
    // Only fonts that loaded are in the map; a failure leaves before emplace, so the next call
    // tries that path again.
    if (const auto found = loaded.find(assetPath); found != loaded.end()) {
        return found->second;
    }
    try {
        ReportFont font;
        font.data = readAsset(assetPath);
        // Made just to check the data and read the family name; the size of 12 affects neither.
        const QRawFont raw(font.data, 12);
        if (!raw.isValid() || raw.familyName().isEmpty()) {
            throw std::runtime_error(assetPath + " is not a TrueType font");
        }
        font.family = raw.familyName().toStdString();
        loaded.emplace(assetPath, font);
        return font;
    } catch (const std::exception& error) {
        logError(std::string("Failed to load font: ") + error.what());
        throw AppException("Failed to load font");
    }
}

std::vector<ReportFont> loadFallbackFonts() {
    std::vector<ReportFont> fonts;
    for (const std::string& path : reportFallbackFontPaths()) {
        fonts.push_back(loadReportFont(path));
    }
    return fonts;
}

ReportAssets loadReportAssets(SupportedCompany company) {
    try {
        const ReportAssetPaths paths = reportAssetPaths(company);
        ReportAssets assets;
        assets.regularFont = loadReportFont(paths.regularFont);
        assets.boldFont = loadReportFont(paths.boldFont);
        assets.logoSvg = readAsset(paths.logo).toStdString();
        assets.bandColour = parseColour(paths.bandColour);
        assets.accentColour = parseColour(paths.accentColour);
        assets.fallbackFonts = loadFallbackFonts();
        return assets;
    } catch (const std::exception& error) {
        // Puts the cause after a fixed text, for example "Failed to load fonts and images: Cannot
        // open :/assets/halden/halden_logo.svg".
        throw AppException(std::string("Failed to load fonts and images: ") + error.what());
    }
}

ReportAssets loadReportAssets() {
    return loadReportAssets(companyConfig().company);
}

} // namespace hc
