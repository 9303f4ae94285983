// Typing into the cable tester's offset field, the moisture meter's manual temperature field and the
// force gauge's fields, key by key into whatever has the keyboard, with the pages rendered offscreen over
// controllers that talk to simulated instruments: the field keeps the keyboard, and the value is written
// once it is finished.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "app/base/log.h"
#include "app/device_settings/cable_page.h"
#include "app/device_settings/custom_cable_controller.h"
#include "app/device_settings/force_gauge_pages.h"
#include "app/device_settings/force_gauge_settings_controller.h"
#include "app/device_settings/moisture_pages.h"
#include "app/device_settings/moisture_settings_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/navigation.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

const Bytes kOffsetWrite = {0x11, 0x0C};

class TypedFieldsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        createLogFile(m_logs.path());
        m_ports = test::FakeSerialPorts::install();
        m_host = new QWidget;
        new QVBoxLayout(m_host);
        auto* scope = new AppScope(m_host);
        scope->provide(m_cables);
        scope->provide(m_moisture);
        scope->provide(m_gauge);
        m_navigator.resize(450, 600);
        m_navigator.push(m_host, RouteKind::instant);
        m_navigator.show();
        m_navigator.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        resetLogForTests();
    }

    DeviceModel find(const std::string& name, std::shared_ptr<test::InstrumentSimulator> simulator,
                     bool readsUntilSilence) {
        auto& port = m_ports->addPort("/dev/ttyACM0");
        port.simulator = std::move(simulator);
        port.readsUntilSilence = readsUntilSilence;
        ModelNameSet set;
        set.add(name);
        const auto found = test::runTask(m_service->findDevices(set), m_time);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? DeviceModel() : found.front();
    }
    void idle() { test::passVirtualTime(m_time, test::kSettleSpan); }
    bool waitFor(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [&] { m_time.advance(Millis(1)); });
    }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }

    template <class Page> void show() {
        auto* page = new Page(m_host);
        m_host->layout()->addWidget(page);
        page->show();
        idle();
    }
    // The shown field of that name (a rebuild leaves the old one hidden until it is deleted).
    QLineEdit* field(const QString& name) const {
        for (auto* edit : m_host->findChildren<QLineEdit*>(name)) {
            if (edit->isVisible()) {
                return edit;
            }
        }
        return nullptr;
    }
    // Each key goes to the widget that has the keyboard then, as it does for a user.
    void typeIntoFocus(const QString& name, const QString& text) {
        for (const QChar key : text) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << "no widget has the keyboard before " << key.toLatin1();
            ASSERT_EQ(focused->objectName(), name) << "before " << key.toLatin1();
            QTest::keyClick(focused, key.toLatin1());
            idle();
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    }
    // Chooses the entry as a click in the open list does; the keyboard stays where it was.
    void choose(QComboBox* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
        idle();
    }
    QStringList entries(const QComboBox* box) const {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) {
            texts.push_back(box->itemText(i));
        }
        return texts;
    }
    bool rowLabelShown(const QString& text) const {
        for (auto* label : m_host->findChildren<ElidedLabel*>()) {
            if (label->fullText() == text && label->isVisible()) {
                return true;
            }
        }
        return false;
    }
    void focus(QWidget* edit) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }));
    }

    // A moisture meter in manual compensation, its measurement page shown.
    void showManualTemperature(std::shared_ptr<test::MoistureMeterSimulator>& meter) {
        auto simulator =
            std::make_shared<test::MoistureMeterSimulator>(test::searchIdentity("Norvell-Elva 2", 1));
        const DeviceModel device = find("Norvell-Elva 2", simulator, false);
        m_moisture.add(MoistureSettingsLoadRequested{device});
        ASSERT_TRUE(waitFor([&] { return m_moisture.state().status == ProcessStatus::success; })) << log();
        m_moisture.add(CompensationModeSelected{device, "Manual"});
        ASSERT_TRUE(waitFor([&] { return m_moisture.state().compensationMode == "Manual"; })) << log();
        show<MoistureMeasurementPage>();
        meter = std::move(simulator);
    }
    void saveManualTemperature() {
        QPushButton* save = nullptr;
        for (auto* button : m_host->findChildren<QPushButton*>(QStringLiteral("manualTemperatureSave"))) {
            save = button->isVisible() ? button : save;
        }
        ASSERT_NE(save, nullptr);
        save->click();
    }
    // The manual temperature the meter was last given (0 before any).
    static float writtenManualTemperature(const test::MoistureMeterSimulator& meter) {
        const Bytes written = meter.setting(test::MoistureMeterSimulator::kCompensationRead);
        float value = 0;
        if (written.size() == 5) {
            std::memcpy(&value, written.data() + 1, sizeof value);
        }
        return value;
    }

    // Types into a field of the cable page or the force gauge's options page, refuses its save while
    // another window is active, and comes back.
    void refuseWhileAway(bool cable);

    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder m_holder{m_service};
    LocalizationScope m_localization{qApp, AppLocale("en")};
    CustomCableController m_cables{m_holder};
    MoistureSettingsController m_moisture{m_holder};
    ForceGaugeSettingsController m_gauge{m_holder};
    Navigator m_navigator;
    QWidget* m_host = nullptr;
};

