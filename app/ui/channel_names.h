#pragma once
// How screens, exports and reports name a channel's quantity.
#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "app/l10n/localizations.h"
#include "app/protocol/channel.h"

namespace hc {

// The catalog's name of the descriptor's quantity ("pH", "Total Polar Matter" and "N/A" in every
// language; empty for `led` and `acceleration`), then, when the descriptor has a name, a blank and it.
QString channelTypeDisplayName(const ChannelDescriptor& descriptor, const QObject* context);
QString channelTypeDisplayName(const ChannelDescriptor& descriptor, const AppLocalizations& texts);

// The channel number a descriptor's name gives when it is a whole number of at least 1; none otherwise.
std::optional<int> channelNumberOfName(const std::string& name);

} // namespace hc
