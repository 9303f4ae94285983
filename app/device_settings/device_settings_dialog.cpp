/*
 * Builds the tabbed dialog that edits the selected instrument's settings. Each state change of
 * DeviceSettingsController drives it: the selected model's name is mapped to a family, the family
 * to a list of page kinds with matching tab labels, and the chosen kind to a page widget that is
 * built when its tab is selected. A state flagged for refresh also makes the family's own
 * controllers load, and those controllers must be registered in the scope before a page asks for
 * them. The general page lays out one editor row per configured attribute. Edits leave the rows as
 * events to the controller, and values come back into them through its next state.
 */
#include "app/device_settings/device_settings_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/device_settings/cable_page.h"
#include "app/device_settings/confirmation_dialogs.h"
#include "app/device_settings/device_settings_controllers.h"
#include "app/device_settings/flow_heat_units_page.h"
#include "app/device_settings/flow_meter_pages.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/device_settings/force_gauge_pages.h"
#include "app/device_settings/force_gauge_settings_controller.h"
#include "app/device_settings/moisture_pages.h"
#include "app/device_settings/moisture_settings_controller.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/device_settings/thermometer_pages.h"
#include "app/l10n/localization_scope.h"
#include "app/records/export_texts.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/date_time_pickers.h"
#include "app/ui/components/dialog_tabs.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

// Shared by the tab column and the notice for no connected instruments, so both are equally wide.
constexpr int kDialogContentWidth = 450;
constexpr int kTabBarHeight = 30;
// Every page gets this height, so the dialog keeps its size and place when the tab changes.
constexpr int kPageHeight = 480;
constexpr int kDialogTitleIconSize = 35;
// The loading indicator, failure text, date button and dropdown all get this height, so a row
// keeps its size when the status changes.
constexpr int kEditorHeight = 35;
constexpr int kRowPadding = 5;
// A share of the screen height, unlike the pixel values above.
constexpr double kNoDevicesHeightPercent = 40;

// A Plain frame line is drawn in the palette's WindowText colour, so the outline colour goes into
// the palette, and followTheme applies it again when the theme changes. The line has no parent
// until the layout it is added to adopts it.
QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    followTheme(line, [line] {
        QPalette colours = line->palette();
        colours.setColor(QPalette::WindowText, currentTheme().scheme.outline);
        line->setPalette(colours);
    });
    return line;
}

// The object name in the selector keeps the background off the children: QLabel is a QFrame too,
// so a bare QFrame rule would paint every label inside the dialog as well.
QString surfaceStyle(const QString& objectName) {
    const auto& theme = currentTheme();
    return QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px; }")
        .arg(objectName, theme.scheme.surface.name())
        .arg(theme.cornerRadius);
}

// A label (two fifths) and the given widget (three fifths).
QWidget* labelledRow(const QString& label, QWidget* editor) {
    // The row is returned without a parent and belongs to whatever layout takes it. The label and
    // the editor become its children here, so they go when the row goes.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    layout->addWidget(new ElidedLabel(label, nullptr, kSettingsLabelLines), 2);
    layout->addWidget(editor, 3);
    return row;
}

// A button in the framed look of the settings inputs.
QString framedButtonStyle(const QWidget* button) {
    // Both rules have the same selector, so the second adds padding and text colour to the
    // background and border of the first instead of replacing them.
    return settingsInputDecoration(button, QStringLiteral("QPushButton")) +
           QStringLiteral("QPushButton { padding: 6px; color: %1; }")
               .arg(currentTheme().scheme.onSurface.name());
}

// A key -> message map where some keys have no message of their own.
std::map<std::string, QString> keyMap(const std::vector<std::pair<std::string, QString>>& withMessages,
                                      const std::vector<std::string>& asThemselves = {}) {
    std::map<std::string, QString> names;
    for (const auto& [key, text] : withMessages) {
        names[key] = text;
    }
    // Runs second, so a key that stands in both lists ends up shown as itself.
    for (const auto& key : asThemselves) {
        names[key] = QString::fromStdString(key);
    }
    return names;
}

} // namespace

// Tabs, pages and loading all hang on this one mapping, so putting a model under a case here gives
// it the family's pages, labels and loads together. No selection and a name that deviceFromName
// does not recognise both end as other, which leaves just the general page.
SettingsFamily settingsFamilyOf(const DeviceSettingsState& state) {
    if (!state.selectedDevice) {
        return SettingsFamily::other;
    }
    const auto device = deviceFromName(state.selectedDevice->name());
    if (!device) {
        return SettingsFamily::other;
    }
    switch (*device) {
    case Device::norvellRiva5:
    case Device::norvellRiva5Plus:
        return SettingsFamily::flowMeter;
    case Device::haldenCalder:
    case Device::norvellBrioQ:
        return SettingsFamily::forceGauge;
    case Device::norvellKado9:
    case Device::norvellKado2:
        return SettingsFamily::thermometer;
    case Device::norvellElva2:
        return SettingsFamily::moistureMeter;
    case Device::norvellYuna1:
        return SettingsFamily::cableTester;
    default:
        return SettingsFamily::other;
    }
}

