// The profile dialog offscreen in a root component: its tabs, the views and forms of the user and company
// profiles with the real controllers (profiles in the preferences while nobody is signed in), the picture
// pick through a scripted file selector, and the way from the side menu to a deleted company profile.
// With HC_SCREENSHOT_DIR set, each tab's view and form is saved as a PNG.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "app/account/account_page.h"
#include "app/account/auth_status_controller.h"
#include "app/account/profile_tabs.h"
#include "app/shell/home_page.h"
#include "app/shell/profile_page.h"
#include "app/shell/settings_pages.h"
#include "app/shell/side_menu.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/navigation.h"
#include "app/ui/split_panel_layout.h"
#include "plugins/file_selector/file_selector.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

// Replaces the file dialogs with fixed answers: openFile hands back whatever path the test last
// stored in file, and the other two always answer with no path. No dialog appears, so a pick needs
// no user input.
class ScriptedFileSelector : public FileSelector {
public:
    std::optional<std::filesystem::path> file;
    QCoro::Task<std::optional<std::filesystem::path>> openFile(FileDialogOptions) override { co_return file; }
    QCoro::Task<std::optional<std::filesystem::path>> saveFile(FileDialogOptions) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<std::filesystem::path>> selectFolder(FileDialogOptions) override {
        co_return std::nullopt;
    }
};

// A test calls start before anything else. The helpers below go through root, which stays null
// until then, and dereference it without a check.
class ProfilePageTest : public test::ShellUiTest {
protected:
    // The edition and the file selector are set before RootApp is built, so a lookup during its
    // construction already finds them. Replacing the first page with HomePage spares the tests the
    // wait for the splash to route there. The default width of 1366 is enough for the tabs; 600 is
    // not.
    void start(bool useCloudServices = false, int width = 1366) {
        configure(SupportedCompany::halden, useCloudServices);
        PluginRegistry::instance().add(selector);
        root = std::make_unique<RootApp>();
        root->resize(width, 800);
        root->show();
        replaceStackWithPage(root->navigator().topWidget(), new HomePage);
        settle();
    }
    // The root goes first, so the base fixture cleans up with no live widgets or controllers left.
    void TearDown() override {
        root.reset();
        ShellUiTest::TearDown();
    }

    const AppLocalizations& l10n() const { return localizationsOf(root.get()); }
    // Evaluated on each call, so it returns the dialog once one is open and the page below it
    // after that dialog has closed.
    QWidget* top() const { return root->navigator().topWidget(); }
    UserProfileController& user() const { return provided<UserProfileController>(root.get()); }
    CompanyProfileController& company() const { return provided<CompanyProfileController>(root.get()); }

