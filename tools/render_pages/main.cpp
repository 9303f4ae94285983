// Renders the pages, dialogs and shared components built so far offscreen to PNG files, for a person to
// look at: render_pages [output folder] (default "rendered_pages"). Timers of the application run on
// virtual time, so the splash stays until this program moves on; animations run in real time.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <iostream>

#include "app/account/account_controllers.h"
#include "app/account/login_pages.h"
#include "app/account/sign_in_screen.h"
#include "app/base/company_config.h"
#include "app/base/known_folders.h"
#include "app/base/launch.h"
#include "app/base/scheduler.h"
#include "app/device_settings/confirmation_dialogs.h"
#include "app/device_settings/custom_cable_dialog.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/live/channel_views.h"
#include "app/live/customer_dropdown.h"
#include "app/live/measured_values_table.h"
#include "app/protocol/device_model.h"
#include "app/protocol/startup_assets.h"
#include "app/shell/dashboard_add_menu.h"
#include "app/shell/home_page.h"
#include "app/shell/information_dialog.h"
#include "app/shell/profile_page.h"
#include "app/shell/root_app.h"
#include "app/shell/settings_pages.h"
#include "app/shell/ui_toggle_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/toast.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"
#include "plugins/cloud/cloud_auth_plugin.h"
#include "plugins/plugin_registry.h"
#include "plugins/window_manager/window_manager.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

// The window stays as the program sizes it.
class StillWindowManager : public WindowManager {
public:
    // These overrides finish at once without touching a window, so code that awaits them goes
    // straight on.
    QCoro::Task<> ensureInitialized() override { co_return; }
    // The callback is dropped without being run, so work handed over in it does not happen here;
    // run() shows and sizes the root itself.
    QCoro::Task<> waitUntilReadyToShow(WindowOptions, std::function<QCoro::Task<>()>) override { co_return; }
    QCoro::Task<> show() override { co_return; }
    QCoro::Task<> hide() override { co_return; }
    QCoro::Task<> focus() override { co_return; }
    QCoro::Task<> setResizable(bool) override { co_return; }
    QCoro::Task<> setMinimumSize(WindowSize) override { co_return; }
    QCoro::Task<> setMaximumSize(WindowSize) override { co_return; }
    QCoro::Task<> setSize(WindowSize) override { co_return; }
    QCoro::Task<> center() override { co_return; }
    QCoro::Task<> setTitle(std::string) override { co_return; }
    QCoro::Task<> destroy() override { co_return; }
    // Listeners are not kept, so no window event reaches them from this manager.
    void addListener(WindowListener*) override {}
    void removeListener(WindowListener*) override {}
};

