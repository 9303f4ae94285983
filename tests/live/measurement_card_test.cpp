// The card of a live recording, rendered offscreen from controller states: the title with and without a
// customer, the status lines, the save and cloud buttons per edition and sign-in state, the start control
// (vibration meter, channels not created, running), both views or all channels hidden, the finished
// form with export, the buttons' events reaching the real controller, and generated action sequences
// that must never lose points without a question.
#include <QAbstractButton>
#include <QApplication>
#include <QBrush>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "app/base/company_config.h"
#include "app/link/connection_service_holder.h"
#include "app/live/channel_value_tile.h"
#include "app/live/measured_values_table.h"
#include "app/live/measurement_card.h"
#include "app/live/measurement_chart.h"
#include "app/live/new_live_measurement.h"
#include "app/records/local_database.h"
#include "app/ui/components/confirmation_dialog.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/navigation.h"
#include "tests/live/chart_fixture.h"
#include "tests/live/live_fakes.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using test::chartChannel;

// Gives each test the same starting point: a one-device recording with two channels of two points
// each, set up successfully but not started. Tests then change single fields before loading it, so
// a failed check points at the field that was changed. Tests with two recordings pass different
// uuids. The device name is a parameter because the card treats some devices differently, as the
// start control test shows.
LiveMeasurementModel cardRecording(const std::string& uuid, const std::string& device = "Norvell-Riva 5") {
    LiveMeasurementModel model;
    model.uuid = uuid;
    model.title = "Boiler";
    model.selectedDevice = SerialDeviceModel("/dev/ttyUSB0", device, "1.0.0", "S1", "p", false, 1, true);
    model.channels = {chartChannel(ChannelType::temperature, "1", "°C", 1, {{0, 20}, {1, 21.5}}),
                      chartChannel(ChannelType::temperature, "2", "°C", 2, {{0, 30}, {1, 31}})};
    model.liveStatus = LiveMeasurementStatus::notStarted;
    model.setupStatus = ProcessStatus::success;
    return model;
}

// Drives a real controller against fake services, so a test decides when each read, save, stop or
// export is answered. A test usually loads recordings, builds a card from the controller's state,
// clicks or sends events, answers the pending fake call and then looks at the card again. The
// fakes are declared before the controller, so they also outlive it when members are destroyed in
// reverse order.
class MeasurementCardTest : public test::ChartTest {
protected:
    // The base fixture is set up first and torn down last, so the controller lives entirely within
    // what the base provides.
    void SetUp() override {
        ChartTest::SetUp();
        m_controller =
            std::make_unique<LiveMeasurementController>(m_cloud, m_holder, m_database, m_export, m_local);
    }
    // The order matters. The page opener goes first because tests install lambdas that capture
    // their locals by reference. The navigator is a child of the window but has its own owning
    // pointer, so deleting the window first would delete the navigator too and leave that pointer
    // to delete it again. The controller goes after the widgets that were built on it.
    void TearDown() override {
        setMeasurementExportPageOpener({});
        m_navigator.reset();
        m_window.reset();
        m_controller.reset();
        ChartTest::TearDown();
    }
    // A fresh controller holding just these recordings (a load merges with what a controller holds).
    void load(std::vector<LiveMeasurementModel> recordings) {
        // The old controller is destroyed before its successor is built; assigning the new one
        // directly would let both exist for a moment. A card built before a load was given the
        // controller destroyed here, so build a new card before clicking anything.
        m_controller.reset();
        m_controller =
            std::make_unique<LiveMeasurementController>(m_cloud, m_holder, m_database, m_export, m_local);
        // The request makes the controller read from both stores, and both fake reads stay pending
        // until answered here: the local one with the recordings, the cloud one with nothing. The
        // fakes keep their calls across loads, so the latest call is the one that belongs to this
        // controller.
        m_controller->add(MeasurementsLoadRequested{});
        m_local.reading.calls.back().result->complete(std::move(recordings));
        m_cloud.reading.calls.back().result->complete({});
    }
    // Builds a card without window or parent, 1000 pixels wide and as high as it asks to be. It
    // shows the state as it is now, so tests build another card after a change instead of
    // expecting this one to follow. Its dialogs need a navigator, which only cardOnPage provides.
    std::unique_ptr<MeasurementCard> card(bool signedIn = true, int position = 0) {
        auto built =
            std::make_unique<MeasurementCard>(m_controller->state(), position, *m_controller, signedIn);
        built->resize(1000, built->sizeHint().height());
        return built;
    }
    // A card on a page of a navigator, as on the measuring page, so its dialogs open.
    // Adds the run "Boiler" of a two-channel thermometer at 1 s and waits for the service to start it.
    void addBoilerRun() {
        // The caller must set the automatic answer for units beforehand, because the channels are
        // created while the recording is being added. The start arrives asynchronously and a
        // timeout is not reported here, so callers assert that exactly one start was recorded
        // before they use it.
        LiveMeasurementModel added;
        added.uuid = "run";
        added.title = "Boiler";
        added.selectedDevice =
            SerialDeviceModel("/dev/ttyUSB0", "Norvell-Kado 2", "1.0.0", "K2", "p", false, 2, true);
        added.readingInterval = {1, 1000, "s"};
        m_controller->add(MeasurementAdded{added});
        test::spinUntil([&] { return !m_service->starts.empty(); }, Millis(2000));
    }
    // The first call builds the window, the navigator and an empty root page; later calls reuse
    // them and only replace the card. The page owns the returned card, and the next call deletes
    // it, so a pointer from an earlier call must not be used afterwards.
    MeasurementCard* cardOnPage(int position = 0) {
        if (!m_window) {
            m_window = std::make_unique<QWidget>();
            m_navigator = std::make_unique<Navigator>(m_window.get());
            m_window->resize(1300, 800);
            m_navigator->resize(1300, 800);
            m_window->show();
            // The root page is pushed without a transition, so it is in place after one settle.
            // Dialogs opened later lie above it, which is why the page is taken from the front of
            // the routes below.
            m_navigator->push(new QWidget, RouteKind::instant);
            settle();
        }
        QWidget* page = m_navigator->routes().front().widget;
        // findChildren returns a list of its own, so deleting cards while walking it is fine.
        // Removing them leaves a single card on the page, and later searches by type or object
        // name from the window cannot hit an outdated one.
        for (auto* old : page->findChildren<MeasurementCard*>()) {
            delete old;
        }
        auto* built = new MeasurementCard(m_controller->state(), position, *m_controller, true, page);
        built->setGeometry(0, 0, 1300, 800);
        built->show();
        settle();
        return built;
    }
    // Handling one event may post further ones, so several rounds are run. Widgets released with
    // deleteLater are not reliably destroyed by processEvents outside a running event loop, so
    // those deletions are delivered explicitly. Without that, a closed dialog would still be found
    // by findChild.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Collects the labels of all descendants, hidden ones included, so a match proves that the
    // text exists in the widget but not that it is visible.
    static QStringList labelTexts(QWidget* widget) {
        QStringList texts;
        for (auto* label : widget->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    }
    // How many of the icon's opaque pixels are drawn in the colour.
    static int pixelsOf(const QIcon& icon, int size, const QColor& colour) {
        // The colour must match exactly, and the alpha limit of 200 leaves out the soft edges of
        // the drawing. Alpha is tested on its own because QColor::rgb() reports every colour as
        // opaque. ARGB32 stores colours not multiplied by alpha, so a slightly transparent pixel
        // still compares equal.
        const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                count += pixel.alpha() > 200 && pixel.rgb() == colour.rgb() ? 1 : 0;
            }
        }
        return count;
    }
    // Status lines keep their unformatted text in a property, which is read instead of the label's
    // text. A missing line gives an empty string, so a test that must tell a missing line from an
    // empty one has to check the pointer itself.
    static QString statusText(QLabel* line) {
        return line ? line->property("plainText").toString() : QString();
    }
    // Changes one switch and carries the rest of the configuration over. The copy has to be taken
    // before the reset, which would otherwise discard the values to be kept.
    void setCloudEdition(bool enabled) {
        CompanyConfig config = companyConfig();
        config.enableExportToCloud = enabled;
        resetCompanyConfigForTests();
        setCompanyConfig(config);
    }

    // The fixture and the holder share this service, so tests can inspect the calls the controller
    // makes through the holder. It has to be declared before the holder, which is initialised from
    // it.
    std::shared_ptr<test::FakeLiveService> m_service = std::make_shared<test::FakeLiveService>();
    ConnectionServiceHolder m_holder{m_service};
    test::FakeLocalMeasurements m_local;
    test::FakeCloudMeasurements m_cloud;
    test::FakeExportService m_export;
    LocalDatabase m_database;
    std::unique_ptr<LiveMeasurementController> m_controller;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Navigator> m_navigator;
};