// The order is the tab order, and it must match deviceSettingsTabLabels entry by entry, because
// rebuild pairs the two lists by index: for a flow meter, index 2 is the fluid page here and the
// measuring options label there. Each list starts with the general page, so it is never empty and
// index 0 is always valid.
std::vector<DeviceSettingsPageKind> choosePageList(const DeviceSettingsState& state) {
    using K = DeviceSettingsPageKind;
    switch (settingsFamilyOf(state)) {
    case SettingsFamily::flowMeter:
        return {K::general,       K::flowMeterPipe, K::flowMeterFluid, K::flowMeterTemperature,
                K::flowHeatUnits, K::flowMeterAlarm};
    case SettingsFamily::forceGauge:
        return {K::general, K::forceGaugeMeasuringOptions, K::forceGaugeUnits, K::forceGaugeAlarm};
    case SettingsFamily::thermometer:
        return {K::general, K::thermometerChannels, K::thermometerAlarms};
    case SettingsFamily::moistureMeter:
        return {K::general, K::moistureMeasuringOptions, K::moistureMaterial};
    case SettingsFamily::cableTester:
        return {K::general, K::cable};
    // Named instead of caught by a default, so that a compiler can warn when a family is added to
    // the enum but not handled here.
    case SettingsFamily::other:
        break;
    }
    return {K::general};
}

// Needs the same order and length as choosePageList. A list that is too short does not crash,
// since rebuild reads it with value(), but the surplus tab would have an empty label.
QStringList deviceSettingsTabLabels(const QObject* context, SettingsFamily family) {
    const auto& l10n = localizationsOf(context);
    switch (family) {
    case SettingsFamily::flowMeter:
        return {l10n.general(),     l10n.pipe(),  l10n.measuringOptions(),
                l10n.temperature(), l10n.units(), l10n.alerts()};
    case SettingsFamily::forceGauge:
        return {l10n.general(), l10n.measuringOptions(), l10n.units(), l10n.alerts()};
    case SettingsFamily::thermometer:
        return {l10n.general(), l10n.temperature(), l10n.alerts()};
    case SettingsFamily::moistureMeter:
        return {l10n.general(), l10n.measuringOptions(), l10n.material()};
    case SettingsFamily::cableTester:
        return {l10n.general(), l10n.cableMenu()};
    case SettingsFamily::other:
        break;
    }
    return {l10n.general()};
}

// The filter rebuild applies to the chosen pages; a kind not named here loses its tab together
// with its label. A new kind needs an entry here and also a case in selectPage, otherwise its tab
// would open the general page.
bool deviceSettingsPageBuilt(DeviceSettingsPageKind kind) {
    using K = DeviceSettingsPageKind;
    return kind == K::general || kind == K::flowMeterPipe || kind == K::flowMeterFluid ||
           kind == K::flowMeterTemperature || kind == K::flowHeatUnits || kind == K::flowMeterAlarm ||
           kind == K::thermometerChannels || kind == K::thermometerAlarms ||
           kind == K::moistureMeasuringOptions || kind == K::moistureMaterial || kind == K::cable ||
           kind == K::forceGaugeMeasuringOptions || kind == K::forceGaugeUnits || kind == K::forceGaugeAlarm;
}

// The keys are the same in every language and the texts follow the language at the time of the
// call, so a caller that keeps the map has to fetch it again after a language change. "Gas" has no
// message and is shown as its key.
std::map<std::string, QString> fluidDisplayNames(const QObject* context) {
    const auto& l = localizationsOf(context);
    return keyMap({{"Custom", l.custom()},
                   {"Water", l.water()},
                   {"Seawater", l.seawater()},
                   {"Oil", l.oil()},
                   {"Crude oil", l.crudeOil()},
                   {"Methanol", l.methanol()},
                   {"Ethanol", l.ethanol()},
                   {"Diesel", l.diesel()},
                   {"Petroleum", l.petroleum()}},
                  {"Gas"});
}

