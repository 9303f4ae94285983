#pragma once
// The root component: creates the application's long-lived repositories and the device manager in a fixed
// order, provides them and the fifteen app-wide controllers (created on first use) to every screen, and
// builds the frame: the navigator with the splash as first page, the edition's theme for the settings'
// theme mode and the catalog of the settings' language. A failure while it starts is thrown to the
// start-up, which ends with the message; no blank window is left behind.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/base/task_scope.h"

namespace hc {

class AppScope;
class AuthStatusRepository;
class CloudMeasurementsRepository;
class CloudRecordsRepository;
class CloudUserRepository;
class ConnectionServiceHolder;
class DesktopColorScheme;
class DeviceManagerController;
class DeviceRecordsRepository;
class ExportService;
class LocalMeasurementsRepository;
class LocalRecordsRepository;
class LocalizationScope;
class Navigator;
class PreferenceStore;
class PrivacySettingsStore;
class SharedDeviceSet;
class TimerHandle;

// The long-lived objects of the root, each set once; reading one before it is set is a StateError.
class RootAppState {
public:
    // Binds the process-wide holder, cloud user repository and shared device set.
    RootAppState();
    // Releases what the root opened; the device manager closes without being waited for.
    ~RootAppState();
    RootAppState(const RootAppState&) = delete;
    RootAppState& operator=(const RootAppState&) = delete;

    // The initialisation steps, in order; a failing step throws and leaves the later objects unset.
    void initialise();

    ConnectionServiceHolder& connectionServiceHolder() const { return m_holder; }
    CloudUserRepository& cloudUserRepository() const { return m_cloudUsers; }
    SharedDeviceSet& sharedDeviceSet() const { return m_sharedDevices; }
    AuthStatusRepository& authStatusRepository() const;
    LocalRecordsRepository& localRecordsRepository() const;
    DeviceRecordsRepository& deviceRecordsRepository() const;
    CloudRecordsRepository& cloudRecordsRepository() const;
    LocalMeasurementsRepository& localMeasurementsRepository() const;
    CloudMeasurementsRepository& cloudMeasurementsRepository() const;
    PreferenceStore& preferenceStore() const;
    ExportService& exportService() const;
    DeviceManagerController& deviceManager() const;
    // The root's fire-and-forget tasks (the delayed update checks, the splash's routings); they end with
    // the root.
    TaskScope& tasks() { return m_tasks; }

private:
    ConnectionServiceHolder& m_holder;
    CloudUserRepository& m_cloudUsers;
    SharedDeviceSet& m_sharedDevices;
    std::unique_ptr<AuthStatusRepository> m_authStatusRepository;
    std::unique_ptr<LocalRecordsRepository> m_localRecords;
    std::unique_ptr<DeviceRecordsRepository> m_deviceRecords;
    std::unique_ptr<CloudRecordsRepository> m_cloudRecords;
    std::unique_ptr<LocalMeasurementsRepository> m_localMeasurements;
    std::unique_ptr<CloudMeasurementsRepository> m_cloudMeasurements;
    std::unique_ptr<PreferenceStore> m_preferenceStore;
    std::unique_ptr<ExportService> m_exportService;
    std::unique_ptr<DeviceManagerController> m_deviceManager;
    TaskScope m_tasks;
};

class RootApp : public QWidget {
    Q_OBJECT
public:
    explicit RootApp(QWidget* parent = nullptr);
    ~RootApp() override;

    RootAppState& state() const { return *m_state; }
    AppScope& scope() const { return *m_scope; }
    Navigator& navigator() const { return *m_navigator; }

private:
    void provideControllers();
    void applyFrameSettings();
    // A settings choice that could not be stored is told on the error bar, once per failure.
    void tellOfUnsavedSettings();

    std::unique_ptr<RootAppState> m_state;
    std::unique_ptr<PrivacySettingsStore> m_privacySettingsStore;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<LocalizationScope> m_localization;
    std::unique_ptr<DesktopColorScheme> m_desktopColorScheme;
    std::unique_ptr<QObject> m_dragScrolling;
    std::unique_ptr<Navigator> m_navigator;
    // The window's close asks first while a firmware flash runs.
    int m_flashCloseGuard = 0;
    int m_seenSaveFailures = 0;
};

// What the start-up's last step shows: the root component (its failure reaches the start-up).
RootApp* createRootApp();

} // namespace hc