// The title ends in a space even when no customer follows, and a customer entry with an empty name
// counts as none. With a name, the separator comes after that space, which explains the two spaces
// before the bar in "Boiler  |  ACME".
TEST_F(MeasurementCardTest, TitleTextsAndExportData) {
    auto model = cardRecording("a");
    EXPECT_EQ(measurementTitleText(model), QStringLiteral("Boiler "));
    model.customer = CustomerEntry{"", false};
    EXPECT_EQ(measurementTitleText(model), QStringLiteral("Boiler "));
    model.customer = CustomerEntry{"ACME", true};
    EXPECT_EQ(measurementTitleText(model), QStringLiteral("Boiler  |  ACME"));

    EXPECT_TRUE(exportHasData(model));
    // Only the first channel is emptied; the second still has its two points. The answer is false
    // all the same, so points in a later channel do not make a recording exportable.
    auto noPoints = model;
    noPoints.channels[0] = chartChannel(ChannelType::temperature, "1", "°C", 1, {});
    EXPECT_FALSE(exportHasData(noPoints)) << "the first channel decides";
    auto allOff = model;
    ChannelSettings off;
    off.temperatureChannel.enabled = false;
    // Each channel is rebuilt with its own points and type and with settings that switch
    // temperature channels off. The points stay, so only the switch can turn the answer to false.
    for (auto& channel : allOff.channels) {
        channel = ChannelModel::live("°C", 1, channel.points(), channel.channelType, off);
    }
    EXPECT_FALSE(exportHasData(allOff));
    EXPECT_TRUE(enabledChannels(allOff.channels).empty());
    // A model without channels has no first channel to look at, and must answer false instead of
    // reading past the end of an empty list.
    EXPECT_FALSE(exportHasData(LiveMeasurementModel{}));
}

TEST_F(MeasurementCardTest, StatusLines) {
    struct Case {
        LiveMeasurementStatus live;
        ProcessStatus setup;
        ProcessStatus exporting;
        QString first;
        QString second; // "none" when the line is hidden
    };
    const QString none = QStringLiteral("none");
    // The rows differ in what wins. A failed setup replaces "Active measurement" in the last row
    // although the recording is active, while a failed export leaves "Measurement finished" in the
    // first line and adds a second line below it.
    const std::vector<Case> cases = {
        {LiveMeasurementStatus::notStarted, ProcessStatus::success, ProcessStatus::initial, "", none},
        {LiveMeasurementStatus::active, ProcessStatus::success, ProcessStatus::initial, "Active measurement",
         none},
        {LiveMeasurementStatus::finished, ProcessStatus::success, ProcessStatus::failure,
         "Measurement finished", "Export of data failed. Please try again."},
        {LiveMeasurementStatus::active, ProcessStatus::failure, ProcessStatus::initial,
         "Failed to load data. Please try again.", none},
    };
    for (const Case& c : cases) {
        auto model = cardRecording("a");
        model.liveStatus = c.live;
        model.setupStatus = c.setup;
        model.exportingMeasurement = c.exporting;
        load({model});
        const auto built = card();
        EXPECT_EQ(statusText(built->statusLine()), c.first);
        // The word "none" stands for a null pointer here, which keeps a line that is absent apart
        // from one that is present but empty.
        EXPECT_EQ(built->exportStatusLine() ? statusText(built->exportStatusLine()) : none, c.second);
    }
}