// The grade designations in the second list, such as "1.4301" or "AISI 304L", are not translated
// and serve as their own text.
std::map<std::string, QString> pipeMaterialDisplayNames(const QObject* context) {
    const auto& l = localizationsOf(context);
    return keyMap({{"Custom", l.custom()},
                   {"Copper", l.copper()},
                   {"Steel", l.steel()},
                   {"Aluminum", l.aluminum()},
                   {"Brass", l.brass()},
                   {"Cast iron", l.castIron()},
                   {"Iron", l.iron()},
                   {"Nickel", l.nickel()},
                   {"Titanium", l.titanium()},
                   {"Zinc", l.zinc()},
                   {"Acrylic", l.acrylic()},
                   {"Polyethylene", l.pePolyethylene()},
                   {"Polypropylene", l.ppPolypropylene()},
                   {"Polyvinylchloride", l.pvcPolyvinylchlorid()},
                   {"Nylon", l.nylon()}},
                  {"V2A", "V4A", "1.4301", "1.4305", "1.4307", "1.4310", "1.4401", "1.4404", "1.4541",
                   "1.4550", "1.4571", "AISI 302", "AISI 303", "AISI 304", "AISI 304L", "AISI 316",
                   "AISI 316TI", "AISI 321", "AISI 347"});
}

// Each key here has a message, so no second list is passed. "No liner" and "Add material" name no
// material but get their texts in the same way.
std::map<std::string, QString> linerDisplayNames(const QObject* context) {
    const auto& l = localizationsOf(context);
    return keyMap({{"No liner", l.noLiner()},
                   {"Custom", l.custom()},
                   {"Epoxy resin", l.epoxyResin()},
                   {"Rubber", l.rubber()},
                   {"Polystyrol", l.psPolystyrol()},
                   {"Polyethylene", l.pePolyethylene()},
                   {"Polytetrafluorethylen", l.ptfePolytetrafluorethylen()},
                   {"Polyurethane", l.puPolyurethane()},
                   {"Polypropylene", l.ppPolypropylene()},
                   {"Add material", l.addMaterial()}});
}

// Keyed by the enum, not by a text as the maps above. The two channels share one message, and the
// number is appended after translation.
std::map<AlarmMeasurand, QString> alarmMeasurandDisplayNames(const QObject* context) {
    const auto& l = localizationsOf(context);
    return {{AlarmMeasurand::flowVelocity, l.flowVelocityText()},
            {AlarmMeasurand::flowRate, l.flowRate()},
            {AlarmMeasurand::volume, l.volume()},
            {AlarmMeasurand::quantityOfHeat, l.heatQuantity()},
            {AlarmMeasurand::power, l.heatOutput()},
            {AlarmMeasurand::temperatureCH1, l.temperatureChannel() + QStringLiteral(" 1")},
            {AlarmMeasurand::temperatureCH2, l.temperatureChannel() + QStringLiteral(" 2")},
            {AlarmMeasurand::temperatureDif, l.temperatureDifference()}};
}

// The two window modes have no message, so they appear under their keys in every language.
std::map<std::string, QString> alarmModeDisplayNames(const QObject* context) {
    const auto& l = localizationsOf(context);
    return keyMap({{"Off", l.off()}, {"Above", l.above()}, {"Below", l.below()}},
                  {"Window", "Inversed window"});
}

// The widget is ignored; the colours and radius come from the current theme at the time of the
// call, so the text has to be built and set again to follow a theme change. An alpha of 12 out of
// 255 is a tint of about 5 percent, which lets the surface beneath show through.
QString settingsInputDecoration(const QWidget*, const QString& selector) {
    const auto& theme = currentTheme();
    QColor fill = theme.scheme.onSurface;
    fill.setAlpha(12);
    return QStringLiteral("%1 { background-color: rgba(%2, %3, %4, %5); border: 1px solid %6;"
                          " border-radius: %7px; }")
        .arg(selector)
        .arg(fill.red())
        .arg(fill.green())
        .arg(fill.blue())
        .arg(fill.alpha())
        .arg(theme.scheme.outline.name())
        .arg(theme.cornerRadius);
}

// Only the shown text is translated. The untranslated option travels as the item's data and is
// what gets compared and sent, so changing a label here never changes what is written. The
// bracketed sign is kept outside the translation, and an option without a case, such as a
// percentage, is shown unchanged.
QString deviceSettingOptionLabel(const QObject* context, const std::string& option) {
    const auto& l10n = localizationsOf(context);
    if (option == "Off") {
        return l10n.off();
    }
    if (option == "Comma [,]") {
        return l10n.comma() + QStringLiteral(" [,]");
    }
    if (option == "Dot [.]") {
        return l10n.dot() + QStringLiteral(" [.]");
    }
    return QString::fromStdString(option);
}

