#pragma once
// The three searchable drop-down menus: instruments and application languages (the customers' one is in app/live). Each is the
// toolkit's combo box with an editable field, one line per entry.
#include <QComboBox>
#include <QIcon>
#include <QString>
#include <functional>
#include <vector>

#include "app/protocol/device_model.h"

namespace hc {

// A device's label: its name, or, when two or more devices of the list share that name, the part of the
// name before the first line break followed by " (" + serial number + ")".
QString deviceDropdownLabel(const DeviceModel& device, const std::vector<DeviceModel>& devices);

// Typing searches the entries (the list is not filtered); choosing one runs the action with its device.
class DeviceDropdown : public QComboBox {
    Q_OBJECT
public:
    DeviceDropdown(const DeviceModel& selected, std::vector<DeviceModel> devices,
                   std::function<void(const DeviceModel&)> onSelected, QWidget* parent = nullptr);

    // Wide enough for the longest entry in its text field, whatever style sheet the box is given.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    std::vector<DeviceModel> m_devices;
};

// The application languages by their own names, 150 wide; enabled only while the language is chosen by
// the user; a choice sends LanguageCodeChanged to the settings controller.
class LanguageDropdown : public QComboBox {
    Q_OBJECT
public:
    explicit LanguageDropdown(QWidget* parent = nullptr);

private:
    void rebuild();
    bool m_updating = false;
};

// The shared look of the drop-downs: editable and searchable (typing also filters with `filter`), the
// drop-down arrow of the theme, and the star that marks a favourite entry.
void makeSearchable(QComboBox& box, bool filter);
QString arrowStyle();
QIcon starIcon(bool favourite);

} // namespace hc