TEST_F(TypedFieldsTest, TheCableOffsetKeepsTheKeyboardAndIsWrittenOnceFinished) {
    using Sim = test::CableTesterSimulator;
    auto tester = std::make_shared<Sim>(test::searchIdentity("Norvell-Yuna 1", 1));
    tester->setSetting(Sim::kUnitRead, {0x00});
    const DeviceModel device = find("Norvell-Yuna 1", tester, true);
    m_cables.add(CableSettingsLoadRequested{device});
    ASSERT_TRUE(waitFor([&] { return m_cables.state().status == ProcessStatus::success; })) << log();
    show<CablePage>();

    const QString name = QStringLiteral("cableOffsetField");
    focus(field(name));
    field(name)->clear();
    tester->clearRequests();
    typeIntoFocus(name, QStringLiteral("-12,5"));
    EXPECT_EQ(field(name)->text(), "-12,5");
    EXPECT_EQ(m_cables.state().offsetText, "-12,5");
    for (const auto& request : tester->requests()) {
        EXPECT_NE(request.code, kOffsetWrite) << "written while typed";
    }

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
        float metres = 0;
        std::memcpy(&metres, tester->setting(Sim::kOffsetRead).data(), sizeof metres);
        return metres == -12.5F;
    })) << log();
    idle();
    int writes = 0;
    for (const auto& request : tester->requests()) {
        writes += request.code == kOffsetWrite ? 1 : 0;
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(field(name)->text(), "-12,5");
    EXPECT_TRUE(field(name)->hasFocus());
}

TEST_F(TypedFieldsTest, TheManualTemperatureKeepsTheKeyboardAndIsSavedByItsButton) {
    std::shared_ptr<test::MoistureMeterSimulator> meter;
    showManualTemperature(meter);
    ASSERT_NE(meter, nullptr);

    const QString name = QStringLiteral("manualTemperatureField");
    focus(field(name));
    typeIntoFocus(name, QStringLiteral("-12,5"));
    EXPECT_EQ(field(name)->text(), "-12,5");
    EXPECT_EQ(m_moisture.state().manualCompensationTemperature, "-12,5");

    saveManualTemperature();
    ASSERT_TRUE(waitFor([&] { return writtenManualTemperature(*meter) == -12.5F; })) << log();
}

