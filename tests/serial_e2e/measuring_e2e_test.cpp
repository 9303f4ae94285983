// A recording as the user makes it, over the root component with a thermometer on a pseudo-terminal and
// the real local database, on virtual time: the device list connects the instrument, the measuring
// page opens the new-recording dialog by itself, the started recording fills tiles, chart and table
// (the cards following each poll in place), hovering the chart highlights its row in the table, the
// stop turns the card finished with export and the save icon to its saved colour, and after a restart
// the recording is listed as finished. With HC_SCREENSHOT_DIR set, the window is saved during and after
// the run and after the restart.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "app/device_settings/device_list_item.h"
#include "app/device_settings/device_list_page.h"
#include "app/link/device_manager_controller.h"
#include "app/link/shared_device_set.h"
#include "app/live/channel_value_tile.h"
#include "app/live/live_measurement_controller.h"
#include "app/live/measured_values_table.h"
#include "app/live/measurement_card.h"
#include "app/live/measurement_channel_panel.h"
#include "app/live/measurement_chart.h"
#include "app/protocol/startup_assets.h"
#include "app/records/local_database.h"
#include "app/records/measurement_repositories.h"
#include "app/shell/home_page.h"
#include "app/shell/measurement_screen.h"
#include "app/shell/root_app.h"
#include "app/shell/side_menu.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/navigation.h"
#include "app/ui/split_panel_layout.h"
#include "app/ui/theme.h"
#include "plugins/embedded_database/embedded_database_plugin.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/pty_bench.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/watched_serial_ports.h"

namespace hc {
namespace {

class MeasuringEndToEndTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        test::WatchedSerialPorts::install();
        PluginRegistry::instance().add(createEmbeddedDatabasePlugin());
        m_models = supportedModelNames();
        supportedModelNames().clear();
        supportedModelNames().add("Norvell-Kado 2");
        m_thermometer->setSample({20.5, 21.0, 22.0, 23.0}, {0, 0, 0, 0});
        test::runTask(openLocalDatabase("halden"));
    }
    void TearDown() override {
        root.reset();
        SharedDeviceSet::instance().setDevices({});
        supportedModelNames() = m_models;
        ShellUiTest::TearDown();
        test::removeSysfsTty();
    }

    void startRoot() {
        root = std::make_unique<RootApp>();
        root->resize(1366, 768);
        root->show();
        replaceStackWithPage(root->navigator().topWidget(), new HomePage);
        settle();
    }
    // Runs the loop on virtual time, a millisecond a step, until done.
    bool spin(const std::function<bool()>& done) {
        const bool reached = test::spinUntil(done, Millis(20000), [this] {
            QThread::msleep(1);
            time.advance(Millis(1));
        });
        settle();
        return reached;
    }
    // The side menu of the page under the dialogs.
    SideMenu* menu() const {
        const auto routes = root->navigator().routes();
        for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
            if (it->kind != RouteKind::dialog) {
                auto* frame = it->widget->findChild<SplitPanelLayout*>();
                return frame != nullptr ? qobject_cast<SideMenu*>(frame->sideMenu()) : nullptr;
            }
        }
        return nullptr;
    }
    MeasurementScreen* openMeasuring() {
        SideMenuItem* item = menu()->item(localizationsOf(root.get()).measurement());
        EXPECT_NE(item, nullptr);
        item->button()->click();
        settle();
        for (const auto& route : root->navigator().routes()) {
            if (auto* screen = qobject_cast<MeasurementScreen*>(route.widget)) {
                return screen;
            }
        }
        return nullptr;
    }
    void shoot(const char* name) {
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            settle();
            root->grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
        }
    }
    // How much of the icon is drawn in the colour.
    static int pixelsOf(const QIcon& icon, const QColor& colour) {
        const QImage image = icon.pixmap(25, 25).toImage().convertToFormat(QImage::Format_ARGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += pixel.alpha() > 200 && pixel.rgb() == colour.rgb() ? 1 : 0;
            }
        }
        return count;
    }

    test::VirtualTime time;
    std::unique_ptr<RootApp> root;
    ModelNameSet m_models;
    std::shared_ptr<test::ThermometerSimulator> m_thermometer =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 3), 4);
};