// The factories hold the connection holder by reference and may run long after this constructor
// has returned, so the holder must outlive the scope.
DeviceSettingsScope::DeviceSettingsScope(ConnectionServiceHolder& holder, QWidget* parent)
    : QFrame(parent), m_scope(new AppScope(this)) {
    // The family controllers join this scope with their pages; the app-wide ones come from outside.
    m_scope->provideLazy<AlarmOffsetSettingsController>(
        [&holder] { return std::make_unique<AlarmOffsetSettingsController>(holder); });
    m_scope->provideLazy<ForceGaugeSettingsController>(
        [&holder] { return std::make_unique<ForceGaugeSettingsController>(holder); });
    m_scope->provideLazy<MoistureSettingsController>(
        [&holder] { return std::make_unique<MoistureSettingsController>(holder); });
    m_scope->provideLazy<FlowHeatUnitsController>(
        [&holder] { return std::make_unique<FlowHeatUnitsController>(holder); });
    m_scope->provideLazy<FlowMeterFluidController>(
        [&holder] { return std::make_unique<FlowMeterFluidController>(holder); });
    m_scope->provideLazy<FlowMeterPipeController>(
        [&holder] { return std::make_unique<FlowMeterPipeController>(holder); });
    m_scope->provideLazy<FlowMeterTemperatureController>(
        [&holder] { return std::make_unique<FlowMeterTemperatureController>(holder); });
    m_scope->provideLazy<FlowMeterAlarmController>(
        [&holder] { return std::make_unique<FlowMeterAlarmController>(holder); });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Added after all factories are registered, because the pages look their controllers up
    // through this scope.
    layout->addWidget(
        new WindowWidthSwitch([] { return new NarrowWidthNotice; }, [] { return new DeviceSettingsPages; }));
}

// Sets up the fixed frame, meaning title, close button, tab bar and page area. Which tabs exist
// and which page is open is left to rebuild.
DeviceSettingsPages::DeviceSettingsPages(QWidget* parent) : QFrame(parent), m_tabs(new FittingTabBar) {
    setObjectName(QStringLiteral("DeviceSettingsPages"));
    auto* title = new QLabel;
    title->setObjectName(QStringLiteral("dialogTitle"));
    // surfaceStyle builds its selector from the object name, so the name has to be set before
    // this; with an empty name the rule would not match the dialog.
    followTheme(this, [this, title] {
        setStyleSheet(surfaceStyle(objectName()));
        title->setFont(currentTheme().font(currentTheme().text.titleLarge));
    });

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new SvgIcon(QStringLiteral("assets/icons/Norvell-Icons_Device-No_active.svg"),
                                    {kDialogTitleIconSize, kDialogTitleIconSize}, true));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    auto* close = new CloseIconButton([this] { navigateBack(this); });
    close->setObjectName(QStringLiteral("closeButton"));
    markDialogCloseButton(close);
    titleRow->addWidget(close);

    m_tabs->setFixedHeight(kTabBarHeight);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    // tabBarClicked comes from the user's click alone, so the setCurrentIndex in selectPage and
    // the removal of tabs in rebuild do not call back into this. A click beside the tabs reports
    // -1, which is dropped. A click on the open tab builds its page anew.
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0) {
            selectPage(index);
        }
    });

    auto* content = new QWidget;
    content->setFixedWidth(kDialogContentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_tabs);
    auto* pageArea = new TabPageArea(kPageHeight);
    m_body = pageArea->column();
    column->addWidget(pageArea, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addLayout(titleRow);
    layout->addWidget(content, 1, Qt::AlignHCenter);

    auto& controller = provided<DeviceSettingsController>(this);
    // A state without the refresh flag, such as one with just a changed value, updates the tabs
    // without asking the family's controllers to load again. rebuild fetches the state afresh, so
    // it does not depend on the reference held here.
    connect(&controller, &StateControllerBase::stateChanged, this, [this, &controller] {
        const auto& state = controller.state();
        if (state.refresh && state.selectedDevice) {
            loadFamily(settingsFamilyOf(state), *state.selectedDevice);
        }
        rebuild();
    });
    // Relabels the title and the tabs. The open page survives, because a language change leaves
    // the list of page kinds as it was.
    followLanguage(this, [this, title] {
        title->setText(localizationsOf(this).deviceConfiguration());
        rebuild();
    });
    // Sent last, after the connection above exists, so no state change that the request causes is
    // missed.
    controller.add(DeviceSettingsRequested{this});
}