// Correcting a digit in the middle: the page updates in place, so the caret stays where the user put it
// and the next digit lands there; the empty field asks for a value while it is empty.
TEST_F(TypedFieldsTest, TheManualTemperatureTakesACorrectionInTheMiddle) {
    std::shared_ptr<test::MoistureMeterSimulator> meter;
    showManualTemperature(meter);
    ASSERT_NE(meter, nullptr);

    const QString name = QStringLiteral("manualTemperatureField");
    focus(field(name));
    typeIntoFocus(name, QStringLiteral("25,5"));
    QLineEdit* const typed = field(name);
    QTest::keyClick(typed, Qt::Key_Left);
    QTest::keyClick(typed, Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    idle();
    ASSERT_EQ(field(name), typed) << "the field was not rebuilt";
    EXPECT_EQ(typed->text(), "2,5");
    EXPECT_EQ(typed->cursorPosition(), 1);
    typeIntoFocus(name, QStringLiteral("3"));
    EXPECT_EQ(field(name)->text(), "23,5");
    EXPECT_EQ(field(name)->cursorPosition(), 2);
    EXPECT_EQ(m_moisture.state().manualCompensationTemperature, "23,5");
    // A key the pattern refuses changes nothing, the caret included.
    QTest::keyClick(QApplication::focusWidget(), '7');
    idle();
    EXPECT_EQ(field(name)->text(), "23,5");
    EXPECT_EQ(field(name)->cursorPosition(), 2);

    saveManualTemperature();
    ASSERT_TRUE(waitFor([&] { return writtenManualTemperature(*meter) == 23.5F; })) << log();

    focus(field(name));
    field(name)->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    idle();
    EXPECT_EQ(field(name)->text(), "");
    QLabel* message = nullptr;
    for (auto* label : m_host->findChildren<QLabel*>(QStringLiteral("manualTemperatureMessage"))) {
        message = label->isVisibleTo(m_host) ? label : message;
    }
    EXPECT_NE(message, nullptr) << "the empty field asks for a value";
}

// The page is built once: typing, an entry chosen while the user is in the middle of the offset, another
// tab and a state change under an open list set values on the same widgets, so the keyboard and the caret
// stay in the offset, nothing is written before it is finished, and the open list stays open.
TEST_F(TypedFieldsTest, TheCablePageKeepsItsWidgetsAcrossChangesOfItsState) {
    using Sim = test::CableTesterSimulator;
    auto tester = std::make_shared<Sim>(test::searchIdentity("Norvell-Yuna 1", 1));
    tester->setSetting(Sim::kUnitRead, {0x00});
    std::vector<Sim::Cable> predefined;
    for (const char* cable : {"CAT5", "CAT6", "CAT7", "CAT8", "CAT9", "CAT10", "CAT11"}) {
        predefined.push_back({cable, 0, 0.70});
    }
    for (const char* cable : {"RG58", "RG59", "RG6", "RG11"}) {
        predefined.push_back({cable, 1, 0.66});
    }
    predefined.push_back({"NYM", 2, 0.60});
    tester->setPredefinedCables(predefined);
    const DeviceModel device = find("Norvell-Yuna 1", tester, true);
    m_cables.add(CableSettingsLoadRequested{device});
    ASSERT_TRUE(waitFor([&] { return m_cables.state().status == ProcessStatus::success; })) << log();
    show<CablePage>();
    const auto& l10n = localizationsOf(m_host);

    const QString name = QStringLiteral("cableOffsetField");
    const QPointer<QLineEdit> offset = field(name);
    const QPointer<QComboBox> units = m_host->findChild<QComboBox*>(QStringLiteral("cableUnitList"));
    const QPointer<QComboBox> types = m_host->findChild<QComboBox*>(QStringLiteral("cableTypeList"));
    const QPointer<QComboBox> cables = m_host->findChild<QComboBox*>(QStringLiteral("predefinedCableList"));
    ASSERT_TRUE(offset && units && types && cables);
    EXPECT_EQ(entries(cables).size(), 7);
    focus(offset);
    offset->clear();
    tester->clearRequests();
    typeIntoFocus(name, QStringLiteral("1,5"));
    QTest::keyClick(offset, Qt::Key_Left);

    choose(types, l10n.coaxial());
    ASSERT_TRUE(types && cables && offset) << "the page was built again";
    EXPECT_EQ(field(name), offset.data());
    EXPECT_EQ(entries(cables), (QStringList{"RG58", "RG59", "RG6", "RG11"}));
    EXPECT_EQ(types->currentIndex(), 1);
    EXPECT_TRUE(offset->hasFocus());
    EXPECT_EQ(offset->text(), "1,5");
    EXPECT_EQ(offset->cursorPosition(), 2);
    for (const auto& request : tester->requests()) {
        EXPECT_NE(request.code, kOffsetWrite) << "written before it was finished";
    }

    auto* tabs = m_host->findChild<QTabBar*>(QStringLiteral("cableTabs"));
    Q_EMIT tabs->tabBarClicked(1);
    idle();
    EXPECT_TRUE(m_host->findChild<QComboBox*>(QStringLiteral("customCableList"))->isVisible());
    EXPECT_FALSE(cables->isVisible());
    Q_EMIT tabs->tabBarClicked(0);
    idle();
    EXPECT_TRUE(cables->isVisible());
    EXPECT_EQ(field(name), offset.data());
    EXPECT_TRUE(offset->hasFocus());

    units->showPopup();
    ASSERT_TRUE(waitFor([&] { return units->view()->isVisible(); }));
    m_cables.add(PredefinedCableTypeSelected{CableType::installation});
    idle();
    ASSERT_TRUE(units && cables) << "the page was built again";
    EXPECT_TRUE(units->view()->isVisible()) << "the open list was closed";
    EXPECT_EQ(entries(cables), QStringList{"NYM"});
    units->hidePopup();

    // Another unit: the controller converts the typed offset, which the same field shows.
    choose(units, QStringLiteral("ft"));
    ASSERT_TRUE(waitFor([&] { return m_cables.state().lengthUnit == "ft"; })) << log();
    idle();
    EXPECT_EQ(field(name), offset.data());
    EXPECT_EQ(offset->text(), "4.9");
    EXPECT_EQ(units->currentText(), "ft");
    EXPECT_TRUE(rowLabelShown(l10n.offset() + QStringLiteral(" [ft]")));

    // A cable chosen from the focused list: the tester is asked with the progress indicator shown, then the
    // same form comes back with the keyboard on the list.
    focus(cables);
    ASSERT_TRUE(cables->hasFocus());
    Q_EMIT cables->activated(0);
    EXPECT_EQ(m_cables.state().status, ProcessStatus::loading);
    EXPECT_FALSE(cables->isVisible()) << "the progress indicator takes the page";
    ASSERT_TRUE(waitFor([&] { return m_cables.state().status == ProcessStatus::success; })) << log();
    idle();
    ASSERT_TRUE(cables && offset) << "the page was built again";
    EXPECT_TRUE(cables->isVisible());
    EXPECT_TRUE(cables->hasFocus());
    EXPECT_EQ(cables->currentText(), "NYM");
}

// The same for the moisture meter's measurement page: a unit chosen while the caret is in the middle of
// the manual temperature, and a state change under an open list.
TEST_F(TypedFieldsTest, TheMoisturePageKeepsItsWidgetsAcrossChangesOfItsState) {
    std::shared_ptr<test::MoistureMeterSimulator> meter;
    showManualTemperature(meter);
    ASSERT_NE(meter, nullptr);
    const auto& l10n = localizationsOf(m_host);

    const QString name = QStringLiteral("manualTemperatureField");
    const QPointer<QLineEdit> typed = field(name);
    const QPointer<QComboBox> units = m_host->findChild<QComboBox*>(QStringLiteral("temperatureUnitList"));
    const QPointer<QComboBox> modes = m_host->findChild<QComboBox*>(QStringLiteral("compensationList"));
    ASSERT_TRUE(typed && units && modes);
    focus(typed);
    typeIntoFocus(name, QStringLiteral("25,5"));
    QTest::keyClick(typed, Qt::Key_Left);
    const std::string other = m_moisture.state().temperatureUnit == "°C" ? "°F" : "°C";
    choose(units, QString::fromStdString(other));
    ASSERT_TRUE(waitFor([&] { return m_moisture.state().temperatureUnit == other; })) << log();
    idle();
    ASSERT_TRUE(typed && units && modes) << "the page was built again";
    EXPECT_EQ(field(name), typed.data());
    EXPECT_TRUE(typed->hasFocus());
    EXPECT_EQ(typed->text(), "25,5");
    EXPECT_EQ(typed->cursorPosition(), 3);
    EXPECT_EQ(units->currentText(), QString::fromStdString(other));
    EXPECT_TRUE(rowLabelShown(l10n.temperature() + QStringLiteral(" [") + QString::fromStdString(other) +
                              QStringLiteral("]")));

    modes->showPopup();
    ASSERT_TRUE(waitFor([&] { return modes->view()->isVisible(); }));
    m_moisture.add(ManualCompensationTemperatureEdited{"Manual", "12"});
    idle();
    ASSERT_TRUE(typed && modes) << "the page was built again";
    EXPECT_TRUE(modes->view()->isVisible()) << "the open list was closed";
    EXPECT_EQ(typed->text(), "12") << "a text the controller put there shows";
    EXPECT_EQ(modes->currentText(), l10n.manually());
    modes->hidePopup();

    // A compensation chosen while the keyboard is on its list shows or hides the temperature's row and
    // leaves the keyboard there.
    focus(modes);
    for (const QString& mode : {l10n.automatic(), l10n.manually()}) {
        choose(modes, mode);
        ASSERT_TRUE(waitFor([&] { return modes && modes->currentText() == mode; })) << log();
        idle();
        ASSERT_TRUE(typed && modes) << "the page was built again";
        EXPECT_TRUE(modes->hasFocus());
        EXPECT_EQ(typed->isVisible(), mode == l10n.manually());
    }

    saveManualTemperature();
    ASSERT_TRUE(waitFor([&] { return writtenManualTemperature(*meter) == 12.0F; })) << log();
}

// Leaving the window ends the offset's edit and writes it; on return the keyboard is still in the field,
// so a key goes to the offset and nothing else is sent (no unit change).
TEST_F(TypedFieldsTest, LeavingAndReenteringTheWindowKeepsTheOffsetsFocus) {
    using Sim = test::CableTesterSimulator;
    auto tester = std::make_shared<Sim>(test::searchIdentity("Norvell-Yuna 1", 1));
    tester->setSetting(Sim::kUnitRead, {0x00});
    const DeviceModel device = find("Norvell-Yuna 1", tester, true);
    m_cables.add(CableSettingsLoadRequested{device});
    ASSERT_TRUE(waitFor([&] { return m_cables.state().status == ProcessStatus::success; })) << log();
    show<CablePage>();

    const QString name = QStringLiteral("cableOffsetField");
    focus(field(name));
    field(name)->clear();
    typeIntoFocus(name, QStringLiteral("1,5"));
    tester->clearRequests();

    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(waitFor([&] {
        float metres = 0;
        std::memcpy(&metres, tester->setting(Sim::kOffsetRead).data(), sizeof metres);
        return metres == 1.5F;
    })) << log();
    idle();
    m_navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    idle();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), name);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    idle();
    for (const auto& request : tester->requests()) {
        EXPECT_EQ(request.code, kOffsetWrite) << "only the offset is written";
    }
    EXPECT_EQ(m_cables.state().lengthUnit, "m");
    EXPECT_EQ(tester->setting(Sim::kUnitRead), Bytes{0x00});
}

