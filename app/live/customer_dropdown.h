#pragma once
#include <QComboBox>
#include <functional>
#include <optional>
#include <vector>

#include "app/records/live_types.h"

namespace hc {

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
