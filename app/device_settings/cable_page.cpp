/*
 * Turns what the user does on the cable form into events for one CustomCableController and shows
 * that controller's state in the same widgets. The form is built once, and refresh then copies the
 * state into it through calls that do not fire the handlers, so showing a state sends nothing
 * back. An offset takes two steps: each edit goes into the state as text, and a separate posted
 * event asks for it to be written. The information dialog reads the same controller and requests
 * nothing, so the page sends the request before opening it.
 */
#include "app/device_settings/cable_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/device_settings/confirmation_dialogs.h"
#include "app/device_settings/custom_cable_dialog.h"
#include "app/device_settings/decimal_input.h"
#include "app/device_settings/settings_page_parts.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/page_header.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr const char* kDeleteIcon = "assets/icons/Norvell-Icons_Delete-No_active.svg";
constexpr const char* kInfoIcon = "assets/icons/Norvell-Icons_Information-No_active.svg";

QFrame* thinDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// The installation case leaves the switch for the final return, so every path gives a text, even
// for a value outside the three cases.
QString typeText(const AppLocalizations& l, CableType type) {
    switch (type) {
    case CableType::communication:
        return l.communication();
    case CableType::coax:
        return l.coaxial();
    case CableType::installation:
        break;
    }
    return l.installation();
}

// Adds each event to the controller while it exists.
auto cableSender(QPointer<CustomCableController> target) {
    // The lambda carries its own QPointer copy, so button handlers and dialog continuations can
    // keep it without holding the page. Once the controller is gone, an event is dropped.
    return [target](auto event) {
        if (target) {
            target->add(std::move(event));
        }
    };
}

// findText gives -1 for a unit the box does not list, and index -1 leaves the box blank: "ft"
// selects the second entry, an empty unit none.
void showUnit(QComboBox* units, const std::string& unit) {
    const QSignalBlocker quiet(units);
    units->setCurrentIndex(units->findText(QString::fromStdString(unit), Qt::MatchExactly));
}

// The cables' names, the selected one current (none when the list does not hold it). An open list stays
// open.
void showCables(QComboBox* box, const std::vector<CableModel>& cables,
                const std::optional<CableModel>& selected) {
    QStringList names;
    for (const auto& cable : cables) {
        names.push_back(QString::fromStdString(cable.Name));
    }
    // The names now in the box are collected for comparison, because clearing and refilling on
    // each state change would disturb a list the user has open.
    QStringList present;
    for (int i = 0; i < box->count(); ++i) {
        present.push_back(box->itemText(i));
    }
    const QSignalBlocker quiet(box);
    if (present != names) {
        box->clear();
        box->addItems(names);
    }
    // indexOf gives -1 for a name the box lacks, which leaves it with no current entry. refresh
    // passes the same selected cable to both boxes, so a box whose list does not hold that name
    // shows nothing selected.
    box->setCurrentIndex(selected ? static_cast<int>(names.indexOf(QString::fromStdString(selected->Name)))
                                  : -1);
}

} // namespace

// QString::number ignores the locale, so a VoP of 0.7 reads "0.70" in every language, while the
// name and type labels follow the catalogue.
QString cableDetailsText(const QObject* context, const CableModel& cable) {
    const auto& l = localizationsOf(context);
    return l.name() + QStringLiteral(": ") + QString::fromStdString(cable.Name) + QStringLiteral("\n") +
           l.type() + QStringLiteral(": ") + QString::fromStdString(cable.Type) + QStringLiteral("\nVoP: ") +
           QString::number(cable.VoP, 'f', 2);
}

CablePage::CablePage(QWidget* parent) : ShapedSettingsPage(parent) {
    m_controller = &provided<CustomCableController>(this);
    followController(*m_controller);
}

CablePage::~CablePage() {
    // The modified flag is set by typing and cleared when editingFinished has posted its save, so
    // this covers just an edit still open. The field is a child widget and is deleted after this
    // body, so it can still be read here; it is null if the form was never built.
    if (m_offset && m_offset->isModified() && m_controller) {
        const QPointer<CustomCableController> target = m_controller;
        // The call is posted to the controller and captures no part of the page, so it can run
        // after the page is gone. Qt drops it if the controller is destroyed first. The event
        // carries no text: it relies on the CableOffsetEdited events sent while typing.
        QMetaObject::invokeMethod(
            target.data(), [target] { target->add(CableOffsetSaveRequested{}); }, Qt::QueuedConnection);
    }
}

bool CablePage::sameShape() {
    // One form for the page's life: a reload (a cable chosen, added or deleted) shows the progress
    // indicator over it and then the same form, with the keyboard back where it was.
    return true;
}