// The instrument refuses the save of a typed field while the user is in another window, and the page
// shows the instrument's value again: on return the keyboard is in the field the user left, so an arrow
// key moves its caret and sends nothing (no unit or direction choice).
void TypedFieldsTest::refuseWhileAway(bool cable) {
    {
        const struct {
            QString field;
            Bytes write; // the refused write
        } c = {cable ? QStringLiteral("cableOffsetField") : QStringLiteral("areaField"),
               cable ? kOffsetWrite : Bytes{0x80, 0x03}};
        std::shared_ptr<test::FamilySimulator> instrument;
        if (cable) {
            auto tester = std::make_shared<test::CableTesterSimulator>(test::searchIdentity("Norvell-Yuna 1", 1));
            tester->setSetting(test::CableTesterSimulator::kUnitRead, {0x00});
            instrument = tester;
            const DeviceModel device = find("Norvell-Yuna 1", tester, true);
            m_cables.add(CableSettingsLoadRequested{device});
            ASSERT_TRUE(waitFor([&] { return m_cables.state().status == ProcessStatus::success; })) << log();
            show<CablePage>();
        } else {
            auto gauge = std::make_shared<test::ForceGaugeSimulator>(test::searchIdentity("Halden Calder", 1));
            gauge->setSetting({0x80, 0x12}, {0x01}); // cm²
            gauge->setSetting({0x80, 0x13}, test::floatBytes(12.5));
            instrument = gauge;
            const DeviceModel device = find("Halden Calder", gauge, false);
            show<ForceGaugeMeasuringOptionsPage>();
            m_gauge.add(ForceGaugeSettingsLoadRequested{m_host, device});
            ASSERT_TRUE(waitFor([&] { return m_gauge.state().optionsStatus == ProcessStatus::success; })) << log();
            idle();
        }
        instrument->setFault(c.write, test::Fault::errorFrame);

        focus(field(c.field));
        field(c.field)->clear();
        typeIntoFocus(c.field, QStringLiteral("2,5"));
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        instrument->clearRequests();
        if (!cable) {
            // Saved from away: the click of a button that takes no focus.
            QPushButton* save = nullptr;
            for (auto* button : m_host->findChildren<QPushButton*>(QStringLiteral("saveButton"))) {
                save = button->isVisible() ? button : save;
            }
            ASSERT_NE(save, nullptr);
            save->click();
        }
        ASSERT_TRUE(waitFor([&] {
            for (const auto& request : instrument->requests()) {
                if (request.code == c.write) {
                    return true;
                }
            }
            return false;
        })) << log();
        idle();
        ASSERT_NE(field(c.field), nullptr);
        EXPECT_NE(field(c.field)->text(), "2,5") << "the page shows the instrument's value again";

        m_navigator.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
        idle();
        instrument->clearRequests();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), field(c.field));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        idle();
        EXPECT_TRUE(instrument->requests().empty()) << "an arrow key sent " << hexList(instrument->requests()[0].code);
    }
}

