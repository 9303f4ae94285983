#pragma once
// The model names a search looks for: the app-wide supported names, replaced for the rest of the run by
// the signed-in user's "configured devices" from the cloud when the edition exports to the cloud.
#include <QCoro/QCoroTask>
#include <optional>
#include <string>

#include "app/protocol/device_model.h"

namespace hc {

inline constexpr const char* kConfiguredDevicesField = "configured devices";

// The uid of the signed-in user when the edition enables export to the cloud; none otherwise.
std::optional<std::string> configuredDevicesUser();

// The text form of the field "configured devices" of the document users/<uid>, read through the
// registered cloud-store plug-in; a missing document or field is a StateError.
QCoro::Task<std::string> readConfiguredDevicesText(std::string uid);

// `supportedModelNames`, after replacing its contents by the user's configured devices when they apply.
// Never fails: a failure to read or parse them is logged and the names held at that moment are returned.
QCoro::Task<ModelNameSet> loadConfiguredDeviceNames();

} // namespace hc
