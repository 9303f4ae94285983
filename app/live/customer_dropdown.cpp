/*
 * Fills a searchable combo box with a fixed list of customers and reports the one the user picks.
 * Item i of the box is entry i of m_customers, and both the preselection and the callback rely on
 * that, so the two must keep the same order.
 */
#include "app/live/customer_dropdown.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <algorithm>

#include "app/l10n/localization_scope.h"
#include "app/ui/components/dropdowns.h"

namespace hc {
namespace {

constexpr int kCustomerFieldHeight = 42;
constexpr int kCustomerMenuMaxHeight = 200;
constexpr int kCustomerMenuMaxWidth = 420;

} // namespace

std::vector<CustomerEntry> placeholderCustomers() {
    return {{"A Customer 1 ", true}, {"B Customer 2", false}, {"C Customer 3", false},
            {"D Customer 3", false}, {"X Customer 3", true},  {"Y Customer 3", false},
            {"Z Customer 3", true}};
}

// Two entries with the same mark compare as equal, and the stable sort keeps their order. The
// placeholder list therefore becomes A, X, Z, then B, C, D, Y.
std::vector<CustomerEntry> favouritesFirst(std::vector<CustomerEntry> customers) {
    std::stable_sort(customers.begin(), customers.end(), [](const CustomerEntry& a, const CustomerEntry& b) {
        return a.markedAsFavorite && !b.markedAsFavorite;
    });
    return customers;
}

CustomerDropdown::CustomerDropdown(const std::optional<CustomerEntry>& selected,
                                   std::function<void(const CustomerEntry&)> onSelected, QWidget* parent)
    : QComboBox(parent), m_customers(favouritesFirst(placeholderCustomers())) {
    // Has to run before lineEdit() is used below, because a combo box that is not editable has no
    // line edit.
    makeSearchable(*this, true);
    setStyleSheet(arrowStyle());
    setFixedHeight(kCustomerFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lineEdit()->setPlaceholderText(localizationsOf(this).customer());
    for (const auto& customer : m_customers) {
        addItem(starIcon(customer.markedAsFavorite), QString::fromStdString(customer.name));
    }
    view()->setMaximumHeight(kCustomerMenuMaxHeight);
    view()->setMaximumWidth(kCustomerMenuMaxWidth);
    int index = -1;
    if (selected) {
        const auto it = std::find(m_customers.begin(), m_customers.end(), *selected);
        index = it == m_customers.end() ? -1 : static_cast<int>(it - m_customers.begin());
    }
    // Set after filling, since adding the first item to an empty combo box can select it. With no
    // selection, or one that is not in the list, -1 leaves the field empty.
    setCurrentIndex(index);
    // activated reports user choices only, so the preselection above does not call onSelected.
    connect(this, &QComboBox::activated, this, [this, onSelected = std::move(onSelected)](int i) {
        if (i >= 0 && i < static_cast<int>(m_customers.size()) && onSelected) {
            onSelected(m_customers[static_cast<std::size_t>(i)]);
        }
    });
}

} // namespace hc