    // Returns null if the profile page did not end up on top, and also if the page has no tabs, as
    // in a narrow window. The result belongs to this one opening, so a test that closes the dialog
    // has to call open again.
    ProfileTabs* open() {
        showAppDialog(top(), new ProfilePage);
        settle();
        auto* page = qobject_cast<ProfilePage*>(top());
        return page != nullptr ? page->tabs() : nullptr;
    }
    static void selectTab(ProfileTabs* tabs, int index) {
        tabs->selectTab(index);
        settle();
    }
    // Casts the content that is current at the time of the call. It is null while another tab is
    // selected, which is how the tests check which tab is showing.
    static UserProfileTab* userTab(ProfileTabs* tabs) {
        return qobject_cast<UserProfileTab*>(tabs->tabContent());
    }
    static CompanyProfileTab* companyTab(ProfileTabs* tabs) {
        return qobject_cast<CompanyProfileTab*>(tabs->tabContent());
    }
    // Several buttons may carry the same name, so hidden ones are skipped and the last visible one
    // is clicked. A failed assertion here returns from this helper only; the calling test runs on.
    static void press(QWidget* within, const char* name) {
        QAbstractButton* found = nullptr;
        for (auto* button : within->findChildren<QAbstractButton*>(QString::fromLatin1(name))) {
            // Asks whether the button would show if the tab itself did, so a button on a hidden
            // face does not count.
            if (button->isVisibleTo(within)) {
                found = button;
            }
        }
        ASSERT_NE(found, nullptr) << name;
        found->click();
        settle();
    }
    static QString buttonText(QWidget* within, const char* name) {
        auto* button = within->findChild<QPushButton*>(QString::fromLatin1(name));
        return button != nullptr ? button->text() : QStringLiteral("<none>");
    }
    // The value rows of the shown face, as "label=value".
    static QStringList rows(QWidget* tab) {
        QStringList all;
        for (auto* row : tab->findChildren<QWidget*>(QStringLiteral("valueRow"))) {
            if (!row->isVisibleTo(tab)) {
                continue;
            }
            auto* label = row->findChild<ElidedLabel*>(QStringLiteral("rowLabel"));
            auto* value = row->findChild<QLabel*>(QStringLiteral("rowValue"));
            // The value may or may not be an eliding label. If it is, its full text is taken, so
            // the result does not depend on how much fits the width.
            auto* elided = qobject_cast<ElidedLabel*>(value);
            all << label->fullText() + "=" + (elided != nullptr ? elided->fullText() : value->text());
        }
        return all;
    }
    // True only if the label exists and is not hidden within the tab, so it covers a placeholder
    // that was never built as well as one that is merely hidden.
    static bool placeholderShown(QWidget* tab) {
        auto* label = tab->findChild<QLabel*>(QStringLiteral("placeholder"));
        return label != nullptr && label->isVisibleTo(tab);
    }
    static LabeledTextField* field(QWidget* within, const QString& label) {
        for (auto* candidate : within->findChildren<LabeledTextField*>()) {
            // Some text fields have no label at all, hence the null check before the text is
            // compared. If nothing matches, the caller gets null, which type reports as a failure.
            if (candidate->label() != nullptr && candidate->label()->text() == label &&
                candidate->isVisibleTo(within)) {
                return candidate;
            }
        }
        return nullptr;
    }
    static void type(LabeledTextField* into, const QString& text) {
        ASSERT_NE(into, nullptr);
        // Selecting the old text first makes the typed keys replace it. An empty text sends no
        // keys and so leaves the old content in place.
        into->field()->selectAll();
        QTest::keyClicks(into->field(), text);
        settle();
    }
    // Fills and saves the user profile through the form.
    void saveUserProfile(ProfileTabs* tabs, const QString& name, const QString& email) {
        // Expects the user tab to be selected and in its view. The form is fetched only after this
        // click, since it belongs to edit mode.
        press(userTab(tabs), "editButton");
        auto* form = userTab(tabs)->form();
        ASSERT_NE(form, nullptr);
        type(field(form, l10n().name()), name);
        type(form->findChild<FieldPairRow*>(QStringLiteral("emailRow"))->firstField(), email);
        press(userTab(tabs), "saveButton");
        // Saving finishes later than the click, and leaving edit mode is its visible end. The
        // settle after it lets the tab switch back to its view before the caller reads rows.
        ASSERT_TRUE(test::spinUntil([&] { return !user().state().isEditing; }));
        settle();
    }
    void shoot(const QString& name) {
        // Does nothing if the variable is unset or empty. The folder has to exist already: saving
        // a pixmap creates no directories, and its result is not checked.
        const QByteArray folder = qgetenv("HC_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            settle();
            top()->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        }
    }

    // Declared before root, so it exists before any RootApp is built and is destroyed after it.
    test::VirtualTime time;
    std::unique_ptr<RootApp> root;
    // The fixture keeps a handle to the same object it registers, so a test can change the file
    // between two picks.
    std::shared_ptr<ScriptedFileSelector> selector = std::make_shared<ScriptedFileSelector>();
};

TEST_F(ProfilePageTest, TabsFollowTheEditionAndEveryOpeningStartsAtTheUserTab) {
    for (const bool cloud : {false, true}) {
        SCOPED_TRACE(cloud);
        start(cloud);
        auto* tabs = open();
        ASSERT_NE(tabs, nullptr);
        // The cloud edition adds the account tab at index 3; the first three tabs are the same in
        // both editions.
        ASSERT_EQ(tabs->tabBar()->count(), cloud ? 4 : 3);
        EXPECT_EQ(tabs->tabBar()->tabText(0), l10n().profile());
        EXPECT_EQ(tabs->tabBar()->tabText(1), l10n().company());
        EXPECT_EQ(tabs->tabBar()->tabText(2), l10n().settings());
        EXPECT_NE(userTab(tabs), nullptr);
        EXPECT_TRUE(root->navigator().routes().back().barrierDismissible);
        selectTab(tabs, 1);
        EXPECT_NE(companyTab(tabs), nullptr);
        selectTab(tabs, 2);
        EXPECT_NE(qobject_cast<PrivacyOverviewPage*>(tabs->tabContent()), nullptr);
        if (cloud) {
            selectTab(tabs, 3);
            EXPECT_NE(tabs->tabContent()->findChild<AccountPage*>(), nullptr);
        }
        // Closing on the company tab gives the check after reopening its meaning: a remembered
        // selection would come back as index 1, not 0.
        selectTab(tabs, 1);
        navigateBack(top());
        settle();
        // The old pointer belonged to the page that was just closed, so it is replaced here.
        tabs = open();
        EXPECT_EQ(tabs->selectedTabIndex(), 0);
        EXPECT_NE(userTab(tabs), nullptr) << "reopened at the user tab";
        navigateBack(top());
        settle();
        // Ends this edition's root before the next round configures the other one.
        root.reset();
    }
}