void CablePage::build(QVBoxLayout* page) {
    const auto& l = localizationsOf(this);
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(10, 10, 10, 10);
    m_views.build(page, QStringLiteral("cableFailure"), form);
    // Must be set before showTab runs at the end of this method, because showTab returns early
    // without it and both tab contents would stay visible.
    m_form = true;
    const QPointer<CustomCableController> target = m_controller;
    const auto send = cableSender(target);

    m_units = new QComboBox;
    m_units->setObjectName(QStringLiteral("cableUnitList"));
    m_units->addItems({QStringLiteral("m"), QStringLiteral("ft")});
    // The list shows the tester's unit: a choice once written, a refused one never.
    connect(m_units, &QComboBox::activated, m_units, [units = m_units, send, target](int index) {
        // Watches the box across the send, so that it is touched afterwards only if handling the
        // event has not destroyed it.
        const QPointer<QComboBox> still(units);
        send(CableLengthUnitChanged{units->itemText(index).toStdString()});
        // The click has already changed the box, so it is set back to the state's unit. If "ft" is
        // chosen while the state still says "m", the box returns to "m" until a state with "ft" is
        // shown.
        if (still && target) {
            showUnit(units, target->state().lengthUnit);
        }
    });
    column->addWidget(settingsRow(l.units(), m_units));
    column->addWidget(thinDivider());

    auto* offset = new QLineEdit;
    offset->setObjectName(QStringLiteral("cableOffsetField"));
    auto* offsetMessage = new QLabel(l.pleaseEnterValue());
    offsetMessage->setObjectName(QStringLiteral("cableOffsetMessage"));
    offsetMessage->hide();
    auto* offsetBox = new QWidget;
    auto* offsetColumn = new QVBoxLayout(offsetBox);
    offsetColumn->setContentsMargins(0, 0, 0, 0);
    offsetColumn->addWidget(offset);
    offsetColumn->addWidget(offsetMessage);
    offset->setValidator(decimalInputValidator(offset));
    // textEdited fires for the user's edits but not for setText, so a text set by refresh does not
    // come back as an edit.
    connect(offset, &QLineEdit::textEdited, this, [offsetMessage, send](const QString& text) {
        send(CableOffsetEdited{text.toStdString()});
        // These texts hold no number yet. They still go to the controller; the message only tells
        // the user that a value is needed. Typing "-" shows it, and going on to "-5" hides it.
        const bool missing = text.isEmpty() || text == QStringLiteral("-") || text == QStringLiteral(".") ||
                             text == QStringLiteral(",");
        offsetMessage->setVisible(missing);
    });
    // Written once the user is done with it (Enter or leaving the field), not at every character. The
    // save is posted: the field's own focus-out event (the window going away, say) must not run into
    // the handler and a new state while the field is still being left.
    connect(offset, &QLineEdit::editingFinished, this, [offset, target] {
        // editingFinished can come more than once for one edit, on Enter and again on leaving the
        // field, and also when nothing was typed. Testing the flag and clearing it before posting
        // gives one save per edit.
        if (offset->isModified() && target) {
            offset->setModified(false);
            QMetaObject::invokeMethod(
                target.data(), [target] { target->add(CableOffsetSaveRequested{}); }, Qt::QueuedConnection);
        }
    });
    m_offset = offset;
    // The label is left empty because it includes the unit, which refresh fills in from the state.
    m_offsetRow = settingsRow(QString(), offsetBox);
    column->addWidget(m_offsetRow);
    column->addWidget(thinDivider());

    m_selected = new QLabel;
    m_selected->setObjectName(QStringLiteral("selectedCableText"));
    column->addWidget(settingsRow(l.selectedCable(), m_selected));

    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("cableTabs"));
    m_tabs->setExpanding(true);
    m_tabs->addTab(l.predefinedCables());
    m_tabs->addTab(l.customCables());
    connect(m_tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        // tabBarClicked reports -1 for a click that hits no tab. showTab changes the current tab
        // itself, which does not raise this signal again.
        if (index >= 0) {
            showTab(index);
        }
    });
    column->addWidget(m_tabs);

    m_predefinedTab = new QWidget;
    auto* predefined = new QHBoxLayout(m_predefinedTab);
    predefined->setContentsMargins(0, 0, 0, 0);
    m_types = new QComboBox;
    m_types->setObjectName(QStringLiteral("cableTypeList"));
    // The order must match the numeric values of CableType: the handler below casts the chosen
    // index to the type, and refresh casts the type back to an index.
    for (const CableType type : {CableType::communication, CableType::coax, CableType::installation}) {
        m_types->addItem(typeText(l, type));
    }
    connect(m_types, &QComboBox::activated, this,
            [send](int index) { send(PredefinedCableTypeSelected{static_cast<CableType>(index)}); });
    auto* typeColumn = new QVBoxLayout;
    typeColumn->addWidget(new QLabel(l.cableType()));
    typeColumn->addWidget(m_types);
    auto* predefinedColumn = new QVBoxLayout;
    predefinedColumn->addWidget(new QLabel(l.predefinedCables()));
    predefinedColumn->addWidget(cableList(CableTab::predefined, m_predefined));
    predefined->addLayout(typeColumn, 2);
    predefined->addSpacing(10);
    predefined->addLayout(predefinedColumn, 3);
    column->addWidget(m_predefinedTab);

    m_customTab = new QWidget;
    auto* custom = new QHBoxLayout(m_customTab);
    custom->setContentsMargins(0, 0, 0, 0);
    auto* customColumn = new QVBoxLayout;
    customColumn->addWidget(new QLabel(l.customCables()));
    customColumn->addWidget(cableList(CableTab::custom, m_custom));
    custom->addLayout(customColumn, 1);
    auto* add = new SvgIconButton(QString::fromLatin1(kAddIconAsset), 30, [this, send] {
        showAppDialog(this, new CustomCableDialog).then([send](const QVariant& result) {
            // Only a result that really is a CableModel is added. Converting any other result,
            // such as the empty one of a cancelled dialog, would give a default-constructed cable.
            if (result.metaType() == QMetaType::fromType<CableModel>()) {
                send(CustomCableAddRequested{result.value<CableModel>()});
            }
        });
    });
    add->setObjectName(QStringLiteral("addCableButton"));
    add->setToolTip(l.addCable());
    auto* removeAll = new SvgIconButton(QString::fromLatin1(kDeleteIcon), 30, [this, send] {
        showAppDialog(this, new DeleteAllCustomCablesDialog).then([send](const QVariant& result) {
            // An empty QVariant converts to false, so a dialog closed without an answer deletes
            // nothing.
            if (result.toBool()) {
                send(AllCustomCablesDeleteRequested{});
            }
        });
    });
    removeAll->setObjectName(QStringLiteral("deleteAllCablesButton"));
    removeAll->setToolTip(l.deleteAll());
    custom->addWidget(add, 0, Qt::AlignBottom);
    custom->addWidget(removeAll, 0, Qt::AlignBottom);
    column->addWidget(m_customTab);
    column->addStretch(1);
    showTab(m_selectedTab);
}

