/*
 * Fills three combo boxes and reports what the user picks. The device and customer boxes keep
 * their list in the same order as the entries, so the index the box reports is also the index into
 * the list. They listen to activated, which Qt emits for a user's choice and not for
 * setCurrentIndex, so preselecting an entry does not run the callback. The language box keeps no
 * choice of its own: it sends the code to the settings controller and selects what the state then
 * says.
 */
#include "app/shell/components/dropdowns.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QPixmap>
#include <algorithm>
#include <map>

#include "app/l10n/localization_scope.h"
#include "app/shell/app_scope.h"
#include "app/shell/app_settings_controller.h"
#include "app/shell/components/page_header.h"
#include "app/shell/components/svg_icon.h"
#include "app/shell/theme.h"

namespace hc {
namespace {

constexpr int kLanguageDropdownWidth = 150;
constexpr int kLanguageMenuMaxHeight = 250;
constexpr int kArrowIconSize = 15;
constexpr int kCustomerFieldHeight = 42;
constexpr int kCustomerMenuMaxHeight = 200;
constexpr int kCustomerMenuMaxWidth = 420;

// One line: a label with a line break shows its first line, cut.
QString oneLine(const QString& label) {
    // "Brio\nLeft" becomes "Brio…"; without a line break the search gives -1 and the label stays
    // whole.
    const auto lineBreak = label.indexOf(QLatin1Char('\n'));
    return lineBreak < 0 ? label : label.left(lineBreak) + QChar(0x2026);
}

QString arrowStyle() {
    // The first arg call fills %1 and %2 with the icon paths, the second fills both places of %3,
    // giving 15px by 15px. The ":on" rule applies while the list is open.
    return QStringLiteral("QComboBox::drop-down { border: none; width: 24px; }"
                          "QComboBox::down-arrow { image: url(%1); width: %3px; height: %3px; }"
                          "QComboBox::down-arrow:on { image: url(%2); }")
        .arg(assetResourcePath(QString::fromLatin1(kDropdownIconAsset)),
             assetResourcePath(QString::fromLatin1(kDropdownCloseIconAsset)))
        .arg(kArrowIconSize);
}

void makeSearchable(QComboBox& box, bool filter) {
    // Must come first: a combo box has no line edit and no completer until it is editable.
    box.setEditable(true);
    // By default, Enter adds the typed text as a new entry, which would put the entries out of
    // step with the lists behind them.
    box.setInsertPolicy(QComboBox::NoInsert);
    box.lineEdit()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box.view()->setTextElideMode(Qt::ElideRight);
    auto* completer = box.completer();
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Matches anywhere in the text and lists the hits: "customer 3" finds five of the placeholder
    // customers, though none begins with it.
    if (filter) {
        completer->setFilterMode(Qt::MatchContains);
        completer->setCompletionMode(QCompleter::PopupCompletion);
    }
}

QIcon starIcon(bool favourite) {
    const QString asset = favourite ? QStringLiteral("assets/icons/star_filled.svg")
                                    : QStringLiteral("assets/icons/star_outlined.svg");
    return QIcon(QPixmap::fromImage(renderSvgAsset(asset, QSize(18, 18), currentTheme().accent())));
}

} // namespace

QString deviceDropdownLabel(const DeviceModel& device, const std::vector<DeviceModel>& devices) {
    // The count includes the device itself when it is in the list, so 1 means the name is unique.
    // Two devices named "Brio\nLeft" are told apart as "Brio (123)" and "Brio (456)".
    const auto sameName = std::count_if(devices.begin(), devices.end(), [&](const DeviceModel& other) {
        return other.name() == device.name();
    });
    const QString name = QString::fromStdString(device.name());
    if (sameName < 2) {
        return name;
    }
    return name.section(QLatin1Char('\n'), 0, 0) + QStringLiteral(" (") +
           QString::fromStdString(device.serialNumber()) + QStringLiteral(")");
}

DeviceDropdown::DeviceDropdown(const DeviceModel& selected, std::vector<DeviceModel> devices,
                               std::function<void(const DeviceModel&)> onSelected, QWidget* parent)
    : QComboBox(parent), m_devices(std::move(devices)) {
    makeSearchable(*this, false);
    setStyleSheet(arrowStyle());
    for (const auto& device : m_devices) {
        addItem(oneLine(deviceDropdownLabel(device, m_devices)));
    }
    const auto it = std::find(m_devices.begin(), m_devices.end(), selected);
    // A device that is not in the list gives -1, which leaves nothing selected.
    setCurrentIndex(it == m_devices.end() ? -1 : static_cast<int>(it - m_devices.begin()));
    connect(this, &QComboBox::activated, this, [this, onSelected = std::move(onSelected)](int index) {
        if (index >= 0 && index < static_cast<int>(m_devices.size()) && onSelected) {
            onSelected(m_devices[static_cast<std::size_t>(index)]);
        }
    });
}

LanguageDropdown::LanguageDropdown(QWidget* parent) : QComboBox(parent) {
    makeSearchable(*this, false);
    setFixedWidth(kLanguageDropdownWidth);
    setStyleSheet(arrowStyle());
    for (const auto& option : applicationLanguages()) {
        addItem(option.label, QString::fromStdString(option.code));
    }
    // Turns the height limit into a number of rows, so the entries must be there to be measured:
    // rows 24 high give 250 / 24 = 10. The inner max guards against a hint of zero or -1, the
    // outer one keeps at least one row.
    setMaxVisibleItems(std::max(1, kLanguageMenuMaxHeight / std::max(1, view()->sizeHintForRow(0))));
    auto& settings = provided<AppSettingsController>(this);
    connect(&settings, &StateControllerBase::stateChanged, this, [this] { rebuild(); });
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_updating || index < 0) {
            return;
        }
        // The code travels as item data, since the visible label is the language's own name.
        const std::string code = itemData(index).toString().toStdString();
        provided<AppSettingsController>(this).add(LanguageCodeChanged{code});
    });
    rebuild();
}

