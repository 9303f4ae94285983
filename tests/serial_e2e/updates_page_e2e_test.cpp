// The updates tab over the root component with a thermometer connected on a pseudo-terminal: the user
// imports a firmware archive for it and presses update; the instrument jumps to its bootloader, a
// simulated DfuSe bootloader appears, and the row's progress runs to the success text.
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

constexpr std::uint32_t kPageFlash = 0x08000000;
const Bytes kPageJumpToBootloader = {0x01, 0x1A};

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

class UpdatesPageEndToEndTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        test::WatchedSerialPorts::install();
        PluginRegistry::instance().add(m_selector);
        m_models = firmwareUpdateModels();
        firmwareUpdateModels() = {Device::norvellKado2};
        setUsbBackendFactory([backend = m_backend] { return backend; });
        m_thermometer->on(kPageJumpToBootloader, [this](const test::InstrumentSimulator::Request&) {
            m_bootloader = m_backend->attach();
            return std::optional<Bytes>();
        });
    }
    void TearDown() override {
        root.reset();
        SharedDeviceSet::instance().setDevices({});
        setUsbBackendFactory({});
        firmwareUpdateModels() = m_models;
        ShellUiTest::TearDown();
        test::removeSysfsTty();
    }

    bool spin(const std::function<bool()>& done) {
        const bool reached = test::spinUntil(done, Millis(20000), [this] {
            QThread::msleep(1);
            time.advance(Millis(1));
        });
        settle();
        return reached;
    }
    template <class T = QPushButton> T* find(QWidget* page, const char* name) {
        for (auto* widget : page->findChildren<T*>(QString::fromLatin1(name))) {
            if (widget->isVisibleTo(page)) {
                return widget;
            }
        }
        return nullptr;
    }

    test::VirtualTime time;
    std::unique_ptr<RootApp> root;
    std::vector<Device> m_models;
    std::shared_ptr<test::SimulatedUsbBackend> m_backend = std::make_shared<test::SimulatedUsbBackend>();
    std::shared_ptr<test::SimulatedDfuBootloader> m_bootloader;
    std::shared_ptr<OneArchiveSelector> m_selector = std::make_shared<OneArchiveSelector>();
    std::shared_ptr<test::ThermometerSimulator> m_thermometer =
        std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
    test::TempDir m_files;
};

TEST_F(UpdatesPageEndToEndTest, AConnectedInstrumentIsFlashedFromTheImportedArchive) {
    test::PtyInstrument instrument("ttyACM5", std::string("Kado USB"), m_thermometer);
    root = std::make_unique<RootApp>();
    root->resize(1366, 768);
    root->show();
    replaceStackWithPage(root->navigator().topWidget(), new HomePage);
    settle();

    // Connected: the active serial service has its driver, the shared set lists it.
    auto service = std::dynamic_pointer_cast<SerialConnectionService>(
        ConnectionServiceHolder::instance().activeService());
    ASSERT_NE(service, nullptr);
    ModelNameSet allowed;
    allowed.add("Norvell-Kado 2");
    const auto found = test::runTask(service->findDevices(allowed), [this] {
        QThread::msleep(1);
        time.advance(Millis(1));
    });
    ASSERT_EQ(found.size(), 1u);
    SharedDeviceSet::instance().setDevices(found);

    const Bytes firmware = test::pattern(3000, 6);
    m_selector->archive = m_files.path() / "kado.zip";
    test::writeFirmwareArchive(m_selector->archive, "Norvell-Kado 2",
                               test::buildDfuseFile({{0, std::nullopt, {{kPageFlash, firmware}}}}));

    auto* settings = new SettingsPage(2);
    showAppDialog(root->navigator().topWidget(), settings);
    settle();
    auto* page = qobject_cast<UpdatesPage*>(settings->tabs()->page());
    ASSERT_NE(page, nullptr);
    auto& controller = provided<FirmwareUpdateController>(root.get());

    find(page, "searchUpdatesButton")->click();
    ASSERT_TRUE(spin([&] { return controller.state().status == ProcessStatus::initial; }));
    ASSERT_EQ(controller.state().entries.size(), 1u);
    find<QToolButton>(page, "importButton")->click();
    ASSERT_TRUE(spin([&] { return find(page, "updateButton") && find(page, "updateButton")->isEnabled(); }));

    find(page, "updateButton")->click();
    ASSERT_TRUE(
        spin([&] { return controller.state().entries.at(0).updateStatus == ProcessStatus::success; }));
    EXPECT_FALSE(controller.state().busy);
    EXPECT_EQ(find<QLabel>(page, "flashSuccess")->text(), localizationsOf(page).updateSuccessful());
    EXPECT_TRUE(find(page, "searchUpdatesButton")->isEnabled());
    ASSERT_NE(m_bootloader, nullptr) << "the instrument never jumped to its bootloader";
    EXPECT_EQ(m_bootloader->flash(kPageFlash, firmware.size()), firmware);
    EXPECT_TRUE(m_bootloader->hasLeft());

    find(page, "closeButton")->click();
    settle();
    EXPECT_TRUE(controller.state().entries.empty());
}

} // namespace
} // namespace hc
