// Screens clicked while a recording runs: a simulated four-channel thermometer sends its samples on
// virtual time through the real serial service to the real controller, and the measuring page, the side
// menu and the dashboard panels follow them in a root component. A button whose click changes the
// screen's form is not deleted inside its own event (the sanitizer run catches that), a sample replaces
// no widget under a held press, and a change of language reaches the open cards and panels.
#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "app/drivers/driver_families.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/live/channel_value_tile.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measurement_card.h"
#include "app/live/new_live_measurement.h"
#include "app/shell/dashboard_measurement_panel.h"
#include "app/shell/dashboard_panel_parts.h"
#include "app/shell/device_connection_panel.h"
#include "app/shell/home_page.h"
#include "app/shell/measurement_screen.h"
#include "app/shell/side_menu.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/page_header.h"
#include "app/ui/navigation.h"
#include "app/ui/split_panel_layout.h"
#include "app/ui/components/confirmation_dialog.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"

namespace hc {
namespace {

const std::string kPort = "/dev/ttyUSB3";

class RecordingClicksTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        m_ports = test::FakeSerialPorts::install();
        m_ports->addPort(kPort).simulator = simulator;
        simulator->setSample({20.5, 21, 22, 23}, {0, 0, 0, 0});
        ConnectionServiceHolder::instance().switchTo(m_service);
        root = std::make_unique<RootApp>();
        root->resize(1366, 768);
        root->show();
        settle();
        m_driver = createDriver(kPort, "Norvell-Kado 2");
        test::runTask(m_driver->getDeviceInfo(), time);
        m_service->setPortDriver(kPort, m_driver);
    }
    void TearDown() override {
        root.reset();
        ShellUiTest::TearDown();
    }

    LiveMeasurementController& live() const { return provided<LiveMeasurementController>(root.get()); }
    const AppLocalizations& l10n() const { return localizationsOf(root.get()); }

    // Moves virtual time on while the loop is idle, until the condition holds.
    bool runUntil(const std::function<bool()>& done) {
        const bool held = test::spinUntil(done, Millis(20000), [this] { time.advance(Millis(5)); });
        settle();
        return held;
    }

    // A 1 s recording of the thermometer, running.
    void startRecording() {
        const SerialDeviceModel device(kPort, "Norvell-Kado 2", "2.10.3", "S1", "protocol", false, 4, true);
        live().add(MeasurementAdded{newLiveMeasurement(DateTime(2026, 1, 5, 9, 0, 0), "Boiler", std::nullopt,
                                                       device, readingIntervalOf(1, "s"))});
        ASSERT_TRUE(runUntil([this] {
            const auto& list = live().state().measurements;
            return !list.empty() && list.back().liveStatus == LiveMeasurementStatus::active;
        }));
    }
    template <class Page> Page* open() {
        replaceStackWithPage(root->navigator().topWidget(), new Page);
        settle();
        return qobject_cast<Page*>(root->navigator().topWidget());
    }
    std::size_t points() const {
        const auto& list = live().state().measurements;
        return list.empty() || list.back().channels.empty() ? 0 : list.back().channels[0].points().size();
    }
    // Lets the next sample arrive and the screens follow it.
    void nextSample() {
        const std::size_t before = points();
        ASSERT_TRUE(runUntil([&] { return points() > before; })) << "no sample arrived";
    }
    static void click(QWidget* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }

    test::VirtualTime time;
    std::shared_ptr<test::ThermometerSimulator> simulator = std::make_shared<test::ThermometerSimulator>(
        test::searchIdentity("Norvell-Kado 2", 3), 4);
    std::unique_ptr<RootApp> root;

private:
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    std::shared_ptr<DeviceDriver> m_driver;
};