// The cable list over L: choosing selects, the buttons beside it act on the entry shown.
QWidget* CablePage::cableList(CableTab kind, QComboBox*& box) {
    const auto send = cableSender(m_controller);
    // box refers to m_predefined or m_custom, so this assignment gives refresh the widget it fills
    // later.
    box = new QComboBox;
    auto* list = box;
    list->setObjectName(kind == CableTab::custom ? QStringLiteral("customCableList")
                                                 : QStringLiteral("predefinedCableList"));
    // The index counts within what the box shows. For predefined cables that is the section of the
    // chosen type, not the whole predefined list.
    connect(list, &QComboBox::activated, this, [kind, send](int index) {
        if (kind == CableTab::custom) {
            send(CustomCableSelected{index});
        } else {
            send(PredefinedCableSelected{index});
        }
    });
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(list, 1);
    auto* info = new SvgIconButton(QString::fromLatin1(kInfoIcon), 15, [this, list, kind, send] {
        // The box has no current entry when it is empty or the selected cable is in the other
        // list; there is then nothing to ask about.
        if (list->currentIndex() < 0) {
            return;
        }
        if (kind == CableTab::custom) {
            send(CustomCableInfoRequested{list->currentIndex()});
        } else {
            send(PredefinedCableInfoRequested{list->currentIndex()});
        }
        // Opened after the request is sent, since the dialog only shows the information the
        // controller holds. The kind tells it which of the two results to read.
        showAppDialog(this, new CableInfoDialog(kind));
    });
    info->setObjectName(QStringLiteral("cableInfoButton"));
    info->setToolTip(localizationsOf(this).cableInfo());
    line->addWidget(info);
    if (kind == CableTab::custom) {
        auto* remove = new SvgIconButton(QString::fromLatin1(kDeleteIcon), 20, [list, send] {
            if (list->currentIndex() >= 0) {
                send(CustomCableDeleteRequested{list->currentIndex()});
            }
        });
        remove->setObjectName(QStringLiteral("deleteCableButton"));
        remove->setToolTip(localizationsOf(this).delete_());
        line->addWidget(remove);
    }
    return holder;
}

