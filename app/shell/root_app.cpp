/*
 * Assembles the running application. RootAppState creates the long-lived services, RootApp
 * registers the controllers built on them in its scope, and the pages on the navigator look those
 * controllers up. Most controllers are registered as factories, some of which also queue the first
 * load. Settings flow the other way, from their controller into the theme and language of the
 * whole application. The order matters at both ends: services come before controllers and
 * controllers before pages, and the destructor takes them down the other way round.
 */
#include "app/shell/root_app.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScroller>
#include <QTextEdit>
#include <QVBoxLayout>

#include "app/account/account_controllers.h"
#include "app/account/account_navigation.h"
#include "app/account/auth_status_controller.h"
#include "app/base/close_steps.h"
#include "app/base/company_config.h"
#include "app/base/errors.h"
#include "app/base/launch.h"
#include "app/base/preference_store.h"
#include "app/base/scheduler.h"
#include "app/cloud/auth_status_repository.h"
#include "app/cloud/cloud_user_repository.h"
#include "app/device_settings/device_settings_controllers.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/device_manager_controller.h"
#include "app/link/shared_device_set.h"
#include "app/live/live_measurement_controller.h"
#include "app/records/export_service.h"
#include "app/records/local_database.h"
#include "app/records/measurement_repositories.h"
#include "app/records/record_repositories.h"
#include "app/records/records_controller.h"
#include "app/records_screens/export_page.h"
#include "app/shell/cloud_privacy_settings_store.h"
#include "app/shell/flash_close_guard.h"
#include "app/shell/home_page.h"
#include "app/shell/panel_layout_controller.h"
#include "app/shell/pdf_report_source.h"
#include "app/shell/settings_pages.h"
#include "app/shell/side_menu.h"
#include "app/shell/splash_page.h"
#include "app/shell/ui_toggle_controller.h"
#include "app/shell/update_preferences_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/navigation.h"
#include "app/ui/split_panel_layout.h"
#include "app/ui/theme.h"
#include "app/updates/app_update.h"
#include "app/updates/firmware_update_controller.h"
#include "app/updates/update_controllers.h"

