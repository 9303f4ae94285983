/*
 * Fills editable combo boxes and ties the user's choice to an action. In the device box the row
 * number is also the index into its own copy of the devices, so the two must keep the same order.
 * The language box stores the code with each row and mirrors the settings controller: a choice
 * goes out as an event, and the selection is set again from the state whenever that changes.
 */
#include "app/ui/components/dropdowns.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPixmap>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <map>

#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kLanguageDropdownWidth = 150;
constexpr int kLanguageMenuMaxHeight = 250;
constexpr int kArrowIconSize = 15;

// One line: a label with a line break shows its first line, cut.
QString oneLine(const QString& label) {
    // For example, "AB", a line break and "CD" become "AB" followed by an ellipsis; a label
    // without a break is returned unchanged.
    const auto lineBreak = label.indexOf(QLatin1Char('\n'));
    return lineBreak < 0 ? label : label.left(lineBreak) + QChar(0x2026);
}

} // namespace

QString arrowStyle() {
    // The first arg() call fills %1 and %2 with the two icon paths, the second fills both places
    // of %3 with the size. The :on state applies while the list is open.
    return QStringLiteral("QComboBox::drop-down { border: none; width: 24px; }"
                          "QComboBox::down-arrow { image: url(%1); width: %3px; height: %3px; }"
                          "QComboBox::down-arrow:on { image: url(%2); }")
        .arg(assetResourcePath(QString::fromLatin1(kDropdownIconAsset)),
             assetResourcePath(QString::fromLatin1(kDropdownCloseIconAsset)))
        .arg(kArrowIconSize);
}

void makeSearchable(QComboBox& box, bool filter) {
    // This has to come first: a combo box has no line edit and no completer until it is editable,
    // and the lines below use both.
    box.setEditable(true);
    // Pressing Enter on unknown text must not add it as a new entry.
    box.setInsertPolicy(QComboBox::NoInsert);
    box.lineEdit()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    box.view()->setTextElideMode(Qt::ElideRight);
    auto* completer = box.completer();
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Without the filter the completer keeps its default, completing inline from the start of an
    // entry; with it, a popup lists entries that contain the text anywhere.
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

QString deviceDropdownLabel(const DeviceModel& device, const std::vector<DeviceModel>& devices) {
    // The count includes the device itself when it is in the list, so 2 means that another one
    // shares the name. Two devices called "Meter" with serials 12 and 13 become "Meter (12)" and
    // "Meter (13)".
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
    // A selected device that is not in the list leaves the box without a selection.
    setCurrentIndex(it == m_devices.end() ? -1 : static_cast<int>(it - m_devices.begin()));
    // The field shows a name from its start, not scrolled to the cursor at its end.
    lineEdit()->setCursorPosition(0);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { lineEdit()->setCursorPosition(0); });
    // activated comes only from the user's choice, so setting the index from code does not run the
    // action. An empty function is accepted and ignored.
    connect(this, &QComboBox::activated, this, [this, onSelected = std::move(onSelected)](int index) {
        if (index >= 0 && index < static_cast<int>(m_devices.size()) && onSelected) {
            onSelected(m_devices[static_cast<std::size_t>(index)]);
        }
    });
}

// Asks the style how wide the text field would be at the normal hint and adds only what is
// lacking. With a hint of 120, a field of 90 and a widest text of 110 without margins, 116 are
// needed, so the box becomes 146 wide.
QSize DeviceDropdown::sizeHint() const {
    QSize size = QComboBox::sizeHint();
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(), size);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    int widest = 0;
    const QFontMetrics metrics(lineEdit()->font());
    for (int i = 0; i < count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    }
    // The line edit's own margins around its text, and room for the cursor.
    const QMargins margins = lineEdit()->textMargins();
    const int needed = widest + margins.left() + margins.right() + 2 * 2 + 2;
    size.rwidth() += std::max(0, needed - field.width());
    return size;
}

QSize DeviceDropdown::minimumSizeHint() const {
    // The same size as minimum keeps a layout from squeezing the box until names are cut.
    return sizeHint();
}

LanguageDropdown::LanguageDropdown(QWidget* parent) : QComboBox(parent) {
    makeSearchable(*this, false);
    setFixedWidth(kLanguageDropdownWidth);
    setStyleSheet(arrowStyle());
    for (const auto& option : applicationLanguages()) {
        addItem(option.label, QString::fromStdString(option.code));
    }
    // Turns the height limit into a number of rows: at 24 pixels a row, 250 / 24 gives 10. The
    // inner max avoids dividing by zero or by the -1 of an empty list, the outer one keeps at
    // least one row.
    setMaxVisibleItems(std::max(1, kLanguageMenuMaxHeight / std::max(1, view()->sizeHintForRow(0))));
    auto& settings = provided<AppSettingsController>(this);
    connect(&settings, &StateControllerBase::stateChanged, this, [this] { rebuild(); });
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (m_updating || index < 0) {
            return;
        }
        const std::string code = itemData(index).toString().toStdString();
        provided<AppSettingsController>(this).add(LanguageCodeChanged{code});
    });
    rebuild();
}

void LanguageDropdown::rebuild() {
    const auto& state = provided<AppSettingsController>(this).state();
    m_updating = true;
    setEnabled(state.languageSetting == LanguageSetting::userDefinedLanguage);
    // A code that no entry carries gives -1, which clears the selection.
    setCurrentIndex(findData(QString::fromStdString(state.languageCode)));
    m_updating = false;
}

} // namespace hc
