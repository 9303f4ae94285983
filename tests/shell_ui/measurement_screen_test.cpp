// The measuring page in a root component: the new-recording prompt on opening, cancelling it, the add
// button reopening it, a recording the dialog returns listed as a card, and the list's scroll kept when
// a card is built anew.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/live/live_measurement_controller.h"
#include "app/live/measurement_card.h"
#include "app/live/measurement_channel_panel.h"
#include "app/shell/measurement_screen.h"
#include "app/shell/root_app.h"
#include "app/ui/app_scope.h"
#include "app/ui/navigation.h"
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

    // A card that changes its form is built anew, and the list stays where the user scrolled it.
    LiveMeasurementModel second = recording;
    second.uuid = "r2";
    second.title = "Chiller";
    controller.add(MeasurementAdded{second});
    settle();
    ASSERT_EQ(screen->cards().size(), 2u);
    QScrollArea* scroll = screen->listArea();
    ASSERT_NE(scroll, nullptr);
    const int scrolled = scroll->verticalScrollBar()->maximum();
    ASSERT_GT(scrolled, 0) << "the cards overflow the list";
    scroll->verticalScrollBar()->setValue(scrolled);
    controller.add(MeasurementViewToggled{1, ViewKind::chart});
    settle();
    ASSERT_EQ(screen->cards().size(), 2u);
    EXPECT_EQ(screen->cards()[1]->findChild<QWidget*>(QStringLiteral("chartCard")), nullptr);
    ASSERT_NE(screen->listArea(), nullptr);
    EXPECT_EQ(screen->listArea()->verticalScrollBar()->value(), scrolled);
}

} // namespace
} // namespace hc
