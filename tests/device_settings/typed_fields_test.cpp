// Typing into the cable tester's offset field and the moisture meter's manual temperature field, key by
// key into whatever has the keyboard, with the pages rendered offscreen over controllers that talk to
// simulated instruments: the field keeps the keyboard, and the value is written once it is finished.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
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
#include "app/device_settings/moisture_pages.h"
#include "app/device_settings/moisture_settings_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/ui/app_scope.h"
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
    void idle() {
        test::passVirtualTime(m_time, test::kSettleSpan);
    }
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
    void focus(QLineEdit* edit) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        ASSERT_TRUE(waitFor([&] { return edit->hasFocus(); }));
    }

    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder m_holder{m_service};
    LocalizationScope m_localization{qApp, AppLocale("en")};
    CustomCableController m_cables{m_holder};
    MoistureSettingsController m_moisture{m_holder};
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
    using Sim = test::MoistureMeterSimulator;
    auto meter = std::make_shared<Sim>(test::searchIdentity("Norvell-Elva 2", 1));
    const DeviceModel device = find("Norvell-Elva 2", meter, false);
    m_moisture.add(MoistureSettingsLoadRequested{device});
    ASSERT_TRUE(waitFor([&] { return m_moisture.state().status == ProcessStatus::success; })) << log();
    m_moisture.add(CompensationModeSelected{device, "Manual"});
    ASSERT_TRUE(waitFor([&] { return m_moisture.state().compensationMode == "Manual"; })) << log();
    show<MoistureMeasurementPage>();

    const QString name = QStringLiteral("manualTemperatureField");
    focus(field(name));
    typeIntoFocus(name, QStringLiteral("-12,5"));
    EXPECT_EQ(field(name)->text(), "-12,5");
    EXPECT_EQ(m_moisture.state().manualCompensationTemperature, "-12,5");

    QPushButton* save = nullptr;
    for (auto* button : m_host->findChildren<QPushButton*>(QStringLiteral("manualTemperatureSave"))) {
        save = button->isVisible() ? button : save;
    }
    ASSERT_NE(save, nullptr);
    save->click();
    ASSERT_TRUE(waitFor([&] {
        const Bytes written = meter->setting(Sim::kCompensationRead);
        float value = 0;
        if (written.size() == 5) {
            std::memcpy(&value, written.data() + 1, sizeof value);
        }
        return value == -12.5F;
    })) << log();
}

} // namespace
} // namespace hc
