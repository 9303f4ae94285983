#pragma once
// A native plug-in the host registers and the application reaches by name through the registry.
#include <string>

namespace hc {

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string pluginName() const = 0;
};

} // namespace hc
