#include "app/records_screens/record_lists.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/company_config.h"
#include "app/l10n/localization_scope.h"
#include "app/protocol/startup_assets.h"
#include "app/records/export_texts.h"
#include "app/records/records_controller.h"
#include "app/records_screens/export_page.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const char* const kArrangeIcon = "assets/icons/Norvell-Icons_Arrange-No_active.svg";

QIcon assetIcon(const char* asset, int size, std::optional<QColor> tint) {
    return QIcon(QPixmap::fromImage(renderSvgAsset(QString::fromLatin1(asset), QSize(size, size), tint)));
}

QToolButton* iconButton(QWidget* parent, const char* asset, int iconSize, int area,
                        std::optional<QColor> tint, const QString& tooltip, std::function<void()> action) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(assetIcon(asset, iconSize, tint));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFixedSize(area, area);
    button->setToolTip(tooltip);
    if (action) {
        QObject::connect(button, &QToolButton::clicked, button, std::move(action));
    }
    return button;
}

QLabel* noticeLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("recordsNotice"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* progress(QWidget* parent, const QString& text = {}) {
    auto* area = new QWidget(parent);
    area->setObjectName(QStringLiteral("recordsProgress"));
    auto* column = new QVBoxLayout(area);
    column->addStretch(1);
    column->addWidget(new LoadingIndicator(area), 0, Qt::AlignCenter);
    if (!text.isEmpty()) {
        column->addWidget(noticeLabel(text, area));
    }
    column->addStretch(1);
    return area;
}

// The scrolling list, 10 inset left, right and bottom.
QScrollArea* listArea(QWidget* parent, const std::vector<RecordListItem*>& items) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 0, 10, 10);
    column->setSpacing(4);
    for (auto* item : items) {
        item->setParent(content);
        column->addWidget(item);
    }
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// The selection dot as a button.
class DotButton : public QToolButton {
public:
    DotButton(bool selected, QWidget* parent) : QToolButton(parent) {
        setAutoRaise(true);
        setFixedSize(22, 22);
        auto* dot = new SelectionDot(selected, this);
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        dot->setGeometry(3, 3, 16, 16);
    }
};

// The two store buttons of an instrument's or a stored record: each saves the record there, or removes
// it when it is there already.
void setStoreActions(RecordItemActions& actions, RecordsController& controller, const RecordModel& record) {
    actions.database = [&controller, record] {
        if (record.inLocalDatabase) {
            controller.add(DeleteRecordFromLocalDatabase{record});
        } else {
            controller.add(SaveRecordToLocalDatabase{record});
        }
    };
    actions.cloud = [&controller, record] {
        if (record.inCloud) {
            controller.add(DeleteRecordFromCloud{record});
        } else {
            controller.add(SaveRecordToCloud{record});
        }
    };
}

} // namespace

bool supportsDataLogging(const std::optional<DeviceModel>& device) {
    if (!device) {
        return false;
    }
    const auto model = deviceFromName(device->name());
    const auto& unsupported = dataLoggingUnsupportedModels();
    return !model || std::find(unsupported.begin(), unsupported.end(), *model) == unsupported.end();
}

QString compactInputDecoration(const QWidget*) {
    const AppTheme& theme = currentTheme();
    return QStringLiteral("QComboBox { background-color: %1; border: 1px solid %2; border-radius: %3px; "
                          "min-height: 33px; max-height: 35px; padding: 0 6px; }")
        .arg(theme.scheme.surface.name(), theme.scheme.outline.name())
        .arg(theme.cornerRadius);
}

