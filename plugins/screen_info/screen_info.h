#pragma once
// The screen-information plug-in: the displays and their areas, for placing and sizing the window.
#include <optional>
#include <string>
#include <vector>

#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kScreenInfoPluginName = "screen_info";

// A rectangle in logical pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

struct Display {
    std::string name;
    ScreenRect geometry;
    // What windows may use: the geometry less panels and docks.
    ScreenRect availableArea;
    double scaleFactor = 1.0;
    bool operator==(const Display&) const = default;
};

class ScreenInfo : public Plugin {
public:
    std::string pluginName() const override { return kScreenInfoPluginName; }
    virtual std::vector<Display> displays() const = 0;
    // None when the platform reports no screen at all.
    virtual std::optional<Display> primaryDisplay() const = 0;
};

// The displays as QScreen reports them.
class QtScreenInfo : public ScreenInfo {
public:
    std::vector<Display> displays() const override;
    std::optional<Display> primaryDisplay() const override;
};

} // namespace hc
