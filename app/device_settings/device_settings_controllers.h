#pragma once
// The app-wide controllers the root component provides: the general device settings and the custom
// cables.
#include "app/device_settings/custom_cable_controller.h"
#include "app/device_settings/device_settings_controller.h"