RecordListItem::RecordListItem(const RecordModel& record, QString suffix, RecordItemActions actions,
                               bool signedIn, QWidget* extraButton, QWidget* parent)
    : QFrame(parent), m_actions(std::move(actions)), m_selected(record.selected) {
    setObjectName(QStringLiteral("RecordListItem"));
    const AppLocalizations& l10n = localizationsOf(this);
    const AppTheme& theme = currentTheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    m_dot = new DotButton(record.selected, this);
    connect(m_dot, &QToolButton::clicked, this, [this] {
        if (m_actions.select) {
            m_actions.select();
        }
    });
    row->addWidget(m_dot);
    m_title = new QLabel(l10n.record() + suffix, this);
    row->addWidget(m_title);
    row->addSpacing(20);
    auto* start = new QLabel(QString::fromStdString(formatExportDateTime(record.record->start)), this);
    start->setObjectName(QStringLiteral("recordStart"));
    row->addWidget(start);
    row->addStretch(1);
    if (hasCompanyConfig() && companyConfig().enableExportToCloud) {
        if (signedIn) {
            m_cloud =
                iconButton(this, "assets/icons/Norvell-Icons_Cloud-No_active.svg", 30, 30,
                           record.inCloud ? theme.scheme.primary : iconTint(this),
                           record.inCloud ? l10n.deleteFromCloud() : l10n.saveToCloud(), m_actions.cloud);
        } else {
            m_cloud = new QToolButton(this);
            m_cloud->setAutoRaise(true);
            m_cloud->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
            m_cloud->setIconSize(QSize(20, 20));
            m_cloud->setToolTip(l10n.registrationRequired());
        }
        m_cloud->setObjectName(QStringLiteral("recordCloud"));
        row->addWidget(m_cloud);
    }
    m_database =
        iconButton(this, "assets/icons/Norvell-Icons_Save-Active.svg", 25, 25,
                   record.inLocalDatabase ? theme.scheme.primary : iconTint(this),
                   record.inLocalDatabase ? l10n.deleteFromLocalDatabase() : l10n.saveToLocalDatabase(),
                   m_actions.database);
    m_database->setObjectName(QStringLiteral("recordDatabase"));
    row->addWidget(m_database);
    row->addSpacing(35);
    if (extraButton != nullptr) {
        extraButton->setParent(this);
        row->addWidget(extraButton);
    }
    m_details = iconButton(this, "assets/icons/Norvell-Icons_Forward-Details-No_active.svg", 35, 30,
                           iconTint(this), l10n.details(), m_actions.open);
    m_details->setObjectName(QStringLiteral("recordDetails"));
    row->addWidget(m_details);
    if (m_selected) {
        QColor highlight = palette().color(QPalette::Highlight);
        highlight.setAlpha(45);
        setStyleSheet(QStringLiteral("QFrame#RecordListItem { background-color: rgba(%1, %2, %3, %4); }")
                          .arg(highlight.red())
                          .arg(highlight.green())
                          .arg(highlight.blue())
                          .arg(highlight.alpha()));
    }
}

void RecordListItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.tap) {
        m_actions.tap();
    }
    QFrame::mouseReleaseEvent(event);
}