TEST_F(ProfilePageTest, ANarrowWindowShowsTheNoticeInsteadOfTheTabs) {
    start(false, 600);
    // Shown directly rather than through open, whose null result could not tell a missing page
    // from a page without tabs.
    showAppDialog(top(), new ProfilePage);
    settle();
    auto* page = qobject_cast<ProfilePage*>(top());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->tabs(), nullptr);
    EXPECT_NE(page->findChild<NarrowWidthNotice*>(), nullptr);
    EXPECT_TRUE(root->navigator().routes().back().barrierDismissible);
}

TEST_F(ProfilePageTest, EmptyViewsShowPlaceholdersDashesAndCreateButtons) {
    start();
    auto* tabs = open();
    auto* tab = userTab(tabs);
    EXPECT_TRUE(placeholderShown(tab));
    const QString dash = QStringLiteral("-");
    // Seven rows: five with a label, then two continuing the address with an empty label, which
    // read "=-". An empty second e-mail adds no row, otherwise it would stand at index 1.
    EXPECT_EQ(rows(tab), (QStringList{l10n().email() + ":=" + dash, l10n().phoneNumber() + ":=" + dash,
                                      l10n().mobileNumber() + ":=" + dash, l10n().fax() + ":=" + dash,
                                      l10n().address() + ":=" + dash, "=" + dash, "=" + dash}))
        << "no second-value rows, the joined blank of zip code and city shows as a dash";
    EXPECT_EQ(buttonText(tab, "editButton"), l10n().createNewProfile());
    shoot("profile_user_view_empty");

    selectTab(tabs, 1);
    auto* companyView = companyTab(tabs);
    EXPECT_TRUE(placeholderShown(companyView));
    // Checks only the ends of the rows, so each must show a dash whatever its label; the count
    // below makes sure that rows were found at all.
    for (const auto& row : rows(companyView)) {
        EXPECT_TRUE(row.endsWith("=-")) << row.toStdString();
    }
    EXPECT_EQ(rows(companyView).size(), 11);
    EXPECT_EQ(buttonText(companyView, "editButton"), l10n().addNewCompany());
    shoot("profile_company_view_empty");
}

TEST_F(ProfilePageTest, PartlyFilledProfilesShowTheirRowsAndTheEditButton) {
    // Only a second e-mail and a fax on the user side; only a city (and a single-blank title) on the
    // company side.
    start();
    // Drives the controllers without opening the dialog. The edit has to start first: the changes
    // go to the edited profile, and only the save request carries them over to the stored one.
    user().add(UserProfileEditStarted{});
    user().add(SecondEmailChanged{"second@example.com"});
    user().add(UserFaxChanged{"0301"});
    user().add(UserProfileSaveRequested{});
    company().add(CompanyProfileEditStarted{});
    company().add(CompanyCityChanged{"Brackenfeld"});
    company().add(ContactTitleChanged{" "});
    company().add(CompanyProfileSaveRequested{});
    // Waits for the stored values as well as the end of editing, because "not editing" could also
    // hold before the events have been handled.
    ASSERT_TRUE(test::spinUntil([&] {
        return user().state().storedProfile.fax == "0301" && !user().state().isEditing &&
               company().state().storedProfile.city == "Brackenfeld" && !company().state().isEditing;
    }));
    auto* tabs = open();
    auto* tab = userTab(tabs);
    // A second e-mail and a fax do not remove the user placeholder, whereas a city alone is enough
    // to remove the company one further down.
    EXPECT_TRUE(placeholderShown(tab));
    const auto userRows = rows(tab);
    // Guards the indexes below. The second e-mail takes index 1 and moves the fax from 3 to 4:
    // e-mail, second e-mail, phone, mobile, fax.
    ASSERT_GE(userRows.size(), 5);
    EXPECT_EQ(userRows[0], l10n().email() + ":=-");
    EXPECT_EQ(userRows[1], "=second@example.com");
    EXPECT_EQ(userRows[4], l10n().fax() + ":=0301");
    EXPECT_EQ(buttonText(tab, "editButton"), l10n().edit());

    selectTab(tabs, 1);
    auto* companyView = companyTab(tabs);
    EXPECT_FALSE(placeholderShown(companyView));
    bool cityShown = false;
    // Zip code and city share one label, joined by a blank. With no zip code the text is "
    // Brackenfeld", so the comparison includes the leading blank.
    for (auto* label : companyView->findChildren<QLabel*>()) {
        cityShown = cityShown || label->text() == " Brackenfeld";
    }
    EXPECT_TRUE(cityShown) << "the city after the (empty) zip code and its blank";
    EXPECT_EQ(rows(companyView).at(0), l10n().contact() + "=-") << "a single blank shows as a dash";
    EXPECT_EQ(buttonText(companyView, "editButton"), l10n().edit());
}

