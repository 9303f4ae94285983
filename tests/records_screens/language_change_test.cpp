// Every page and dialog follows a change of language at once: each is opened in turn in English, the
// language is switched to German, and no text of the English catalog may be left on screen (labels,
// buttons, tabs, fields' placeholders, drop-downs, table headers and rows, the side menu's entries).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <gmock/gmock.h>

#include "app/account/account_page.h"
#include "app/account/login_pages.h"
#include "app/account/sign_in_screen.h"
#include "app/device_settings/confirmation_dialogs.h"
#include "app/device_settings/connected_devices_view.h"
#include "app/device_settings/custom_cable_dialog.h"
#include "app/device_settings/device_list_page.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/drivers/driver_families.h"
#include "app/link/connection_service_holder.h"
#include "app/link/device_manager_controller.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measurement_channel_panel.h"
#include "app/protocol/startup_assets.h"
#include "app/records/local_database.h"
#include "app/records_screens/data_logger_conditions_dialog.h"
#include "app/records_screens/export_page.h"
#include "app/records_screens/record_lists.h"
#include "app/records_screens/records_screen.h"
#include "app/shell/dashboard_add_menu.h"
#include "app/shell/home_page.h"
#include "app/shell/information_dialog.h"
#include "app/shell/measurement_screen.h"
#include "app/shell/profile_page.h"
#include "app/shell/settings_pages.h"
#include "app/shell/ui_toggle_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/date_time_pickers.h"
#include "app/ui/components/expansion_tile.h"
#include "app/ui/components/info_dialog.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/fixed_known_folders.h"
#include "tests/support/simulators/data_logger_simulator.h"
#include "tests/support/simulators/record_generators.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

// The fake ports, the drivers given to the connection service and the device models are matched by
// these paths, so each simulated instrument needs one of its own.
const std::string kLanguageLoggerPort = "/dev/ttyACM9";
const std::string kLanguageThermometerPort = "/dev/ttyACM8";
const DateTime kLanguageStart(2024, 3, 5, 14, 30, 0);

// The texts of one catalog language by key.
std::map<QString, QString> catalog(const char* code) {
    // The catalogs are JSON objects in the application's resources, and entries whose key starts
    // with '@' are metadata, not shown texts. A file that cannot be opened is reported without
    // stopping the test; the map is then empty and the comparison yields no English texts.
    QFile file(QStringLiteral(":/lib/locale/l10n/app_%1.arb").arg(QLatin1String(code)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code;
    std::map<QString, QString> texts;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.key().startsWith(QLatin1Char('@'))) {
            texts[it.key()] = it.value().toString();
        }
    }
    return texts;
}

// The English texts that German says otherwise: whole texts, and the fixed parts of texts with
// placeholders ("(Serial number: {sn})" gives "(Serial number: ").
class EnglishTexts {
public:
    // Compares the two catalogs key by key. A text that is missing in German or worded the same is
    // dropped, because seeing it after the switch would not show which language is on screen.
    EnglishTexts() {
        const auto english = catalog("en");
        const auto german = catalog("de");
        for (const auto& [key, text] : english) {
            const auto other = german.find(key);
            if (other == german.end() || other->second == text) {
                continue;
            }
            if (!text.contains(QLatin1Char('{'))) {
                m_whole.insert(text.trimmed());
                continue;
            }
            // "Save {count} records" gives "Save " and " records": the first has four characters
            // once trimmed and is dropped, the second has seven and is kept. A part that the
            // German text contains as well is dropped too, as it would be found on a correctly
            // translated screen.
            for (const QString& part : fixedParts(text)) {
                // Short pieces ("s", " - ") say nothing about the language.
                if (part.trimmed().size() >= 6 && !other->second.contains(part)) {
                    m_parts.push_back(part);
                }
            }
        }
    }

