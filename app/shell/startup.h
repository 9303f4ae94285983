#pragma once
// The application module's entry: prepares everything that must exist before the first screen, in a
// fixed order (edition configuration, window, cloud, log file, start-up assets, local database) and then
// hands the root component to the toolkit. Each step is a virtual member, so tests can watch the order
// and later parts of the application fill the steps without reshaping the sequence.
#include <QCoro/QCoroTask>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/base/app_arguments.h"

namespace hc {

class Startup {
public:
    virtual ~Startup() = default;

    // Runs every step in order; a step without a guard ends the start-up with its failure.
    QCoro::Task<> run(std::vector<std::string> arguments);

    // Called by the last step; the host puts the root component into its window here.
    void setRootAppRunner(std::function<void()> runner) { m_rootAppRunner = std::move(runner); }

protected:
    virtual void initialiseToolkit();
    virtual QCoro::Task<> loadCompanyConfig();
    virtual QCoro::Task<> setUpWindow();
    virtual QCoro::Task<> initCloudServices();
    virtual QCoro::Task<std::optional<std::filesystem::path>> downloadsDirectory();
    virtual QCoro::Task<> createLogFile(std::optional<std::filesystem::path> folder);
    virtual QCoro::Task<> loadDeviceConfigurations();
    virtual QCoro::Task<> loadSupportedDevices();
    virtual QCoro::Task<> loadFirmwareUpdateDevices();
    virtual QCoro::Task<> loadDisabledFeatures();
    virtual QCoro::Task<> openLocalDatabase();
    virtual void runRootApp();

private:
    std::function<void()> m_rootAppRunner;
};

} // namespace hc
