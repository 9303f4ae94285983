/*
 * Drives the URL launcher and the file selector without a desktop or a user. Addresses passed to
 * QDesktopServices land in a recording object, so the tests can tell what was handed over from
 * what was refused. File dialogs are answered by a callback queued before the selector call that
 * opens them, since runTask returns only with the finished result.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QTimer>
#include <QUrl>

#include "plugins/file_selector/file_selector.h"
#include "plugins/url_launcher/url_launcher.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Receives what QDesktopServices would hand to the system.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // In order of arrival. Comparing the whole list also catches an address that should not have
    // come.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this slot by the name "open" through the meta-object, so renaming it
    // means changing the string at registration too.
    void open(const QUrl& url) { opened << url; }
};

TEST(UrlLauncher, OnlyWellFormedWebMailAndPhoneAddressesAreLaunchable) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://www.norvell-instruments.example", true},
        {"http://example.org/a?b=c", true},
        {"mailto:service@halden.example", true},
        {"tel:+493055501000", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"www.example.org", false}, // no scheme
        {"https://", false},
        {"mailto:", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ssh://host", false},
        {"https://exa mple.org", false},
        {"", false},
    };
    QtUrlLauncher launcher;
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(test::runTask(launcher.canLaunch(url)), allowed) << url;
    }
}

TEST(UrlLauncher, LaunchHandsAllowedAddressesToTheDesktopServicesOnly) {
    UrlSink sink;
    // ssh gets a handler although it must be refused: a launch that slipped through would then
    // show up in the sink instead of reaching the system.
    for (const char* scheme : {"https", "mailto", "file", "ssh"}) {
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink, "open");
    }
    QtUrlLauncher launcher;
    EXPECT_TRUE(test::runTask(launcher.launch("https://example.org/manual")));
    EXPECT_TRUE(test::runTask(launcher.launch("mailto:service@halden.example")));
    EXPECT_FALSE(test::runTask(launcher.launch("ssh://example.org")));
    EXPECT_FALSE(test::runTask(launcher.launch("not an address")));
    EXPECT_EQ(sink.opened,
              (QList<QUrl>{QUrl("https://example.org/manual"), QUrl("mailto:service@halden.example")}));

    test::TempDir dir;
    EXPECT_FALSE(test::runTask(launcher.openFile(dir.path() / "missing.pdf")));
    test::writeFile(dir.path() / "manual.pdf", "%PDF");
    EXPECT_TRUE(test::runTask(launcher.openFile(dir.path() / "manual.pdf")));
    // Two addresses and manual.pdf; the missing file added nothing.
    EXPECT_EQ(sink.opened.size(), 3);
    EXPECT_EQ(sink.opened.back(),
              QUrl::fromLocalFile(QString::fromStdString((dir.path() / "manual.pdf").string())));
    // The handlers are registered for the whole process while the sink lives only in this test, so
    // they have to go before it does.
    for (const char* scheme : {"https", "mailto", "file", "ssh"}) {
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
}

// Answers the next file dialog that opens, as a user would.
void answerDialog(std::function<void(QFileDialog&)> answer) {
    // Runs at the next turn of the event loop, so it must be queued before the selector is called.
    // It serves one dialog, which is why a test with two dialogs calls this twice. The visibility
    // check passes over a dialog that is closed but not yet deleted.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        for (auto* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
                answer(*dialog);
                return;
            }
        }
        ADD_FAILURE() << "no file dialog open";
    });
}

class FileSelectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 300);
        window.show();
        test::writeFile(dir.path() / "firmware.zip", "PK");
    }

    // Declared before the selector, which takes its address, and therefore also destroyed after
    // it.
    QWidget window;
    QtFileSelector selector{&window};
    test::TempDir dir;
};

TEST_F(FileSelectorTest, OpenGivesTheChosenFileAndLocksTheWindow) {
    FileDialogOptions options{"Import firmware", dir.path(), "", {{"Firmware", {"zip"}}}};
    answerDialog([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Import firmware"));
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog.parentWidget(), &window);
        // The label and the extension are joined: "Firmware" with "zip" gives "Firmware (*.zip)".
        EXPECT_EQ(dialog.nameFilters(), QStringList{QStringLiteral("Firmware (*.zip)")});
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        dialog.selectFile(QString::fromStdString((dir.path() / "firmware.zip").string()));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(test::runTask(selector.openFile(options)), dir.path() / "firmware.zip");
}

TEST_F(FileSelectorTest, ACancelledDialogGivesNone) {
    answerDialog([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(test::runTask(selector.openFile({"Import", dir.path(), "", {}})), std::nullopt);
    answerDialog([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(test::runTask(selector.selectFolder({"Please select a directory:", dir.path(), "", {}})),
              std::nullopt);
}

TEST_F(FileSelectorTest, SaveProposesTheNameAndFolderGivesAFolder) {
    // Selects nothing itself, so the record_1.csv in the result can only come from the proposed
    // name.
    answerDialog([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(test::runTask(selector.saveFile({"Export", dir.path(), "record_1.csv", {{"CSV", {"csv"}}}})),
              dir.path() / "record_1.csv");

    // A dialog in directory mode accepts only a folder that exists.
    std::filesystem::create_directory(dir.path() / "manual");
    answerDialog([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        dialog.selectFile(QString::fromStdString((dir.path() / "manual").string()));
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(test::runTask(selector.selectFolder({"Please select a directory:", dir.path(), "", {}})),
              dir.path() / "manual");
}

} // namespace
} // namespace hc

#include "dialogs_and_links_test.moc"
