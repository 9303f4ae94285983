/*
 * Draws the company and the user profile tabs, each as a read-only view of the stored profile or
 * as a form on the edited one. What the user does in a form goes to the controller as an event,
 * and the tab's stateChanged() then decides whether the widgets must be built again. Typing causes
 * no rebuild, so a field keeps its focus and cursor; a change of mode, picture or language does.
 * The user tab also passes its data to the company controller for the contact person. The helpers
 * at the top make the rows and buttons that both tabs share.
 */
#include "app/account/profile_tabs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/account/auth_status_controller.h"
#include "app/base/company_config.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kDividerIndent = 20;
constexpr int kBlockGap = 15;
constexpr int kButtonIconSize = 25;
constexpr int kCompanyButtonWidth = 200;
constexpr int kUserButtonWidth = 190;
constexpr int kButtonGap = 10;
constexpr int kSwitchEndGap = 10;
constexpr const char* kEditIcon = "assets/icons/Norvell-Icons_Edit-No_active.svg";
constexpr const char* kDeleteIcon = "assets/icons/Norvell-Icons_Delete-No_active.svg";

// Reads the bytes as UTF-8, the counterpart of toStdString(), which the fields use for the way
// back.
QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// An empty value and a single blank both show as "-".
QString shown(const std::string& value) {
    // The single blank comes from joined values: an empty zip code and an empty city give "" + " "
    // + "", which is " ".
    return value.empty() || value == " " ? QStringLiteral("-") : text(value);
}

QString withColon(const QString& label) {
    return label + QLatin1Char(':');
}

// The line sits in a box of its own because the box's margins supply the indent; without the
// indent it runs across the full width.
QWidget* divider(bool indented) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    const int indent = indented ? kDividerIndent : 0;
    layout->setContentsMargins(indent, 4, indent, 4);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setFixedHeight(1);
    layout->addWidget(line);
    return box;
}

// A label in two fifths of the row (cut with an ellipsis) and the value in three fifths.
QWidget* valueRow(const QString& label, const std::string& value, bool elideValue) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("valueRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* name = new ElidedLabel(label);
    name->setObjectName(QStringLiteral("rowLabel"));
    layout->addWidget(name, 2);
    QLabel* valueLabel = nullptr;
    // An elided value stays on one line and is cut, as in the user view; otherwise it wraps and
    // the row grows, as in the company view.
    if (elideValue) {
        valueLabel = new ElidedLabel(shown(value));
    } else {
        valueLabel = new QLabel(shown(value));
        // Without this, QLabel guesses the format, and a typed value such as "<b>x</b>" would be
        // shown as bold text instead of as written.
        valueLabel->setTextFormat(Qt::PlainText);
        valueLabel->setWordWrap(true);
    }
    valueLabel->setObjectName(QStringLiteral("rowValue"));
    layout->addWidget(valueLabel, 3);
    return row;
}