// Runs the event loop in real time for at least the given milliseconds, so that layout, painting
// and animations catch up. Virtual time stands still meanwhile. The body runs before the clock is
// checked, so even pump(0) handles pending events once.
void pump(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    do {
        // processEvents returns as soon as nothing is pending, so the sleep keeps the wait from
        // taking a full core. With 10 ms a turn, pump(50) takes about five turns.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    } while (timer.elapsed() < milliseconds);
}

// Writes widgets as PNG files to one folder and remembers whether a write failed. A failure does
// not stop the run: the remaining pictures are still made, and run() turns the flag into the exit
// code at the end.
class Renderer {
public:
    // mkpath also creates missing parents and accepts a folder that already exists. If the folder
    // cannot be made, the saves report it one by one.
    explicit Renderer(QString folder) : m_folder(std::move(folder)) { QDir().mkpath(m_folder); }

    // The name comes without folder or extension: "home-halden" becomes
    // "rendered_pages/home-halden.png" with the default folder. An existing file of that name is
    // overwritten.
    void save(QWidget& widget, const QString& name) {
        // Lets a change made just before the call, such as a toggled menu, reach layout and paint.
        // Callers that start a longer animation pump for longer themselves first.
        pump(50);
        const QString path = m_folder + QLatin1Char('/') + name + QStringLiteral(".png");
        // grab() paints the widget together with its children into a pixmap, so this works without
        // a screen.
        if (widget.grab().save(path)) {
            std::cout << path.toStdString() << std::endl;
        } else {
            std::cerr << "could not write " << path.toStdString() << std::endl;
            m_failed = true;
        }
    }
    bool failed() const { return m_failed; }

private:
    QString m_folder;
    bool m_failed = false;
};

// Replaces the configuration the pages are built with. run() calls it before it creates an
// edition's RootApp and never while one is alive; clearing the earlier configuration first lets
// one process render both editions.
void useEdition(SupportedCompany company, bool useCloudServices = false) {
    resetCompanyConfigForTests();
    CompanyConfig config;
    config.company = company;
    config.useCloudServices = useCloudServices;
    config.appTitle = company == SupportedCompany::halden ? "Halden Calder" : "Norvell Calder";
    config.contact = contactForCompany(company);
    config.supportedDevices = {"TM 10", "TM 20", "PH 5"};
    setCompanyConfig(config);
}

// The label has no parent yet; the layout it is added to hands it to the sheet, which then deletes
// it.
QWidget* caption(const QString& text) {
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: #7F7F7F;"));
    return label;
}

// One sheet with every shared component, in the current theme.
void renderComponents(Renderer& renderer, const QString& name) {
    // The sheet lives on the stack and, through its layouts, owns the widgets added below, so they
    // go when the function returns. The picture has to be saved before that.
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.resize(1000, 760);
    auto* grid = new QGridLayout(&sheet);
    const auto& l10n = localizationsOf(&sheet);
    // Captions go to column 0 and components to column 1. The caption is added with row and the
    // component with row++, so both land on the same line and the next pair starts one below.
    int row = 0;
    grid->addWidget(caption("PageHeader (toggle only)"), row, 0);
    grid->addWidget(new PageHeader(kMenuIconAsset, l10n.dashboard(), [] {}, false, {}, {}), row++, 1);
    grid->addWidget(caption("PageHeader (all buttons)"), row, 0);
    grid->addWidget(new PageHeader(
                        kMenuIconAsset, l10n.settings(), [] {}, true, {{l10n.edit(), [] {}}}, [] {}),
                    row++, 1);

    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    auto* filled = new QPushButton(l10n.close());
    filled->setStyleSheet(filledButtonStyle(filled));
    auto* disabled = new QPushButton(l10n.save());
    disabled->setStyleSheet(filledButtonStyle(disabled));
    disabled->setEnabled(false);
    auto* outlined = new QPushButton(l10n.continue_());
    outlined->setStyleSheet(outlinedAccentButtonStyle(outlined));
    auto* outlinedDisabled = new QPushButton(l10n.start());
    outlinedDisabled->setStyleSheet(outlinedAccentButtonStyle(outlinedDisabled));
    outlinedDisabled->setEnabled(false);
    auto* muted = new QPushButton(l10n.edit());
    muted->setStyleSheet(outlinedButtonStyle(muted));
    buttonRow->addWidget(filled);
    buttonRow->addWidget(disabled);
    buttonRow->addWidget(outlined);
    buttonRow->addWidget(outlinedDisabled);
    buttonRow->addWidget(muted);
    buttonRow->addStretch();
    grid->addWidget(caption("filled, filled disabled, outlined accent, disabled, outlined"), row, 0);
    grid->addWidget(buttons, row++, 1);

    auto* markers = new QWidget;
    auto* markerRow = new QHBoxLayout(markers);
    markerRow->addWidget(new SelectionDot(false));
    markerRow->addWidget(new SelectionDot(true));
    markerRow->addWidget(new CloseIconButton([] {}));
    markerRow->addWidget(new MenuIconButton([] {}));
    markerRow->addWidget(new LoadingIndicator);
    markerRow->addStretch();
    grid->addWidget(caption("SelectionDot off/on, icon buttons, LoadingIndicator"), row, 0);
    grid->addWidget(markers, row++, 1);

    // The two devices differ only in the third argument, 1001 and 1002, so the drop-down gets two
    // entries with the same name.
    const DeviceModel a("Riva 5 Plus", "1.2", "1001", "serial", false, 2);
    const DeviceModel b("Riva 5 Plus", "1.2", "1002", "serial", false, 2);
    grid->addWidget(caption("DeviceDropdown"), row, 0);
    grid->addWidget(new DeviceDropdown(b, {a, b}, [](const DeviceModel&) {}), row++, 1);
    grid->addWidget(caption("LanguageDropdown"), row, 0);
    grid->addWidget(new LanguageDropdown, row++, 1, Qt::AlignLeft);
    grid->addWidget(caption("CustomerDropdown"), row, 0);
    grid->addWidget(new CustomerDropdown(CustomerEntry{"X Customer 3", true}, [](const CustomerEntry&) {}),
                    row++, 1);

    // The fixed size keeps the layout from stretching the box. The two widths used below are one
    // pixel apart, so the picture shows whether the label changes from narrow to wide exactly
    // between 600 and 601.
    auto makeSwitch = [&l10n](int width) {
        auto* box = new WidthSwitch([&l10n] { return new QLabel(l10n.dashboard() + " (narrow)"); },
                                    [&l10n] { return new QLabel(l10n.dashboard() + " (wide)"); });
        box->setFixedSize(width, 30);
        return box;
    };
    grid->addWidget(caption("WidthSwitch at 600 and 601"), row, 0);
    auto* switches = new QWidget;
    auto* switchRow = new QVBoxLayout(switches);
    switchRow->addWidget(makeSwitch(600));
    switchRow->addWidget(makeSwitch(601));
    grid->addWidget(switches, row++, 1);
    // row now points one past the last line used. This empty row takes the spare height, so the
    // components above keep their natural height instead of being spread over the sheet.
    grid->setRowStretch(row, 1);
    sheet.show();
    pump(300);
    renderer.save(sheet, name);
}

// One sheet with the form rows, the channel views and the narrow notices, in the current theme.
void renderFormComponents(Renderer& renderer, const QString& name) {
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.resize(1000, 900);
    auto* grid = new QGridLayout(&sheet);
    const auto& l10n = localizationsOf(&sheet);
    int row = 0;
    grid->addWidget(caption("LabeledTextField (label, none)"), row, 0);
    auto* fields = new QWidget;
    auto* fieldRow = new QHBoxLayout(fields);
    fieldRow->addWidget(new LabeledTextField("Ada Lovelace", {}, l10n.name()));
    fieldRow->addWidget(new LabeledTextField("", {}));
    grid->addWidget(fields, row++, 1);
    grid->addWidget(caption("FieldPairRow (second off, on)"), row, 0);
    auto* pairs = new QWidget;
    auto* pairColumn = new QVBoxLayout(pairs);
    pairColumn->addWidget(new FieldPairRow(l10n.email(), "ada@example.com", "", {}, false, [] {}, {}));
    pairColumn->addWidget(
        new FieldPairRow(l10n.email(), "ada@example.com", "office@example.com", {}, true, [] {}, {}));
    grid->addWidget(pairs, row++, 1);
    grid->addWidget(caption("ProfileAvatar (empty), InfoTooltipButton"), row, 0);
    auto* avatarRow = new QWidget;
    auto* avatarLayout = new QHBoxLayout(avatarRow);
    avatarLayout->addWidget(new ProfileAvatar({}));
    // Kept in a variable because the enter event further down is sent to this button, and the
    // tooltip is then asked of it.
    auto* info = new InfoTooltipButton(l10n.updateNotificationInfo());
    avatarLayout->addWidget(info, 0, Qt::AlignTop);
    avatarLayout->addStretch();
    grid->addWidget(avatarRow, row++, 1);

    const DateTime start(2024, 3, 7, 9, 15, 3);
    std::vector<ChannelModel> channels;
    // Two channels share the temperature type and differ only in the descriptor's text, so the
    // components below also have to show channels of equal type side by side.
    const std::pair<ChannelDescriptor, std::string> kinds[] = {
        {{ChannelType::temperature, "1"}, "°C"},
        {{ChannelType::temperature, "2"}, "°C"},
        {{ChannelType::relativeHumidity, ""}, "%"},
        {{ChannelType::flowRate, ""}, "m³/h"},
        {{ChannelType::temperatureDifference, "CH1-CH2"}, "K"}};
    int position = 1;
    for (const auto& [descriptor, unit] : kinds) {
        std::vector<RecordDataPoint> points;
        for (int i = 0; i < 40; ++i) {
            // Points lie 97 s apart: the last, i = 39, is 3783 s after the start, at 10:18:06,
            // with the value 59. The LL suffix keeps the product in 64 bits; in a 32-bit int it
            // would overflow from i = 23 on.
            points.push_back({start.addMicroseconds(i * 97'000'000LL), 20.0 + i, SampleError::ok, i, false});
        }
        channels.push_back(ChannelModel::plain(unit, position++, points, descriptor));
    }
    // The last argument takes the types at indexes 0 and 2 of the list above, the first
    // temperature and the humidity, so those indexes must stay in step with kinds.
    auto* chooser = new ChannelChooser(channels, {}, {channels[0].channelType, channels[2].channelType});
    chooser->setFixedSize(320, 60);
    grid->addWidget(caption("ChannelChooser (320 wide)"), row, 0);
    grid->addWidget(chooser, row++, 1, Qt::AlignLeft);
    grid->addWidget(caption("ChannelStatistics (data, none)"), row, 0);
    auto* statistics = new QWidget;
    auto* statisticsColumn = new QVBoxLayout(statistics);
    statisticsColumn->addWidget(new ChannelStatistics(channels));
    // An empty channel list is passed on purpose, to picture the component without data.
    statisticsColumn->addWidget(new ChannelStatistics({}));
    grid->addWidget(statistics, row++, 1);
    grid->addWidget(caption("NarrowDeviceListNotice"), row, 0);
    grid->addWidget(new NarrowDeviceListNotice, row++, 1, Qt::AlignLeft);
    grid->addWidget(caption("PlaceholderInfoRow"), row, 0);
    grid->addWidget(new PlaceholderInfoRow, row++, 1, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    sheet.show();
    pump(300);
    // Nobody moves a mouse here, so the pointer entering the button is simulated to open the
    // tooltip. This comes after show() and the pump, because mapToGlobal needs the button at its
    // final place.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), info->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(info, &enter);
    pump(50);
    renderer.save(sheet, name);
    // The tooltip gets a picture of its own. Without one, only the sheet is written and the run
    // does not count as failed.
    if (auto* tooltip = info->shownTooltip()) {
        renderer.save(*tooltip, name + QStringLiteral("-tooltip"));
    }
}

// The custom cable dialog as it opens and after a failed check, over the current page.
void renderCableDialog(Renderer& renderer, RootApp& root, const QString& suffix) {
    auto* dialog = new CustomCableDialog;
    showAppDialog(root.navigator().topWidget(), dialog);
    renderer.save(root, QStringLiteral("custom-cable-dialog-") + suffix);
    // "-." is made of characters a number may contain but is not a number, so the check fails on
    // this field although the name is filled in. The dialog stays open and can be pictured again.
    dialog->vopField()->setText("-.");
    dialog->nameField()->setText("Cat 6");
    dialog->addButton()->click();
    renderer.save(root, QStringLiteral("custom-cable-dialog-invalid-") + suffix);
    navigateBack(dialog);
}

// Runs the event loop, moving virtual time on, until the condition holds (at most about 5 s).
void pumpUntil(VirtualScheduler& time, const std::function<bool()>& done) {
    // The limit is measured in real time, while the loop moves virtual time by 1 ms a turn, so the
    // virtual time that passes depends on how fast the turns run. Nothing tells the caller whether
    // the condition held or the limit was reached.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        // Small steps leave room between timers: what one timer posts is handled by the next
        // processEvents before virtual time moves again.
        time.advance(Millis(1));
    }
    // Gives animations and painting real time to finish after the condition holds; virtual time no
    // longer moves here.
    pump(100);
}

// The device-settings dialog with a simulated thermometer and flow meter on in-process serial ports,
// its confirmation dialogs, and its narrow form.
void renderDeviceSettings(Renderer& renderer, RootApp& root, VirtualScheduler& time, const QString& suffix) {
    // run() comes through here twice, in English and in German, so what the first pass left behind
    // is dropped before loading again.
    deviceConfigurations().clear();
    loadDeviceConfigurations();
    // Installed before the service is created, so the search works on the simulated ports and not
    // on those of the machine.
    auto ports = test::FakeSerialPorts::install();
    ports->addPort("/dev/ttyACM0").simulator =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
    ports->addPort("/dev/ttyACM1").simulator =
        std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva 5+", 2));
    auto service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder::instance().switchTo(service);
    ModelNameSet names;
    names.add("Norvell-Kado 2");
    names.add("Norvell-Riva 5+");
    bool found = false;
    // The lambda captures nothing: a coroutine keeps its parameters in its own frame, whereas
    // captures would go with the temporary lambda object at the end of this statement. The flag is
    // a reference to the local found, so the search has to end before this function returns.
    launch(
        [](std::shared_ptr<SerialConnectionService> s, ModelNameSet n, bool& done) -> QCoro::Task<> {
            auto search = s->findDevices(n);
            co_await std::move(search);
            done = true;
        }(service, names, found),
        "render search");
    // The search needs both event handling and virtual time to get on, so a plain pump() would not
    // do here.
    pumpUntil(time, [&] { return found; });

    auto& controller = provided<DeviceSettingsController>(&root);
    // Any status other than loading ends the wait, not just success, so a load that fails is
    // pictured as well.
    const auto loaded = [&] { return controller.state().status != ProcessStatus::loading; };
    QWidget* home = root.navigator().topWidget();
    showAppDialog(home, new DeviceSettingsScope(ConnectionServiceHolder::instance()));
    pumpUntil(time, loaded);
    renderer.save(root, "device-settings-thermometer" + suffix);
    // The settings dialog is now the top widget, so each confirmation opens over it and
    // navigateBack removes only the confirmation. None of them is confirmed, so the simulated
    // device keeps its state for the next pictures.
    showAppDialog(root.navigator().topWidget(), new DeleteDeviceStorageDialog);
    renderer.save(root, "device-settings-delete-storage");
    navigateBack(root.navigator().topWidget());
    showAppDialog(root.navigator().topWidget(), new ResetDeviceSettingsDialog);
    renderer.save(root, "device-settings-reset");
    navigateBack(root.navigator().topWidget());
    showAppDialog(root.navigator().topWidget(), new DeleteAllCustomCablesDialog);
    renderer.save(root, "delete-all-custom-cables");
    navigateBack(root.navigator().topWidget());

    // Picking the device by name does not depend on the order in which the search found the two.
    for (const auto& device : controller.state().devices) {
        if (device.name() == "Norvell-Riva 5+") {
            controller.add(DeviceSelected{device});
        }
    }
    pumpUntil(time, loaded);
    renderer.save(root, "device-settings-flow-meter" + suffix);
    auto* pages = root.navigator().topWidget()->findChild<DeviceSettingsPages*>();
    // This controller is reached through the pages, not the root, and has a status of its own, so
    // it is waited for separately from the dialog's controller.
    auto& units = provided<FlowHeatUnitsController>(pages);
    pumpUntil(time, [&] { return units.state().status != ProcessStatus::loading; });
    const char* flowPages[] = {"pipe", "fluid", "temperature", "units", "alarm"};
    // The loop starts at tab 1 and the name list at 0, hence tab - 1: tab 3 writes
    // "device-settings-flow-temperature" plus the suffix.
    for (int tab = 1; tab <= 5; ++tab) {
        // Emitting the bar's click signal runs what is connected to a click. The signal alone does
        // not change the bar's current index.
        Q_EMIT pages->tabBar()->tabBarClicked(tab);
        pump(100);
        renderer.save(root, QStringLiteral("device-settings-flow-%1").arg(QLatin1String(flowPages[tab - 1])) +
                                suffix);
    }
    navigateBack(root.navigator().topWidget());

    // The narrow picture starts from a new service that has run no search, instead of the one that
    // found the simulated devices.
    ConnectionServiceHolder::instance().switchTo(std::make_shared<SerialConnectionService>());
    // The caller goes on with the same root, so its size is kept and put back after the narrow
    // picture.
    const QSize size = root.size();
    root.resize(600, 700);
    showAppDialog(root.navigator().topWidget(), new DeviceSettingsScope(ConnectionServiceHolder::instance()));
    pump(200);
    renderer.save(root, "device-settings-narrow" + suffix);
    navigateBack(root.navigator().topWidget());
    root.resize(size);
    pump(200);
}

// The measured-values table of a flow meter's channels, as wide as in a measurement card.
void renderValuesTable(Renderer& renderer, const QString& name) {
    const DateTime start(2024, 3, 7, 9, 15, 3);
    const std::pair<ChannelDescriptor, std::string> kinds[] = {
        {{ChannelType::flowRate, ""}, "m³/h"},
        {{ChannelType::flowVelocity, ""}, "m/s"},
        {{ChannelType::temperatureDifference, "CH1-CH2"}, "K"},
        {{ChannelType::temperature, "1"}, "°C"}};
    std::vector<ChannelModel> channels;
    int position = 1;
    for (const auto& [descriptor, unit] : kinds) {
        std::vector<RecordDataPoint> points;
        for (int i = 0; i < 12; ++i) {
            // Points lie 1 s apart: the last, i = 11, is at 09:15:14 with the value 13.5. The
            // fourth field counts from 1 here, so it ends at 12.
            points.push_back(
                {start.addMicroseconds(i * 1'000'000LL), 2.5 + i, SampleError::ok, i + 1, false});
        }
        channels.push_back(ChannelModel::plain(unit, position++, points, descriptor));
    }
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    sheet.resize(760, 330);
    auto* layout = new QVBoxLayout(&sheet);
    auto* table = new MeasuredValuesTable;
    layout->addWidget(table);
    sheet.show();
    table->build(channels, 0, false);
    pump(200);
    renderer.save(sheet, name);
}

// The settings dialog at each tab and the information dialog at both visible tabs, over the home page.
void renderSettingsAndInformation(Renderer& renderer, RootApp& root, const QString& suffix) {
    // Fetched once for both loops: each dialog is closed before the next one opens, so the home
    // page is on top again at the start of every turn.
    QWidget* home = root.navigator().topWidget();
    for (int tab : {0, 1, 2}) {
        showAppDialog(home, new SettingsPage(tab));
        pump(200);
        // For tab 2 and the suffix "halden-en" this gives "settings-2-halden-en".
        renderer.save(root, QStringLiteral("settings-%1-%2").arg(tab).arg(suffix));
        navigateBack(root.navigator().topWidget());
    }
    for (int tab : {0, 1}) {
        auto* dialog = new InformationDialog;
        showAppDialog(home, dialog);
        // Without a panel there is no tab to select; the dialog is then saved as it opened.
        if (dialog->panel() != nullptr) {
            dialog->panel()->selectTab(tab);
        }
        pump(200);
        renderer.save(root, QStringLiteral("information-%1-%2").arg(tab).arg(suffix));
        navigateBack(root.navigator().topWidget());
    }
}

// The profile dialog at each tab, the two profile tabs as view and as form, over the current page.
void renderProfile(Renderer& renderer, RootApp& root, const QString& suffix) {
    auto* page = new ProfilePage;
    showAppDialog(root.navigator().topWidget(), page);
    pump(200);
    ProfileTabs* tabs = page->tabs();
    // Without tabs there is a single picture to take. The dialog is closed here too, so the caller
    // finds its own page on top again whichever way this function returns.
    if (tabs == nullptr) {
        renderer.save(root, QStringLiteral("profile-narrow-") + suffix);
        navigateBack(page);
        return;
    }
    auto& user = provided<UserProfileController>(&root);
    auto& company = provided<CompanyProfileController>(&root);
    // The number of tabs is read from the bar, so the pictures follow whatever tabs the current
    // edition shows.
    for (int tab = 0; tab < tabs->tabBar()->count(); ++tab) {
        tabs->selectTab(tab);
        pump(200);
        renderer.save(root, QStringLiteral("profile-%1-%2").arg(tab).arg(suffix));
        // Tabs 0 and 1 are the user and the company profile, the two that are also pictured as a
        // form; tab 1 adds "profile-1-form-" plus the suffix.
        if (tab < 2) {
            if (tab == 0) {
                user.add(UserProfileEditStarted{});
            } else {
                company.add(CompanyProfileEditStarted{});
            }
            pump(200);
            renderer.save(root, QStringLiteral("profile-%1-form-%2").arg(tab).arg(suffix));
            // The edit is cancelled, not saved, so the profile keeps its data and the tab is back
            // to its view before the next one is selected.
            if (tab == 0) {
                user.add(UserProfileEditCancelled{});
            } else {
                company.add(CompanyProfileEditCancelled{});
            }
            pump(200);
        }
    }
    navigateBack(page);
}

// Sets up identity, virtual time and plugins before the first RootApp is built, then renders
// halden in one window and norvell in a new window for each theme. Returns 1 if a picture could
// not be written, otherwise 0.
int run(const QString& folder) {
    setApplicationIdentity();
    auto time = std::make_shared<VirtualScheduler>();
    // Has to come before any RootApp, so that the timers the application starts are run by this
    // scheduler and wait for advance().
    Scheduler::setInstance(time);
    auto& registry = PluginRegistry::instance();
    registry.add(std::make_shared<StillWindowManager>());
    registry.add(createCloudAuthPlugin());
    Renderer renderer(folder);

    useEdition(SupportedCompany::halden);
    {
        // The enclosing block destroys this window before useEdition() switches the configuration
        // for the next edition.
        RootApp root;
        root.resize(430, 670);
        root.show();
        pump(2200); // the logo's fade-in
        renderer.save(root, "splash-halden");

        // Moves the splash on to the next page without 2 s of waiting; the pump below then gives
        // the change of page real time to finish.
        time->advance(Millis(2000));
        root.resize(1366, 768);
        pump(400);
        renderer.save(root, "home-halden");

        auto& toggles = provided<UiToggleController>(&root);
        toggles.add(DeviceMenuToggled{});
        toggles.add(SettingsMenuToggled{});
        renderer.save(root, "home-menu-sub-lists-halden");
        toggles.add(SideMenuToggled{});
        renderer.save(root, "home-menu-collapsed-halden");
        // These events flip a state, so each is sent a second time: the side menu and both
        // sub-lists are back as they were before the next pictures.
        toggles.add(SideMenuToggled{});
        toggles.add(DeviceMenuToggled{});
        toggles.add(SettingsMenuToggled{});

        const auto& l10n = localizationsOf(&root);
        QWidget* home = root.navigator().topWidget();
        showAppDialog(home, new PanelChooserDialog);
        renderer.save(root, "panel-chooser");
        navigateBack(root.navigator().topWidget());

        // The texts are passed as pointers to members of the localizations, not as strings, so the
        // dialog looks them up itself.
        showAppDialog(home, new InfoDialog(&AppLocalizations::error, &AppLocalizations::somethingWentWrong));
        renderer.save(root, "info-dialog");
        navigateBack(root.navigator().topWidget());

        showToast(l10n.dataSaved());
        showToast(l10n.downloadingUpdate());
        showToast(l10n.saved());
        pump(100);
        renderer.save(root, "toasts");
        // Lets the toasts run out in virtual time, so they do not cover the next picture. The
        // advance after the snack bar does the same for it.
        time->advance(Millis(3100));

        showErrorSnackBar(home, l10n.invalidCredentials());
        renderer.save(root, "error-snack-bar");
        time->advance(Millis(4000));

        // The stack is replaced here, so the code below asks the navigator for the top page and no
        // longer uses home.
        replaceStackWithPage(home, new SignInScreen);
        root.resize(430, 670);
        pump(400);
        renderer.save(root, "sign-in-screen-halden");
        // The three pages are built before the loop. Each is pushed over the sign-in screen, saved
        // and taken off again, so the next one starts from the same screen.
        const std::pair<QWidget*, const char*> formPages[] = {
            {new LoginPage, "login-page-halden"},
            {new RegistrationPage, "registration-page-halden"},
            {new PasswordResetPage, "password-reset-page-halden"}};
        for (const auto& [page, name] : formPages) {
            pushPage(root.navigator().topWidget(), page);
            pump(400);
            renderer.save(root, name);
            navigateBack(page);
            // The way back is animated as well; without this wait the next page would be pushed
            // while the last one is still leaving.
            pump(400);
        }

        renderComponents(renderer, "components-halden");
        renderFormComponents(renderer, "form-components-halden");

        // The helpers below open their dialogs over the top page, so the home page and the wide
        // window are put back first.
        replaceStackWithPage(root.navigator().topWidget(), new HomePage);
        root.resize(1366, 768);
        pump(400);
        renderSettingsAndInformation(renderer, root, QStringLiteral("halden-en"));
        renderProfile(renderer, root, QStringLiteral("halden-en"));
        renderCableDialog(renderer, root, QStringLiteral("halden-en"));
        renderDeviceSettings(renderer, root, *time, QString());
        renderValuesTable(renderer, QStringLiteral("values-table-en"));
        auto& settings = provided<AppSettingsController>(&root);
        // Two events are needed: the first turns from the system language to a chosen one, the
        // second names it. The pump lets the open page take up the new texts.
        settings.add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
        settings.add(LanguageCodeChanged{"de"});
        pump(200);
        toggles.add(DeviceMenuToggled{});
        toggles.add(SettingsMenuToggled{});
        toggles.add(ProfileMenuToggled{});
        renderer.save(root, "home-menu-sub-lists-halden-de");
        toggles.add(DeviceMenuToggled{});
        toggles.add(SettingsMenuToggled{});
        toggles.add(ProfileMenuToggled{});
        renderDeviceSettings(renderer, root, *time, QStringLiteral("-de"));
        renderValuesTable(renderer, QStringLiteral("values-table-de"));
        renderSettingsAndInformation(renderer, root, QStringLiteral("halden-de"));
        renderCableDialog(renderer, root, QStringLiteral("halden-de"));
        // Puts the language back before the norvell windows are built, because the settings are
        // stored and would otherwise carry German over to them.
        settings.add(LanguageSettingChanged{LanguageSetting::systemLanguage});
        root.resize(600, 700);
        showAppDialog(root.navigator().topWidget(), new SettingsPage(0));
        pump(200);
        renderer.save(root, "settings-narrow-halden");
        navigateBack(root.navigator().topWidget());
    }

    useEdition(SupportedCompany::norvell, true);
    for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
        RootApp root;
        // Sent before show(), so that the splash already appears in the theme its file name
        // states.
        provided<AppSettingsController>(&root).add(ThemeModeChanged{mode});
        root.resize(430, 670);
        root.show();
        pump(2200);
        const QString suffix = QString::fromStdString(name(mode));
        renderer.save(root, QStringLiteral("splash-norvell-") + suffix);
        // Cloud services on, nobody signed in: the splash leads to the sign-in page; the home page is
        // opened directly to show the menu's sign-in entry.
        time->advance(Millis(2000));
        replaceStackWithPage(root.navigator().topWidget(), new HomePage);
        root.resize(1366, 768);
        pump(400);
        renderer.save(root, QStringLiteral("home-norvell-") + suffix);
        provided<UiToggleController>(&root).add(SideMenuToggled{});
        renderer.save(root, QStringLiteral("home-menu-collapsed-norvell-") + suffix);
        // Opens the side menu again, so the dialogs that follow are pictured over the full home
        // page.
        provided<UiToggleController>(&root).add(SideMenuToggled{});
        renderSettingsAndInformation(renderer, root, QStringLiteral("norvell-") + suffix);
        renderProfile(renderer, root, QStringLiteral("norvell-") + suffix);
        renderComponents(renderer,
                         QStringLiteral("components-norvell-") + QString::fromStdString(name(mode)));
        renderFormComponents(renderer,
                             QStringLiteral("form-components-norvell-") + QString::fromStdString(name(mode)));
    }
    // Runs after the last RootApp is destroyed, so no window loses a plugin while it still uses
    // it.
    registry.clear();
    return renderer.failed() ? 1 : 0;
}

} // namespace
} // namespace hc

int main(int argc, char** argv) {
    // Set only when the variable is unset or empty, so a caller can still choose a platform with a
    // real screen. It has to happen before QApplication is constructed, which reads it.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The pages store the settings they are shown with: keep them out of the user's own preferences.
    QTemporaryDir configuration;
    // Set before QApplication exists, so settings are looked up here from the start. The folder is
    // declared before the application, so it is deleted after it.
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    QApplication app(argc, argv);
    // QApplication has already taken the options it knows out of argv, so with "-platform xcb out"
    // the folder is still argv[1], "out".
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("rendered_pages");
    return hc::run(folder);
}