TEST_F(TypedFieldsTest, ARefusedCableOffsetWhileAwayLeavesTheKeyboardInTheField) {
    refuseWhileAway(true);
}

TEST_F(TypedFieldsTest, ARefusedForceOptionsSaveWhileAwayLeavesTheKeyboardInTheField) {
    refuseWhileAway(false);
}

// Taking the page away while an unsaved offset is in its field: the offset is still written, and nothing
// runs into the page as it goes.
TEST_F(TypedFieldsTest, ClosingThePageWithAnUnsavedOffsetWritesItSafely) {
    using Sim = test::CableTesterSimulator;
    auto tester = std::make_shared<Sim>(test::searchIdentity("Norvell-Yuna 1", 1));
    tester->setSetting(Sim::kUnitRead, {0x00});
    const DeviceModel device = find("Norvell-Yuna 1", tester, true);
    m_cables.add(CableSettingsLoadRequested{device});
    ASSERT_TRUE(waitFor([&] { return m_cables.state().status == ProcessStatus::success; })) << log();
    auto* window = new QWidget;
    new QVBoxLayout(window);
    (new AppScope(window))->provide(m_cables);
    window->layout()->addWidget(new CablePage(window));
    window->resize(450, 600);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    idle();

    const QString name = QStringLiteral("cableOffsetField");
    QLineEdit* offset = window->findChild<QLineEdit*>(name);
    focus(offset);
    offset->clear();
    typeIntoFocus(name, QStringLiteral("2"));
    delete window;
    ASSERT_TRUE(waitFor([&] {
        float metres = 0;
        std::memcpy(&metres, tester->setting(Sim::kOffsetRead).data(), sizeof metres);
        return metres == 2.0F;
    })) << log();
}

