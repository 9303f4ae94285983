// The measuring page in a root component: the new-recording prompt on opening (only once the stored
// recordings are read), cancelling it, the add button reopening it, a recording the dialog returns listed
// as a card, and cards added, changed and removed without touching the others, the list's scroll or, for a
// card removed with the keyboard, the focus, which stays on the page.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/live/live_measurement_controller.h"
#include "app/live/measurement_card.h"
#include "app/live/measurement_channel_panel.h"
#include "app/records/local_database.h"
#include "app/shell/measurement_screen.h"
#include "app/shell/root_app.h"
#include "app/ui/components/confirmation_dialog.h"
#include "app/ui/app_scope.h"
#include "app/ui/navigation.h"
#include "tests/live/live_fakes.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

class MeasurementScreenTest : public test::ShellUiTest {
protected:
    void TearDown() override {
        root.reset();
        ShellUiTest::TearDown();
    }
    NewMeasurementDialog* openDialog() const {
        return qobject_cast<NewMeasurementDialog*>(root->navigator().topWidget());
    }
    static void keepPicture(QWidget* widget, const char* name) {
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            widget->grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
        }
    }
    std::unique_ptr<RootApp> root;
};

TEST_F(MeasurementScreenTest, PromptCancelAddAndList) {
    root = std::make_unique<RootApp>();
    root->resize(1366, 768);
    root->show();
    settle();
    auto& controller = provided<LiveMeasurementController>(root.get());
    auto* screen = new MeasurementScreen;
    replaceStackWithPage(root->navigator().topWidget(), screen);
    settle();
    ASSERT_NE(openDialog(), nullptr) << "an empty list prompts for a new recording";
    EXPECT_TRUE(screen->newMeasurementDialogOpen());

    ASSERT_NE(openDialog()->panel(), nullptr);
    openDialog()->panel()->cancelButton()->click();
    settle();
    EXPECT_EQ(openDialog(), nullptr) << "cancelling does not reopen the dialog";
    EXPECT_FALSE(controller.state().newMeasurementPrompt);
    EXPECT_TRUE(screen->cards().empty());
    ASSERT_NE(screen->addButton(), nullptr);

    screen->addButton()->click();
    settle();
    ASSERT_NE(openDialog(), nullptr) << "the add button reopens it";
    LiveMeasurementModel recording;
    recording.uuid = "r1";
    recording.title = "Boiler";
    recording.selectedDevice = DeviceModel("Norvell-Kado 2", "1.0.0", "K2", "p", false, 4);
    navigateBack(openDialog()->panel(), QVariant::fromValue(recording));
    settle();
    EXPECT_EQ(openDialog(), nullptr);
    ASSERT_EQ(controller.state().measurements.size(), 1u);
    ASSERT_EQ(screen->cards().size(), 1u);
    EXPECT_EQ(screen->cards()[0]->titleLabel()->text(), QStringLiteral("Boiler "));
    keepPicture(root.get(), "measurement_screen_new_recording.png");

    // A recording added gets a card of its own beside the first, which stays the same widget; a card
    // that changes keeps its place, and the list stays where the user scrolled it.
    MeasurementCard* first = screen->cards()[0];
    LiveMeasurementModel second = recording;
    second.uuid = "r2";
    second.title = "Chiller";
    controller.add(MeasurementAdded{second});
    settle();
    ASSERT_EQ(screen->cards().size(), 2u);
    EXPECT_EQ(screen->cards()[0], first);
    QScrollArea* scroll = screen->listArea();
    ASSERT_NE(scroll, nullptr);
    const int scrolled = scroll->verticalScrollBar()->maximum();
    ASSERT_GT(scrolled, 0) << "the cards overflow the list";
    scroll->verticalScrollBar()->setValue(scrolled);
    MeasurementCard* latest = screen->cards()[1];
    controller.add(MeasurementViewToggled{1, ViewKind::chart});
    settle();
    ASSERT_EQ(screen->cards().size(), 2u);
    EXPECT_EQ(screen->cards()[1], latest);
    EXPECT_EQ(latest->chartTable(), nullptr);
    ASSERT_NE(screen->listArea(), nullptr);
    EXPECT_EQ(screen->listArea()->verticalScrollBar()->value(), scrolled);

    // Removing the first with the keyboard (its X, then the question confirmed) leaves the other card as
    // it was, and the keyboard on the page rather than on a control of the next card or the side menu.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    first->closeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first->closeButton(), Qt::Key_Space);
    settle();
    auto* question = root->findChild<ConfirmationDialog*>();
    ASSERT_NE(question, nullptr) << "the recording is stored nowhere";
    QTest::keyClick(question->confirmButton(), Qt::Key_Space);
    settle();
    ASSERT_EQ(screen->cards().size(), 1u);
    EXPECT_EQ(screen->cards()[0], latest);
    EXPECT_EQ(QApplication::focusWidget(), screen);
}

// The page asks for a new recording only once the stored recordings are read: opened while they are,
// it shows nothing over them, then lists what the read brought, or asks when it brought nothing.
TEST_F(MeasurementScreenTest, TheNewRecordingQuestionWaitsForTheStoredRecordings) {
    for (const bool anyStored : {true, false}) {
        SCOPED_TRACE(anyStored ? "recordings stored" : "nothing stored");
        root = std::make_unique<RootApp>();
        root->resize(1366, 768);
        root->show();
        settle();
        test::FakeLocalMeasurements local;
        test::FakeCloudMeasurements cloud;
        auto& s = root->state();
        LiveMeasurementController controller(cloud, s.connectionServiceHolder(), LocalDatabase::instance(),
                                             s.exportService(), local);
        root->scope().provide<LiveMeasurementController>(controller);
        controller.add(MeasurementsLoadRequested{});
        ASSERT_EQ(local.reading.count(), 1u) << "a slow read of a large database, still running";

        auto* screen = new MeasurementScreen;
        replaceStackWithPage(root->navigator().topWidget(), screen);
        settle();
        EXPECT_EQ(openDialog(), nullptr) << "no question over recordings not read yet";
        EXPECT_TRUE(controller.state().newMeasurementPrompt);

        std::vector<LiveMeasurementModel> stored;
        if (anyStored) {
            LiveMeasurementModel boiler;
            boiler.uuid = "stored";
            boiler.title = "Boiler";
            boiler.liveStatus = LiveMeasurementStatus::finished;
            stored.push_back(boiler);
        }
        local.reading.at(0).result->complete(stored);
        settle();
        EXPECT_EQ(openDialog(), nullptr) << "the cloud is still being read";
        ASSERT_EQ(cloud.reading.count(), 1u);
        cloud.reading.at(0).result->complete({});
        settle();
        EXPECT_EQ(screen->cards().size(), stored.size());
        EXPECT_EQ(openDialog() != nullptr, !anyStored);
        keepPicture(root.get(), anyStored ? "measurement_screen_stored_read.png" : "measurement_screen_none_stored.png");
        root.reset();
        settle();
    }
}

} // namespace
} // namespace hc