    // The shown texts that are English catalog texts or carry a fixed part of one.
    QStringList in(const QStringList& shown) const {
        // Texts without placeholders must match as a whole, so a German sentence that merely
        // contains a short English word is not reported. Parts are searched inside the text, since
        // the filled-in placeholder values around them are unknown. Each shown text is listed at
        // most once.
        QStringList found;
        for (const QString& text : shown) {
            if (m_whole.contains(text.trimmed())) {
                found << text;
                continue;
            }
            for (const QString& part : m_parts) {
                if (text.contains(part)) {
                    found << text;
                    break;
                }
            }
        }
        return found;
    }

private:
    // The text outside the braces of the placeholders and plural forms.
    static QStringList fixedParts(const QString& text) {
        // Collects characters only at brace depth 0. In "{n, plural, =1{1 record} other{{n}
        // records}} found" the depth climbs to 3 and returns to 0, so just " found" is left; the
        // words inside plural forms are not compared.
        QStringList parts;
        QString current;
        int depth = 0;
        for (const QChar c : text) {
            if (c == QLatin1Char('{')) {
                if (depth++ == 0 && !current.isEmpty()) {
                    parts << current;
                    current.clear();
                }
            } else if (c == QLatin1Char('}')) {
                // The depth stops at 0, so a stray closing brace cannot push it below; at -1 the
                // text after it would no longer be collected.
                depth = std::max(0, depth - 1);
            } else if (depth == 0) {
                current += c;
            }
        }
        if (!current.isEmpty()) {
            parts << current;
        }
        return parts;
    }

    // Whole texts are kept trimmed, and in() trims what it looks up, so spaces at the ends make no
    // difference.
    QSet<QString> m_whole;
    std::vector<QString> m_parts;
};

// What the window shows as text: every visible label, button, tab, field placeholder, drop-down, table
// header and table row on screen.
QStringList textsOnScreen(const QWidget* window) {
    QStringList texts;
    const auto add = [&texts](const QString& text) {
        if (!text.trimmed().isEmpty()) {
            texts << text;
        }
    };
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // isVisible() is false as well when a parent is hidden. Pages behind other tabs and
        // collapsed content are therefore not read, and a screen has to be brought into the state
        // to be checked before this is called.
        if (!w->isVisible()) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            // A rich-text label holds markup, which would keep a whole catalog text from matching,
            // so it is reduced to its plain text first. A label set to plain text is taken as it
            // stands, even if it contains something like a tag.
            add(label->textFormat() == Qt::PlainText || !Qt::mightBeRichText(label->text())
                    ? label->text()
                    : QTextDocumentFragment::fromHtml(label->text()).toPlainText());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            // The '&' marks a button's keyboard shortcut and is not part of the wording on screen;
            // left in, "&Save" would not match "Save".
            add(QString(button->text()).remove(QLatin1Char('&')));
        } else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(tabs->tabText(i));
            }
        } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
            // A placeholder shows only while the field is empty, and what the user typed is not a
            // catalog text.
            if (edit->text().isEmpty()) {
                add(edit->placeholderText());
            }
        } else if (const auto* box = qobject_cast<const QComboBox*>(w)) {
            add(box->currentText());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            add(group->title());
        } else if (const auto* view = qobject_cast<const QAbstractItemView*>(w)) {
            const QAbstractItemModel* model = view->model();
            if (model == nullptr) {
                continue;
            }
            for (int column = 0; column < model->columnCount(); ++column) {
                add(model->headerData(column, Qt::Horizontal).toString());
            }
            // Twenty rows are enough to meet the texts that rows repeat, and the limit keeps a
            // long table of measured values from slowing down each check.
            for (int row = 0; row < std::min(model->rowCount(), 20); ++row) {
                for (int column = 0; column < model->columnCount(); ++column) {
                    add(model->index(row, column).data().toString());
                }
            }
        }
    }
    return texts;
}

class LanguageChangeTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        // The process-wide database is opened once, in a folder that outlives every test of this program.
        static test::TempDir database;
        // The folder must be in place before the database is opened, because the database is
        // created below the known folders.
        KnownFolders::setInstance(std::make_shared<test::FixedKnownFolders>(database.path()));
        test::runTask(LocalDatabase::instance().open("halden"));
        supportedModelNames().add("Norvell-Kado 2");
        ports = test::FakeSerialPorts::install();
        ConnectionServiceHolder::instance().switchTo(service);
    }
    void TearDown() override {
        if (recording) {
            test::runTask(LocalDatabase::instance().deleteDocument(*recording, LocalCollection::LiveMeasurements));
        }
        // The window goes first, while the connection service, the folders and the fake ports that
        // its controllers work with are still installed. The recording is deleted before that, as
        // the database outlives this test.
        root.reset();
        settle();
        SharedDeviceSet::instance().setDevices({});
        ConnectionServiceHolder::instance().switchToSerial();
        KnownFolders::setInstance(std::make_shared<StandardKnownFolders>());
        ShellUiTest::TearDown();
    }

    void pump() {
        test::passVirtualTime(time, test::kSettleSpan);
        settle();
    }
    bool waitFor(const std::function<bool()>& done) {
        // Virtual time moves 1 ms per turn, so timers of the application run while the condition
        // is polled. The result is taken before the final pump(), which also runs after a timeout.
        const bool met = test::spinUntil(done, Millis(20000), [&] { time.advance(Millis(1)); });
        pump();
        return met;
    }
    QWidget* top() const { return root->navigator().topWidget(); }
    void setLanguage(const char* code) {
        auto& settings = provided<AppSettingsController>(root.get());
        // The language code is sent after the setting has been put on a user-defined language, so
        // that the code given here is the one in force.
        settings.add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
        settings.add(LanguageCodeChanged{code});
        pump();
    }

    // A data logger with two records and a four-channel thermometer on the simulated ports, found by
    // the device manager's search and connected.
    void attachInstruments() {
        auto logger = std::make_shared<test::DataLoggerSimulator>("S1", Bytes{3, 0, 1, 0}, 1);
        auto& loggerPort = ports->addPort(kLanguageLoggerPort);
        loggerPort.simulator = logger;
        loggerPort.readsUntilSilence = true;
        logger->setRecords(test::storedOf({test::generateLoggerFile(kLanguageStart, 20, "Norvell-Moro 6"),
                                           test::generateLoggerFile(kLanguageStart, 3, "Norvell-Moro 6")}));
        auto loggerDriver = createDriver(kLanguageLoggerPort, "Norvell-Moro 6");
        // The driver asks the simulator for its identity before the service gets it, with virtual
        // time driving the exchange; the service thus receives a driver that already knows its
        // instrument.
        test::runTask(loggerDriver->getDeviceInfo(), time);
        service->setPortDriver(kLanguageLoggerPort, loggerDriver);
        ports->addPort(kLanguageThermometerPort).simulator =
            std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 5), 4);
        auto thermometerDriver = createDriver(kLanguageThermometerPort, "Norvell-Kado 2");
        test::runTask(thermometerDriver->getDeviceInfo(), time);
        service->setPortDriver(kLanguageThermometerPort, thermometerDriver);
        thermometer = SerialDeviceModel(kLanguageThermometerPort, "Norvell-Kado 2", "2.10.3", "S5", "protocol",
                                        false, 4, true);
        SharedDeviceSet::instance().setDevices(
            {SerialDeviceModel(kLanguageLoggerPort, "Norvell-Moro 6", "3.0.1", "S1", "protocol", false, 4, true),
             *thermometer});
    }

    // A stored recording of two channels for the measuring page.
    void storeRecording() {
        // Needs attachInstruments() first, for the thermometer, and a root window, which provides
        // the live controller. Each channel has five points one second apart, from 20.0 at
        // 14:30:00 to 24.0 at 14:30:04.
        LiveMeasurementModel model;
        model.uuid = "language-recording";
        model.title = "Boiler";
        model.selectedDevice = *thermometer;
        for (int number = 1; number <= 2; ++number) {
            std::vector<RecordDataPoint> points;
            for (int i = 0; i < 5; ++i) {
                points.push_back({kLanguageStart.addMicroseconds(i * 1'000'000LL), 20.0 + i, SampleError::ok, i,
                                  false});
            }
            model.channels.push_back(ChannelModel::plain(
                "°C", number, points, ChannelDescriptor{ChannelType::temperature, std::to_string(number)}));
        }
        test::runTask(LocalDatabase::instance().saveDocument(model, LocalCollection::LiveMeasurements));
        // Remembered before the load is waited for, so TearDown() removes the document even if the
        // wait fails.
        recording = model;
        auto& live = provided<LiveMeasurementController>(root.get());
        live.add(MeasurementsLoadRequested{});
        ASSERT_TRUE(waitFor([&] { return !live.state().measurements.empty(); }));
    }

    test::VirtualTime time;
    std::shared_ptr<test::FakeSerialPorts> ports;
    std::shared_ptr<SerialConnectionService> service = std::make_shared<SerialConnectionService>();
    std::optional<DeviceModel> thermometer;
    std::optional<LiveMeasurementModel> recording;
    std::unique_ptr<RootApp> root;
};