QLabel* plainLabel(const QString& value) {
    auto* label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The style is a pointer to a member of the text theme, such as &TextTheme::titleLarge. The font
// is read once, when the label is made, so a later change of theme reaches it when the label is
// built again.
QLabel* styledLabel(const QString& value, TextStyle TextTheme::*style) {
    auto* label = plainLabel(value);
    label->setFont(currentTheme().font(currentTheme().text.*style));
    return label;
}

QLabel* placeholder(const QString& value, Qt::Alignment alignment) {
    auto* label = plainLabel(value);
    label->setObjectName(QStringLiteral("placeholder"));
    QFont font = label->font();
    font.setItalic(true);
    label->setFont(font);
    label->setAlignment(alignment);
    return label;
}

// A scroll area whose bar stays visible, holding the column.
QScrollArea* scrolled(QWidget* column) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget() makes the area the owner of the column and switches the column's background fill
    // on, so the fill has to be switched off after this call and not before.
    area->setWidget(column);
    // The dialog's surface shows through.
    column->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

// Makes a button without a parent, which the layout it is added to supplies later. The style is
// therefore taken from the owner, which is already in place.
QPushButton* button(const QString& label, const char* name, std::function<void()> action, QWidget* owner,
                    bool bordered = false) {
    auto* pressed = new QPushButton(label);
    pressed->setObjectName(QString::fromLatin1(name));
    pressed->setStyleSheet(bordered ? outlinedAccentButtonStyle(owner) : filledButtonStyle(owner));
    // The owner is the context of the connection, so the action, which may capture the owner, can
    // no longer run once the owner is destroyed.
    QObject::connect(pressed, &QPushButton::clicked, owner, [action = std::move(action)] { action(); });
    return pressed;
}

QPushButton* iconButton(const QString& label, const char* icon, const char* name,
                        std::function<void()> action, QWidget* owner) {
    auto* pressed = button(label, name, std::move(action), owner);
    // The icon is drawn at the size it is shown at and in the owner's tint. Both are fixed when
    // the button is made.
    pressed->setIcon(QPixmap::fromImage(
        renderSvgAsset(QString::fromLatin1(icon), {kButtonIconSize, kButtonIconSize}, iconTint(owner))));
    pressed->setIconSize({kButtonIconSize, kButtonIconSize});
    return pressed;
}

// The header or top row: the picture column in one third, the rest in two thirds.
QHBoxLayout* thirdsRow(QWidget* picture, QLayout* rest) {
    auto* row = new QHBoxLayout;
    // Aligned to the top, so the picture stays level with the first line when the other column is
    // taller.
    row->addWidget(picture, 1, Qt::AlignTop);
    row->addLayout(rest, 2);
    return row;
}

// The form's picture column: the avatar, the change button and, while there is a picture, the remove
// button.
QWidget* pictureColumn(const QByteArray& picture, std::function<void()> pick, std::function<void()> remove,
                       QWidget* owner) {
    const auto& l10n = localizationsOf(owner);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProfileAvatar(picture), 0, Qt::AlignHCenter);
    layout->addWidget(iconButton(l10n.edit(), kEditIcon, "pickPictureButton", std::move(pick), owner));
    // Decided when the column is built, which is why a tab must rebuild its form when the picture
    // comes or goes.
    if (!picture.isEmpty()) {
        layout->addWidget(
            iconButton(l10n.delete_(), kDeleteIcon, "removePictureButton", std::move(remove), owner));
    }
    layout->addStretch(1);
    return column;
}

QWidget* avatarColumn(const QByteArray& picture) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ProfileAvatar(picture), 0, Qt::AlignHCenter);
    return column;
}

// Makes a text field that reports each edit as an Event: with CompanyCityChanged, typing "Bonn"
// ends in CompanyCityChanged{"Bonn"}. The value is just the starting text; later changes of the
// state do not reach the field. The controller is captured by reference and must outlive it.
template <class Event, class Controller>
LabeledTextField* field(Controller& controller, const std::string& value, std::optional<QString> label) {
    return new LabeledTextField(
        text(value), [&controller](const QString& typed) { controller.add(Event{typed.toStdString()}); },
        std::move(label));
}

// A row of a label (two fifths) and the fields beneath each other (three fifths).
QHBoxLayout* labelledBlock(const QString& label, const std::vector<QWidget*>& fields) {
    auto* row = new QHBoxLayout;
    auto* name = new ElidedLabel(label);
    // Keeps the label beside the first field when several are stacked in the block.
    row->addWidget(name, 2, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    for (auto* widget : fields) {
        column->addWidget(widget);
    }
    row->addLayout(column, 3);
    return row;
}

// Zip code (two fifths) and city (three fifths), 5 apart.
QWidget* zipCityRow(QWidget* zip, QWidget* city) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(zip, 2);
    layout->addWidget(city, 3);
    return row;
}

// Joins the two for the company header, which shows the result as it is; a lone blank does not
// become "-" here, unlike in valueRow().
QString zipAndCity(const std::string& zip, const std::string& city) {
    return text(zip) + QLatin1Char(' ') + text(city);
}

