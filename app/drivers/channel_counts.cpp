/*
 * Finds a channel count by searching the display name for a known model name, so text around it
 * does not matter; a name without one gives 0.
 */
#include "app/drivers/channel_counts.h"

namespace hc {

int flowMeterChannelCount(std::string_view modelName) {
    if (modelName.find("Norvell-Riva 5+") != std::string_view::npos) {
        return 8;
    }
    if (modelName.find("Norvell-Riva 5") != std::string_view::npos) {
        return 3;
    }
    return 0;
}

int dataLoggerChannelCount(std::string_view modelName) {
    if (modelName.find("Norvell-Moro 6") != std::string_view::npos) {
        return 7;
    }
    if (modelName.find("Norvell-Moro 8") != std::string_view::npos) {
        return 3;
    }
    return 0;
}

} // namespace hc