namespace hc {
namespace {

// The fields stay null until initialise has run, so an accessor called too early throws an error
// that names the field instead of dereferencing a null pointer.
template <class T> T& require(const std::unique_ptr<T>& field, const char* name) {
    if (!field) {
        throw StateError(std::string("Field '") + name + "' has not been initialized.");
    }
    return *field;
}

// Lets lists and scroll areas be dragged with the mouse as well as by touch (text areas keep their
// selection by mouse; pop-up lists keep their clicks).
class MouseDragScrolling : public QObject {
public:
    // A filter on the application object sees the events of the widgets in the main thread, so
    // areas created at any later time are covered without registering themselves.
    explicit MouseDragScrolling(QObject* parent = nullptr) : QObject(parent) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Acting on Show means that the area already sits in its final window, which the pop-up
        // test in wantsDragScrolling depends on.
        if (event->type() == QEvent::Show) {
            auto* area = qobject_cast<QAbstractScrollArea*>(watched);
            // A hidden area gets a Show again whenever it reappears; the dynamic property marks it
            // as done, so the gesture is grabbed once.
            if (area != nullptr && !area->property("hcDragScroll").toBool() && wantsDragScrolling(area)) {
                area->setProperty("hcDragScroll", true);
                QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool wantsDragScrolling(QAbstractScrollArea* area) {
        if (qobject_cast<QTextEdit*>(area) != nullptr || qobject_cast<QPlainTextEdit*>(area) != nullptr) {
            return false;
        }
        if (area->window() != nullptr && area->window()->windowType() == Qt::Popup) {
            return false;
        }
        // Other kinds of scrolling widget, such as a graphics view, are left alone.
        return qobject_cast<QScrollArea*>(area) != nullptr ||
               qobject_cast<QAbstractItemView*>(area) != nullptr;
    }
};

} // namespace

// Takes the process-wide instances only; the objects this class owns are created later by
// initialise.
RootAppState::RootAppState()
    : m_holder(ConnectionServiceHolder::instance()), m_cloudUsers(CloudUserRepository::instance()),
      m_sharedDevices(SharedDeviceSet::instance()) {}

// Creates the objects in the order in which they need each other: the preference store has to
// exist before the export service and the device manager, which are given a reference to it.
void RootAppState::initialise() {
    scheduleAppUpdateCheck(m_tasks);
    m_authStatusRepository = std::make_unique<AuthStatusRepository>();
    m_localRecords = std::make_unique<LocalRecordsRepository>(LocalDatabase::instance());
    m_deviceRecords = std::make_unique<DeviceRecordsRepository>(m_holder);
    m_cloudRecords = std::make_unique<CloudRecordsRepository>(m_cloudUsers);
    m_localMeasurements = std::make_unique<LocalMeasurementsRepository>(LocalDatabase::instance());
    m_cloudMeasurements = std::make_unique<CloudMeasurementsRepository>(m_cloudUsers);
    m_preferenceStore = std::make_unique<PreferenceStore>();
    m_exportService =
        std::make_unique<ExportService>(*m_preferenceStore, CsvExporter{}, PdfExporter(*m_preferenceStore));
    m_deviceManager =
        std::make_unique<DeviceManagerController>(*m_preferenceStore, m_holder, m_sharedDevices);
    m_deviceManager->add(LastUsedDevicesLoadRequested{ConnectionType::serial});
    m_deviceManager->disconnectOnWindowClose();
}

// The pointers are tested because initialise may not have run, or may have thrown partway and left
// the later ones null. The streams are closed here, while the repositories still exist; the
// members are destroyed after this body.
RootAppState::~RootAppState() {
    if (m_authStatusRepository) {
        m_authStatusRepository->close();
    }
    if (m_localRecords) {
        m_localRecords->closeStream();
    }
    if (m_deviceRecords) {
        m_deviceRecords->cancelSubscription();
        m_deviceRecords->closeStream();
    }
    m_cloudUsers.closeDataSavingStream();
    if (m_deviceManager) {
        // Not waited for: the close owns the controller until it has finished.
        launch(
            [](std::unique_ptr<DeviceManagerController> manager) -> QCoro::Task<> {
                // The manager is a parameter of the coroutine and not a capture of the lambda.
                // Parameters live in the coroutine's frame until it ends, whereas the lambda
                // object is gone as soon as the launch statement is finished, so a capture would
                // dangle after the first suspension.
                auto closing = manager->closeDeviceManager();
                co_await std::move(closing);
            }(std::move(m_deviceManager)),
            "Device manager close");
    }
}

AuthStatusRepository& RootAppState::authStatusRepository() const {
    return require(m_authStatusRepository, "authStatusRepository");
}
LocalRecordsRepository& RootAppState::localRecordsRepository() const {
    return require(m_localRecords, "localRecordsRepository");
}
DeviceRecordsRepository& RootAppState::deviceRecordsRepository() const {
    return require(m_deviceRecords, "deviceRecordsRepository");
}
CloudRecordsRepository& RootAppState::cloudRecordsRepository() const {
    return require(m_cloudRecords, "cloudRecordsRepository");
}
LocalMeasurementsRepository& RootAppState::localMeasurementsRepository() const {
    return require(m_localMeasurements, "localMeasurementsRepository");
}
CloudMeasurementsRepository& RootAppState::cloudMeasurementsRepository() const {
    return require(m_cloudMeasurements, "cloudMeasurementsRepository");
}
PreferenceStore& RootAppState::preferenceStore() const {
    return require(m_preferenceStore, "preferenceStore");
}
ExportService& RootAppState::exportService() const {
    return require(m_exportService, "exportService");
}
DeviceManagerController& RootAppState::deviceManager() const {
    return require(m_deviceManager, "deviceManager");
}

// The privacy store is made from a repository of m_state, so m_state must be declared before it in
// the class. That repository is bound in RootAppState's constructor, which is why it can be used
// before initialise.
RootApp::RootApp(QWidget* parent)
    : QWidget(parent), m_state(std::make_unique<RootAppState>()),
      m_privacySettingsStore(std::make_unique<CloudPrivacySettingsStore>(m_state->cloudUserRepository())) {
    m_state->initialise();
    // The export service is created in RootAppState, but its report source needs the privacy
    // store, which belongs to RootApp; hence it is attached afterwards.
    m_state->exportService().setPdfReportDataSource(
        std::make_shared<PdfReportSource>(*m_privacySettingsStore, m_state->cloudUserRepository()));
    m_scope = std::make_unique<AppScope>(this);
    // The factories and the export page are registered before the first page is pushed, since
    // pages may need them from then on.
    SplitPanelLayout::setSideMenuFactory([] { return new SideMenu; });
    registerMeasurementExportPage();
    AccountNavigation::setHomePageFactory([] { return new HomePage; });
    AccountNavigation::setWindowEnlargedReset(
        [](const QObject* context) { provided<PanelLayoutController>(context).add(WindowEnlargedReset{}); });
    provideControllers();

    // The frame follows every settings state; the first lookup creates the settings controller.
    auto& settings = m_scope->get<AppSettingsController>();
    // One edition follows the desktop's light or dark preference. In the others
    // m_desktopColorScheme stays null and applyFrameSettings takes the preference as not dark.
    if (companyConfig().company == SupportedCompany::norvell) {
        m_desktopColorScheme = std::make_unique<DesktopColorScheme>();
        connect(m_desktopColorScheme.get(), &DesktopColorScheme::changed, this,
                [this] { applyFrameSettings(); });
    }
    // Must exist before the first applyFrameSettings, which sets the locale on it without testing
    // for null.
    m_localization = std::make_unique<LocalizationScope>(QCoreApplication::instance(),
                                                         AppLocale(settings.state().languageCode));
    // Applied once directly, so the first page already has a theme and a language. The stored
    // settings, whose load was queued when the controller was made, arrive later through
    // stateChanged.
    applyFrameSettings();
    connect(&settings, &StateControllerBase::stateChanged, this, [this] {
        applyFrameSettings();
        tellOfUnsavedSettings();
    });
    m_dragScrolling = std::make_unique<MouseDragScrolling>();

    // The navigator is a child widget and also held by a unique_ptr. It is deleted through the
    // pointer before QWidget's destructor deletes the remaining children, so it is deleted once.
    m_navigator = std::make_unique<Navigator>(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_navigator.get());
    GlobalKeys::setNavigator(m_navigator.get());
    m_navigator->push(new SplashScreen, RouteKind::instant);
    // The list of guards is process-wide, so the returned handle is kept for the destructor to
    // withdraw this one.
    m_flashCloseGuard = WindowCloseSteps::instance().addGuard("firmware flash running",
                                                              [] { return confirmCloseDuringFlash(); });
}

RootApp::~RootApp() {
    WindowCloseSteps::instance().removeGuard(m_flashCloseGuard);
    // Pages first, then the controllers they use, then the objects the controllers were made with.
    m_navigator.reset();
    m_scope.reset();
    m_dragScrolling.reset();
    m_localization.reset();
    // Last, because the controllers in the scope refer to its repositories and services; its
    // destructor also starts the closing of the device manager.
    m_state.reset();
}

// The first three objects exist already and stay owned by RootAppState; the rest are built when
// first looked up. Capturing the local reference s binds the factories to the RootAppState itself,
// so they stay valid after this method returns, for as long as m_state lives.
void RootApp::provideControllers() {
    RootAppState& s = *m_state;
    AppScope& scope = *m_scope;
    scope.provide<TaskScope>(s.tasks());
    scope.provide<AuthStatusRepository>(s.authStatusRepository());
    scope.provide<DeviceManagerController>(s.deviceManager());
    scope.provideLazy<AuthStatusController>([&s] {
        return std::make_unique<AuthStatusController>(s.authStatusRepository(), s.cloudUserRepository());
    });
    scope.provideLazy<UiToggleController>([] { return std::make_unique<UiToggleController>(); });
    scope.provideLazy<PanelLayoutController>([] { return std::make_unique<PanelLayoutController>(); });
    scope.provideLazy<LiveMeasurementController>([&s] {
        auto controller = std::make_unique<LiveMeasurementController>(
            s.cloudMeasurementsRepository(), s.connectionServiceHolder(), LocalDatabase::instance(),
            s.exportService(), s.localMeasurementsRepository());
        // Queued by the factory, so whoever looks the controller up first need not ask for the
        // load; the factories below that add events do the same.
        controller->add(MeasurementsLoadRequested{});
        return controller;
    });
    scope.provideLazy<RecordsController>([&s] {
        auto controller = std::make_unique<RecordsController>(
            s.cloudRecordsRepository(), s.deviceRecordsRepository(), s.sharedDeviceSet(), s.exportService(),
            s.localRecordsRepository());
        controller->add(LocalRecordsSubscriptionRequested{});
        controller->add(DeviceRecordsSubscriptionRequested{});
        controller->add(CloudRecordsSubscriptionRequested{});
        return controller;
    });
    scope.provideLazy<UserProfileController>([&s] {
        auto controller =
            std::make_unique<UserProfileController>(s.cloudUserRepository(), s.preferenceStore());
        controller->add(UserProfileLoadRequested{});
        return controller;
    });
    scope.provideLazy<CompanyProfileController>([&s] {
        auto controller =
            std::make_unique<CompanyProfileController>(s.cloudUserRepository(), s.preferenceStore());
        controller->add(CompanyProfileLoadRequested{});
        return controller;
    });
    // The privacy store is a member of RootApp and not of RootAppState, so it is captured beside
    // s.
    scope.provideLazy<AppSettingsController>([&s, &privacy = *m_privacySettingsStore] {
        auto controller = std::make_unique<AppSettingsController>(s.preferenceStore(), privacy);
        controller->add(SettingsLoadRequested{});
        controller->add(PrivacySettingsLoadRequested{});
        return controller;
    });
    scope.provideLazy<AccountController>([&s] {
        return std::make_unique<AccountController>(s.authStatusRepository(), s.cloudUserRepository());
    });
    scope.provideLazy<UpdatePreferencesController>([&s] {
        auto controller = std::make_unique<UpdatePreferencesController>(s.preferenceStore());
        controller->add(UpdatePreferencesLoadRequested{});
        return controller;
    });
    scope.provideLazy<UpdateProgressController>([] { return std::make_unique<UpdateProgressController>(); });
    scope.provideLazy<FirmwareUpdateController>([&s] {
        return std::make_unique<FirmwareUpdateController>(s.connectionServiceHolder(), s.sharedDeviceSet());
    });
    scope.provideLazy<DeviceSettingsController>(
        [&s] { return std::make_unique<DeviceSettingsController>(s.connectionServiceHolder()); });
    scope.provideLazy<CustomCableController>(
        [&s] { return std::make_unique<CustomCableController>(s.connectionServiceHolder()); });
    // Provides a function rather than a controller: code that looks it up can open the settings
    // dialog without knowing SettingsPage.
    scope.provideLazy<UpdatesPageOpener>([] {
        return std::make_unique<UpdatesPageOpener>(
            UpdatesPageOpener{[](const QObject* context) { showAppDialog(context, new SettingsPage(2)); }});
    });
}

// Runs at the start, at every change of the settings state and, where the desktop's scheme is
// followed, when that changes. It reads everything afresh, so repeated calls with unchanged values
// are expected.
void RootApp::applyFrameSettings() {
    const auto& settings = m_scope->get<AppSettingsController>().state();
    const bool desktopDark = m_desktopColorScheme && m_desktopColorScheme->prefersDark();
    applyThemeToApplication(chooseTheme(companyConfig().company, settings.themeMode, desktopDark));
    // The locale is the language code alone, without script or country.
    m_localization->setLocale(AppLocale(settings.languageCode));
    update();
}

void RootApp::tellOfUnsavedSettings() {
    const int failures = m_scope->get<AppSettingsController>().state().saveFailures;
    // saveFailures is compared as a counter, not as a flag. If it goes from 0 to 1 and then to 2,
    // each step gives a notice; a later state change for another reason still carries 2 and gives
    // none.
    if (failures == m_seenSaveFailures) {
        return;
    }
    // Noted before looking for a page, so a failure that finds no page to show it on is not
    // reported later.
    m_seenSaveFailures = failures;
    if (m_navigator != nullptr && m_navigator->topWidget() != nullptr) {
        showErrorSnackBar(m_navigator->topWidget(), localizationsOf(this).savingDataFailed());
    }
}

// The widget has no parent, so the caller owns it and has to delete it.
RootApp* createRootApp() {
    return new RootApp;
}

} // namespace hc