// Called on every state change, so it touches as little as it can: tab texts are set in place, and
// the page is replaced only when the list of kinds has changed or no page exists yet. Otherwise an
// arriving value would throw away the page the user is working on.
void DeviceSettingsPages::rebuild() {
    const auto& state = provided<DeviceSettingsController>(this).state();
    const auto pages = choosePageList(state);
    const auto labels = deviceSettingsTabLabels(this, settingsFamilyOf(state));
    std::vector<DeviceSettingsPageKind> shown;
    QStringList shownLabels;
    // Page and label are taken at the same index before filtering, so a kind that is left out
    // takes its own label with it and the rest stay paired.
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (deviceSettingsPageBuilt(pages[i])) {
            shown.push_back(pages[i]);
            shownLabels.push_back(labels.value(static_cast<int>(i)));
        }
    }
    // Compared before m_pages is overwritten; after the assignment the two would always be equal.
    const bool samePages = shown == m_pages;
    m_pages = shown;
    // Surplus tabs go from the end and the remaining ones are renamed. From a flow meter with six
    // tabs to a thermometer with three, tabs 5, 4 and 3 are removed and tabs 0 to 2 get new texts.
    while (m_tabs->count() > static_cast<int>(m_pages.size())) {
        m_tabs->removeTab(m_tabs->count() - 1);
    }
    for (int i = 0; i < shownLabels.size(); ++i) {
        if (i < m_tabs->count()) {
            m_tabs->setTabText(i, shownLabels[i]);
        } else {
            m_tabs->addTab(shownLabels[i]);
        }
    }
    // The selected position is kept where the new list has it and otherwise moved to the last tab:
    // with index 5 open on a flow meter, a thermometer gives min(5, 2) = 2. The list always holds
    // the general page, so the upper limit is at least 0.
    if (!samePages || m_page == nullptr) {
        selectPage(std::min(m_selectedPage, static_cast<int>(m_pages.size()) - 1));
    }
}

// Builds a new page on each call, even for the index already open, so whatever the old widget held
// is gone. The index is remembered for rebuild, which uses it again when the list of pages
// changes.
void DeviceSettingsPages::selectPage(int index) {
    m_selectedPage = index;
    m_tabs->setCurrentIndex(index);
    // The old page may itself have set off this switch, for example when its instrument dropdown
    // sends a choice that leads to another family. Deleting it at once could destroy a widget
    // whose signal is still being handled, so it is hidden and taken out of the layout now and
    // deleted from the event loop.
    if (m_page != nullptr) {
        m_page->hide();
        m_body->removeWidget(m_page);
        m_page->deleteLater();
    }
    // Each page follows its controller's state itself.
    switch (index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[index]
                                                                   : DeviceSettingsPageKind::general) {
    case DeviceSettingsPageKind::flowMeterPipe:
        m_page = new FlowMeterPipePage;
        break;
    case DeviceSettingsPageKind::flowMeterFluid:
        m_page = new FlowMeterFluidPage;
        break;
    case DeviceSettingsPageKind::flowMeterTemperature:
        m_page = new FlowMeterTemperaturePage;
        break;
    case DeviceSettingsPageKind::flowHeatUnits:
        m_page = new FlowHeatUnitsPage;
        break;
    case DeviceSettingsPageKind::flowMeterAlarm:
        m_page = new FlowMeterAlarmPage;
        break;
    case DeviceSettingsPageKind::thermometerChannels:
        m_page = new ThermometerChannelsPage;
        break;
    case DeviceSettingsPageKind::thermometerAlarms:
        m_page = new ThermometerAlarmsPage;
        break;
    case DeviceSettingsPageKind::forceGaugeMeasuringOptions:
        m_page = new ForceGaugeMeasuringOptionsPage;
        break;
    case DeviceSettingsPageKind::forceGaugeUnits:
        m_page = new ForceGaugeUnitsPage;
        break;
    case DeviceSettingsPageKind::forceGaugeAlarm:
        m_page = new ForceGaugeAlarmPage;
        break;
    case DeviceSettingsPageKind::moistureMeasuringOptions:
        m_page = new MoistureMeasurementPage;
        break;
    case DeviceSettingsPageKind::moistureMaterial:
        m_page = new MoistureMaterialPage;
        break;
    case DeviceSettingsPageKind::cable:
        m_page = new CablePage;
        break;
    // Reached by the general kind and by an index outside the list, which the condition of the
    // switch turns into the general kind before m_pages is read.
    default:
        m_page = new GeneralDeviceSettingsPage;
        break;
    }
    // The page was made without a parent; joining the column gives it one, and with that an owner.
    m_body->addWidget(m_page, 1);
}

namespace {

// One loader after the other, then the units; a scope removed meanwhile ends it.
QCoro::Task<> loadFlowMeterFamily(QPointer<QWidget> panel, DeviceModel device,
                                  QPointer<FlowMeterFluidController> fluid,
                                  QPointer<FlowMeterPipeController> pipe,
                                  QPointer<FlowMeterTemperatureController> temperature,
                                  QPointer<FlowMeterAlarmController> alarm,
                                  QPointer<FlowHeatUnitsController> units) {
    // Each pointer is tested right before its use, because the dialog can close during the wait
    // before it and take the controllers with it. A loader whose controller is gone is skipped.
    if (fluid) {
        auto loading = fluid->flowMeterFluidPageLoader(panel, device);
        co_await std::move(loading);
    }
    if (pipe) {
        auto loading = pipe->flowMeterPipePageLoader(panel, device);
        co_await std::move(loading);
    }
    if (temperature) {
        auto loading = temperature->flowMeterTemperaturePageLoader(panel, device);
        co_await std::move(loading);
    }
    if (alarm) {
        auto loading = alarm->flowMeterAlarmPageLoader(panel, device);
        co_await std::move(loading);
    }
    // Sent as an event with nothing to wait for, so this coroutine can end before the units are
    // loaded.
    if (units) {
        units->add(UnitsLoadRequested{panel, device});
    }
}

} // namespace

