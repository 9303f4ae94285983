#include "app/shell/startup.h"

#include "app/base/app_arguments.h"
#include "app/base/company_config.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/cloud/cloud_services.h"
#include "app/protocol/startup_assets.h"
#include "app/records/local_database.h"
#include "app/ui/window_setup.h"

namespace hc {
QCoro::Task<> Startup::run(std::vector<std::string> list) {
    setAppArguments(std::move(list));
    initialiseToolkit();
    co_await loadCompanyConfig();
    co_await setUpWindow();
    co_await initCloudServices();
    auto downloads = co_await downloadsDirectory();
    co_await createLogFile(std::move(downloads));
    logInfo("Application mode: Release");
    co_await loadDeviceConfigurations();
    co_await loadSupportedDevices();
    co_await loadFirmwareUpdateDevices();
    co_await loadDisabledFeatures();
    co_await openLocalDatabase();
    runRootApp();
}

void Startup::initialiseToolkit() {
    setApplicationIdentity();
}

QCoro::Task<> Startup::loadCompanyConfig() {
    hc::loadCompanyConfig();
    co_return;
}

QCoro::Task<> Startup::setUpWindow() {
    co_await hc::setUpWindow();
}

QCoro::Task<> Startup::initCloudServices() {
    co_await hc::initCloudServices();
}

QCoro::Task<std::optional<std::filesystem::path>> Startup::downloadsDirectory() {
    co_return KnownFolders::instance().downloads();
}

QCoro::Task<> Startup::createLogFile(std::optional<std::filesystem::path> folder) {
    hc::createLogFile(folder);
    co_return;
}

QCoro::Task<> Startup::loadDeviceConfigurations() {
    // The first step after the log file exists: the cloud notice of the earlier step is kept now.
    logCloudConfigurationNotice();
    hc::loadDeviceConfigurations();
    co_return;
}

QCoro::Task<> Startup::loadSupportedDevices() {
    hc::loadSupportedDevices();
    co_return;
}

QCoro::Task<> Startup::loadFirmwareUpdateDevices() {
    hc::loadFirmwareUpdateDevices();
    co_return;
}

QCoro::Task<> Startup::loadDisabledFeatures() {
    hc::loadDisabledFeatures();
    co_return;
}

QCoro::Task<> Startup::openLocalDatabase() {
    auto opening = hc::openLocalDatabase(name(companyConfig().company));
    co_await std::move(opening);
}

void Startup::runRootApp() {
    if (m_rootAppRunner) {
        m_rootAppRunner();
    }
}

} // namespace hc