TEST_F(MeasurementCardTest, SaveAndCloudButtonsPerEditionAndSignIn) {
    auto model = cardRecording("a");
    load({model});
    // Without the cloud edition the button does not exist at all, even for a signed-in user. With
    // the edition but no sign-in, as checked next, it exists but is disabled.
    setCloudEdition(false);
    EXPECT_EQ(card()->cloudButton(), nullptr);

    setCloudEdition(true);
    auto signedOut = card(false);
    ASSERT_NE(signedOut->cloudButton(), nullptr);
    EXPECT_FALSE(signedOut->cloudButton()->isEnabled());
    EXPECT_EQ(signedOut->saveButton()->toolTip(), QStringLiteral("Save to local database"));

    model.inLocalDatabase = true;
    model.inCloud = true;
    load({model});
    auto saved = card(true);
    EXPECT_TRUE(saved->cloudButton()->isEnabled());
    EXPECT_EQ(saved->cloudButton()->toolTip(), QStringLiteral("Delete from cloud"));
    EXPECT_EQ(saved->saveButton()->toolTip(), QStringLiteral("Delete from local database"));
    // The icon colour carries the saved state. More than 20 pixels of the primary colour, out of
    // 900 for the cloud icon and 625 for the save icon, shows that the drawing itself is tinted.
    // The unsaved icons, taken from the card built before the reload, must have none.
    const QColor primary = currentTheme().scheme.primary;
    EXPECT_GT(pixelsOf(saved->cloudButton()->icon(), 30, primary), 20) << "saved in the cloud: primary";
    EXPECT_GT(pixelsOf(saved->saveButton()->icon(), 25, primary), 20) << "saved locally: primary";
    EXPECT_EQ(pixelsOf(signedOut->saveButton()->icon(), 25, primary), 0);
    EXPECT_EQ(pixelsOf(signedOut->cloudButton()->icon(), 30, primary), 0);
    keepPicture(saved->grab().toImage(), "measurement_card_saved_both.png");

    // The recording stays in the local database while its cloud save has failed. The cloud button
    // therefore offers saving again, and the error text names the cloud because of the error type,
    // not merely the failed status.
    model.inCloud = false;
    model.saveStatus = ProcessStatus::failure;
    model.errorType = ErrorType::cloudSavingError;
    load({model});
    auto failed = card(true);
    EXPECT_EQ(failed->cloudButton()->toolTip(), QStringLiteral("Save to cloud"));
    auto* error = failed->findChild<InfoTooltipButton*>(QStringLiteral("saveError"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->explanation(), QStringLiteral("Failed to save measurement to cloud. Please try again."));

    // The recording is still stored locally, so this click on the save button means deletion and
    // opens a question first.
    cardOnPage()->saveButton()->click();
    settle();
    auto* confirmation = m_window->findChild<ConfirmationDialog*>();
    ASSERT_NE(confirmation, nullptr);
    confirmation->confirmButton()->click();
    // The fake store has not answered the deletion, so the status stays at loading and can be
    // observed. A card built in that state has no save button to return.
    EXPECT_EQ(m_controller->state().measurements[0].saveStatus, ProcessStatus::loading)
        << "deleting from the local store started";
    EXPECT_EQ(card()->saveButton(), nullptr) << "a progress indicator stands in for the group";
}

// One click never loses points: removing a recording that is stored nowhere or has points no stored copy
// holds, and deleting a stored copy, wait for the user's confirmation; refusing changes nothing.
TEST_F(MeasurementCardTest, RemovingAnUnstoredRecordingOrDeletingAStoredCopyAsksFirst) {
    setCloudEdition(true);
    // One row names a button, the storage state before the click, whether a question is expected,
    // and a check that tells whether the action took place. The last two fields default to a
    // finished recording whose last save succeeded, so only the rows that differ spell them out.
    struct Case {
        const char* what;
        bool inLocalDatabase;
        bool inCloud;
        std::function<QAbstractButton*(MeasurementCard&)> button;
        bool asks;
        std::function<bool()> done;
        LiveMeasurementStatus status = LiveMeasurementStatus::finished;
        ProcessStatus saveStatus = ProcessStatus::success;
    };
    // This check also moves things on: it answers stop requests that are still waiting and lets
    // later ones answer themselves, because a running recording stays in the list until its stop
    // is answered. The test for done() prevents a request from being completed twice.
    const auto removed = [this] {
        // A running recording goes once its polling has stopped.
        m_service->stopping.autoAnswer = [](const DeviceModel&) { return true; };
        for (auto& call : m_service->stopping.calls) {
            if (!call.result->done()) {
                call.result->complete(true);
            }
        }
        return m_controller->state().measurements.empty();
    };
    // Nothing answers the fake deletion, so a deletion that was started stays visible as loading.
    // The recording itself remains in the list, which makes reading its first entry valid.
    const auto deleting = [this] {
        return m_controller->state().measurements[0].saveStatus == ProcessStatus::loading;
    };
    const auto header = [](MeasurementCard& c) { return c.closeButton(); };
    // The row is found by its object name, and its first button is taken as the X. The test
    // expands the recording so that this row is there.
    const auto deviceRow = [](MeasurementCard& c) {
        return c.findChild<QFrame*>(QStringLiteral("deviceRow"))->findChild<QAbstractButton*>();
    };
    // Together the rows give the rule for the X: it acts without a question only if the recording
    // is finished, stored in at least one place and its last save succeeded. If any one of these
    // fails, it asks. Deleting a stored copy through the save or cloud icon asks even when all
    // three hold.
    const Case cases[] = {
        {"header X, stored nowhere", false, false, header, true, removed},
        {"device row X, stored nowhere", false, false, deviceRow, true, removed},
        {"header X, stored locally", true, false, header, false, removed},
        {"device row X, stored in the cloud", false, true, deviceRow, false, removed},
        // A stored copy of a running recording lacks the points taken since its save.
        {"header X, running, stored locally", true, false, header, true, removed,
         LiveMeasurementStatus::active},
        {"device row X, running, stored in the cloud", false, true, deviceRow, true, removed,
         LiveMeasurementStatus::active},
        {"header X, stored, the last save failed", true, false, header, true, removed,
         LiveMeasurementStatus::finished, ProcessStatus::failure},
        {"save icon of a stored recording", true, false, [](MeasurementCard& c) { return c.saveButton(); },
         true, deleting},
        {"cloud icon of a stored recording", false, true, [](MeasurementCard& c) { return c.cloudButton(); },
         true, deleting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refusing is tried first, then the recording is loaded afresh and the same click is
        // confirmed, so the second pass does not depend on what the first left behind. Rows
        // without a question leave after one pass, as there is no answer to vary.
        for (const bool confirm : {false, true}) {
            auto model = cardRecording("a");
            model.liveStatus = c.status;
            model.saveStatus = c.saveStatus;
            model.isExpanded = true;
            model.inLocalDatabase = c.inLocalDatabase;
            model.inCloud = c.inCloud;
            load({model});
            c.button(*cardOnPage())->click();
            settle();
            auto* confirmation = m_window->findChild<ConfirmationDialog*>();
            ASSERT_EQ(confirmation != nullptr, c.asks);
            if (!c.asks) {
                EXPECT_TRUE(c.done());
                break;
            }
            EXPECT_FALSE(c.done()) << "nothing happens before the answer";
            EXPECT_EQ(confirmation->confirmButton()->text(), QStringLiteral("Delete"));
            EXPECT_TRUE(
                labelTexts(confirmation)
                    .contains(QStringLiteral("The measurement will be deleted and cannot be restored.")));
            (confirm ? confirmation->confirmButton() : confirmation->refuseButton())->click();
            // Settling destroys the answered dialog, so the search that follows proves it has
            // closed. The action must then have happened exactly when the answer was yes.
            settle();
            EXPECT_EQ(m_window->findChild<ConfirmationDialog*>(), nullptr);
            EXPECT_EQ(c.done(), confirm);
        }
    }
}

TEST_F(MeasurementCardTest, StartControlByDeviceAndChannels) {
    // The device name alone decides this case; the channels and the setup status are the same as
    // in the normal recording. A note takes the place of the button, so the button's accessor
    // returns null.
    auto seno = cardRecording("a", "Norvell-Seno 7X");
    load({seno});
    auto vibration = card();
    EXPECT_EQ(vibration->startStopButton(), nullptr);
    ASSERT_NE(vibration->startStopNote(), nullptr);
    EXPECT_EQ(vibration->startStopNote()->text(),
              QStringLiteral("Live measurement is not supported for this device."));
    keepPicture(vibration->grab().toImage(), "measurement_card_vibration_meter.png");

    auto failed = cardRecording("a");
    failed.setupStatus = ProcessStatus::failure;
    load({failed});
    auto noChannels = card();
    ASSERT_NE(noChannels->startStopButton(), nullptr);
    EXPECT_FALSE(noChannels->startStopButton()->isEnabled()) << "no start without channels";
    EXPECT_EQ(noChannels->startStopButton()->text(), QStringLiteral("Start measurement"));
    keepPicture(noChannels->grab().toImage(), "measurement_card_channels_failed.png");

    // The setup has failed here as in the case before, yet the button is enabled because the
    // recording is active. The setup status can block a start, but it must not trap the user in a
    // running recording.
    auto running = cardRecording("a");
    running.liveStatus = LiveMeasurementStatus::active;
    running.setupStatus = ProcessStatus::failure;
    load({running});
    auto active = card();
    EXPECT_TRUE(active->startStopButton()->isEnabled()) << "a running recording can always be stopped";
    EXPECT_EQ(active->startStopButton()->text(), QStringLiteral("End measurement"));
    EXPECT_EQ(active->exportButton(), nullptr);

    // Once a recording is finished, the export button takes the place of the start control, so of
    // the two accessors exactly one returns a button.
    auto finished = cardRecording("a");
    finished.liveStatus = LiveMeasurementStatus::finished;
    load({finished});
    auto done = card();
    EXPECT_EQ(done->startStopButton(), nullptr);
    ASSERT_NE(done->exportButton(), nullptr);
    EXPECT_TRUE(done->exportButton()->isEnabled());
}

TEST_F(MeasurementCardTest, HiddenViewsAndChannels) {
    auto model = cardRecording("a");
    model.hiddenViews = {ViewKind::chart, ViewKind::details};
    // A second recording comes first, so the card under test sits at position 1. A card that used
    // the first entry by mistake would show both views here and fail.
    load({cardRecording("other"), model});
    auto noViews = card(true, 1);
    EXPECT_EQ(noViews->viewsArea(), nullptr);
    EXPECT_EQ(noViews->tiles().size(), 2u);
    keepPicture(noViews->grab().toImage(), "measurement_card_no_views.png");

    model.hiddenViews = {};
    // Hidden channels are given by their index, and hiding them removes tiles only. With indexes 0
    // and 1 hidden no tile is left, while the chart still draws two lines and the table still has
    // two channels.
    model.hiddenChannels = {0, 1};
    load({cardRecording("other"), model});
    auto noTiles = card(true, 1);
    ASSERT_NE(noTiles->viewsArea(), nullptr);
    EXPECT_TRUE(noTiles->tiles().empty());
    EXPECT_EQ(noTiles->chartTable()->chart()->scene().lines.size(), 2u) << "the chart keeps every channel";
    EXPECT_EQ(noTiles->valuesTable()->model()->channelCount(), 2u) << "so does the table";
    keepPicture(noTiles->grab().toImage(), "measurement_card_no_tiles.png");

    model.hiddenChannels = {0};
    load({cardRecording("other"), model});
    auto oneTile = card(true, 1);
    ASSERT_EQ(oneTile->tiles().size(), 1u);
    EXPECT_EQ(oneTile->tiles()[0]->label(), QStringLiteral("Temperature 2 [°C]"));
    keepPicture(oneTile->grab().toImage(), "measurement_card_one_tile.png");

    // Channel 2 would still have its tile, as the step before showed, so the missing tile here
    // comes from collapsing alone. Collapsing also removes the views and the start control.
    model.isExpanded = false;
    load({cardRecording("other"), model});
    auto collapsed = card(true, 1);
    EXPECT_EQ(collapsed->viewsArea(), nullptr);
    EXPECT_TRUE(collapsed->tiles().empty());
    EXPECT_EQ(collapsed->startStopButton(), nullptr);
}

// What the user set up inside a card survives every change of its recording, made through the real
// controller: the chart's zoom, pan and hidden legend channels, the table's sort, scroll and current
// cell, the details tab, the focused button, and the very widgets that hold them.
TEST_F(MeasurementCardTest, ZoomHiddenChannelsSortScrollAndFocusSurviveEveryChangeOfTheRecording) {
    auto model = cardRecording("a");
    // With 300 points the table is much higher than its view, so there is something to scroll. The
    // two series run differently, one repeating every 37 points and the other falling steadily
    // from 30.0 to 0.1.
    model.channels = {
        test::seriesChannel(ChannelType::temperature, "1", 1, 300,
                            [](std::size_t i) { return 20.0 + static_cast<double>(i % 37); }),
        test::seriesChannel(ChannelType::temperature, "2", 2, 300,
                            [](std::size_t i) { return 30.0 - static_cast<double>(i) * 0.1; })};
    model.isExpanded = true;
    model.liveStatus = LiveMeasurementStatus::active;
    load({model});
    MeasurementCard* card = cardOnPage();
    MeasurementChartTable* chartTable = card->chartTable();
    MeasuredValuesTable* table = card->valuesTable();
    ASSERT_NE(chartTable, nullptr);
    ASSERT_NE(table, nullptr);
    MeasuredValuesChart* chart = chartTable->chart();
    // The zoom and the visible range are read back after zooming and panning and later compared
    // for exact equality. No tolerance is needed, because a chart that is left alone does not
    // recompute them.
    chart->zoomAt(4.0, chart->width() / 2.0);
    chart->panBy(-30.0);
    const double zoom = chart->zoom();
    const ChartScene zoomed = chart->scene();
    ASSERT_GT(zoom, 1.0);
    const ChannelDescriptor second = model.channels[1].channelType;
    chartTable->toggleChannel(second);
    table->model()->headerClicked(2);
    const QModelIndex current = table->model()->index(40, 2);
    // The number of the point is remembered, not just its row, because the row alone would not
    // show that the same measurement is still the current one after a change.
    const std::int64_t currentNumber = table->model()->numberOfRow(40);
    table->view()->setCurrentIndex(current);
    QScrollBar* bar = table->view()->verticalScrollBar();
    // An odd position on purpose matters here: at 30 pixels a row, 2345 lies 5 pixels past the top
    // of a row (78 * 30 = 2340). Code that scrolled back to the start of a row would therefore be
    // noticed.
    constexpr int kScrolled = 2345;
    ASSERT_GT(bar->maximum(), kScrolled);
    bar->setValue(kScrolled);
    settle();

    // Hands the controller's new state to the same card, as the measuring page does, instead of
    // building another one. Everything checked below depends on this update happening in place.
    const auto follow = [&] {
        card->setState(m_controller->state(), 0, true);
        settle();
    };
    // The pointers are compared first because chart, table and the scroll bar are used directly
    // afterwards; had the card rebuilt them, those variables would point to deleted objects. A
    // failed assertion leaves this lambda only, not the whole test.
    const auto expectKept = [&](const char* after) {
        SCOPED_TRACE(after);
        ASSERT_EQ(card->chartTable(), chartTable) << "the same chart";
        ASSERT_EQ(card->valuesTable(), table) << "the same table";
        EXPECT_EQ(chart->zoom(), zoom);
        EXPECT_EQ(chart->scene().shownMinimum, zoomed.shownMinimum);
        EXPECT_EQ(chartTable->hiddenChannels(), std::vector<ChannelDescriptor>{second});
        EXPECT_EQ(chart->scene().lines.size(), 1u);
        EXPECT_EQ(table->model()->sortColumn(), std::optional<int>(2));
        EXPECT_EQ(bar->value(), kScrolled);
        EXPECT_EQ(table->model()->numberOfRow(table->view()->currentIndex().row()), currentNumber);
    };

    m_controller->add(LiveStatusChanged{LiveMeasurementStatus::finished});
    follow();
    expectKept("the end of the recording");
    ASSERT_NE(card->exportButton(), nullptr);

    // The export event is sent straight to the controller, bypassing the export page. The fake
    // export stays pending until it is answered, which gives the test a moment in which the
    // spinner is shown.
    m_controller->add(MeasurementExportRequested{{}, {}, m_controller->state().measurements[0]});
    follow();
    ASSERT_NE(card->exportSpinner(), nullptr);
    expectKept("an export started");
    m_export.exporting.at(0).result->complete(true);
    follow();
    EXPECT_EQ(statusText(card->exportStatusLine()), QStringLiteral("Export"));
    expectKept("an export done");

    // A QPointer becomes null when its object is deleted. If the card replaced the button during
    // the save, the later comparison would see null against a new button and fail, even if the new
    // one had the same address.
    QPointer<QToolButton> save = card->saveButton();
    m_controller->add(SaveMeasurementToLocalDatabase{m_controller->state().measurements[0]});
    follow();
    expectKept("a save started");
    m_local.saving.calls.back().result->complete(true);
    follow();
    ASSERT_TRUE(m_controller->state().measurements[0].inLocalDatabase);
    expectKept("a save done");
    EXPECT_EQ(card->saveButton(), save.data()) << "the same save button";

    m_controller->add(MeasurementChannelToggled{0, 0});
    follow();
    expectKept("a tile closed");
    // While the chart is hidden its accessor returns null, but the widget must survive. Showing it
    // again has to bring back the same object with its zoom and hidden channel, not a fresh chart.
    m_controller->add(MeasurementViewToggled{0, ViewKind::chart});
    follow();
    EXPECT_EQ(card->chartTable(), nullptr);
    m_controller->add(MeasurementViewToggled{0, ViewKind::chart});
    follow();
    expectKept("the chart hidden and shown again");

    auto* tabs = card->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    // Focus is put on the very button whose action is then carried out by event, twice. The
    // details tab is on its second page meanwhile, so collapsing and expanding must restore
    // neither the focus nor the tab to a default.
    card->expandButton()->setFocus();
    ASSERT_TRUE(card->expandButton()->hasFocus());
    m_controller->add(MeasurementExpansionToggled{m_controller->state().measurements[0]});
    follow();
    EXPECT_EQ(card->chartTable(), nullptr) << "collapsed";
    m_controller->add(MeasurementExpansionToggled{m_controller->state().measurements[0]});
    follow();
    EXPECT_TRUE(card->expandButton()->hasFocus()) << "the pressed toggle keeps the focus";
    EXPECT_EQ(tabs->currentIndex(), 1);
    // The first tab is selected again so that the table is checked under the same conditions as
    // after the earlier changes.
    tabs->setCurrentIndex(0);
    settle();
    expectKept("collapsed and expanded again");
    keepPicture(card->grab().toImage(), "measurement_card_kept_views.png");
}

TEST_F(MeasurementCardTest, ARunFillsTheTilesAndStopTurnsTheCardFinishedAndSaved) {
    load({});
    // This has to be in place before the run is added, because the controller asks for the units
    // while it creates the channels and would otherwise wait for an answer.
    m_service->units.autoAnswer = [](const DeviceModel&) { return std::string("°C"); };
    addBoilerRun();
    ASSERT_EQ(m_service->starts.size(), 1u);
    auto& start = m_service->starts[0];
    // The test plays the service and delivers two samples of two channels. In the first, channel 2
    // reports a disconnected sensor; in the second it reads 23.0 without error. Its tile must then
    // show "23.0 °C", so an earlier error does not stick.
    start.onValues({{20.5, 21.5}, {SampleError::ok, SampleError::sensorDisconnected}, 1});
    start.onValues({{22.0, 23.0}, {SampleError::ok, SampleError::ok}, 2});

    auto running = card();
    ASSERT_EQ(running->tiles().size(), 2u);
    EXPECT_TRUE(running->tiles()[0]->isThermometerVariant());
    EXPECT_EQ(running->tiles()[1]->valueText(), QStringLiteral("23.0 °C"));
    EXPECT_EQ(statusText(running->statusLine()), QStringLiteral("Active measurement"));
    ASSERT_NE(running->startStopButton(), nullptr);
    keepPicture(running->grab().toImage(), "measurement_card_running.png");

    // The click reaches the service asynchronously, hence the wait. From there on no waiting is
    // needed: answering the stop makes the controller start the local save within the same call,
    // and answering the save marks the recording as stored.
    running->startStopButton()->click();
    test::spinUntil([&] { return m_service->stopping.count() == 1; }, Millis(2000));
    ASSERT_EQ(m_service->stopping.count(), 1u);
    m_service->stopping.at(0).result->complete(true);
    ASSERT_EQ(m_local.saving.count(), 1u);
    m_local.saving.at(0).result->complete(true);

    // A new card is built because the one above still shows the running state. The tiles keep the
    // last values of the run, and the tooltip offering deletion shows that the save was completed.
    auto finished = card();
    EXPECT_EQ(statusText(finished->statusLine()), QStringLiteral("Measurement finished"));
    EXPECT_EQ(finished->startStopButton(), nullptr);
    ASSERT_NE(finished->exportButton(), nullptr);
    EXPECT_EQ(finished->saveButton()->toolTip(), QStringLiteral("Delete from local database"));
    EXPECT_EQ(finished->tiles()[0]->valueText(), QStringLiteral("22.0 °C"));
    keepPicture(finished->grab().toImage(), "measurement_card_finished.png");
}

TEST_F(MeasurementCardTest, ExportWithoutDataShowsTheNoDataDialogAndSendsNothing) {
    // There are two ways to have nothing to export: a first channel without points, or points in
    // channels that are all switched off. Both must lead to the same dialog and leave the export
    // status at its initial value.
    auto empty = cardRecording("a");
    empty.liveStatus = LiveMeasurementStatus::finished;
    empty.channels[0] = chartChannel(ChannelType::temperature, "1", "°C", 1, {});
    auto allOff = cardRecording("b");
    allOff.liveStatus = LiveMeasurementStatus::finished;
    ChannelSettings off;
    off.temperatureChannel.enabled = false;
    for (auto& channel : allOff.channels) {
        channel = ChannelModel::live("°C", 1, channel.points(), channel.channelType, off);
    }
    for (const auto& model : {empty, allOff}) {
        load({model});
        MeasurementCard* built = cardOnPage();
        ASSERT_NE(built->exportButton(), nullptr);
        built->exportButton()->click();
        settle();
        auto* dialog = qobject_cast<InfoDialog*>(m_navigator->topWidget());
        ASSERT_NE(dialog, nullptr) << model.uuid;
        EXPECT_TRUE(labelTexts(dialog).contains(QStringLiteral("No data available"))) << model.uuid;
        keepPicture(m_window->grab().toImage(), "measurement_card_export_no_data.png");
        // The dialog is closed before the next round because the window and navigator are reused;
        // left open, it would still be the top widget and could satisfy the next check by itself.
        dialog->closeButton()->click();
        settle();
        EXPECT_EQ(m_export.exporting.count(), 0u);
        EXPECT_EQ(m_controller->state().measurements[0].exportingMeasurement, ProcessStatus::initial);
    }
}

TEST_F(MeasurementCardTest, ExportOpensThePageAndSendsOnlyARequestItReturns) {
    auto model = cardRecording("a");
    model.liveStatus = LiveMeasurementStatus::finished;
    load({model});
    // No page opener is set at this point, so the click leads to the informational dialog. Closing
    // it returns no request, and without a request the controller must not be asked to export.
    cardOnPage()->exportButton()->click();
    settle();
    auto* standIn = qobject_cast<InfoDialog*>(m_navigator->topWidget());
    ASSERT_NE(standIn, nullptr) << "until the export page is registered, a note stands in for it";
    standIn->closeButton()->click();
    settle();
    EXPECT_EQ(m_export.exporting.count(), 0u) << "a dialog without a request exports nothing";

    std::optional<MeasurementExportInput> opened;
    ExportRequest request;
    request.name = "Boiler export";
    request.formats = {ExportFormat::csv};
    // Plays an export page that is confirmed at once. Navigating back is queued because the opener
    // must first return the route result for the caller to wait on. The page is the context of the
    // queued call, so the call is dropped if the page is destroyed before it runs.
    setMeasurementExportPageOpener([&](QWidget* from, const MeasurementExportInput& input) {
        opened = input;
        auto* page = new QWidget;
        RouteResult result = showAppDialog(from, page);
        QMetaObject::invokeMethod(
            page, [page, request] { navigateBack(page, QVariant::fromValue(request)); },
            Qt::QueuedConnection);
        return result;
    });
    cardOnPage()->exportButton()->click();
    settle();
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->deviceTitle, "Norvell-Riva 5");
    EXPECT_EQ(opened->serialNumber, "S1");
    EXPECT_EQ(opened->itemLabel, "Boiler");
    // The start time passed to the page is the time of the first point of the first channel, not a
    // separate field of the recording.
    EXPECT_EQ(opened->startTime, model.channels[0].points()[0].dateTime);
    EXPECT_EQ(opened->channels.size(), 2u);
    ASSERT_EQ(m_export.exporting.count(), 1u);
    EXPECT_EQ(m_export.exporting.at(0).argument.name, "Boiler export");

    // While it runs: the in-progress line, and the button disabled with its spinner.
    MeasurementCard* running = cardOnPage();
    EXPECT_EQ(statusText(running->exportStatusLine()), QStringLiteral("Data are exported"));
    EXPECT_FALSE(running->exportButton()->isEnabled());
    ASSERT_NE(running->exportSpinner(), nullptr);
    EXPECT_EQ(running->exportSpinner()->size(), QSize(20, 20));
    EXPECT_TRUE(labelTexts(running->exportButton()).contains(QStringLiteral("Data are exported")));
    keepPicture(running->grab().toImage(), "measurement_card_exporting.png");

    // A failed export must give the button back, so the user can try again: the error line
    // appears, the button is enabled and the spinner is gone.
    m_export.exporting.at(0).result->fail(std::runtime_error("disk full"));
    MeasurementCard* failed = cardOnPage();
    EXPECT_EQ(statusText(failed->exportStatusLine()),
              QStringLiteral("Export of data failed. Please try again."));
    EXPECT_TRUE(failed->exportButton()->isEnabled());
    EXPECT_EQ(failed->exportSpinner(), nullptr);

    // The export may end after its screen has gone; the channel columns keep their names.
    ASSERT_EQ(m_export.contexts.size(), 1u);
    // The context is copied and used after all widgets are destroyed. Its channel catalog must
    // therefore still produce names without reaching back to the card or window it came from.
    const ExportContext context = m_export.contexts.back();
    m_navigator.reset();
    m_window.reset();
    EXPECT_EQ(context.catalog.channelName(ChannelDescriptor{ChannelType::temperature, "1"}), "Temperature 1");
}

// A keyboard user's focus through a card's changes, with the card following the controller as on the
// measuring page: a button the state disables or hides leaves the focus on the card (or on the button
// taking its place), never on the next control of the page, and gets it back once usable again.
TEST_F(MeasurementCardTest, KeyboardFocusStaysOnTheCardWhileItsButtonsAreDisabledOrReplaced) {
    auto model = cardRecording("a");
    model.liveStatus = LiveMeasurementStatus::finished;
    model.isExpanded = true;
    load({model});
    ExportRequest request;
    request.name = "Boiler export";
    request.formats = {ExportFormat::csv};
    setMeasurementExportPageOpener([&](QWidget* from, const MeasurementExportInput&) {
        auto* page = new QWidget;
        RouteResult result = showAppDialog(from, page);
        QMetaObject::invokeMethod(
            page, [page, request] { navigateBack(page, QVariant::fromValue(request)); },
            Qt::QueuedConnection);
        return result;
    });
    MeasurementCard* card = cardOnPage();
    // A control of the page after the card: where Qt would otherwise send the focus.
    auto* next = new QPushButton(QStringLiteral("next"), card->parentWidget());
    next->show();
    // The card now follows each state change by itself, so answering a fake call is enough to
    // update it. The card is the context of the connection, which therefore ends when the card is
    // destroyed.
    QObject::connect(m_controller.get(), &StateControllerBase::stateChanged, card,
                     [&] { card->setState(m_controller->state(), 0, true); });
    m_window->activateWindow();
    // Asks the window which of its children has the focus, so the answer can be compared with the
    // card, its buttons or the neighbouring button.
    const auto focused = [&] { return m_window->focusWidget(); };
    // Focuses the button as the Tab key would and presses Space, which clicks a Qt button.
    // Settling afterwards also runs the queued return of the export page, so the request has
    // reached the controller when this returns.
    const auto pressSpace = [&](QWidget* button) {
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Space);
        settle();
    };

    pressSpace(card->exportButton());
    ASSERT_EQ(m_export.exporting.count(), 1u);
    ASSERT_FALSE(card->exportButton()->isEnabled());
    EXPECT_EQ(focused(), card) << "the disabled export button leaves the keyboard on its card, not on "
                               << test::widgetPath(focused());
    m_export.exporting.at(0).result->complete(true);
    settle();
    ASSERT_TRUE(card->exportButton()->isEnabled());
    EXPECT_EQ(focused(), card->exportButton())
        << "and takes it back when the export ends, not " << test::widgetPath(focused());

    // Moved elsewhere while the export runs, the focus stays where the user put it.
    pressSpace(card->exportButton());
    ASSERT_EQ(m_export.exporting.count(), 2u);
    EXPECT_EQ(focused(), card);
    // The card must remember not only that it took over the focus but also that the user has since
    // moved it. When the failed export enables its button again, the focus must not be pulled back
    // there.
    card->expandButton()->setFocus(Qt::TabFocusReason);
    m_export.exporting.at(1).result->fail(std::runtime_error("disk full"));
    settle();
    EXPECT_EQ(focused(), card->expandButton());

    // The save button hides while its save runs.
    pressSpace(card->saveButton());
    ASSERT_EQ(m_local.saving.count(), 1u);
    ASSERT_EQ(card->saveButton(), nullptr);
    EXPECT_EQ(focused(), card) << test::widgetPath(focused());
    // Until this answer the save button is unavailable and its accessor returns null. Completing
    // the save brings the button back, and with it the focus the card was holding.
    m_local.saving.at(0).result->complete(true);
    settle();
    ASSERT_NE(card->saveButton(), nullptr);
    EXPECT_EQ(focused(), card->saveButton());

    // A view closed from its own close button.
    QWidget* chartCard = card->findChild<QWidget*>(QStringLiteral("chartCard"));
    // The first button inside the chart's frame is taken as its close button. The frame is hidden,
    // not deleted, so both pointers stay valid after the click; no button takes its place, so the
    // focus stays on the card.
    ASSERT_NE(chartCard, nullptr);
    auto* chartClose = chartCard->findChild<QAbstractButton*>();
    pressSpace(chartClose);
    ASSERT_TRUE(chartCard->isHidden());
    EXPECT_EQ(focused(), card) << test::widgetPath(focused());
    EXPECT_NE(focused(), next);
}