// Goes by the family and not by the open tab: the controllers behind all of the family's pages are
// set to work together, so a tab opened later does not have to start the load itself.
void DeviceSettingsPages::loadFamily(SettingsFamily family, const DeviceModel& device) {
    // The families' controllers are asked to load here once their pages join the dialog; the general
    // settings are read by the settings controller itself.
    switch (family) {
    case SettingsFamily::thermometer:
        provided<AlarmOffsetSettingsController>(this).add(AlarmOffsetSettingsLoadRequested{device});
        break;
    case SettingsFamily::flowMeter: {
        // A QCoro task starts running when it is called and goes on after its Task object is
        // dropped, so this case returns while the loaders are still at work. For that reason the
        // coroutine takes guarded pointers and its own copy of the device, since the reference
        // here points into a state that may be replaced meanwhile.
        auto loading = loadFlowMeterFamily(
            this, device, &provided<FlowMeterFluidController>(this), &provided<FlowMeterPipeController>(this),
            &provided<FlowMeterTemperatureController>(this), &provided<FlowMeterAlarmController>(this),
            &provided<FlowHeatUnitsController>(this));
        break;
    }
    case SettingsFamily::forceGauge:
        provided<ForceGaugeSettingsController>(this).add(ForceGaugeSettingsLoadRequested{this, device});
        break;
    case SettingsFamily::other:
        break;
    case SettingsFamily::moistureMeter:
        provided<MoistureSettingsController>(this).add(MoistureSettingsLoadRequested{device});
        break;
    case SettingsFamily::cableTester:
        // This controller is not among the factories of DeviceSettingsScope; it is one of the
        // app-wide ones and so is not tied to the life of this dialog.
        provided<CustomCableController>(this).add(CableSettingsLoadRequested{device});
        break;
    }
}

GeneralDeviceSettingsPage::GeneralDeviceSettingsPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // State changes go through follow, which decides whether refreshing the existing rows is
    // enough.
    connect(&provided<DeviceSettingsController>(this), &StateControllerBase::stateChanged, this,
            [this] { follow(); });
    // Rebuilds without asking follow, because the language is not part of the shape and the labels
    // would otherwise stay in the old one.
    followLanguage(this, [this] { rebuild(); });
}

// The part of the state that decides which widgets the page has. The values are left out, except
// for whether the two action rows are there. Anything new that changes the layout must be added
// here, or follow would take such a change for a mere update of values.
GeneralDeviceSettingsPage::Shape GeneralDeviceSettingsPage::shapeOf() const {
    const DeviceSettingsState& state = provided<DeviceSettingsController>(this).state();
    return {state.devices, state.selectedDevice, state.status,
            state.values.count(attribute::kDeleteDeviceStorage) != 0,
            state.values.count(attribute::kResetDeviceSettings) != 0};
}

// With the same shape the rows are updated in place, which keeps the scroll position and an open
// dropdown list. A brightness going from "50 %" to "70 %" is such a case; a status leaving loading
// is not, because the editors pick their widget by status and have to be made again.
void GeneralDeviceSettingsPage::follow() {
    if (m_shape && *m_shape == shapeOf()) {
        for (const auto& editor : m_editors) {
            if (editor) {
                editor->refresh();
            }
        }
        return;
    }
    rebuild();
}