TEST_F(RecordingClicksTest, TileAndCardButtonsWorkWhileSamplesArrive) {
    startRecording();
    auto* screen = open<MeasurementScreen>();
    ASSERT_NE(screen, nullptr);
    nextSample();
    ASSERT_EQ(screen->cards().size(), 1u);
    MeasurementCard* card = screen->cards()[0];
    ASSERT_EQ(card->tiles().size(), 4u);

    // A sample updates the card in place: the same card and tiles show the new values.
    QPointer<ChannelValueTile> second = card->tiles()[1];
    simulator->setSample({20.5, 31.5, 22, 23}, {0, 0, 0, 0});
    nextSample();
    ASSERT_EQ(screen->cards().size(), 1u);
    EXPECT_EQ(screen->cards()[0], card);
    ASSERT_FALSE(second.isNull()) << "a sample replaced the tile";
    EXPECT_TRUE(second->valueText().startsWith(QStringLiteral("31.5"))) << second->valueText().toStdString();

    // A press on a tile's close button held over two samples, then released: the channel is hidden.
    QPointer<QWidget> close = card->tiles()[0]->closeButton();
    QTest::mousePress(close, Qt::LeftButton, {}, close->rect().center());
    nextSample();
    nextSample();
    ASSERT_FALSE(close.isNull()) << "a sample replaced the button under the press";
    QTest::mouseRelease(close, Qt::LeftButton, {}, close->rect().center());
    settle();
    EXPECT_EQ(live().state().measurements[0].hiddenChannels, std::vector<int>{0});
    ASSERT_EQ(screen->cards().size(), 1u);
    EXPECT_EQ(screen->cards()[0]->tiles().size(), 3u);

    // The next tile's close, clicked between samples.
    nextSample();
    click(screen->cards()[0]->tiles()[0]->closeButton());
    EXPECT_EQ(live().state().measurements[0].hiddenChannels, (std::vector<int>{0, 1}));
    EXPECT_EQ(screen->cards()[0]->tiles().size(), 2u);

    // Collapse and expand from the header.
    click(screen->cards()[0]->expandButton());
    EXPECT_FALSE(live().state().measurements[0].isExpanded);
    EXPECT_TRUE(screen->cards()[0]->tiles().empty());
    nextSample();
    click(screen->cards()[0]->expandButton());
    EXPECT_TRUE(live().state().measurements[0].isExpanded);
    ASSERT_EQ(screen->cards()[0]->tiles().size(), 2u);

    // The chart card's close hides the chart.
    nextSample();
    auto* chartCard = screen->cards()[0]->findChild<QFrame*>(QStringLiteral("chartCard"));
    ASSERT_NE(chartCard, nullptr);
    click(chartCard->findChild<CloseIconButton*>());
    EXPECT_EQ(live().state().measurements[0].hiddenViews, std::vector<ViewKind>{ViewKind::chart});
    EXPECT_FALSE(chartCard->isVisibleTo(screen->cards()[0]));

    // The header's close removes the running recording once confirmed (it is stored nowhere yet):
    // polling stops, the card goes.
    nextSample();
    click(screen->cards()[0]->closeButton());
    ConfirmationDialog* confirmation = nullptr;
    ASSERT_TRUE(runUntil([&] {
        confirmation = screen->window()->findChild<ConfirmationDialog*>();
        return confirmation != nullptr;
    }));
    EXPECT_EQ(live().state().measurements.size(), 1u) << "nothing removed before the answer";
    nextSample();
    click(confirmation->confirmButton());
    ASSERT_TRUE(runUntil([&] { return live().state().measurements.empty(); }));
    EXPECT_TRUE(screen->cards().empty());
}