void RecordListItem::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    if (m_selected) {
        QPainter painter(this);
        cardBorder(this).paint(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

RecordSortTabs::RecordSortTabs(bool instrument, RecordsController& controller, int currentTab,
                               std::function<void(int)> onTabChanged, QWidget* parent)
    : QTabBar(parent) {
    setObjectName(QStringLiteral("RecordSortTabs"));
    const AppLocalizations& l10n = localizationsOf(this);
    setFixedHeight(30);
    setIconSize(QSize(20, 20));
    setExpanding(true);
    addTab(l10n.columnNumber());
    addTab(l10n.date());
    setCurrentIndex(std::clamp(currentTab, 0, 1));
    tint();
    // A tap on any tab sorts, the current one included.
    connect(this, &QTabBar::tabBarClicked, this,
            [this, instrument, &controller, onTabChanged = std::move(onTabChanged)](int index) {
                if (index < 0) {
                    return;
                }
                setCurrentIndex(index);
                tint();
                if (onTabChanged) {
                    onTabChanged(index);
                }
                if (index == 0) {
                    controller.add(DeviceRecordsSortedByIndex{});
                } else if (instrument) {
                    controller.add(DeviceRecordsSortedByDate{});
                } else {
                    controller.add(RecordGroupSortedByDate{});
                }
            });
}

void RecordSortTabs::tint() {
    for (int i = 0; i < count(); ++i) {
        setTabIcon(i, assetIcon(kArrangeIcon, 20,
                                i == currentIndex() ? std::optional<QColor>(currentTheme().scheme.primary)
                                                    : std::nullopt));
    }
}

DeviceRecordsPanel::DeviceRecordsPanel(const RecordsState& state, bool signedIn,
                                       RecordsController& controller, int sortTab,
                                       std::function<void(int)> onSortTab, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("DeviceRecordsPanel"));
    const AppLocalizations& l10n = localizationsOf(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    if (state.devices.empty() || !state.selectedDevice) {
        m_notice = noticeLabel(l10n.noConnectedDevices(), this);
        column->addWidget(m_notice);
        column->addStretch(1);
        return;
    }
    const DeviceModel selected = *state.selectedDevice;
    if (selected.name().find("Norvell-Seno") != std::string::npos) {
        auto* narrow = new QLabel(l10n.widerWindowNeeded(), this);
        narrow->setObjectName(QStringLiteral("selectorNarrowText"));
        narrow->setWordWrap(true);
        column->addWidget(narrow);
    } else {
        auto* dropdown = new DeviceDropdown(
            selected, state.devices,
            [&controller, selected](const DeviceModel& device) {
                if (!(device == selected)) {
                    controller.add(RecordsDeviceSelected{device});
                }
            },
            this);
        dropdown->setStyleSheet(compactInputDecoration(this));
        m_selector = dropdown;
        column->addWidget(dropdown, 0, Qt::AlignLeft);
    }
    if (!supportsDataLogging(state.selectedDevice)) {
        m_notice = noticeLabel(l10n.dataLoggingNotSupportedText(), this);
        column->addWidget(m_notice);
        column->addStretch(1);
        return;
    }

    // The store bar.
    auto* bar = new QHBoxLayout;
    const bool storing = state.storeStatus == ProcessStatus::loading;
    m_store = new QPushButton(l10n.saveData(), this);
    m_store->setObjectName(QStringLiteral("storeRecords"));
    const QColor muted = currentTheme().scheme.primaryContainer.isValid()
                             ? currentTheme().scheme.primaryContainer
                             : currentTheme().scheme.primary;
    m_store->setIcon(QIcon(
        QPixmap::fromImage(renderSvgAsset(QStringLiteral("assets/icons/Norvell-Icons_Save-No_active.svg"),
                                          QSize(25, 25), storing ? muted : iconTint(this)))));
    m_store->setIconSize(QSize(25, 25));
    m_store->setEnabled(!storing);
    m_store->setStyleSheet(storing ? outlinedButtonStyle(this) : filledButtonStyle(this));
    connect(m_store, &QPushButton::clicked, this,
            [&controller, signedIn] { controller.add(StoreRecordsRequested{signedIn}); });
    bar->addWidget(m_store);
    bar->addWidget(new RecordsExportAction(state, state.deviceRecords, controller, this));
    bar->addStretch(1);
    column->addLayout(bar);
    column->addWidget(new RecordSortTabs(true, controller, sortTab, std::move(onSortTab), this));

    if (state.deviceRecordsStatus == ProcessStatus::loading) {
        column->addWidget(progress(this), 1);
    } else if (state.deviceRecordsStatus == ProcessStatus::failure) {
        m_notice = noticeLabel(l10n.errorGettingRecords(), this);
        column->addWidget(m_notice, 1);
    } else if (state.deviceRecords.empty()) {
        m_notice = noticeLabel(l10n.noAvailableRecords(), this);
        column->addWidget(m_notice, 1);
    } else if (state.status == ProcessStatus::loading) {
        column->addWidget(progress(this), 1);
    } else if (storing) {
        column->addWidget(progress(this, l10n.savingRecords()), 1);
    } else {
        for (std::size_t position = 0; position < state.deviceRecords.size(); ++position) {
            const RecordModel& record = state.deviceRecords[position];
            RecordItemActions actions;
            actions.select = [&controller, position] {
                controller.add(DeviceRecordSelectionToggled{position});
            };
            actions.open = [&controller, record] { controller.add(DeviceRecordOpened{record}); };
            // The toggle after a tap inverts the selection the row showed; opening has just selected the
            // record, so only a row shown selected is toggled (back to unselected).
            actions.tap = [&controller, record, position] {
                controller.add(DeviceRecordOpened{record});
                if (record.selected) {
                    controller.add(DeviceRecordSelectionToggled{position});
                }
            };
            setStoreActions(actions, controller, record);
            auto* remove = iconButton(nullptr, "assets/icons/Norvell-Icons_Delete-No_active.svg", 25, 28,
                                      iconTint(this), l10n.deleteFromDevice(), [&controller, position] {
                                          controller.add(DeviceRecordDeleteRequested{position});
                                      });
            remove->setObjectName(QStringLiteral("recordDeleteOnDevice"));
            m_items.push_back(
                new RecordListItem(record, QLatin1Char(' ') + QString::number(record.record->recordIndex + 1),
                                   std::move(actions), signedIn, remove));
        }
        column->addWidget(listArea(this, m_items), 1);
    }
}

StoredRecordsPanel::StoredRecordsPanel(const RecordsState& state, bool signedIn,
                                       RecordsController& controller, int sortTab,
                                       std::function<void(int)> onSortTab, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("StoredRecordsPanel"));
    const AppLocalizations& l10n = localizationsOf(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    if (!state.records.empty()) {
        m_selector = new QComboBox(this);
        m_selector->setObjectName(QStringLiteral("groupSelector"));
        int current = -1;
        int index = 0;
        for (const auto& [key, records] : state.records) {
            m_selector->addItem(
                QString(QString::fromStdString(key)).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                QString::fromStdString(key));
            if (key == state.currentGroup) {
                current = index;
            }
            ++index;
        }
        m_selector->setCurrentIndex(current);
        m_selector->setStyleSheet(compactInputDecoration(this));
        connect(m_selector, &QComboBox::activated, this, [this, &controller](int chosen) {
            controller.add(RecordGroupSelected{m_selector->itemData(chosen).toString().toStdString()});
        });
        column->addWidget(m_selector);
    }
    const std::vector<RecordModel>* group = state.records.find(state.currentGroup);
    const std::vector<RecordModel> groupRecords = group ? *group : std::vector<RecordModel>{};
    auto* bar = new QHBoxLayout;
    bar->addWidget(new RecordsExportAction(state, groupRecords, controller, this));
    bar->addStretch(1);
    column->addLayout(bar);
    column->addWidget(new RecordSortTabs(false, controller, sortTab, std::move(onSortTab), this));

    if (state.status == ProcessStatus::loading) {
        column->addWidget(progress(this), 1);
    } else if (state.status == ProcessStatus::failure) {
        m_notice = noticeLabel(l10n.failedToLoadData(), this);
        column->addWidget(m_notice, 1);
    } else if (!state.currentGroup.empty() && !state.records.empty()) {
        for (const RecordModel& record : groupRecords) {
            RecordItemActions actions;
            actions.select = [&controller, record] { controller.add(RecordSelectionToggled{record}); };
            actions.open = [&controller, record] { controller.add(StoredRecordOpened{record}); };
            actions.tap = [&controller, record] {
                controller.add(StoredRecordOpened{record});
                controller.add(RecordSelectionToggled{record});
            };
            setStoreActions(actions, controller, record);
            m_items.push_back(new RecordListItem(record, QString(), std::move(actions), signedIn));
        }
        column->addWidget(listArea(this, m_items), 1);
    } else {
        m_notice = noticeLabel(l10n.noAvailableRecords(), this);
        column->addWidget(m_notice, 1);
    }
}

} // namespace hc