// Cancel and delete side by side, then save across the width.
void formButtons(QVBoxLayout& column, QWidget* owner, std::function<void()> cancel,
                 std::function<void()> deleteConfirmed, std::function<void()> save) {
    const auto& l10n = localizationsOf(owner);
    column.addWidget(divider(false));
    auto* pair = new QHBoxLayout;
    pair->setSpacing(kButtonGap);
    pair->addWidget(button(l10n.cancel(), "cancelButton", std::move(cancel), owner), 1);
    // Pressing delete just opens the confirmation; the deletion itself runs from there. Cancel and
    // save act at once.
    pair->addWidget(button(
                        l10n.deleteProfile(), "deleteButton",
                        [owner, deleteConfirmed = std::move(deleteConfirmed)] {
                            // The action is copied into the dialog and not moved, because the user
                            // can dismiss the dialog and press delete again.
                            showAppDialog(owner, new ProfileDeleteDialog(deleteConfirmed));
                        },
                        owner),
                    1);
    column.addLayout(pair);
    column.addWidget(button(l10n.save(), "saveButton", std::move(save), owner));
}

// The view's bottom button (create or edit), `width` wide.
QPushButton* editButton(const QString& label, int width, std::function<void()> action, QWidget* owner) {
    auto* pressed = button(label, "editButton", std::move(action), owner);
    // The width does not depend on the text, so the button keeps its size when its label changes
    // between create and edit.
    pressed->setFixedWidth(width);
    return pressed;
}

void showPictureError(QWidget* owner) {
    // Hands over the functions that return the texts and not the texts themselves, so the dialog
    // can ask for them in its own language context.
    showAppDialog(owner, new InfoDialog(&AppLocalizations::error, &AppLocalizations::unsupportedImageFormat));
}

} // namespace

// Sets up the empty layout and builds nothing, because build() belongs to the derived class, whose
// part does not exist yet at this point. The derived constructors start the first build.
ProfileTabBase::ProfileTabBase(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// Replaces the whole content with a new build. The old content is hidden and taken out at once but
// deleted later, since the rebuild may have been set off by a button inside it whose click is
// still being handled.
void ProfileTabBase::rebuild() {
    if (m_content != nullptr) {
        m_content->hide();
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = build();
    layout()->addWidget(m_content);
}

// ---- company ----

CompanyProfileForm::CompanyProfileForm(const CompanyProfileState& state, QWidget* parent) : QWidget(parent) {
    auto& c = provided<CompanyProfileController>(this);
    const auto& l10n = localizationsOf(this);
    // The fields start from the edited profile and not the stored one, so a rebuild in the middle
    // of editing, for a new language or picture, brings back what was typed.
    const auto& edited = state.editedProfile;
    const auto& contact = edited.contactPerson;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);

    auto* details = new QVBoxLayout;
    details->addWidget(field<CompanyNameChanged>(c, edited.name, l10n.companyName()));
    details->addWidget(field<CompanyCustomerNumberChanged>(c, edited.customerNumber, l10n.customerNumber()));
    details->addWidget(field<CompanyStreetChanged>(c, edited.street, l10n.streetHouseNumber()));
    details->addWidget(zipCityRow(field<CompanyZipCodeChanged>(c, edited.zipCode, l10n.zipCode()),
                                  field<CompanyCityChanged>(c, edited.city, l10n.city())));
    details->addWidget(field<CompanyCountryChanged>(c, edited.country, l10n.country()));
    details->addWidget(field<CompanyWebsiteChanged>(c, edited.website, l10n.website()));
    // Both picture buttons just add events. The new picture appears when the tab sees it in the
    // state and builds the form again.
    column->addLayout(thirdsRow(pictureColumn(
                                    edited.profilePicture, [&c] { c.add(CompanyLogoPickRequested{}); },
                                    [&c] { c.add(CompanyLogoRemoved{}); }, this),
                                details));
    column->addWidget(divider(true));
    column->addLayout(
        labelledBlock(withColon(l10n.contact()),
                      {field<ContactTitleChanged>(c, contact.title, l10n.title()),
                       field<ContactNameChanged>(c, contact.name, l10n.name()),
                       field<ContactProfessionChanged>(c, contact.profession, l10n.jobPosition()),
                       field<ContactDepartmentChanged>(c, contact.department, l10n.department())}));
    column->addLayout(
        labelledBlock(withColon(l10n.address()),
                      {field<ContactStreetChanged>(c, contact.street, l10n.streetHouseNumber()),
                       zipCityRow(field<ContactZipCodeChanged>(c, contact.zipCode, l10n.zipCode()),
                                  field<ContactCityChanged>(c, contact.city, l10n.city())),
                       field<ContactCountryChanged>(c, contact.country, l10n.country())}));
    column->addWidget(divider(true));
    // This field and the three below have no label of their own, as the label of the row already
    // names them.
    column->addLayout(
        labelledBlock(withColon(l10n.email()), {field<ContactEmailChanged>(c, contact.email, std::nullopt)}));
    column->addLayout(
        labelledBlock(withColon(l10n.phoneNumber()),
                      {field<ContactPhoneNumberChanged>(c, contact.phoneNumber, std::nullopt)}));
    column->addLayout(
        labelledBlock(withColon(l10n.mobileNumber()),
                      {field<ContactMobilePhoneNumberChanged>(c, contact.mobilePhoneNumber, std::nullopt)}));
    column->addLayout(
        labelledBlock(withColon(l10n.fax()), {field<ContactFaxChanged>(c, contact.fax, std::nullopt)}));
    formButtons(
        *column, this, [&c] { c.add(CompanyProfileEditCancelled{}); },
        [&c] { c.add(CompanyProfileDeleteRequested{}); }, [&c] { c.add(CompanyProfileSaveRequested{}); });
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrolled(inner));
}