TEST_F(MeasurementCardTest, EndingARecordingWithTheKeyboardHandsTheFocusToTheExportButton) {
    load({});
    // Units, stop and save all answer themselves, so one key press carries the recording from
    // active to finished and saved without further steps by the test.
    m_service->units.autoAnswer = [](const DeviceModel&) { return std::string("°C"); };
    m_service->stopping.autoAnswer = [](const DeviceModel&) { return true; };
    m_local.saving.autoAnswer = [](const LiveMeasurementModel&) { return true; };
    addBoilerRun();
    ASSERT_EQ(m_service->starts.size(), 1u);
    m_service->starts[0].onValues({{20.5, 21.5}, {SampleError::ok, SampleError::ok}, 1});
    MeasurementCard* card = cardOnPage();
    QObject::connect(m_controller.get(), &StateControllerBase::stateChanged, card,
                     [&] { card->setState(m_controller->state(), 0, true); });
    m_window->activateWindow();
    // The pointer is taken while the button still exists for the card; once the recording has
    // finished, the accessor returns null and the export button is found in its place.
    QAbstractButton* startStop = card->startStopButton();
    ASSERT_NE(startStop, nullptr);
    startStop->setFocus(Qt::TabFocusReason);
    QTest::keyClick(startStop, Qt::Key_Space);
    test::spinUntil([&] { return card->exportButton() != nullptr; }, Millis(2000));
    settle();
    ASSERT_EQ(m_controller->state().measurements[0].liveStatus, LiveMeasurementStatus::finished);
    ASSERT_EQ(card->startStopButton(), nullptr);
    EXPECT_EQ(m_window->focusWidget(), card->exportButton())
        << "the button that took the place of start/stop has the focus, not "
        << test::widgetPath(m_window->focusWidget());
}

