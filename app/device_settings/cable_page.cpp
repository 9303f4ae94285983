#include "app/device_settings/cable_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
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

namespace hc {
namespace {

constexpr const char* kDeleteIcon = "assets/icons/Norvell-Icons_Delete-No_active.svg";
constexpr const char* kInfoIcon = "assets/icons/Norvell-Icons_Information-No_active.svg";

QWidget* cableRow(const QString& label, QWidget* control) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 5, 0, 5);
    layout->addWidget(new ElidedLabel(label, nullptr, kSettingsLabelLines), 2);
    layout->addWidget(control, 3);
    return line;
}

QFrame* thinDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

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

// The state with the offset text of another, to tell a typed offset from any other change.
// The built state with the offset as it is now: the typed text, and the metres the tester holds, which
// the page does not show.
CustomCableState withOffset(CustomCableState state, const CustomCableState& now) {
    state.offsetText = now.offsetText;
    state.offsetMetres = now.offsetMetres;
    return state;
}

} // namespace

QString cableDetailsText(const QObject* context, const CableModel& cable) {
    const auto& l = localizationsOf(context);
    return l.name() + QStringLiteral(": ") + QString::fromStdString(cable.Name) + QStringLiteral("\n") +
           l.type() + QStringLiteral(": ") + QString::fromStdString(cable.Type) + QStringLiteral("\nVoP: ") +
           QString::number(cable.VoP, 'f', 2);
}

CablePage::CablePage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_controller = &provided<CustomCableController>(this);
    connect(m_controller, &StateControllerBase::stateChanged, this, [this] { follow(); });
    followLanguage(this, [this] { rebuild(); });
}

CablePage::~CablePage() {
    if (m_offsetField && m_offsetField->isModified() && m_controller) {
        const QPointer<CustomCableController> target = m_controller;
        QMetaObject::invokeMethod(
            target.data(), [target] { target->add(CableOffsetSaveRequested{}); }, Qt::QueuedConnection);
    }
}

void CablePage::follow() {
    const CustomCableState& state = provided<CustomCableController>(this).state();
    // The text typed into the offset field is already shown; rebuilding would take the field from under
    // the keyboard.
    if (m_built && m_offsetField && m_offsetField->text() == QString::fromStdString(state.offsetText) &&
        withOffset(*m_built, state) == state) {
        m_built = state;
        return;
    }
    rebuild();
}