TEST_F(ProfilePageTest, TheSecondEmailFieldStaysHiddenUntilThePlusAndTheMinusEmptiesIt) {
    start();
    user().add(UserProfileEditStarted{});
    user().add(SecondEmailChanged{"second@example.com"});
    user().add(UserProfileSaveRequested{});
    ASSERT_TRUE(
        test::spinUntil([&] { return user().state().storedProfile.secondEmail == "second@example.com"; }));
    auto* tabs = open();
    EXPECT_TRUE(rows(userTab(tabs)).contains("=second@example.com")) << "shown in the view";

    press(userTab(tabs), "editButton");
    auto* form = userTab(tabs)->form();
    ASSERT_NE(form, nullptr);
    auto* emailRow = form->findChild<FieldPairRow*>(QStringLiteral("emailRow"));
    // The stored second e-mail does not open its field by itself; the form starts with the single
    // field even though the view shows the value.
    EXPECT_EQ(emailRow->secondField(), nullptr) << "hidden in the form";
    shoot("profile_user_form");
    // One button does both jobs: this click reveals the second field with its stored value, and
    // from then on the button carries the remove icon.
    emailRow->addRemoveButton()->click();
    settle();
    // Fetched again from the current form after each click, so the checks do not rest on a row
    // taken before the change.
    emailRow = userTab(tabs)->form()->findChild<FieldPairRow*>(QStringLiteral("emailRow"));
    ASSERT_NE(emailRow->secondField(), nullptr);
    EXPECT_EQ(emailRow->secondField()->field()->text(), "second@example.com");
    EXPECT_EQ(emailRow->addRemoveButton()->assetPath(), QString::fromLatin1(kRemoveIconAsset));

    emailRow->addRemoveButton()->click();
    settle();
    emailRow = userTab(tabs)->form()->findChild<FieldPairRow*>(QStringLiteral("emailRow"));
    EXPECT_EQ(emailRow->secondField(), nullptr);
    // The minus clears the edited profile only. The stored address goes away with the save below.
    EXPECT_EQ(user().state().editedProfile.secondEmail, "");
    press(userTab(tabs), "saveButton");
    ASSERT_TRUE(test::spinUntil([&] { return !user().state().isEditing; }));
    settle();
    EXPECT_EQ(user().state().storedProfile.secondEmail, "");
    EXPECT_FALSE(rows(userTab(tabs)).contains("=second@example.com"));
}