TEST_F(MeasurementCardTest, HoveringAChartPointHighlightsAndScrollsToItsRowInPlace) {
    auto model = cardRecording("a");
    model.channels = {test::seriesChannel(ChannelType::temperature, "1", 1, 40,
                                          [](std::size_t i) { return 20.0 + static_cast<double>(i % 7); })};
    load({model});
    MeasurementCard* built = cardOnPage();
    ASSERT_NE(built->chartTable(), nullptr);
    ASSERT_NE(built->valuesTable(), nullptr);
    MeasuredValuesChart* chart = built->chartTable()->chart();
    chart->zoomAt(2.0, chart->width() / 2.0);
    const ChartScene scene = chart->scene();
    ASSERT_FALSE(scene.lines.empty());
    // The plot area is computed from the chart's current size and scene with the chart's own
    // geometry function, so the position worked out below is where the point is really drawn.
    const QRectF plot = chartPlotArea(QRectF(chart->rect()), scene);
    // The tenth point, wherever the zoom shows it.
    const auto& line = scene.lines[0];
    std::size_t shown = 0;
    // Finds the first drawn point at or to the right of the middle of the plot. The bounds check
    // comes first, so the coordinates are not read past the end, and the assertion after the loop
    // catches a scene with no such point.
    while (shown < line.xs.size() &&
           chartPointPosition(plot, scene, line.xs[shown], line.ys[shown]).x() < plot.center().x()) {
        ++shown;
    }
    ASSERT_LT(shown, line.xs.size());
    const QPointF at = chartPointPosition(plot, scene, line.xs[shown], line.ys[shown]);
    chart->touch(ChartTouchKind::hover, at);
    ASSERT_FALSE(chart->touched().empty());
    // Point numbers start at 1 and table rows at 0, so the row used further down is this number
    // minus one.
    const std::int64_t number = chart->touched().front().point.index;
    // The pause goes through the test's scheduler instead of real time, so its clock is moved on
    // by hand before the state is read.
    scheduler->advance(Millis(100));
    ASSERT_TRUE(m_controller->state().chartPaused);
    EXPECT_EQ(m_controller->state().pausedAtPoint, number);

    built->setState(m_controller->state(), 0, true);
    EXPECT_EQ(built->chartTable()->chart(), chart) << "the chart stays, with its zoom and pointer";
    EXPECT_EQ(chart->zoom(), 2.0);
    const auto* values = built->valuesTable()->model();
    const int row = static_cast<int>(number - 1);
    EXPECT_EQ(values->data(values->index(row, 1), Qt::ForegroundRole).value<QBrush>().color(),
              currentTheme().scheme.primary);
    // The first row serves as the contrast: it must have no colour of its own, which shows that
    // only selected rows are tinted and not the whole column.
    EXPECT_FALSE(values->data(values->index(0, 1), Qt::ForegroundRole).isValid());
    // Rows are 30 pixels high, so point 21 in row 20 would give an end value of 600. The scroll
    // bar cannot pass its maximum, which is why the expected final position below is limited to it
    // while the animation's end value is not.
    EXPECT_EQ(built->valuesTable()->pauseScroll()->endValue().toInt(), (number - 1) * 30);
    QScrollBar* scroll = built->valuesTable()->view()->verticalScrollBar();
    const int target = std::min<int>(static_cast<int>((number - 1) * 30), scroll->maximum());
    // The 300 ms animation ends there; a loaded machine may take longer to run it.
    static_cast<void>(QTest::qWaitFor([&] { return scroll->value() == target; }, 5000));
    EXPECT_EQ(scroll->value(), target);
    keepPicture(built->grab().toImage(), "measurement_card_chart_paused.png");

    EXPECT_FALSE(chart->touched().empty()) << "the resting pointer still touches its point after a build";
    QEvent leave(QEvent::Leave);
    // The event is delivered synchronously and the scheduler is not advanced, so the check proves
    // that leaving the chart does not wait for a delay as hovering does.
    QApplication::sendEvent(chart, &leave);
    EXPECT_FALSE(m_controller->state().chartPaused) << "leaving the chart releases the pause at once";
    built->setState(m_controller->state(), 0, true);
    EXPECT_FALSE(values->data(values->index(row, 1), Qt::ForegroundRole).isValid());

    m_controller->add(MeasurementChannelToggled{0, 0});
    built->setState(m_controller->state(), 0, true);
    EXPECT_EQ(built->chartTable()->chart(), chart) << "a closed tile keeps the chart";
    EXPECT_EQ(chart->zoom(), 2.0);
}