void CablePage::showTab(int index) {
    // Stored before the check, so a tab chosen before the form exists is the one build shows at
    // its end.
    m_selectedTab = index;
    if (!m_form) {
        return;
    }
    m_tabs->setCurrentIndex(index);
    m_predefinedTab->setVisible(index == 0);
    m_customTab->setVisible(index != 0);
}

void CablePage::refresh() {
    if (!m_form) {
        return;
    }
    const CustomCableState& state = m_controller->state();
    const auto& l = localizationsOf(this);
    m_views.show(state.status, this);
    const QString unit = QString::fromStdString(state.lengthUnit);
    showUnit(m_units, state.lengthUnit);
    // What is typed is in the state already: the field is set only for a text the controller put there
    // (another unit, a refused offset), so the caret stays under the keyboard.
    const QString offset = QString::fromStdString(state.offsetText);
    if (m_offset->text() != offset) {
        // setText also clears the modified flag, so a text put here by the controller is not saved
        // again when the field is left.
        m_offset->setText(offset);
    }
    // The tester did not give its offset.
    m_offset->setPlaceholderText(state.offsetMetres ? QString() : l.notAvailable());
    setRowLabel(m_offsetRow, l.offset() + QStringLiteral(" [") + unit + QStringLiteral("]"));
    m_selected->setText(state.selectedCable ? cableDetailsText(this, *state.selectedCable) : QString());
    {
        const QSignalBlocker quiet(m_types);
        m_types->setCurrentIndex(static_cast<int>(state.cableType));
    }
    // The range is half-open: with first 3 and end 5 the box gets entries 3 and 4, and its index 0
    // stands for entry 3 of the full list.
    const auto [first, end] = predefinedSection(state.cableType, state.predefinedCables.size());
    const std::vector<CableModel> section(state.predefinedCables.begin() + static_cast<std::ptrdiff_t>(first),
                                          state.predefinedCables.begin() + static_cast<std::ptrdiff_t>(end));
    showCables(m_predefined, section, state.selectedCable);
    showCables(m_custom, state.customCables, state.selectedCable);
}

CableInfoDialog::CableInfoDialog(CableTab kind, QWidget* parent)
    : QFrame(parent), m_kind(kind), m_loading(new LoadingIndicator), m_text(new QLabel) {
    // Drawn over the page: without a fill of its own its text would run into the page's.
    setObjectName(QStringLiteral("CableInfoDialog"));
    // The selector names this one frame because QLabel is a QFrame too; a plain QFrame rule would
    // give the labels the same fill and rounded corners.
    followTheme(this, [this] {
        const auto& theme = currentTheme();
        setStyleSheet(QStringLiteral("QFrame#CableInfoDialog { background-color: %1; border-radius: %2px; }")
                          .arg(theme.scheme.surface.name())
                          .arg(theme.cornerRadius));
    });
    auto* layout = new QVBoxLayout(this);
    auto* title = showCatalogText(new QLabel, &AppLocalizations::cableInfo);
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title);
    m_text->setObjectName(QStringLiteral("cableInfoText"));
    layout->addWidget(m_loading);
    layout->addWidget(m_text);
    auto* close = showCatalogText(new QPushButton, &AppLocalizations::close);
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, [this] { navigateBack(this); });
    markDialogCloseButton(close);
    close->setDefault(true);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(&provided<CustomCableController>(this), &StateControllerBase::stateChanged, this,
            [this] { refresh(); });
    // The details text contains catalogue labels, so a language change has to compose it again
    // even when the state stays the same.
    followLanguage(this, [this] { refresh(); });
}

void CableInfoDialog::refresh() {
    const CustomCableState& state = provided<CustomCableController>(this).state();
    const bool loading = state.infoStatus == ProcessStatus::loading;
    m_loading->setVisible(loading);
    // Hidden while loading, so that details left from an earlier request are not taken for the
    // cable now asked for.
    m_text->setVisible(!loading);
    if (state.infoStatus == ProcessStatus::failure) {
        m_text->setText(localizationsOf(this).loadingCableInformationFailed());
    } else {
        // Both kinds share infoStatus but keep separate results. A result that is not there gives
        // an empty text.
        const auto& info = m_kind == CableTab::custom ? state.customCableInfo : state.predefinedCableInfo;
        m_text->setText(info ? cableDetailsText(this, *info) : QString());
    }
}

} // namespace hc