// m_shown holds the state the widgets on screen were built from. It is initialised through
// m_controller, which must therefore stay declared before it.
CompanyProfileTab::CompanyProfileTab(QWidget* parent)
    : ProfileTabBase(parent), m_controller(provided<CompanyProfileController>(this)),
      m_shown(m_controller.state()) {
    // The constructor has no other build, so the first content also comes from this function.
    followLanguage(this, [this] { rebuild(); });
    connect(&m_controller, &StateControllerBase::stateChanged, this, [this] { stateChanged(); });
}

void CompanyProfileTab::stateChanged() {
    const auto& state = m_controller.state();
    // Typing changes only the edited texts, which the form's fields already show.
    const bool rebuildForm = !state.isEditing || state.isEditing != m_shown.isEditing ||
                             state.editedProfile.profilePicture != m_shown.editedProfile.profilePicture;
    const bool failed = state.isEditing && state.status == ProcessStatus::failure;
    // Replaced after the comparisons above, which need the state of the widgets on screen. Typing
    // one letter in the name leaves the mode and the picture equal, so nothing is rebuilt;
    // starting to edit turns isEditing from false to true and brings up the form.
    m_shown = state;
    if (rebuildForm) {
        rebuild();
    }
    // While editing, a failed status is taken as a failed picture pick and shown in a dialog.
    // Saving has a status of its own, reported in a bar below.
    if (failed) {
        showPictureError(this);
    }
    if (state.saveStatus == ProcessStatus::failure) {
        showErrorSnackBar(this, localizationsOf(this).savingDataFailed());
    }
}