// Random sequences of what a user does on a card (samples arriving, start and stop, the save button,
// the header's X, each question answered either way) against the real controller: no step may remove
// a recording whose points no stored copy holds unless the user confirmed a question. Fixed seeds; a
// failing sequence is shrunk to the shortest that still fails and printed.
TEST_F(MeasurementCardTest, GeneratedActionsLoseNoPointsWithoutAQuestion) {
    // The order has to match the names in the description below, which are looked up by value, and
    // the count has to match the modulo used when steps are generated.
    enum class Act { sample, startStop, save, close };
    // The answer is used only by save and close, and only if a question appears; the other two
    // actions ignore it, and the description leaves it out for them.
    struct Step {
        Act act;
        bool confirm;
    };
    const auto describe = [](const std::vector<Step>& steps) {
        static const char* const names[] = {"sample", "start/stop", "save", "X"};
        std::string text;
        for (const Step& step : steps) {
            text += std::string(text.empty() ? "" : ", ") + names[static_cast<int>(step.act)] +
                    (step.act == Act::sample || step.act == Act::startStop ? "" : step.confirm ? " (yes)" : " (no)");
        }
        return text;
    };
    // Runs the steps on a fresh recording; the failure, or empty.
    const auto run = [&](const std::vector<Step>& steps) -> std::string {
        // Each run loads a fresh recording that is not started and already holds two points in no
        // stored copy, so even a sequence consisting of a single X can break the rule.
        auto model = cardRecording("g");
        model.isExpanded = true;
        model.readingInterval = readingIntervalOf(1, "s");
        load({model});
        // Tracks how many points of the first channel the stored copy holds. A save sets it to the
        // number saved and a deletion sets it back to 0, so a recording without a copy counts as
        // having all its points unsaved.
        std::size_t storedPoints = 0;
        m_local.saving.autoAnswer = [&storedPoints](const LiveMeasurementModel& saved) {
            storedPoints = saved.channels.empty() ? 0 : saved.channels[0].points().size();
            return true;
        };
        m_local.deleting.autoAnswer = [&storedPoints](const LiveMeasurementModel&) {
            storedPoints = 0;
            return true;
        };
        m_service->stopping.autoAnswer = [](const DeviceModel&) { return true; };
        // The fake service keeps its starts across runs. Samples are delivered only after this run
        // has produced a start of its own; otherwise they would go to the callback of an earlier
        // recording.
        const std::size_t startsBefore = m_service->starts.size();
        MeasurementCard* card = cardOnPage();
        double value = 0.0;
        for (const Step& step : steps) {
            const auto& list = m_controller->state().measurements;
            if (list.empty()) {
                break;
            }
            // Counted before the action, because afterwards the recording may be gone and its
            // points can no longer be asked for.
            const std::size_t recorded = list[0].channels[0].points().size();
            bool confirmed = false;
            switch (step.act) {
            case Act::sample:
                if (list[0].liveStatus == LiveMeasurementStatus::active && m_service->starts.size() > startsBefore) {
                    value += 1.0;
                    m_service->starts.back().onValues({{value, value}, {SampleError::ok, SampleError::ok}, 0});
                }
                break;
            case Act::startStop:
                if (card->startStopButton() != nullptr && card->startStopButton()->isEnabled()) {
                    card->startStopButton()->click();
                }
                break;
            case Act::save:
            case Act::close: {
                // A button may be missing in some states, for example the save button while a save
                // runs. The step then does nothing, which keeps every random sequence valid
                // whatever state it meets.
                QAbstractButton* button = step.act == Act::save ? card->saveButton() : card->closeButton();
                if (button == nullptr) {
                    break;
                }
                button->click();
                settle();
                // If no question appears, confirmed stays false even when the step would have said
                // yes. A removal without a dialog can therefore never pass as one the user agreed
                // to.
                if (auto* question = m_window->findChild<ConfirmationDialog*>()) {
                    confirmed = step.confirm;
                    (step.confirm ? question->confirmButton() : question->refuseButton())->click();
                }
                break;
            }
            }
            settle();
            if (m_controller->state().measurements.empty()) {
                // A removal is a failure only if both hold: no question was confirmed, and the
                // stored copy has fewer points than were recorded. With 5 recorded and 3 stored,
                // the message reports 2 of 5 points. A permitted removal simply ends the sequence.
                if (!confirmed && storedPoints < recorded) {
                    return "removed without a question with " + std::to_string(recorded - storedPoints) +
                           " of " + std::to_string(recorded) + " points in no stored copy";
                }
                break;
            }
            // The card must follow the controller after each step, or the next one would press
            // buttons that belong to an earlier state.
            card->setState(m_controller->state(), 0, true);
        }
        return {};
    };

    constexpr int kSequences = 150;
    constexpr int kLength = 12;
    for (int seed = 1; seed <= kSequences; ++seed) {
        // The output of mt19937 for a given seed is fixed by the C++ standard, so a seed gives the
        // same steps on each platform. Taking remainders keeps that property, which the standard
        // distributions do not promise.
        std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
        std::vector<Step> steps;
        for (int i = 0; i < kLength; ++i) {
            // Braced initialisers are evaluated from left to right, so the first number drawn
            // always picks the action and the second the answer.
            steps.push_back({static_cast<Act>(random() % 4), random() % 2 == 0});
        }
        std::string failure = run(steps);
        if (failure.empty()) {
            continue;
        }
        // Shrinks: drops single steps for as long as the sequence still fails.
        for (bool shorter = true; shorter;) {
            shorter = false;
            for (std::size_t i = 0; i < steps.size(); ++i) {
                // Each attempt works on a copy with one step left out, so a removal that makes the
                // failure disappear costs nothing and the next step is tried.
                std::vector<Step> fewer = steps;
                fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
                const std::string still = run(fewer);
                if (!still.empty()) {
                    // The first shorter sequence that still fails is kept and the search starts
                    // again from its beginning. It ends when leaving out any single step makes the
                    // failure vanish. From 12 steps this takes at most 12 + 11 + ... + 1 = 78
                    // runs.
                    steps = std::move(fewer);
                    failure = still;
                    shorter = true;
                    break;
                }
            }
        }
        // The first failing seed ends the test, with the shrunk steps and the message of their
        // last failing run, which may differ from the message of the original sequence.
        FAIL() << "sequence " << seed << ", shrunk to: " << describe(steps) << ": " << failure;
    }
}

} // namespace
} // namespace hc