void LanguageDropdown::rebuild() {
    const auto& state = provided<AppSettingsController>(this).state();
    m_updating = true;
    setEnabled(state.languageSetting == LanguageSetting::userDefinedLanguage);
    // A code that is not among the entries gives -1 and clears the selection. m_updating is set
    // around this, so the handler takes no change made here for a user's choice.
    setCurrentIndex(findData(QString::fromStdString(state.languageCode)));
    m_updating = false;
}

std::vector<CustomerEntry> placeholderCustomers() {
    return {{"A Customer 1 ", true}, {"B Customer 2", false}, {"C Customer 3", false},
            {"D Customer 3", false}, {"X Customer 3", true},  {"Y Customer 3", false},
            {"Z Customer 3", true}};
}

std::vector<CustomerEntry> favouritesFirst(std::vector<CustomerEntry> customers) {
    // Two favourites, or two others, compare as equal and keep their order, so the placeholders
    // come out as A, X, Z, B, C, D, Y.
    std::stable_sort(customers.begin(), customers.end(), [](const CustomerEntry& a, const CustomerEntry& b) {
        return a.markedAsFavorite && !b.markedAsFavorite;
    });
    return customers;
}

CustomerDropdown::CustomerDropdown(const std::optional<CustomerEntry>& selected,
                                   std::function<void(const CustomerEntry&)> onSelected, QWidget* parent)
    : QComboBox(parent), m_customers(favouritesFirst(placeholderCustomers())) {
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
    // Stays -1 with no customer given or one not found; the field is then empty and shows the
    // placeholder text.
    int index = -1;
    if (selected) {
        const auto it = std::find(m_customers.begin(), m_customers.end(), *selected);
        index = it == m_customers.end() ? -1 : static_cast<int>(it - m_customers.begin());
    }
    setCurrentIndex(index);
    connect(this, &QComboBox::activated, this, [this, onSelected = std::move(onSelected)](int i) {
        if (i >= 0 && i < static_cast<int>(m_customers.size()) && onSelected) {
            onSelected(m_customers[static_cast<std::size_t>(i)]);
        }
    });
}

} // namespace hc