// Returns the form or the view without a place in the layout; rebuild() puts it there.
QWidget* CompanyProfileTab::build() {
    // Taken again here because a change of language rebuilds without passing through
    // stateChanged().
    m_shown = m_controller.state();
    if (m_shown.isEditing) {
        return new CompanyProfileForm(m_shown, this);
    }
    auto& c = m_controller;
    const auto& l10n = localizationsOf(this);
    const auto& stored = m_shown.storedProfile;
    const auto& contact = stored.contactPerson;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);

    auto* details = new QVBoxLayout;
    // The picture and the contact person do not count, so a company with nothing but a logo shows
    // the logo beside the placeholder.
    const bool headerEmpty = stored.name.empty() && stored.customerNumber.empty() && stored.street.empty() &&
                             stored.zipCode.empty() && stored.city.empty() && stored.country.empty() &&
                             stored.website.empty();
    if (headerEmpty) {
        details->addWidget(placeholder(l10n.noCompanyDataAvailable(), Qt::AlignLeft | Qt::AlignVCenter));
    } else {
        details->addWidget(styledLabel(text(stored.name), &TextTheme::headlineSmall));
        details->addSpacing(kBlockGap);
        // The header lines are shown as stored: an empty customer number leaves the bare label,
        // with no "-" in its place.
        details->addWidget(
            plainLabel(l10n.customerNumber() + QStringLiteral(": ") + text(stored.customerNumber)));
        details->addSpacing(kBlockGap);
        details->addWidget(plainLabel(text(stored.street)));
        details->addWidget(plainLabel(zipAndCity(stored.zipCode, stored.city)));
        details->addWidget(plainLabel(text(stored.country)));
        details->addSpacing(kBlockGap);
        details->addWidget(plainLabel(text(stored.website)));
    }
    details->addStretch(1);
    column->addLayout(thirdsRow(avatarColumn(stored.profilePicture), details));
    column->addWidget(divider(true));
    column->addWidget(valueRow(l10n.contact(), contact.title, false));
    // The rows that continue a group have an empty label, which still takes its two fifths and
    // keeps the values in line.
    column->addWidget(valueRow({}, contact.name, false));
    column->addWidget(valueRow({}, contact.profession, false));
    column->addWidget(valueRow({}, contact.department, false));
    column->addWidget(valueRow(l10n.address(), contact.street, false));
    // The blank is always added, so with both parts empty the value is " " and the row shows "-".
    column->addWidget(valueRow({}, contact.zipCode + " " + contact.city, false));
    column->addWidget(valueRow({}, contact.country, false));
    column->addWidget(divider(true));
    column->addWidget(valueRow(withColon(l10n.email()), contact.email, false));
    column->addWidget(valueRow(withColon(l10n.phoneNumber()), contact.phoneNumber, false));
    column->addWidget(valueRow(withColon(l10n.mobileNumber()), contact.mobilePhoneNumber, false));
    column->addWidget(valueRow(withColon(l10n.fax()), contact.fax, false));
    column->addStretch(1);

    // The button sits outside the scroll area, so it stays in reach however long the profile is.
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrolled(inner), 1);
    layout->addWidget(divider(false));
    // Compares the whole profile with a default one, whereas headerEmpty looks at the header
    // texts. A profile with a contact name alone shows the placeholder above but offers edit here.
    const bool nothingStored = stored == CompanyProfile{};
    layout->addWidget(editButton(
                          nothingStored ? l10n.addNewCompany() : l10n.edit(), kCompanyButtonWidth,
                          [&c] { c.add(CompanyProfileEditStarted{}); }, this),
                      0, Qt::AlignHCenter);
    return view;
}

// ---- user ----