TEST_F(LanguageChangeTest, EveryPageAndDialogLeavesNoEnglishTextAfterASwitchToGerman) {
    attachInstruments();
    root = std::make_unique<RootApp>();
    root->resize(1366, 768);
    root->show();
    replaceStackWithPage(top(), new HomePage);
    pump();
    storeRecording();
    auto& toggles = provided<UiToggleController>(root.get());
    toggles.add(DeviceMenuToggled{});
    toggles.add(SettingsMenuToggled{});
    toggles.add(ProfileMenuToggled{});
    auto& manager = provided<DeviceManagerController>(root.get());

    // The page is passed as a factory and built when its turn comes. A widget made while the list
    // is set up would exist through the checks of the screens before it.
    const auto page = [this](std::function<QWidget*()> make) {
        return [this, make] { switchToPage(top(), make()); };
    };
    const auto dialog = [this](std::function<QWidget*()> make) {
        return [this, make] { showAppDialog(top(), make()); };
    };
    const auto expandTiles = [this] {
        // Collapsed tiles hide their content from textsOnScreen(), so they are opened to have the
        // texts inside checked as well.
        for (auto* tile : top()->findChildren<ExpansionTile*>()) {
            if (tile->isExpandable()) {
                tile->setExpanded(true);
            }
        }
    };
    struct Screen {
        const char* name;
        std::function<void()> open;
        // The dialogs closed after the check.
        int close = 0;
    };
    // The order matters, because some entries work on what an earlier one left open. The profile
    // stays open (close is 0) under its tabs and the password and e-mail dialogs, which close
    // themselves with 1; "delete account" closes 2, itself and the profile. The device settings
    // end the same way with "custom cable". An entry moved or removed needs these counts adjusted.
    const std::vector<Screen> screens = {
        {"home page", [this] { switchToPage(top(), new HomePage); }},
        {"measuring page", page([] { return new MeasurementScreen; })},
        {"data page, instrument records",
         [&, this] {
             // The records are waited for before front() is used, which an empty list does not
             // allow.
             page([] { return new DataPage; })();
             auto* screen = top()->findChild<RecordsScreen*>();
             ASSERT_NE(screen, nullptr);
             ASSERT_TRUE(waitFor([&] {
                 return screen->deviceRecordsPanel() != nullptr && !screen->deviceRecordsPanel()->items().empty();
             }));
             provided<RecordsController>(root.get())
                 .add(DeviceRecordOpened{provided<RecordsController>(root.get()).state().deviceRecords.front()});
             ASSERT_TRUE(waitFor([&] { return screen->openRecordPanel() != nullptr; }));
         }},
        {"data page, stored records", [this] { top()->findChild<RecordsScreen*>()->showTab(1); }},
        // The thermometer found by a search and connected: the connected instruments become the ones the
        // search found.
        {"device page",
         [&, this] {
             // The search has to end with a result before the connect request, which acts on the
             // devices found.
             manager.add(DevicesSearchRequested{});
             ASSERT_TRUE(waitFor([&] { return !manager.state().showProgress && !manager.state().foundDevices.empty(); }));
             manager.add(SelectedDevicesConnectRequested{});
             ASSERT_TRUE(waitFor([&] { return !manager.state().devices.empty(); }));
             page([] { return new DeviceInformationPage; })();
             // The page is settled before its tiles are looked up; the loop below pumps again once
             // they are open.
             pump();
             expandTiles();
         }},
        {"profile, user", dialog([] { return new ProfilePage; })},
        {"profile, company", [this] { top()->findChild<ProfileTabs*>()->selectTab(1); }},
        {"profile, privacy", [this] { top()->findChild<ProfileTabs*>()->selectTab(2); }},
        {"profile, account", [this] { top()->findChild<ProfileTabs*>()->selectTab(3); }},
        {"change password", dialog([] { return new ChangePasswordDialog; }), 1},
        {"change e-mail", dialog([] { return new ChangeEmailDialog; }), 1},
        {"delete account", dialog([] { return new DeleteAccountDialog; }), 2},
        {"settings, general", dialog([] { return new SettingsPage(0); }), 1},
        {"settings, privacy", dialog([] { return new SettingsPage(1); }), 1},
        {"settings, updates", dialog([] { return new SettingsPage(2); }), 1},
        {"information", dialog([] { return new InformationDialog; })},
        {"information, second tab", [this] { top()->findChild<InformationPanel*>()->selectTab(1); }, 1},
        {"device settings",
         [&, this] {
             dialog([] { return new DeviceSettingsScope(ConnectionServiceHolder::instance()); })();
             auto& settings = provided<DeviceSettingsController>(root.get());
             ASSERT_TRUE(waitFor([&] { return settings.state().status != ProcessStatus::loading; }));
         }},
        {"delete instrument storage", dialog([] { return new DeleteDeviceStorageDialog; }), 1},
        {"reset instrument settings", dialog([] { return new ResetDeviceSettingsDialog; }), 1},
        {"delete all custom cables", dialog([] { return new DeleteAllCustomCablesDialog; }), 1},
        {"custom cable", dialog([] { return new CustomCableDialog; }), 2},
        {"panel chooser", dialog([] { return new PanelChooserDialog; }), 1},
        {"connect instruments", dialog([] { return new DeviceListDialog; }), 1},
        {"new recording", dialog([] { return new NewMeasurementDialog; }), 1},
        {"data-logger settings",
         [this] { DataLoggerConditionsDialog::open(top(), ConnectionServiceHolder::instance(), *thermometer); }, 1},
        {"export",
         [this] {
             std::vector<ChannelModel> channels = provided<LiveMeasurementController>(root.get())
                                                      .state()
                                                      .measurements.front()
                                                      .channels;
             ExportPage::open(top(), {"Norvell-Kado 2", "S5", "Boiler", kLanguageStart, std::move(channels)});
         },
         1},
        {"information note", dialog([] { return new InfoDialog(&AppLocalizations::error, &AppLocalizations::somethingWentWrong); }),
         1},
        {"date picker", dialog([] { return new DatePickerDialog(QDate(2024, 3, 5), QDate(2024, 1, 1), QDate(2101, 1, 1)); }), 1},
        {"time picker", dialog([] { return new TimePickerDialog(QTime(9, 15)); }), 1},
        {"sign-in page", [this] { replacePage(top(), new SignInScreen); }},
        {"log-in page", [this] { pushPage(top(), new LoginPage); }},
        {"registration page", [this] { replacePage(top(), new RegistrationPage); }},
        {"password reset page", [this] { replacePage(top(), new PasswordResetPage); }},
    };

    const EnglishTexts english;
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        // The previous screen left German on. Going back to English before opening means that each
        // screen is built in English and has to change its texts while it is shown.
        setLanguage("en");
        screen.open();
        pump();
        const QStringList shownBefore = textsOnScreen(root.get());
        // Guards against an empty proof: with unreadable catalogs or a screen that failed to open
        // without any text, the check after the switch would pass for lack of anything to find.
        EXPECT_FALSE(english.in(shownBefore).isEmpty()) << "nothing English to begin with";
        setLanguage("de");
        // The leftovers are joined into one string, so a failure prints the English texts
        // themselves.
        EXPECT_EQ(english.in(textsOnScreen(root.get())).join(QStringLiteral(" | ")).toStdString(), "");
        // top() is asked anew each time, so a count of 2 closes the dialog and then the one
        // beneath it.
        for (int i = 0; i < screen.close; ++i) {
            navigateBack(top());
        }
    }
}

} // namespace
} // namespace hc
