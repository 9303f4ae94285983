// The updates tab over the root component with a thermometer connected on a pseudo-terminal: the user
// imports a firmware archive for it and presses update; the instrument jumps to its bootloader, a
// simulated DfuSe bootloader appears, and the row's progress runs to the success text. A flash that
// cannot run shows its real cause in the row and in the log file.
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/link/shared_device_set.h"
#include "app/protocol/startup_assets.h"
#include "app/shell/home_page.h"
#include "app/shell/root_app.h"
#include "app/shell/settings_pages.h"
#include "app/shell/updates_page.h"
#include "app/ui/app_scope.h"
#include "app/ui/navigation.h"
#include "app/updates/update_controllers.h"
#include "plugins/file_selector/file_selector.h"
#include "tests/shell_ui/shell_ui_fixture.h"
#include "tests/support/firmware_fixtures.h"
#include "tests/support/pty_bench.h"
#include "tests/support/simulated_usb_backend.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/watched_serial_ports.h"

namespace hc {
namespace {

// Where the test firmware is placed in the DfuSe files, and where the bootloader's flash is read
// back for comparison.
constexpr std::uint32_t kPageFlash = 0x08000000;
// The code of the command that makes the instrument jump: the simulators' handlers are registered
// for it, and jumpsReceived() counts it.
const Bytes kPageJumpToBootloader = {0x01, 0x1A};

// Takes the place of the file dialog: the import button gets the path in archive at once. A test
// has to set archive before it presses import.
class OneArchiveSelector : public FileSelector {
public:
    std::filesystem::path archive;
    QCoro::Task<std::optional<std::filesystem::path>> openFile(FileDialogOptions) override {
        co_return archive;
    }
    QCoro::Task<std::optional<std::filesystem::path>> saveFile(FileDialogOptions) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::filesystem::path>> selectFolder(FileDialogOptions) override {
        co_return std::nullopt;
    }
};

// Joins the root component, a thermometer on a pseudo-terminal and a simulated USB bus. The link
// between the last two is the handler for the jump command: when the instrument receives it, a
// bootloader is attached to m_backend, where the updater then finds it.
class UpdatesPageEndToEndTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        test::WatchedSerialPorts::install();
        PluginRegistry::instance().add(m_selector);
        // firmwareUpdateModels() gives access to a process-wide list, so its content is kept here
        // and put back in TearDown; later tests would otherwise see the one model set below.
        m_models = firmwareUpdateModels();
        firmwareUpdateModels() = {Device::norvellKado2};
        // The factory hands out the same backend on each call, so bootloaders attached by a test
        // are seen by whatever the updater opens.
        setUsbBackendFactory([backend = m_backend] { return backend; });
        // The empty optional means that no reply is sent: the jump command goes unanswered, as the
        // instrument has left its firmware.
        m_thermometer->on(kPageJumpToBootloader, [this](const test::InstrumentSimulator::Request&) {
            m_bootloader = m_backend->attach();
            return std::optional<Bytes>();
        });
    }
    // The root goes first, while the devices, the USB factory and the model list its controllers
    // work with are still in place. The base class is torn down after the overrides are taken
    // back.
    void TearDown() override {
        root.reset();
        SharedDeviceSet::instance().setDevices({});
        setUsbBackendFactory({});
        firmwareUpdateModels() = m_models;
        ShellUiTest::TearDown();
        test::removeSysfsTty();
    }

    // The application on its home page; the serial service it searches with.
    std::shared_ptr<SerialConnectionService> startRoot() {
        // The home page replaces whatever the root opened with, so a test begins at a known page.
        // The cast gives null when the active service is not the serial one, which callers check
        // before they go on.
        root = std::make_unique<RootApp>();
        root->resize(1366, 768);
        root->show();
        replaceStackWithPage(root->navigator().topWidget(), new HomePage);
        settle();
        return std::dynamic_pointer_cast<SerialConnectionService>(
            ConnectionServiceHolder::instance().activeService());
    }
    // Waits for a condition while 1 ms of real time and 1 ms of virtual time pass per step:
    // replies come from a worker in real time, timeouts run on virtual time. The pending page
    // changes are settled even when the limit of 20000 ms was reached.
    bool spin(const std::function<bool()>& done) {
        const bool reached = test::spinUntil(done, Millis(20000), [this] {
            QThread::msleep(1);
            time.advance(Millis(1));
        });
        settle();
        return reached;
    }
    // Counts over the simulator's whole life, so a caller that wants the jumps of one step has to
    // compare with a count taken before it.
    long jumpsReceived() const {
        const auto requests = m_thermometer->requests();
        return std::count_if(
            requests.begin(), requests.end(),
            [](const test::InstrumentSimulator::Request& r) { return r.code == kPageJumpToBootloader; });
    }
    // Several widgets may carry one name, so the first that is not hidden within the page is
    // taken. Null means that none exists or none is shown, which the waiting conditions rely on.
    template <class T = QPushButton> T* find(QWidget* page, const char* name) {
        for (auto* widget : page->findChildren<T*>(QString::fromLatin1(name))) {
            if (widget->isVisibleTo(page)) {
                return widget;
            }
        }
        return nullptr;
    }