UserProfileForm::UserProfileForm(const UserProfileState& state, QWidget* parent) : QWidget(parent) {
    auto& c = provided<UserProfileController>(this);
    // Needed for saving, which also updates the contact person of the company.
    auto& company = provided<CompanyProfileController>(this);
    const auto& l10n = localizationsOf(this);
    const auto& edited = state.editedProfile;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);

    auto* details = new QVBoxLayout;
    details->addWidget(field<UserTitleChanged>(c, edited.title, l10n.title()));
    details->addWidget(field<UserNameChanged>(c, edited.name, l10n.name()));
    details->addWidget(field<UserCompanyChanged>(c, edited.company, l10n.company()));
    details->addWidget(field<UserProfessionChanged>(c, edited.profession, l10n.jobPosition()));
    details->addWidget(field<UserDepartmentChanged>(c, edited.department, l10n.department()));
    details->addStretch(1);
    column->addLayout(thirdsRow(pictureColumn(
                                    edited.profilePicture, [&c] { c.add(UserPicturePickRequested{}); },
                                    [&c] { c.add(UserPictureRemoved{}); }, this),
                                details));
    column->addWidget(divider(true));

    // Builds a row of two fields from three events. The first two are passed for their types
    // alone, and new ones are made from the typed text; the third is added to the controller as it
    // is. For the e-mail row, typing in the first field adds UserEmailChanged and in the second
    // SecondEmailChanged.
    const auto pairRow = [&c](const QString& label, const std::string& first, const std::string& second,
                              bool shownSecond, auto firstEvent, auto secondEvent, auto toggleEvent,
                              const char* name) {
        using First = decltype(firstEvent);
        using Second = decltype(secondEvent);
        // Whether the second field shows comes from the state. The toggle adds its event, the flag
        // changes, and stateChanged() builds the form again with or without the field.
        auto* row = new FieldPairRow(
            withColon(label), text(first), text(second),
            [&c](const QString& typed) { c.add(First{typed.toStdString()}); }, shownSecond,
            [&c, toggleEvent] { c.add(toggleEvent); },
            [&c](const QString& typed) { c.add(Second{typed.toStdString()}); });
        row->setObjectName(QString::fromLatin1(name));
        return row;
    };
    column->addWidget(pairRow(l10n.email(), edited.email, edited.secondEmail, state.showSecondEmail,
                              UserEmailChanged{}, SecondEmailChanged{}, SecondEmailToggled{}, "emailRow"));
    column->addWidget(pairRow(l10n.phoneNumber(), edited.phoneNumber, edited.secondPhoneNumber,
                              state.showSecondPhoneNumber, UserPhoneNumberChanged{},
                              SecondPhoneNumberChanged{}, SecondPhoneNumberToggled{}, "phoneRow"));
    column->addWidget(pairRow(l10n.mobileNumber(), edited.mobilePhoneNumber, edited.secondMobilePhoneNumber,
                              state.showSecondMobilePhoneNumber, UserMobilePhoneNumberChanged{},
                              SecondMobilePhoneNumberChanged{}, SecondMobilePhoneNumberToggled{},
                              "mobilePhoneRow"));
    column->addWidget(pairRow(l10n.fax(), edited.fax, edited.secondFax, state.showSecondFax, UserFaxChanged{},
                              SecondFaxChanged{}, SecondFaxToggled{}, "faxRow"));
    column->addWidget(divider(true));
    column->addLayout(labelledBlock(withColon(l10n.address()),
                                    {field<UserStreetChanged>(c, edited.street, l10n.streetHouseNumber()),
                                     zipCityRow(field<UserZipCodeChanged>(c, edited.zipCode, l10n.zipCode()),
                                                field<UserCityChanged>(c, edited.city, l10n.city())),
                                     field<UserCountryChanged>(c, edited.country, l10n.country())}));
    formButtons(
        *column, this, [&c] { c.add(UserProfileEditCancelled{}); },
        [&c] { c.add(UserProfileDeleteRequested{}); },
        [&c, &company] {
            // The company tab's contact person follows the reuse choice before the profile is stored.
            const auto& current = c.state();
            // The edited profile is sent because the stored one lacks these changes until the save
            // has been handled. The event is filled before the save is requested.
            company.add(
                ContactPersonSyncRequested{current.editedProfile, current.reuseContactDataForCompanyTab});
            c.add(UserProfileSaveRequested{});
        });
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrolled(inner));
}

// Works like the company tab, with one more source of change: the sign-in status. As there,
// m_controller must be declared before m_shown, which reads from it.
UserProfileTab::UserProfileTab(QWidget* parent)
    : ProfileTabBase(parent), m_controller(provided<UserProfileController>(this)),
      m_shown(m_controller.state()) {
    followLanguage(this, [this] { rebuild(); });
    connect(&m_controller, &StateControllerBase::stateChanged, this, [this] { stateChanged(); });
    connect(&provided<AuthStatusController>(this), &StateControllerBase::stateChanged, this, [this] {
        // The sign-in status affects the cloud switch of the view and nothing in the form, so a
        // form being edited is left alone and the user's place in it is kept.
        if (!m_controller.state().isEditing) {
            rebuild();
        }
    });
}