TEST_F(ProfilePageTest, TheReuseSwitchAndTheSaveButtonSetTheCompanyContactPerson) {
    start();
    auto* tabs = open();
    saveUserProfile(tabs, "Ada Lovelace", "ada@example.com");
    press(userTab(tabs), "reuseSwitch");
    ASSERT_TRUE(test::spinUntil([&] { return user().state().reuseContactDataForCompanyTab; }));
    // Read right after the switch has turned on, with no save in between: turning it on copies the
    // name into the stored company profile.
    EXPECT_EQ(company().state().storedProfile.contactPerson.name, "Ada Lovelace") << "at once";
    selectTab(tabs, 1);
    auto companyRows = rows(companyTab(tabs));
    EXPECT_TRUE(companyRows.contains("=Ada Lovelace"));
    EXPECT_TRUE(companyRows.contains(l10n().email() + ":=ada@example.com"));
    shoot("profile_company_view_filled");

    // Reuse off, then saving the user profile empties the company's contact person.
    selectTab(tabs, 0);
    press(userTab(tabs), "reuseSwitch");
    ASSERT_TRUE(test::spinUntil([&] { return !user().state().reuseContactDataForCompanyTab; }));
    saveUserProfile(tabs, "Ada King", "king@example.com");
    EXPECT_EQ(user().state().storedProfile.name, "Ada King");
    selectTab(tabs, 1);
    // Expects a dash in every company row, not just those of the contact person, because this test
    // never fills in anything else on the company side.
    for (const auto& row : rows(companyTab(tabs))) {
        EXPECT_TRUE(row.endsWith("=-")) << row.toStdString();
    }
}