    // Declared before root and so destroyed after it.
    test::VirtualTime time;
    std::unique_ptr<RootApp> root;
    std::vector<Device> m_models;
    std::shared_ptr<test::SimulatedUsbBackend> m_backend = std::make_shared<test::SimulatedUsbBackend>();
    // Null until the instrument has received its jump command, which lets a test tell a missing
    // jump from a failed flash.
    std::shared_ptr<test::SimulatedDfuBootloader> m_bootloader;
    std::shared_ptr<OneArchiveSelector> m_selector = std::make_shared<OneArchiveSelector>();
    // Shared with the PtyInstrument of each test; the fixture keeps it to register the jump
    // handler and to read the received requests.
    std::shared_ptr<test::ThermometerSimulator> m_thermometer =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
    test::TempDir m_files;
};

TEST_F(UpdatesPageEndToEndTest, AConnectedInstrumentIsFlashedFromTheImportedArchive) {
    test::PtyInstrument instrument("ttyACM5", std::string("Kado USB"), m_thermometer);
    const auto service = startRoot();
    ASSERT_NE(service, nullptr);

    // Connected: the active serial service has its driver, the shared set lists it.
    ModelNameSet allowed;
    allowed.add("Norvell-Kado 2");
    // The callback runs while the task is waiting and moves both clocks, so the search can also
    // get past ports or steps that end by a timeout.
    const auto found = test::runTask(service->findDevices(allowed), [this] {
        QThread::msleep(1);
        time.advance(Millis(1));
    });
    ASSERT_EQ(found.size(), 1u);
    SharedDeviceSet::instance().setDevices(found);

    // 3000 bytes of a known pattern, compared at the end with what the bootloader's flash holds.
    const Bytes firmware = test::pattern(3000, 6);
    m_selector->archive = m_files.path() / "kado.zip";
    // The archive names the same model as the connected instrument, and its DfuSe file has one
    // element that starts at kPageFlash.
    test::writeFirmwareArchive(m_selector->archive, "Norvell-Kado 2",
                               test::buildDfuseFile({{0, std::nullopt, {{kPageFlash, firmware}}}}));

    // The 2 picks the tab that holds the updates page; the cast below fails the test if the tabs
    // are ever reordered.
    auto* settings = new SettingsPage(2);
    showAppDialog(root->navigator().topWidget(), settings);
    settle();
    auto* page = qobject_cast<UpdatesPage*>(settings->tabs()->page());
    ASSERT_NE(page, nullptr);
    auto& controller = provided<FirmwareUpdateController>(root.get());

    find(page, "searchUpdatesButton")->click();
    // The search has ended when the status is back at initial; the single entry then stands for
    // the single connected instrument.
    ASSERT_TRUE(spin([&] { return controller.state().status == ProcessStatus::initial; }));
    ASSERT_EQ(controller.state().entries.size(), 1u);
    find<QToolButton>(page, "importButton")->click();
    // The update button becomes usable through the import. The first half of the condition guards
    // against the null that find() gives while the button is not shown.
    ASSERT_TRUE(spin([&] { return find(page, "updateButton") && find(page, "updateButton")->isEnabled(); }));

    find(page, "updateButton")->click();
    ASSERT_TRUE(
        spin([&] { return controller.state().entries.at(0).updateStatus == ProcessStatus::success; }));
    EXPECT_FALSE(controller.state().busy);
    EXPECT_EQ(find<QLabel>(page, "flashSuccess")->text(), localizationsOf(page).updateSuccessful());
    EXPECT_TRUE(find(page, "searchUpdatesButton")->isEnabled());
    ASSERT_NE(m_bootloader, nullptr) << "the instrument never jumped to its bootloader";
    // Success on the page is not enough: the bytes must have reached the flash at the address the
    // file names, and the bootloader must have been left afterwards.
    EXPECT_EQ(m_bootloader->flash(kPageFlash, firmware.size()), firmware);
    EXPECT_TRUE(m_bootloader->hasLeft());

    find(page, "closeButton")->click();
    settle();
    // Closing drops the entries, so the finished row does not come back with the next search.
    EXPECT_TRUE(controller.state().entries.empty());
}