void UserProfileTab::stateChanged() {
    const auto& state = m_controller.state();
    // Collects the parts of the state that decide which widgets the form has. Showing the second
    // fax field changes the last flag from false to true, so the tuples differ and the form is
    // rebuilt; a typed letter leaves them equal.
    const auto shownFlags = [](const UserProfileState& s) {
        return std::tuple(s.isEditing, s.showSecondEmail, s.showSecondPhoneNumber,
                          s.showSecondMobilePhoneNumber, s.showSecondFax);
    };
    // Typing changes only the edited texts, which the form's fields already show.
    const bool rebuildForm = !state.isEditing || shownFlags(state) != shownFlags(m_shown) ||
                             state.editedProfile.profilePicture != m_shown.editedProfile.profilePicture;
    const bool failed = state.isEditing && state.status == ProcessStatus::failure;
    // Must follow the comparison, which would otherwise compare the new state with itself.
    m_shown = state;
    if (rebuildForm) {
        rebuild();
    }
    // Comes after the rebuild, so the dialog opens over the content that belongs to the current
    // state.
    if (failed) {
        showPictureError(this);
    }
    if (state.saveStatus == ProcessStatus::failure) {
        showErrorSnackBar(this, localizationsOf(this).savingDataFailed());
    }
}

QWidget* UserProfileTab::build() {
    // A rebuild for a new language or a changed sign-in status does not pass through
    // stateChanged(), so the snapshot is renewed here as well.
    m_shown = m_controller.state();
    if (m_shown.isEditing) {
        return new UserProfileForm(m_shown, this);
    }
    auto& c = m_controller;
    auto& company = provided<CompanyProfileController>(this);
    const auto& l10n = localizationsOf(this);
    // The view shows what is stored; texts still being edited appear in the form alone.
    const auto& stored = m_shown.storedProfile;
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);

    auto* details = new QVBoxLayout;
    // As in the company view, the picture does not count as data here.
    if (stored.title.empty() && stored.name.empty() && stored.company.empty() && stored.profession.empty() &&
        stored.department.empty()) {
        // The stretch lets the placeholder fill the height of the column, so that its centred text
        // stands in the middle.
        details->addWidget(placeholder(l10n.noProfileDataAvailable(), Qt::AlignCenter), 1);
    } else {
        details->addWidget(styledLabel(text(stored.title), &TextTheme::bodySmall));
        details->addWidget(styledLabel(text(stored.name), &TextTheme::headlineSmall));
        details->addSpacing(kBlockGap);
        details->addWidget(plainLabel(text(stored.company)));
        details->addWidget(plainLabel(text(stored.profession)));
        details->addWidget(plainLabel(text(stored.department)));
        details->addStretch(1);
    }
    column->addLayout(thirdsRow(avatarColumn(stored.profilePicture), details));
    column->addWidget(divider(true));
    // The first value has a row even when empty, while the second has one when it is filled. A
    // user without any fax number sees one row with "-", and one with two numbers sees two rows
    // with the label on the first.
    const auto channel = [&](const QString& label, const std::string& first, const std::string& second) {
        column->addWidget(valueRow(withColon(label), first, true));
        if (!second.empty()) {
            column->addWidget(valueRow({}, second, true));
        }
    };
    channel(l10n.email(), stored.email, stored.secondEmail);
    channel(l10n.phoneNumber(), stored.phoneNumber, stored.secondPhoneNumber);
    channel(l10n.mobileNumber(), stored.mobilePhoneNumber, stored.secondMobilePhoneNumber);
    channel(l10n.fax(), stored.fax, stored.secondFax);
    column->addWidget(divider(true));
    column->addWidget(valueRow(withColon(l10n.address()), stored.street, true));
    column->addWidget(valueRow({}, stored.zipCode + " " + stored.city, true));
    column->addWidget(valueRow({}, stored.country, true));
    column->addStretch(1);

    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrolled(inner), 1);
    layout->addWidget(divider(false));

    // Adds a caption and a switch below the scroll area, in the order of the calls. The object
    // name also names the caption: "reuseSwitch" gives "reuseSwitchLabel".
    const auto switchRow = [&](const QString& label, bool on, bool enabled, const char* name,
                               std::function<void(bool)> changed) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, kSwitchEndGap, 0);
        auto* caption = plainLabel(label);
        caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("Label"));
        // Gives the caption another colour when its switch is disabled, so that the text shows it
        // too. WindowText is the role a QLabel draws its text with.
        if (!enabled) {
            QPalette palette = caption->palette();
            palette.setColor(QPalette::WindowText, currentTheme().scheme.primaryContainer);
            caption->setPalette(palette);
        }
        auto* toggle = new ToggleSwitch;
        toggle->setObjectName(QString::fromLatin1(name));
        toggle->setChecked(on);
        toggle->setEnabled(enabled);
        toggle->setFixedSize(24, 14);
        // Connected after setChecked(), so setting the starting value does not count as a choice
        // of the user. Otherwise building the view would add events, and their state changes would
        // build it again.
        connect(toggle, &ToggleSwitch::toggled, this,
                [changed = std::move(changed)](bool value) { changed(value); });
        row->addWidget(caption, 1);
        row->addWidget(toggle);
        layout->addLayout(row);
    };
    switchRow(l10n.takeOverCompanyData(), m_shown.reuseContactDataForCompanyTab, true, "reuseSwitch",
              [&c, &company](bool value) {
                  // The view is open when this runs, so the stored profile is the one to pass on.
                  // The new value comes from the switch, because the state still holds the old
                  // choice until the next line's event is handled.
                  company.add(ContactPersonSyncRequested{c.state().storedProfile, value});
                  c.add(ReuseContactDataChanged{value});
              });
    // Without cloud services the row is left out altogether. With them it is there for everyone
    // but can be switched only when signed in; the listener in the constructor rebuilds the view
    // when that changes.
    if (companyConfig().useCloudServices) {
        const bool signedIn =
            provided<AuthStatusController>(this).state().status == AuthenticationStatus::authenticated;
        switchRow(l10n.saveDataToCloudText(), m_shown.saveDataToCloud, signedIn, "dataSavingSwitch",
                  [&c](bool value) { c.add(SaveDataToCloudChanged{value}); });
    }
    // A default profile means that nothing has been entered yet, so the button offers to create
    // one.
    const bool nothingStored = stored == UserProfile{};
    layout->addWidget(editButton(
                          nothingStored ? l10n.createNewProfile() : l10n.edit(), kUserButtonWidth,
                          [&c] { c.add(UserProfileEditStarted{}); }, this),
                      0, Qt::AlignHCenter);
    return view;
}

// Asks for confirmation and calls onDelete when the user agrees. Both buttons are made in the
// body, as they need the dialog itself as their owner.
ProfileDeleteDialog::ProfileDeleteDialog(std::function<void()> onDelete, QWidget* parent)
    : QFrame(parent), m_cancel(nullptr), m_delete(nullptr) {
    const auto& l10n = localizationsOf(this);
    auto* title = styledLabel(l10n.deleteProfile(), &TextTheme::titleLarge);
    auto* message = plainLabel(l10n.confirmDeleteProfile());
    m_cancel = button(
        l10n.cancel(), "cancelButton", [this] { navigateBack(this); }, this);
    m_delete = button(
        l10n.delete_(), "confirmButton",
        [this, onDelete = std::move(onDelete)] {
            // Called before the dialog is left, because the function is kept in this button's
            // connection and goes away with the dialog.
            onDelete();
            navigateBack(this);
        },
        this, true);
    markDialogCloseButton(m_cancel);
    m_delete->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonGap);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_delete, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addLayout(buttons);
    // With a fixed width the message wraps, and a longer translation makes the dialog taller, not
    // wider.
    setFixedWidth(320);
}

} // namespace hc
