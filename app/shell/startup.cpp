/*
 * Runs the start-up as one coroutine that awaits its steps in turn, so a step begins only when the
 * one before it has finished. The steps are thin members that forward to the module functions;
 * those with nothing to wait for still return a task, so an override may suspend there. The one
 * value passed from step to step is the downloads folder, which goes into the creation of the log
 * file. An exception that leaves a step skips the steps after it, the root component included.
 */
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
    auto configLoading = loadCompanyConfig();
    co_await std::move(configLoading);
    auto windowSetup = setUpWindow();
    co_await std::move(windowSetup);
    auto cloudSetup = initCloudServices();
    co_await std::move(cloudSetup);
    auto downloadsLookup = downloadsDirectory();
    auto downloads = co_await std::move(downloadsLookup);
    // A missing downloads folder does not stop the start-up here: the empty optional is handed on
    // as it is.
    auto logFileCreation = createLogFile(std::move(downloads));
    co_await std::move(logFileCreation);
    logInfo("Application mode: Release");
    auto configurationsLoading = loadDeviceConfigurations();
    co_await std::move(configurationsLoading);
    auto supportedLoading = loadSupportedDevices();
    co_await std::move(supportedLoading);
    auto firmwareLoading = loadFirmwareUpdateDevices();
    co_await std::move(firmwareLoading);
    auto featuresLoading = loadDisabledFeatures();
    co_await std::move(featuresLoading);
    auto databaseOpening = openLocalDatabase();
    co_await std::move(databaseOpening);
    runRootApp();
}

void Startup::initialiseToolkit() {
    setApplicationIdentity();
}

QCoro::Task<> Startup::loadCompanyConfig() {
    // The qualifier is needed: the bare name would find this member and call it again.
    hc::loadCompanyConfig();
    co_return;
}

QCoro::Task<> Startup::setUpWindow() {
    auto setup = hc::setUpWindow();
    co_await std::move(setup);
}

QCoro::Task<> Startup::initCloudServices() {
    auto setup = hc::initCloudServices();
    co_await std::move(setup);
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
    // The company's name selects the database, so the company configuration has to be loaded by
    // now; run() awaits that step first.
    auto opening = hc::openLocalDatabase(name(companyConfig().company));
    co_await std::move(opening);
}

void Startup::runRootApp() {
    // Calling an empty std::function throws std::bad_function_call; without a runner the start-up
    // simply ends.
    if (m_rootAppRunner) {
        m_rootAppRunner();
    }
}

} // namespace hc