void GeneralDeviceSettingsPage::rebuild() {
    auto* column = replaceContent(this, m_content);
    // Recorded ahead of the early return below, so the page without instruments also has a shape
    // to compare the next state with.
    m_shape = shapeOf();
    m_editors.clear();

    auto& controller = provided<DeviceSettingsController>(this);
    const DeviceSettingsState& state = controller.state();
    const auto& l10n = localizationsOf(this);
    if (state.devices.empty()) {
        auto* box = new QLabel(l10n.noConnectedDevices());
        box->setObjectName(QStringLiteral("noConnectedDevices"));
        box->setAlignment(Qt::AlignCenter);
        box->setWordWrap(true);
        box->setFixedSize(kDialogContentWidth,
                          static_cast<int>(percentOfScreenHeight(this, kNoDevicesHeightPercent)));
        column->addWidget(box, 0, Qt::AlignTop | Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }

    // The dropdown keeps this callback for as long as it lives, so the controller is held as a
    // guarded pointer and tested on each choice.
    QPointer<DeviceSettingsController> target(&controller);
    auto* dropdown = new DeviceDropdown(state.selectedDevice.value_or(DeviceModel()), state.devices,
                                        [target](const DeviceModel& device) {
                                            if (target) {
                                                target->add(DeviceSelected{device});
                                            }
                                        });
    // Locked while values are being read, so that no other instrument is chosen in the middle of
    // it.
    dropdown->setEnabled(state.status != ProcessStatus::loading);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(new QLabel(l10n.device() + QStringLiteral(":")));
    deviceRow->addWidget(dropdown, 1);
    column->addLayout(deviceRow);
    column->addWidget(divider());

    auto* list = new QWidget;
    auto* editors = new QVBoxLayout(list);
    editors->setContentsMargins(0, 0, 8, 0);
    editors->setSpacing(0);
    // Empty without a selection. The loop below relies on this: it dereferences the selected
    // device, which is then never reached.
    const std::vector<DeviceSetting> settings = state.selectedDevice
                                                    ? findDeviceSettings(state.selectedDevice->name())
                                                    : std::vector<DeviceSetting>{};
    for (const auto& setting : settings) {
        // These two are actions and not values to choose from. They get buttons with a dialog of
        // their own at the bottom of the page.
        if (setting.attribute == attribute::kResetDeviceSettings ||
            setting.attribute == attribute::kDeleteDeviceStorage) {
            continue;
        }
        // The row gets its own copy of the device, so an edit goes to the instrument it was built
        // for even if the selection has moved on.
        auto* editor = new DeviceSettingEditor(setting.attribute, setting.options, *state.selectedDevice);
        m_editors.emplace_back(editor);
        editors->addWidget(editor);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    editors->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // The list already has its layout and rows at this point; QScrollArea does not show a widget
    // whose layout is set only afterwards.
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    column->addWidget(divider());

    // Shown whenever an instrument is connected, unlike the two rows below, which depend on the
    // values.
    auto* firmware = new QPushButton(l10n.update());
    firmware->setObjectName(QStringLiteral("firmwareButton"));
    firmware->setToolTip(l10n.updateDeviceSoftware());
    firmware->setStyleSheet(framedButtonStyle(firmware));
    connect(firmware, &QPushButton::clicked, this, [this] { provided<UpdatesPageOpener>(this).open(this); });
    column->addWidget(labelledRow(l10n.firmware(), firmware));

    // Takes a factory and not a dialog, so each click makes a new one. The outer lambda may
    // capture by reference because it is only called within this function, whereas the click
    // handler lives on and therefore owns its factory.
    const auto actionRow = [&](const QString& label, const QString& buttonText, const QString& name,
                               std::function<QWidget*()> dialog) {
        auto* button = new QPushButton(buttonText);
        button->setObjectName(name);
        button->setStyleSheet(stateButtonStyle(button));
        connect(button, &QPushButton::clicked, this,
                [this, dialog = std::move(dialog)] { showAppDialog(this, dialog()); });
        column->addWidget(labelledRow(label, button));
    };
    // The presence of the key decides, not its text. Until the values hold the attribute there is
    // no row, even when the configuration lists it, and shapeOf tracks the same presence so that
    // the row appears with the value.
    if (state.values.count(attribute::kDeleteDeviceStorage) != 0) {
        actionRow(l10n.deleteDeviceStorage(), l10n.delete_(), QStringLiteral("deleteStorageButton"),
                  [] { return new DeleteDeviceStorageDialog; });
    }
    if (state.values.count(attribute::kResetDeviceSettings) != 0) {
        actionRow(l10n.resetDeviceSettings(), l10n.reset(), QStringLiteral("resetButton"),
                  [] { return new ResetDeviceSettingsDialog; });
    }
}

// Picks the widget once, from the status at construction. That is enough because a change of
// status alters the page's shape and so replaces the editors. While loading or after a failure
// neither the button nor the dropdown is made, and refresh then has nothing to do.
DeviceSettingEditor::DeviceSettingEditor(std::string name, std::vector<std::string> options,
                                         DeviceModel device, QWidget* parent)
    : QWidget(parent), m_attribute(std::move(name)), m_options(std::move(options)),
      m_device(std::move(device)) {
    const auto& state = provided<DeviceSettingsController>(this).state();
    QWidget* editor = nullptr;
    if (state.status == ProcessStatus::loading) {
        editor = new LoadingIndicator;
    } else if (state.status == ProcessStatus::failure) {
        auto* message = new ElidedLabel(localizationsOf(this).settingsNotAvailable());
        message->setObjectName(QStringLiteral("settingFailure"));
        editor = message;
    } else if (m_attribute == attribute::kDateAndTime) {
        m_dateTimeButton = new QPushButton;
        m_dateTimeButton->setStyleSheet(framedButtonStyle(m_dateTimeButton));
        connect(m_dateTimeButton, &QPushButton::clicked, this,
                [this] { launch(pickDateTime(), "Picking the device date and time"); });
        editor = m_dateTimeButton;
    } else {
        m_dropdown = new QComboBox;
        m_dropdown->setStyleSheet(arrowStyle());
        // Items are added in the order of m_options, which refresh relies on when it uses a
        // position in that list as the item index.
        for (const auto& option : m_options) {
            m_dropdown->addItem(deviceSettingOptionLabel(this, option), QString::fromStdString(option));
        }
        // activated is sent for a choice by the user and also when the marked entry is picked
        // again. The comparison with the current value stops that second case, so choosing "50 %"
        // while "50 %" is shown sends nothing.
        connect(m_dropdown, &QComboBox::activated, this, [this](int index) {
            const std::string chosen = m_dropdown->itemData(index).toString().toStdString();
            if (chosen.empty() || chosen == shownValue()) {
                return;
            }
            provided<DeviceSettingsController>(this).add(DeviceSettingUpdated{m_device, m_attribute, chosen});
        });
        editor = m_dropdown;
    }
    refresh();
    editor->setFixedHeight(kEditorHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    auto* label = new ElidedLabel(deviceSettingLabel(this, m_attribute), nullptr, kSettingsLabelLines);
    layout->addWidget(label, 2);
    layout->addWidget(editor, 3);
}

// Looked up in the controller on each call and not cached, so it matches the current state. A
// missing attribute reads as an empty text, which marks no dropdown entry and leaves the date
// button blank.
std::string DeviceSettingEditor::shownValue() const {
    const auto& values = provided<DeviceSettingsController>(this).state().values;
    const auto found = values.find(m_attribute);
    return found == values.end() ? std::string() : found->second;
}

// Updates the existing widget without replacing it. The page calls it for each state that keeps
// the shape, and the constructor calls it for the first value.
void DeviceSettingEditor::refresh() {
    const std::string shown = shownValue();
    if (m_dateTimeButton != nullptr) {
        QString label;
        // An empty text, as when no value has arrived, does not have the expected shape either and
        // so also ends with a blank button.
        try {
            label = QString::fromStdString(formatExportDateTime(parseDeviceDateTime(shown)));
        } catch (const std::exception&) {
            // A clock text the instrument garbled shows empty; picking a new time still works.
        }
        m_dateTimeButton->setText(label);
    }
    if (m_dropdown != nullptr) {
        // Set, not chosen: nothing is written, and an open list stays open.
        const QSignalBlocker quiet(m_dropdown);
        // With the options "Off", "5 min" and "10 min", a shown "10 min" gives index 2. A value
        // outside the options gives -1, which clears the selection and lets the placeholder
        // appear.
        const auto at = std::find(m_options.begin(), m_options.end(), shown);
        m_dropdown->setCurrentIndex(at == m_options.end() ? -1 : static_cast<int>(at - m_options.begin()));
        // The instrument did not give it: no entry is marked, and any choice is written.
        m_dropdown->setPlaceholderText(shown == valuemaps::kNotAvailable ? localizationsOf(this).notAvailable()
                                                                          : QString());
    }
}

QCoro::Task<> DeviceSettingEditor::pickDateTime() {
    // The page may be rebuilt while the pickers are open, so nothing of the editor is used after the
    // first wait.
    QPointer<DeviceSettingsController> controller(&provided<DeviceSettingsController>(this));
    // Found now, while the editor still exists, because the second picker is opened after a wait.
    QPointer<Navigator> navigator(Navigator::of(this));
    const DeviceModel device = m_device;
    if (!navigator) {
        co_return;
    }
    auto datePicking =
        showAppDatePicker(navigator, QDate::currentDate(), QDate(2000, 1, 1), QDate(2101, 1, 1));
    const std::optional<QDate> day = co_await std::move(datePicking);
    // A cancelled date ends the whole pick without writing. The navigator is tested again because
    // the time picker needs it and it may have gone during the wait.
    if (!day || !navigator) {
        co_return;
    }
    auto timePicking = showAppTimePicker(navigator, QTime::currentTime());
    const std::optional<QTime> clock = co_await std::move(timePicking);
    // Only the controller is still needed from here on, so it is the one tested.
    if (!clock || !controller) {
        co_return;
    }
    // The seconds are set to 0 whatever the picked time holds: 3 May 2024 at 14:07 is sent as
    // "2024-05-03T14:07:00".
    const DateTime picked(day->year(), day->month(), day->day(), clock->hour(), clock->minute(), 0);
    // Takes the same event as a dropdown choice but without the comparison with the shown value,
    // so picking the time already shown is sent as well.
    controller->add(DeviceSettingUpdated{device, attribute::kDateAndTime, deviceDateTimeText(picked)});
}

} // namespace hc
