#pragma once
// Channel counts of the two multi-model families, looked up by the model display name. The larger
// model is tested first, since its name contains the smaller one's.
#include <string_view>

namespace hc {

// 8 for "Norvell-Riva 5+", otherwise 3 for "Norvell-Riva 5", otherwise 0.
int flowMeterChannelCount(std::string_view modelName);
// 7 for "Norvell-Moro 6", otherwise 3 for "Norvell-Moro 8", otherwise 0.
int dataLoggerChannelCount(std::string_view modelName);

} // namespace hc