TEST_F(RecordingClicksTest, ASideMenuEntryHeldOverSamplesOpensItsDialog) {
    startRecording();
    auto* screen = open<MeasurementScreen>();
    ASSERT_NE(screen, nullptr);
    auto* menu = qobject_cast<SideMenu*>(screen->findChild<SplitPanelLayout*>()->sideMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(menu->item(l10n().helpInfo()), nullptr);
    QPointer<QAbstractButton> help = menu->item(l10n().helpInfo())->button();
    QTest::mousePress(help, Qt::LeftButton, {}, help->rect().center());
    nextSample();
    nextSample();
    ASSERT_FALSE(help.isNull()) << "a sample rebuilt the menu under the press";
    EXPECT_TRUE(help->isDown());
    QTest::mouseRelease(help, Qt::LeftButton, {}, help->rect().center());
    settle();
    EXPECT_TRUE(root->navigator().routeNames().contains(QStringLiteral("InformationDialog")))
        << root->navigator().routeNames().join(' ').toStdString();
}

TEST_F(RecordingClicksTest, TheDashboardPanelKeepsItsButtonsOverSamples) {
    startRecording();
    auto* home = open<HomePage>();
    ASSERT_NE(home, nullptr);
    DashboardMeasurementPanel* panel = nullptr;
    for (QWidget* widget : home->panels()) {
        if (auto* found = qobject_cast<DashboardMeasurementPanel*>(widget)) {
            panel = found;
        }
    }
    ASSERT_NE(panel, nullptr);
    click(panel->expandButton());
    ASSERT_EQ(panel->recordingCards().size(), 1u);

    // The recording's expand toggle pressed over samples, then released: the card collapses.
    QPointer<QWidget> toggle = panel->recordingCards()[0]->expandToggle();
    QTest::mousePress(toggle, Qt::LeftButton, {}, toggle->rect().center());
    nextSample();
    nextSample();
    ASSERT_FALSE(toggle.isNull()) << "a sample rebuilt the panel under the press";
    QTest::mouseRelease(toggle, Qt::LeftButton, {}, toggle->rect().center());
    settle();
    EXPECT_FALSE(live().state().measurements[0].isExpanded);

    // Reset clicked on the expanded card: it acts on the recording as it is now.
    click(panel->recordingCards()[0]->expandToggle());
    ASSERT_TRUE(live().state().measurements[0].isExpanded);
    nextSample();
    ASSERT_GE(points(), 2u);
    click(panel->recordingCards()[0]->resetButton());
    EXPECT_EQ(points(), 0u);
}

TEST_F(RecordingClicksTest, ALanguageChangeReachesTheOpenCardsAndPanels) {
    startRecording();
    auto* screen = open<MeasurementScreen>();
    ASSERT_NE(screen, nullptr);
    nextSample();
    const QString english = screen->cards()[0]->statusLine()->property("plainText").toString();
    EXPECT_EQ(english, l10n().activeMeasurement());

    provided<AppSettingsController>(root.get()).add(LanguageCodeChanged{"de"});
    settle();
    ASSERT_EQ(screen->cards().size(), 1u);
    const QString german = screen->cards()[0]->statusLine()->property("plainText").toString();
    EXPECT_EQ(german, l10n().activeMeasurement());
    EXPECT_NE(german, english);
    ASSERT_FALSE(screen->cards()[0]->tiles().empty());
    nextSample();

    auto* home = open<HomePage>();
    ASSERT_NE(home, nullptr);
    provided<AppSettingsController>(root.get()).add(LanguageCodeChanged{"en"});
    settle();
    for (QWidget* widget : home->panels()) {
        if (auto* connection = qobject_cast<DeviceConnectionPanel*>(widget)) {
            ASSERT_NE(connection->addCard(), nullptr);
            EXPECT_NE(connection->addCard()->findChild<ElidedLabel*>(), nullptr);
            EXPECT_EQ(connection->addCard()->findChild<ElidedLabel*>()->fullText(), l10n().connectDevice());
        }
        if (auto* measurement = qobject_cast<DashboardMeasurementPanel*>(widget)) {
            EXPECT_EQ(measurement->sizeButton()->toolTip(), l10n().collapse());
        }
    }
}

} // namespace
} // namespace hc
