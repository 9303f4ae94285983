#pragma once
// The information rows of one instrument, shown where a device list opens an entry: firmware (with an
// update icon and a red mark while an update is available), serial number, then the COM port of a serial
// instrument or the (empty) address of a Bluetooth LE one; thin dividers between the rows.
#include <QWidget>

#include "app/protocol/device_model.h"

namespace hc {

inline constexpr const char* kUpdateIconAsset = "assets/icons/Norvell-Icons_Update-Active.svg";

// The row titles follow the language. Each row's value label is named after its row ("firmwareValue", "serialNumberValue", "portValue",
// "addressValue"); the update icon is "updateIcon" and the red mark "updateMark".
QWidget* buildDeviceInfoRows(const DeviceModel& device);

} // namespace hc