TEST_F(MeasuringEndToEndTest, ARecordingFromConnectToRestart) {
    test::PtyInstrument instrument("ttyACM6", std::string("Kado USB"), m_thermometer);
    startRoot();

    // Connect through the device list, as its "+" opens it.
    auto& devices = root->state().deviceManager();
    auto* list = new DeviceListDialog;
    showAppDialog(root->navigator().topWidget(), list, false);
    settle();
    list->page()->searchButton()->click();
    ASSERT_TRUE(spin([&] { return !devices.state().showProgress; }));
    ASSERT_EQ(list->page()->items(0).size(), 1u);
    list->page()->connectButton()->click();
    ASSERT_TRUE(spin([&] { return devices.state().devices.size() == 1; }));
    ASSERT_EQ(devices.state().devices[0].name(), "Norvell-Kado 2");

    // The measuring page asks for a new recording by itself.
    MeasurementScreen* screen = openMeasuring();
    ASSERT_NE(screen, nullptr);
    auto* dialog = qobject_cast<NewMeasurementDialog*>(root->navigator().topWidget());
    ASSERT_NE(dialog, nullptr) << "the new-recording dialog opens on an empty list";
    MeasurementChannelPanel* panel = dialog->panel();
    ASSERT_NE(panel, nullptr);
    panel->titleField()->setText(QStringLiteral("Boiler"));
    panel->intervalField()->setText(QStringLiteral("1"));
    ASSERT_EQ(panel->deviceEntries().size(), 1u);
    panel->deviceEntries()[0]->findChild<SvgIconButton*>(QStringLiteral("addButton"))->click();
    panel->startButton()->click();
    settle();
    EXPECT_EQ(qobject_cast<NewMeasurementDialog*>(root->navigator().topWidget()), nullptr);

    auto& live = provided<LiveMeasurementController>(root.get());
    const auto points = [&] {
        const auto& list = live.state().measurements;
        return list.empty() || list.back().channels.empty() ? std::size_t{0}
                                                            : list.back().channels[0].points().size();
    };
    ASSERT_TRUE(spin([&] { return points() >= 1; }));
    ASSERT_EQ(screen->cards().size(), 1u);
    MeasurementCard* card = screen->cards()[0];
    MeasuredValuesChart* chart = card->chartTable()->chart();
    const QPointer<MeasuredValuesChart> keptChart(chart);
    m_thermometer->setSample({24.5, 21.0, 22.0, 23.0}, {0, 0, 0, 0});
    ASSERT_TRUE(spin([&] { return points() >= 2; }));
    m_thermometer->setSample({25.5, 21.0, 22.0, 23.0}, {0, 0, 0, 0});
    ASSERT_TRUE(spin([&] { return points() >= 3; }));
    ASSERT_EQ(screen->cards().size(), 1u);
    ASSERT_FALSE(keptChart.isNull()) << "new points update the card in place";
    EXPECT_EQ(screen->cards()[0], card);

    EXPECT_EQ(card->statusLine()->property("plainText").toString(), QStringLiteral("Active measurement"));
    ASSERT_EQ(card->tiles().size(), 4u);
    EXPECT_TRUE(card->tiles()[0]->valueText().startsWith(QStringLiteral("25.5 ")))
        << card->tiles()[0]->valueText().toStdString();
    EXPECT_TRUE(card->tiles()[3]->valueText().startsWith(QStringLiteral("23.0 ")));
    const ChartScene scene = chart->scene();
    ASSERT_EQ(scene.lines.size(), 4u);
    EXPECT_EQ(scene.lines[0].xs.size(), points());
    EXPECT_EQ(card->valuesTable()->model()->rowCount(), static_cast<int>(points()));
    shoot("measuring_e2e_running.png");

    // Hovering the second point highlights its row in the table.
    const QRectF plot = chartPlotArea(QRectF(chart->rect()), scene);
    const QPointF second = chartPointPosition(plot, scene, scene.lines[0].xs[1], scene.lines[0].ys[1]);
    QTest::mouseMove(chart, second.toPoint());
    ASSERT_TRUE(spin([&] { return live.state().chartPaused; }));
    EXPECT_EQ(live.state().pausedAtPoint, 2);
    const MeasuredValuesModel* values = card->valuesTable()->model();
    EXPECT_EQ(values->data(values->index(1, 2), Qt::ForegroundRole).value<QBrush>().color(),
              currentTheme().scheme.primary);
    EXPECT_EQ(card->valuesTable()->pauseScroll()->endValue().toInt(), 30);
    shoot("measuring_e2e_chart_hover.png");
    QTest::mouseMove(card->statusLine());
    ASSERT_TRUE(spin([&] { return !live.state().chartPaused; })) << "leaving the chart releases the pause";
    EXPECT_FALSE(values->data(values->index(1, 2), Qt::ForegroundRole).isValid());

    // Stop: finished, saved locally, export offered.
    ASSERT_NE(card->startStopButton(), nullptr);
    card->startStopButton()->click();
    ASSERT_TRUE(spin([&] { return live.state().measurements.back().inLocalDatabase; }));
    ASSERT_EQ(screen->cards().size(), 1u);
    card = screen->cards()[0];
    EXPECT_EQ(card->statusLine()->property("plainText").toString(), QStringLiteral("Measurement finished"));
    EXPECT_EQ(card->startStopButton(), nullptr);
    ASSERT_NE(card->exportButton(), nullptr);
    EXPECT_TRUE(card->exportButton()->isEnabled());
    EXPECT_EQ(card->saveButton()->toolTip(), QStringLiteral("Delete from local database"));
    EXPECT_GT(pixelsOf(card->saveButton()->icon(), currentTheme().scheme.primary), 20)
        << "the save icon in its saved colour";
    const std::size_t recorded = points();
    shoot("measuring_e2e_finished.png");

    // Restart: a new root lists the stored recording as finished; a second connection to the file
    // reads the same points.
    root.reset();
    settle();
    startRoot();
    // The stored recordings are read on a worker thread; the page is opened once they are listed.
    auto& reloaded = provided<LiveMeasurementController>(root.get());
    ASSERT_TRUE(spin([&] { return reloaded.state().measurements.size() == 1; }));
    screen = openMeasuring();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(qobject_cast<NewMeasurementDialog*>(root->navigator().topWidget()), nullptr)
        << "a listed recording asks for no new one";
    EXPECT_EQ(reloaded.state().measurements[0].liveStatus, LiveMeasurementStatus::finished);
    EXPECT_EQ(reloaded.state().measurements[0].channels.at(0).points().size(), recorded);
    ASSERT_EQ(screen->cards().size(), 1u);
    EXPECT_EQ(screen->cards()[0]->statusLine()->property("plainText").toString(),
              QStringLiteral("Measurement finished"));
    EXPECT_EQ(screen->cards()[0]->titleLabel()->text(), QStringLiteral("Boiler "));
    shoot("measuring_e2e_after_restart.png");

    LocalDatabase file;
    test::runTask(file.open("halden"));
    const auto stored = test::runTask(LocalMeasurementsRepository(file).readLocalMeasurements());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].title, "Boiler");
    EXPECT_EQ(stored[0].channels.at(0).points().size(), recorded);
    EXPECT_EQ(stored[0].channels.at(0).points().back().value, 25.5);
}

} // namespace
} // namespace hc