// Each way a flash cannot run: what the row says, what the log file says, and whether the instrument was
// sent to its bootloader at all.
TEST_F(UpdatesPageEndToEndTest, AFlashThatCannotRunNamesItsRealCause) {
    test::PtyInstrument instrument("ttyACM5", std::string("Kado USB"), m_thermometer);
    // Before the root starts, so that its messages go to the file whose new part is compared in
    // each round.
    logToFile();
    const auto service = startRoot();
    ASSERT_NE(service, nullptr);
    ModelNameSet allowed;
    allowed.add("Norvell-Kado 2");
    // The instrument answers: no virtual wait is needed, so none passes while its replies travel.
    const auto found = test::runTask(service->findDevices(allowed));
    ASSERT_EQ(found.size(), 1u);

    const Bytes good = test::buildDfuseFile({{0, std::nullopt, {{kPageFlash, test::pattern(3000, 6)}}}});
    // Computes the checksum over everything but the last four bytes, where it is stored, and
    // inverts it. Without this, a changed file would be refused for its checksum and the check
    // meant by the case would not be reached.
    const auto resealed = [](Bytes file) {
        return test::withStoredCrc(file, ~test::plainCrc32(Bytes(file.begin(), file.end() - 4)));
    };
    // Turns the "DfuSe" at the start of the file into "DfuSx", the text that the expected log line
    // quotes.
    Bytes wrongSignature = good;
    wrongSignature[4] = 'x';
    // The simulated bootloader's flash is 1 MiB from 0x08000000.
    const Bytes beyondTheFlash =
        test::buildDfuseFile({{0, std::nullopt, {{0x08200000, test::pattern(3000, 6)}}}});
    // One way to fail: the file, what appears on the USB bus after the jump, and the results
    // expected from it. The name also serves as the archive's file name.
    struct Case {
        const char* name;
        Bytes file;
        // What the instrument's jump brings up; none: it never comes up.
        std::optional<test::DfuBootloaderSetup> bootloader;
        // Has an effect just together with a bootloader, since it is the bootloader that refuses
        // to be opened.
        bool refuseOpen;
        bool foreignAttached;
        bool jumps;
        // A member function pointer instead of a text, so that the expected text is taken in the
        // language the page itself shows.
        QString (AppLocalizations::*row)() const;
        // Parts of lines, looked for anywhere in what the round added to the log.
        std::vector<std::string> logLines;
        // The bootloader that came up was not erased and went back to the instrument's firmware.
        bool bootloaderLeftUnerased = false;
    };
    // Faults visible in the file alone (checksum, signature, no bytes) must stop the flash before
    // the jump. A file that does not fit is found out later, with the bootloader up: 0x08200000
    // lies 2 MiB above the start of a flash of 1 MiB. That case therefore expects a jump, and a
    // bootloader that was left without an erase.
    const std::vector<Case> cases = {
        {"open refused",
         good,
         test::DfuBootloaderSetup{},
         true,
         false,
         true,
         &AppLocalizations::usbAccessDenied,
         {"ERROR: No permission to open the USB device 483:df11", "FirmwareError.noUsbAccess"}},
        {"bad CRC",
         test::withStoredCrc(good, 0x12345678),
         std::nullopt,
         false,
         false,
         false,
         &AppLocalizations::incompatibleFile,
         {"ERROR: Exception: The firmware file cannot be flashed: CRC ERROR: computed crc32 is 0x"}},
        {"wrong signature",
         resealed(wrongSignature),
         std::nullopt,
         false,
         false,
         false,
         &AppLocalizations::incompatibleFile,
         {"ERROR: Exception: The firmware file cannot be flashed: FormatException: Not a DfuSe file: the "
          "prefix "
          "signature is \"DfuSx\""}},
        {"nothing to write",
         test::buildDfuseFile({{0, std::nullopt, {{kPageFlash, {}}}}}),
         std::nullopt,
         false,
         false,
         false,
         &AppLocalizations::incompatibleFile,
         {"The firmware file cannot be flashed: its elements hold no byte to write"}},
        {"does not fit the flash",
         beyondTheFlash,
         test::DfuBootloaderSetup{},
         false,
         false,
         true,
         &AppLocalizations::incompatibleFile,
         {"bytes lies outside the flash", "FirmwareError.wrongFile"},
         true},
        {"no device",
         good,
         std::nullopt,
         false,
         false,
         true,
         &AppLocalizations::errorCheckDeviceConnection,
         {"DEBUG: No DFU devices found, switching to DFU mode", "FirmwareError.noDfuDevice"}},
        {"a foreign device only",
         good,
         std::nullopt,
         false,
         true,
         true,
         &AppLocalizations::errorCheckDeviceConnection,
         {"No DFU device for this file found (1 DFU device(s) with other ids attached), switching to DFU "
          "mode",
          "FirmwareError.noDfuDevice"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A bootloader left from the round before would be found at once, and the flash would go
        // on without the jump this round expects.
        m_backend->detachAll();
        std::shared_ptr<test::SimulatedDfuBootloader> foreign;
        if (c.foreignAttached) {
            // Its ids differ from the 483:df11 in the log texts, so the updater must count it as
            // foreign and leave it alone.
            foreign = m_backend->attach({.idVendor = 0x1209, .idProduct = 0x0001, .busNumber = 3});
        }
        std::shared_ptr<test::SimulatedDfuBootloader> boot;
        // The handler refers to this round's c and boot, so it has to be registered anew in each
        // round before update is pressed.
        m_thermometer->on(kPageJumpToBootloader,
                          [this, &c, &boot](const test::InstrumentSimulator::Request&) {
                              if (c.bootloader) {
                                  boot = m_backend->attach(*c.bootloader);
                                  if (c.refuseOpen) {
                                      boot->failOpen(-3); // LIBUSB_ERROR_ACCESS
                                  }
                              }
                              return std::optional<Bytes>();
                          });
        const auto jumpsBefore = jumpsReceived();
        // The log grows over the rounds; the checks below look at what comes after this position,
        // so an earlier case cannot satisfy them.
        const std::size_t logBefore = logText().size();
        SharedDeviceSet::instance().setDevices(found);
        m_selector->archive = m_files.path() / (std::string(c.name) + ".zip");
        test::writeFirmwareArchive(m_selector->archive, "Norvell-Kado 2", c.file);

        auto* settings = new SettingsPage(2);
        showAppDialog(root->navigator().topWidget(), settings);
        settle();
        auto* page = qobject_cast<UpdatesPage*>(settings->tabs()->page());
        ASSERT_NE(page, nullptr);
        auto& controller = provided<FirmwareUpdateController>(root.get());
        find(page, "searchUpdatesButton")->click();
        // Both conditions are needed: the search must have ended, and the row with its import
        // button must be on the page before it can be clicked.
        ASSERT_TRUE(test::advanceUntil(
            [&] {
                return controller.state().status == ProcessStatus::initial &&
                       find<QToolButton>(page, "importButton") != nullptr;
            },
            time, Millis(30000)));
        find<QToolButton>(page, "importButton")->click();
        ASSERT_TRUE(test::advanceUntil(
            [&] { return find(page, "updateButton") && find(page, "updateButton")->isEnabled(); }, time,
            Millis(1000)));

        // The first try, and for a refused open a second one with the bootloader now present.
        for (int attempt = 0; attempt < (c.refuseOpen ? 2 : 1); ++attempt) {
            SCOPED_TRACE(attempt);
            // In the second try the row may still carry the failure of the first, so the end of
            // the flash also requires that the controller is no longer busy.
            const auto flashEnded = [&] {
                return !controller.state().busy &&
                       controller.state().entries.at(0).updateStatus == ProcessStatus::failure;
            };
            // Taken before the click, since a jump that arrived between the click and a later
            // count would be missed by the wait below.
            const auto jumpsAtClick = jumpsReceived();
            find(page, "updateButton")->click();
            // The instrument's replies travel in real time: no virtual time passes until it has its jump
            // command (or the flash ended without one). The jump has no answer; the line's silence then
            // ends the request on virtual time, and the worker looks for the bootloader in real time.
            ASSERT_TRUE(test::spinUntil([&] { return jumpsReceived() > jumpsAtClick || flashEnded(); }));
            ASSERT_TRUE(test::advanceUntil(flashEnded, time, Millis(30000)));
            settle();
            auto* error = find<QLabel>(page, "flashError");
            ASSERT_NE(error, nullptr);
            // Compared as std::string so that a mismatch is printed as readable text.
            EXPECT_EQ(error->text().toStdString(), (localizationsOf(page).*c.row)().toStdString());
        }
        const std::string log = logText().substr(logBefore);
        for (const auto& line : c.logLines) {
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        }
        // A general writing failure must not stand in for the real cause in any of the cases.
        EXPECT_EQ(log.find("FirmwareError.writingFailed"), std::string::npos) << log;
        EXPECT_EQ(jumpsReceived() > jumpsBefore, c.jumps) << "a bad file sends the instrument nowhere";
        if (foreign) {
            // Being attached is fine, being spoken to is not: the foreign device must not have
            // received one DFU request.
            EXPECT_TRUE(foreign->dfuRequests().empty());
        }
        if (c.bootloaderLeftUnerased) {
            ASSERT_NE(boot, nullptr);
            // The "[41]" marks an erase in the recorded requests. None may appear, since an erase
            // would have cost the instrument its old firmware for a file that could not be
            // written.
            for (const auto& request : boot->dfuRequests()) {
                EXPECT_EQ(request.find("[41]"), std::string::npos) << "erased: " << request;
            }
            EXPECT_TRUE(boot->hasLeft());
        }
        // Closes the dialog, so the next round opens a new settings page and searches again.
        navigateBack(settings);
        settle();
    }
}

} // namespace
} // namespace hc
