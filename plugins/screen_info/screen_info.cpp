/*
 * Copies Qt's current view of the screens into plain Display values. The results are snapshots
 * that do not follow later changes, so a caller has to ask again after a screen is added, removed
 * or rescaled.
 */
#include "plugins/screen_info/screen_info.h"

#include <QGuiApplication>
#include <QScreen>

namespace hc {
namespace {

ScreenRect rectOf(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

Display displayOf(const QScreen& screen) {
    return {screen.name().toStdString(), rectOf(screen.geometry()), rectOf(screen.availableGeometry()),
            screen.devicePixelRatio()};
}

} // namespace

std::vector<Display> QtScreenInfo::displays() const {
    std::vector<Display> result;
    for (const auto* screen : QGuiApplication::screens()) {
        result.push_back(displayOf(*screen));
    }
    return result;
}

std::optional<Display> QtScreenInfo::primaryDisplay() const {
    const auto* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return std::nullopt;
    }
    return displayOf(*screen);
}

} // namespace hc