TEST_F(ProfilePageTest, TheDataSavingRowFollowsTheEditionAndTheSignIn) {
    struct Case {
        bool cloud, signedIn, shown, enabled;
    };
    // The row is missing without cloud services, shown but disabled when signed out, and enabled
    // once signed in.
    for (const auto& c :
         {Case{false, false, false, false}, Case{true, false, true, false}, Case{true, true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.cloud << c.signedIn);
        start(c.cloud);
        if (c.signedIn) {
            auth->signIn(CloudUser{"u1", std::nullopt, std::string("a@b.c")});
            // The sign-in reaches the controller through its status, so the dialog is opened only
            // after that has become authenticated.
            ASSERT_TRUE(test::spinUntil([&] {
                return provided<AuthStatusController>(root.get()).state().status ==
                       AuthenticationStatus::authenticated;
            }));
        }
        auto* tabs = open();
        auto* toggle = userTab(tabs)->findChild<ToggleSwitch*>(QStringLiteral("dataSavingSwitch"));
        ASSERT_EQ(toggle != nullptr, c.shown);
        // The first case has no switch, so its state and label are checked in the other two only.
        if (toggle != nullptr) {
            EXPECT_EQ(toggle->isEnabled(), c.enabled);
            auto* label = userTab(tabs)->findChild<QLabel*>(QStringLiteral("dataSavingSwitchLabel"));
            // The label takes the primaryContainer colour exactly when the switch is disabled. For
            // the enabled case the comparison has to be false.
            EXPECT_EQ(label->palette().color(QPalette::WindowText) == currentTheme().scheme.primaryContainer,
                      !c.enabled);
        }
        if (c.cloud && !c.signedIn) {
            shoot("profile_user_view_signed_out");
        }
        navigateBack(top());
        settle();
        root.reset();
    }
}

TEST_F(ProfilePageTest, EditModeSurvivesTabSwitchesAndClosingAndAnSvgPickShowsOneError) {
    start();
    auto* tabs = open();
    press(userTab(tabs), "editButton");
    type(field(userTab(tabs)->form(), l10n().name()), "Half typed");
    selectTab(tabs, 1);
    press(companyTab(tabs), "editButton");
    ASSERT_NE(companyTab(tabs)->form(), nullptr);
    shoot("profile_company_form");
    selectTab(tabs, 0);
    ASSERT_NE(userTab(tabs)->form(), nullptr) << "still editing";
    EXPECT_EQ(field(userTab(tabs)->form(), l10n().name())->field()->text(), "Half typed");
    // Both profiles are in edit mode when the dialog closes. Their controllers come from the root,
    // not from the dialog, so the edits outlive the widgets that showed them.
    navigateBack(top());
    settle();
    tabs = open();
    ASSERT_NE(userTab(tabs)->form(), nullptr) << "closing neither saves nor discards";
    EXPECT_EQ(user().state().storedProfile.name, "");
    selectTab(tabs, 1);
    ASSERT_NE(companyTab(tabs)->form(), nullptr);

    test::TempDir folder;
    selector->file = folder.path() / "logo.svg";
    // The file really exists and has content, so the error cannot come from a missing or empty
    // file.
    test::writeFile(*selector->file, "<svg/>");
    const int routesBefore = root->navigator().routes().size();
    press(companyTab(tabs), "pickPictureButton");
    // Waits for the first new route, then settles before counting, so that a second error dialog
    // would have time to appear and break the equality.
    ASSERT_TRUE(test::spinUntil([&] { return int(root->navigator().routes().size()) > routesBefore; }));
    settle();
    EXPECT_EQ(int(root->navigator().routes().size()), routesBefore + 1) << "one error dialog";
    auto* error = qobject_cast<InfoDialog*>(top());
    ASSERT_NE(error, nullptr);
    // A refused pick leaves the edited profile without a picture, and so there is no remove button
    // either.
    EXPECT_TRUE(company().state().editedProfile.profilePicture.isEmpty());
    EXPECT_EQ(companyTab(tabs)->findChild<QPushButton*>(QStringLiteral("removePictureButton")), nullptr);
    error->closeButton()->click();
    settle();

    // A readable image shows the remove button; removing hides it again.
    selector->file = folder.path() / "logo.png";
    // A real image of 4 by 4 pixels; QImage picks the PNG format from the file's suffix.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(QString::fromStdString(selector->file->string()));
    press(companyTab(tabs), "pickPictureButton");
    // The picture arrives some time after the click. The settle then lets the remove button
    // appear, which press needs, as it looks for the button once and does not wait.
    ASSERT_TRUE(test::spinUntil([&] { return !company().state().editedProfile.profilePicture.isEmpty(); }));
    settle();
    press(companyTab(tabs), "removePictureButton");
    EXPECT_TRUE(company().state().editedProfile.profilePicture.isEmpty());
    EXPECT_EQ(companyTab(tabs)->findChild<QPushButton*>(QStringLiteral("removePictureButton")), nullptr);
}

TEST_F(ProfilePageTest, FromTheSideMenuToADeletedCompanyProfile) {
    start();
    // Takes the menu from the home page's split layout, so this test opens the profile by a click
    // where the others use open.
    auto* menu = qobject_cast<SideMenu*>(top()->findChild<SplitPanelLayout*>()->sideMenu());
    ASSERT_NE(menu, nullptr);
    // With no user profile stored, the menu entry is found under the noUser text.
    menu->item(l10n().noUser())->button()->click();
    settle();
    auto* page = qobject_cast<ProfilePage*>(top());
    ASSERT_NE(page, nullptr);
    auto* tabs = page->tabs();
    saveUserProfile(tabs, "Ada Lovelace", "ada@example.com");
    shoot("profile_user_view_filled");
    // Reuse stays on until the end of this test, so the deletion below also has to clear a contact
    // person that was copied from the user profile.
    press(userTab(tabs), "reuseSwitch");
    ASSERT_TRUE(test::spinUntil([&] { return user().state().reuseContactDataForCompanyTab; }));
    selectTab(tabs, 1);
    EXPECT_TRUE(rows(companyTab(tabs)).contains("=Ada Lovelace"));

    press(companyTab(tabs), "editButton");
    type(field(companyTab(tabs)->form(), l10n().companyName()), "Tessmer");
    // Cancelling the confirmation deletes nothing and stays in the form.
    press(companyTab(tabs), "deleteButton");
    // The confirmation is a route of its own above the profile page, so it is found through top()
    // and not inside the tab.
    auto* confirm = qobject_cast<ProfileDeleteDialog*>(top());
    ASSERT_NE(confirm, nullptr);
    shoot("profile_delete_confirmation");
    confirm->cancelButton()->click();
    settle();
    EXPECT_TRUE(company().state().isEditing);
    EXPECT_EQ(company().state().editedProfile.name, "Tessmer");

    press(companyTab(tabs), "deleteButton");
    confirm = qobject_cast<ProfileDeleteDialog*>(top());
    ASSERT_NE(confirm, nullptr);
    confirm->deleteButton()->click();
    // Deleting also ends edit mode, which serves as the sign that it is done.
    ASSERT_TRUE(test::spinUntil([&] { return !company().state().isEditing; }));
    settle();
    EXPECT_EQ(qobject_cast<ProfilePage*>(top()), page) << "the confirmation closed, the profile stays";
    // Equal to a default profile, so the typed company name and the copied contact person are both
    // gone.
    EXPECT_EQ(company().state().storedProfile, CompanyProfile{});
    EXPECT_TRUE(placeholderShown(companyTab(tabs)));
    EXPECT_EQ(buttonText(companyTab(tabs), "editButton"), l10n().addNewCompany());
}

} // namespace
} // namespace hc
