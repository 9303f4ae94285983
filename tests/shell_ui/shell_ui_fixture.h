#pragma once
// Shared set-up of the screen tests: an edition configuration, a recording window manager and a cloud
// authentication plug-in the test signs in and out, a cloud store in memory, a localization scope, virtual
// time, and no stored preferences (the settings a test changes are stored, and would reach the next test).
#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/company_config.h"
#include "app/base/known_folders.h"
#include "app/base/log.h"
#include "app/base/preference_store.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/root_app.h"
#include "app/ui/theme.h"
#include "plugins/plugin_registry.h"
#include "plugins/window_manager/window_manager.h"
#include "tests/support/memory_cloud_store.h"
#include "tests/support/scripted_cloud_auth.h"
#include "tests/support/test_helpers.h"

namespace hc::test {

// Records window requests as lines; every request succeeds at once.
class RecordingWindowManager : public WindowManager {
public:
    std::vector<std::string> requests;

    QCoro::Task<> ensureInitialized() override { return record("initialise"); }
    QCoro::Task<> waitUntilReadyToShow(WindowOptions, std::function<QCoro::Task<>()>) override {
        return record("readyToShow");
    }
    QCoro::Task<> show() override { return record("show"); }
    QCoro::Task<> hide() override { return record("hide"); }
    QCoro::Task<> focus() override { return record("focus"); }
    QCoro::Task<> setResizable(bool r) override { return record(r ? "resizable" : "fixed"); }
    QCoro::Task<> setMinimumSize(WindowSize s) override { return record("minimum " + text(s)); }
    QCoro::Task<> setMaximumSize(WindowSize s) override { return record("maximum " + text(s)); }
    QCoro::Task<> setSize(WindowSize s) override { return record("size " + text(s)); }
    QCoro::Task<> center() override { return record("centre"); }
    QCoro::Task<> setTitle(std::string t) override { return record("title " + t); }
    QCoro::Task<> destroy() override { return record("destroy"); }
    void addListener(WindowListener*) override {}
    void removeListener(WindowListener*) override {}

    static std::string text(WindowSize s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

private:
    QCoro::Task<> record(std::string request) {
        requests.push_back(std::move(request));
        co_return;
    }
};

class ShellUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the program's start-up does before any screen exists: name and version.
        setApplicationIdentity();
        std::filesystem::remove(PreferenceStore().file());
        configure(SupportedCompany::halden, false);
    }

    void TearDown() override {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PluginRegistry::instance().clear();
        resetCompanyConfigForTests();
        resetLogForTests();
    }

    void configure(SupportedCompany company, bool useCloudServices) {
        resetCompanyConfigForTests();
        CompanyConfig config;
        config.company = company;
        config.useCloudServices = useCloudServices;
        config.appTitle = "Calder UI Test";
        setCompanyConfig(config);
        setCurrentTheme(lightThemeFor(company));
        auto& registry = PluginRegistry::instance();
        registry.clear();
        registry.add(windowManager);
        registry.add(auth);
        registry.add(store);
    }

    // A session kept from an earlier run whose user chose to stay signed in.
    void restoreSession(const std::string& uid = "u1", const std::string& email = "a@b.c") {
        auth->user = CloudUser{uid, std::nullopt, email};
        store->putJson("users/" + uid + "/login setting/login status", {{"stayLoggedIn", true}});
    }

    // Lets queued deliveries (stream values, posted frames) run, and deletes what was left for deletion
    // (pages and dialogs that left the navigator), as the application's event loop would: processEvents
    // outside a running loop leaves them.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A root component shown at the sign-in window's size, its first events handled.
    static std::unique_ptr<RootApp> startRoot() {
        auto root = std::make_unique<RootApp>();
        root->resize(430, 670);
        root->show();
        settle();
        return root;
    }

    // The log text written since logToFile().
    void logToFile() { createLogFile(logFolder.path()); }
    std::string logText() const { return readFile(logFolder.path() / kLogFileName); }

    std::shared_ptr<RecordingWindowManager> windowManager = std::make_shared<RecordingWindowManager>();
    std::shared_ptr<ScriptedCloudAuth> auth = std::make_shared<ScriptedCloudAuth>();
    std::shared_ptr<MemoryCloudStore> store = std::make_shared<MemoryCloudStore>();
    TempDir logFolder;
};

// Components built outside a root component: the English catalog on the application object.
class LocalizedUiTest : public ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        localization = std::make_unique<LocalizationScope>(qApp, AppLocale("en"));
    }
    void TearDown() override {
        localization.reset();
        ShellUiTest::TearDown();
    }
    std::unique_ptr<LocalizationScope> localization;
};

} // namespace hc::test