// The force gauge's pages are built once: typing, saves, a chosen entry and a unit change the controller
// converts the limits for set values on the same widgets, so the keyboard stays in the lower limit (the
// upper one untouched), the caret where the user left it, and an open list open.
TEST_F(TypedFieldsTest, TheForceGaugePagesKeepTheirWidgetsTheKeyboardAndAnOpenList) {
    using Sim = test::ForceGaugeSimulator;
    auto gauge = std::make_shared<Sim>(test::searchIdentity("Halden Calder", 1));
    Bytes limits;
    test::appendFloats(limits, {-250, 1500}); // newtons
    gauge->setSetting({Sim::kSecondGroup, 0x18}, limits);
    gauge->setSetting({Sim::kSecondGroup, 0x17}, {3});    // window
    gauge->setSetting({Sim::kSecondGroup, 0x12}, {0x01}); // cm²
    const DeviceModel device = find("Halden Calder", gauge, false);
    m_gauge.add(ForceGaugeSettingsLoadRequested{m_host, device});
    ASSERT_TRUE(waitFor([&] { return m_gauge.state().alarmStatus == ProcessStatus::success; })) << log();
    const auto settle = [&](const std::function<bool()>& done) {
        ASSERT_TRUE(waitFor(done)) << log();
        idle();
    };

    show<ForceGaugeAlarmPage>();
    auto* page = m_host->findChild<ForceGaugeAlarmPage*>();
    const QPointer<QLineEdit> upper = field(QStringLiteral("upperField"));
    const QPointer<QLineEdit> lower = field(QStringLiteral("lowerField"));
    const QPointer<QComboBox> mode = page->findChild<QComboBox*>(QStringLiteral("alarmModeSelector"));
    const QPointer<QPushButton> save = page->findChild<QPushButton*>(QStringLiteral("saveButton"));
    ASSERT_TRUE(upper && lower && mode && save);
    const auto same = [&] {
        return field(QStringLiteral("upperField")) == upper.data() &&
               field(QStringLiteral("lowerField")) == lower.data() &&
               page->findChild<QComboBox*>(QStringLiteral("alarmModeSelector")) == mode.data() &&
               save->isVisible();
    };
    const QString upperText = upper->text();
    focus(lower);
    lower->selectAll();
    typeIntoFocus(QStringLiteral("lowerField"), QStringLiteral("-3"));
    save->click();
    settle([&] { return m_gauge.state().alarmSaved; });
    ASSERT_TRUE(same()) << "a save built the page again";
    EXPECT_EQ(save->text(), localizationsOf(page).saved() + QStringLiteral(" ✓"));
    typeIntoFocus(QStringLiteral("lowerField"), QStringLiteral("0"));
    EXPECT_FALSE(m_gauge.state().alarmSaved);
    choose(mode, QStringLiteral("Inversed window"));
    settle([&] { return gauge->setting({Sim::kSecondGroup, 0x17}) == Bytes{4}; });
    ASSERT_TRUE(same()) << "a chosen mode built the page again";
    EXPECT_EQ(mode->currentText(), QStringLiteral("Inversed window"));
    lower->cursorBackward(false, 1);
    typeIntoFocus(QStringLiteral("lowerField"), QStringLiteral("5"));
    EXPECT_EQ(lower->text(), "-350");
    EXPECT_EQ(lower->cursorPosition(), 3) << "the caret stays where the user left it";
    EXPECT_EQ(upper->text(), upperText);
    EXPECT_FALSE(upper->hasFocus());

    // The unit's new limits show in the same fields, converted from what was typed.
    m_gauge.add(ForceUnitChanged{"kN"});
    settle([&] { return m_gauge.state().forceUnit == "kN"; });
    ASSERT_TRUE(same()) << "a unit change built the page again";
    EXPECT_EQ(lower->text(), "-0.35");
    EXPECT_EQ(upper->text(), "1.50");
    EXPECT_EQ(QApplication::focusWidget(), lower.data());
    choose(mode, localizationsOf(page).above());
    settle([&] { return gauge->setting({Sim::kSecondGroup, 0x17}) == Bytes{1}; });
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("alarmModeSelector")), mode.data());
    EXPECT_TRUE(upper->isVisible());
    EXPECT_FALSE(lower->isVisible()) << "the mode hides the lower limit";
    delete page;

    // An open list of the units page stays open while another unit is taken.
    show<ForceGaugeUnitsPage>();
    const QPointer<QComboBox> forceUnits = m_host->findChild<QComboBox*>(QStringLiteral("forceUnitSelector"));
    const QPointer<QComboBox> areaUnits = m_host->findChild<QComboBox*>(QStringLiteral("areaUnitSelector"));
    ASSERT_TRUE(forceUnits && areaUnits);
    EXPECT_EQ(forceUnits->currentText(), "kN");
    forceUnits->showPopup();
    ASSERT_TRUE(waitFor([&] { return forceUnits->view()->isVisible(); }));
    choose(areaUnits, QStringLiteral("m²"));
    settle([&] { return gauge->setting({Sim::kSecondGroup, 0x12}) == Bytes{0x00}; });
    EXPECT_EQ(m_host->findChild<QComboBox*>(QStringLiteral("forceUnitSelector")), forceUnits.data());
    EXPECT_EQ(areaUnits->currentText(), "m²");
    EXPECT_TRUE(forceUnits->view()->isVisible()) << "the open list was closed";
    forceUnits->hidePopup();
    delete m_host->findChild<ForceGaugeUnitsPage*>();

    // The area field, now in square metres, keeps the keyboard and the caret while a direction is chosen.
    show<ForceGaugeMeasuringOptionsPage>();
    const QPointer<QLineEdit> area = field(QStringLiteral("areaField"));
    const QPointer<QComboBox> direction = m_host->findChild<QComboBox*>(QStringLiteral("directionSelector"));
    ASSERT_TRUE(area && direction);
    focus(area);
    area->selectAll();
    typeIntoFocus(QStringLiteral("areaField"), QStringLiteral("0,00125"));
    EXPECT_EQ(area->text(), "0,00125") << "four decimals and more in m²";
    choose(direction, localizationsOf(m_host).compression());
    settle(
        [&] { return m_gauge.state().directionName == localizationsOf(m_host).compression().toStdString(); });
    EXPECT_EQ(field(QStringLiteral("areaField")), area.data());
    EXPECT_EQ(m_host->findChild<QComboBox*>(QStringLiteral("directionSelector")), direction.data());
    EXPECT_EQ(direction->currentText(), localizationsOf(m_host).compression());
    EXPECT_EQ(QApplication::focusWidget(), area.data());
    EXPECT_EQ(area->text(), "0,00125");
    EXPECT_EQ(area->cursorPosition(), 7);
}

} // namespace
} // namespace hc
