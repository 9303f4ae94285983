#pragma once
// The serial-port plug-in: lists the machine's serial ports and opens them for the transport.
#include <memory>

#include "plugins/plugin.h"

namespace hc {

inline constexpr const char* kSerialPortPluginName = "serial_port";

std::shared_ptr<Plugin> createSerialPortPlugin();

} // namespace hc
