/*
 * Builds the text shown for a channel from its type and its own name, and reads a channel number
 * out of a name. The overload taking a context only looks up the localizations and passes them on,
 * so both overloads compose the text in the same way. Number parsing is independent of the
 * language and reports unusable input as an empty result.
 */
#include "app/ui/channel_names.h"

#include <charconv>

#include "app/l10n/localization_scope.h"

namespace hc {
namespace {

QString quantityName(ChannelType type, const AppLocalizations& l10n) {
    switch (type) {
    case ChannelType::flowRate:
        return l10n.flowRate();
    case ChannelType::flowVelocity:
        return l10n.flowVelocityText();
    case ChannelType::volume:
        return l10n.volume();
    case ChannelType::temperature:
        return l10n.temperature();
    case ChannelType::temperatureDifference:
        return l10n.temperatureDifference();
    case ChannelType::power:
        return l10n.heatOutput();
    case ChannelType::quantityOfHeat:
        return l10n.heatQuantity();
    case ChannelType::currency:
        return l10n.currency();
    case ChannelType::dimension:
        return l10n.dimension();
    // These two have no quantity name, so the text consists of what the descriptor's name adds.
    case ChannelType::led:
    case ChannelType::acceleration:
        return {};
    case ChannelType::humidity:
        return l10n.humidity();
    case ChannelType::airPressure:
        return l10n.airPressure();
    case ChannelType::light:
        return l10n.lightQuantity();
    case ChannelType::accelerationX:
        return l10n.accelerationX();
    case ChannelType::accelerationY:
        return l10n.accelerationY();
    case ChannelType::accelerationZ:
        return l10n.accelerationZ();
    case ChannelType::speed:
        return l10n.speed();
    case ChannelType::distance:
        return l10n.distance();
    case ChannelType::ph:
        return QStringLiteral("pH");
    case ChannelType::radox:
        return l10n.redoxPotential();
    case ChannelType::force:
        return l10n.force();
    case ChannelType::radiation:
        return l10n.radiation();
    case ChannelType::pulses:
        return l10n.pulses();
    case ChannelType::doseRadiation:
        return l10n.radiationDose();
    case ChannelType::moistureContent:
        return l10n.moisture();
    case ChannelType::waterContent:
        return l10n.waterContent();
    case ChannelType::relativeHumidity:
        return l10n.relativeHumidity();
    case ChannelType::totalPolarMatter:
        return QStringLiteral("Total Polar Matter");
    case ChannelType::unknown:
        return QStringLiteral("N/A");
    case ChannelType::noSensor:
        return l10n.noSensor();
    }
    // The switch has no default, so a compiler can warn about an enumerator added without a case.
    // This line serves values outside the enumeration.
    return {};
}

} // namespace

QString channelTypeDisplayName(const ChannelDescriptor& descriptor, const QObject* context) {
    return channelTypeDisplayName(descriptor, localizationsOf(context));
}

QString channelTypeDisplayName(const ChannelDescriptor& descriptor, const AppLocalizations& texts) {
    QString text = quantityName(descriptor.type, texts);
    // A pH channel named "2" reads "pH 2"; without a name it stays "pH", with no trailing space.
    if (!descriptor.name.empty()) {
        text += QLatin1Char(' ') + QString::fromStdString(descriptor.name);
    }
    return text;
}

std::optional<int> channelNumberOfName(const std::string& name) {
    int number = 0;
    const auto* end = name.data() + name.size();
    const auto [rest, error] = std::from_chars(name.data(), end, number);
    // The whole name has to be a number from 1 up: "12" gives 12 and "007" gives 7. "12a" leaves a
    // rest, "+3" and " 3" do not parse, "0" and "-3" are too small, and a value beyond int sets
    // the error.
    if (name.empty() || error != std::errc() || rest != end || number < 1) {
        return std::nullopt;
    }
    return number;
}

} // namespace hc