void CablePage::rebuild() {
    const FocusedField focused = noteFocus(m_content);
    if (m_content != nullptr) {
        m_content->hide();
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_offsetField = nullptr;
    auto& controller = provided<CustomCableController>(this);
    const CustomCableState& state = controller.state();
    m_built = state;
    const auto& l = localizationsOf(this);
    if (state.status == ProcessStatus::loading) {
        m_content = new LoadingIndicator;
        layout()->addWidget(m_content);
        return;
    }
    if (state.status == ProcessStatus::failure) {
        auto* message = new QLabel(l.failedToLoadData());
        message->setObjectName(QStringLiteral("cableFailure"));
        message->setAlignment(Qt::AlignCenter);
        m_content = message;
        layout()->addWidget(m_content);
        return;
    }
    QPointer<CustomCableController> target(&controller);
    const auto send = [target](auto event) {
        if (target) {
            target->add(std::move(event));
        }
    };
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(10, 10, 10, 10);
    layout()->addWidget(m_content);

    auto* units = new QComboBox;
    units->setObjectName(QStringLiteral("cableUnitList"));
    units->addItems({QStringLiteral("m"), QStringLiteral("ft")});
    const int shownUnit = units->findText(QString::fromStdString(state.lengthUnit), Qt::MatchExactly);
    units->setCurrentIndex(shownUnit);
    // The list shows the tester's unit: a choice once written, a refused one never.
    connect(units, &QComboBox::activated, this, [units, shownUnit, send](int index) {
        const QPointer<QComboBox> shown(units);
        send(CableLengthUnitChanged{units->itemText(index).toStdString()});
        if (shown) {
            shown->setCurrentIndex(shownUnit);
        }
    });
    column->addWidget(cableRow(l.units(), units));
    column->addWidget(thinDivider());

    auto* offset = new QLineEdit(QString::fromStdString(state.offsetText));
    offset->setObjectName(QStringLiteral("cableOffsetField"));
    if (!state.offsetMetres) {
        // The tester did not give its offset.
        offset->setPlaceholderText(l.notAvailable());
    }
    auto* offsetMessage = new QLabel(l.pleaseEnterValue());
    offsetMessage->setObjectName(QStringLiteral("cableOffsetMessage"));
    offsetMessage->hide();
    auto* offsetBox = new QWidget;
    auto* offsetColumn = new QVBoxLayout(offsetBox);
    offsetColumn->setContentsMargins(0, 0, 0, 0);
    offsetColumn->addWidget(offset);
    offsetColumn->addWidget(offsetMessage);
    offset->setValidator(decimalInputValidator(offset));
    connect(offset, &QLineEdit::textEdited, this, [offsetMessage, send](const QString& text) {
        send(CableOffsetEdited{text.toStdString()});
        const bool missing = text.isEmpty() || text == QStringLiteral("-") || text == QStringLiteral(".") ||
                             text == QStringLiteral(",");
        offsetMessage->setVisible(missing);
    });
    // Written once the user is done with it (Enter or leaving the field), not at every character. The
    // save is posted: the field's own focus-out event (the window going away, say) must not run into
    // the handler and a new state while the field is still being left.
    connect(offset, &QLineEdit::editingFinished, this, [offset, target] {
        if (offset->isModified() && target) {
            offset->setModified(false);
            QMetaObject::invokeMethod(
                target.data(), [target] { target->add(CableOffsetSaveRequested{}); }, Qt::QueuedConnection);
        }
    });
    m_offsetField = offset;
    column->addWidget(cableRow(l.offset() + QStringLiteral(" [") + QString::fromStdString(state.lengthUnit) +
                                   QStringLiteral("]"),
                               offsetBox));
    column->addWidget(thinDivider());

    auto* selected =
        new QLabel(state.selectedCable ? cableDetailsText(this, *state.selectedCable) : QString());
    selected->setObjectName(QStringLiteral("selectedCableText"));
    column->addWidget(cableRow(l.selectedCable(), selected));

    auto* tabs = new QTabBar;
    tabs->setObjectName(QStringLiteral("cableTabs"));
    tabs->setExpanding(true);
    tabs->addTab(l.predefinedCables());
    tabs->addTab(l.customCables());
    tabs->setCurrentIndex(m_selectedTab);
    connect(tabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index != m_selectedTab) {
            m_selectedTab = index;
            QMetaObject::invokeMethod(
                this, [this] { rebuild(); }, Qt::QueuedConnection);
        }
    });
    column->addWidget(tabs);

    // The cable list over L: choosing selects, the buttons beside it act on the entry shown.
    const auto cableList = [&](CableTab kind, const std::vector<CableModel>& cables, int offsetInList) {
        auto* box = new QComboBox;
        box->setObjectName(kind == CableTab::custom ? QStringLiteral("customCableList")
                                                    : QStringLiteral("predefinedCableList"));
        int current = -1;
        for (int i = offsetInList; i < static_cast<int>(cables.size()); ++i) {
            if (current < 0 && state.selectedCable && cables[i].Name == state.selectedCable->Name) {
                current = box->count();
            }
            box->addItem(QString::fromStdString(cables[i].Name));
        }
        box->setCurrentIndex(current);
        connect(box, &QComboBox::activated, this, [kind, send](int index) {
            if (kind == CableTab::custom) {
                send(CustomCableSelected{index});
            } else {
                send(PredefinedCableSelected{index});
            }
        });
        auto* holder = new QWidget;
        auto* line = new QHBoxLayout(holder);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(box, 1);
        auto* info = new SvgIconButton(QString::fromLatin1(kInfoIcon), 15, [this, box, kind, send] {
            if (box->currentIndex() < 0) {
                return;
            }
            if (kind == CableTab::custom) {
                send(CustomCableInfoRequested{box->currentIndex()});
            } else {
                send(PredefinedCableInfoRequested{box->currentIndex()});
            }
            showAppDialog(this, new CableInfoDialog(kind));
        });
        info->setObjectName(QStringLiteral("cableInfoButton"));
        info->setToolTip(localizationsOf(this).cableInfo());
        line->addWidget(info);
        if (kind == CableTab::custom) {
            auto* remove = new SvgIconButton(QString::fromLatin1(kDeleteIcon), 20, [box, send] {
                if (box->currentIndex() >= 0) {
                    send(CustomCableDeleteRequested{box->currentIndex()});
                }
            });
            remove->setObjectName(QStringLiteral("deleteCableButton"));
            remove->setToolTip(localizationsOf(this).delete_());
            line->addWidget(remove);
        }
        return holder;
    };

    auto* lists = new QHBoxLayout;
    if (m_selectedTab == 0) {
        auto* types = new QComboBox;
        types->setObjectName(QStringLiteral("cableTypeList"));
        for (const CableType type : {CableType::communication, CableType::coax, CableType::installation}) {
            types->addItem(typeText(l, type));
        }
        types->setCurrentIndex(static_cast<int>(state.cableType));
        connect(types, &QComboBox::activated, this,
                [send](int index) { send(PredefinedCableTypeSelected{static_cast<CableType>(index)}); });
        auto* typeColumn = new QVBoxLayout;
        typeColumn->addWidget(new QLabel(l.cableType()));
        typeColumn->addWidget(types);
        const auto [first, end] = predefinedSection(state.cableType, state.predefinedCables.size());
        const std::vector<CableModel> section(
            state.predefinedCables.begin() + static_cast<std::ptrdiff_t>(first),
            state.predefinedCables.begin() + static_cast<std::ptrdiff_t>(end));
        auto* cableColumn = new QVBoxLayout;
        cableColumn->addWidget(new QLabel(l.predefinedCables()));
        cableColumn->addWidget(cableList(CableTab::predefined, section, 0));
        lists->addLayout(typeColumn, 2);
        lists->addSpacing(10);
        lists->addLayout(cableColumn, 3);
    } else {
        auto* cableColumn = new QVBoxLayout;
        cableColumn->addWidget(new QLabel(l.customCables()));
        cableColumn->addWidget(cableList(CableTab::custom, state.customCables, 0));
        lists->addLayout(cableColumn, 1);
        auto* add = new SvgIconButton(QString::fromLatin1(kAddIconAsset), 30, [this, send] {
            showAppDialog(this, new CustomCableDialog).then([send](const QVariant& result) {
                if (result.metaType() == QMetaType::fromType<CableModel>()) {
                    send(CustomCableAddRequested{result.value<CableModel>()});
                }
            });
        });
        add->setObjectName(QStringLiteral("addCableButton"));
        add->setToolTip(l.addCable());
        auto* removeAll = new SvgIconButton(QString::fromLatin1(kDeleteIcon), 30, [this, send] {
            showAppDialog(this, new DeleteAllCustomCablesDialog).then([send](const QVariant& result) {
                if (result.toBool()) {
                    send(AllCustomCablesDeleteRequested{});
                }
            });
        });
        removeAll->setObjectName(QStringLiteral("deleteAllCablesButton"));
        removeAll->setToolTip(l.deleteAll());
        lists->addWidget(add, 0, Qt::AlignBottom);
        lists->addWidget(removeAll, 0, Qt::AlignBottom);
    }
    column->addLayout(lists);
    column->addStretch(1);
    restoreFocus(m_content, focused);
}

CableInfoDialog::CableInfoDialog(CableTab kind, QWidget* parent) : QFrame(parent), m_kind(kind) {
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(localizationsOf(this).cableInfo());
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title);
    auto* close = new QPushButton(localizationsOf(this).close());
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, [this] { navigateBack(this); });
    markDialogCloseButton(close);
    close->setDefault(true);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(&provided<CustomCableController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    rebuild();
}

void CableInfoDialog::rebuild() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (m_content != nullptr) {
        m_content->hide();
        column->removeWidget(m_content);
        m_content->deleteLater();
    }
    const CustomCableState& state = provided<CustomCableController>(this).state();
    if (state.infoStatus == ProcessStatus::loading) {
        m_content = new LoadingIndicator;
    } else if (state.infoStatus == ProcessStatus::failure) {
        m_content = new QLabel(localizationsOf(this).loadingCableInformationFailed());
    } else {
        const auto& info = m_kind == CableTab::custom ? state.customCableInfo : state.predefinedCableInfo;
        m_content = new QLabel(info ? cableDetailsText(this, *info) : QString());
    }
    m_content->setObjectName(QStringLiteral("cableInfoText"));
    column->insertWidget(1, m_content);
}

} // namespace hc
