#pragma once
// The three searchable drop-down menus: instruments, application languages and customers. Each is the
// toolkit's combo box with an editable field, one line per entry.
#include <QComboBox>
#include <QString>
#include <functional>
#include <vector>

#include "app/link/device_model.h"
#include "app/live/live_types.h"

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

// The placeholder customers, favourites first; typing filters and searches; a star marks favourites.
class CustomerDropdown : public QComboBox {
    Q_OBJECT
public:
    CustomerDropdown(const std::optional<CustomerEntry>& selected,
                     std::function<void(const CustomerEntry&)> onSelected, QWidget* parent = nullptr);

    const std::vector<CustomerEntry>& customers() const { return m_customers; }

private:
    std::vector<CustomerEntry> m_customers;
};

// The seven placeholder customers in their initial order, and that list sorted favourites first with
// every other order kept.
std::vector<CustomerEntry> placeholderCustomers();
std::vector<CustomerEntry> favouritesFirst(std::vector<CustomerEntry> customers);

} // namespace hc
