/*
 * Draws the two record lists, one for the connected instrument and one for the stored groups, and
 * turns clicks into events for the records controller. A panel's setState takes a whole records
 * state, gives its rows their actions through RecordRows::set and then lets a RecordArea show
 * progress, a notice or the list. RecordRows keeps a row widget for as long as its key stays in
 * the list and hands it the new record and actions. A new state may arrive while a click is still
 * running, so replaced widgets are hidden and deleted later.
 */
#include "app/records_screens/record_lists.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <tuple>

#include "app/base/company_config.h"
#include "app/l10n/localization_scope.h"
#include "app/protocol/startup_assets.h"
#include "app/records/export_texts.h"
#include "app/records/records_controller.h"
#include "app/records_screens/export_page.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/focus_keeping.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

const char* const kArrangeIcon = "assets/icons/Norvell-Icons_Arrange-No_active.svg";

// Caches the drawn image by file, size and tint; the pixmap is made from it on each call. A
// missing tint is a key of its own, so an untinted image and a tinted one do not mix. Entries stay
// for the life of the program, and a theme's new colour adds an entry without replacing one.
QIcon assetIcon(const char* asset, int size, std::optional<QColor> tint) {
    // Every row shows the same few icons: each is drawn from its file once.
    static std::map<std::tuple<std::string, int, std::optional<QRgb>>, QImage> drawn;
    const auto key =
        std::make_tuple(std::string(asset), size, tint ? std::optional<QRgb>(tint->rgba()) : std::nullopt);
    auto found = drawn.find(key);
    if (found == drawn.end()) {
        found = drawn.emplace(key, renderSvgAsset(QString::fromLatin1(asset), QSize(size, size), tint)).first;
    }
    return QIcon(QPixmap::fromImage(found->second));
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

// The selection dot as a button.
class DotButton : public QToolButton {
public:
    // The dot lets the mouse through, so a press on it reaches the button around it. At 16 wide
    // with an offset of 3 it sits in the middle of the 22-wide button.
    explicit DotButton(QWidget* parent) : QToolButton(parent) {
        setAutoRaise(true);
        setFixedSize(22, 22);
        m_dot = new SelectionDot(false, this);
        m_dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dot->setGeometry(3, 3, 16, 16);
    }
    void setSelected(bool selected) { m_dot->setSelected(selected); }

private:
    SelectionDot* m_dot;
};

// A row's key: the record's id, and for records that share one (same start) which of them it is.
std::vector<std::string> rowKeys(const std::vector<RecordModel>& records) {
    // Two records with the id abc become abc#0 and abc#1. The number follows the order of the
    // list, so when such records swap places a kept row is simply given the other record.
    std::vector<std::string> keys;
    keys.reserve(records.size());
    std::map<std::string, int> seen;
    for (const RecordModel& record : records) {
        keys.push_back(record.uuid + '#' + std::to_string(seen[record.uuid]++));
    }
    return keys;
}

// The two store buttons of an instrument's or a stored record: each saves the record there, or removes
// it when it is there already.
void setStoreActions(RecordItemActions& actions, RecordsController& controller, const RecordModel& record) {
    // Each action holds its own copy of the record and decides by that copy's flag whether to save
    // or to delete. The flag is as old as the state that set the row, so the actions have to be
    // set again with each new state, which RecordRows::set does.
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

// The compact look; the entries drawn as items of a plain list, where the style sheet's heights, meant for
// the closed box, would otherwise apply to each entry of the open list and leave its text undrawn.
void decorateCompact(QComboBox* box) {
    box->setStyleSheet(compactInputDecoration(box));
    box->setItemDelegate(new QStyledItemDelegate(box));
}

} // namespace

// No device gives false. A name deviceFromName cannot place gives true, because only models on the
// unsupported list are refused.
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
                               bool signedIn, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("RecordListItem"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    auto* dot = new DotButton(this);
    m_dot = dot;
    connect(m_dot, &QToolButton::clicked, this, [this] { runAction(&RecordItemActions::select); });
    row->addWidget(m_dot);
    m_title = new QLabel(this);
    row->addWidget(m_title);
    row->addSpacing(20);
    m_start = new QLabel(this);
    m_start->setObjectName(QStringLiteral("recordStart"));
    row->addWidget(m_start);
    row->addStretch(1);
    // The buttons run the actions of the record shown when they are pressed.
    const auto run = [this](std::function<void()> RecordItemActions::*action) {
        return [this, action] { runAction(action); };
    };
    // The cloud button is made only when the company configuration exists and allows the export to
    // the cloud; the other methods therefore test m_cloud for null.
    if (hasCompanyConfig() && companyConfig().enableExportToCloud) {
        m_cloud = new QToolButton(this);
        m_cloud->setAutoRaise(true);
        m_cloud->setObjectName(QStringLiteral("recordCloud"));
        connect(m_cloud, &QToolButton::clicked, this, [this] {
            if (m_signedIn) {
                runAction(&RecordItemActions::cloud);
            }
        });
        row->addWidget(m_cloud);
    }
    m_database = iconButton(this, "assets/icons/Norvell-Icons_Save-Active.svg", 25, 25, std::nullopt, {},
                            run(&RecordItemActions::database));
    m_database->setObjectName(QStringLiteral("recordDatabase"));
    row->addWidget(m_database);
    row->addSpacing(35);
    // Whether a row can delete on the device is settled here once. A later set changes the action
    // but neither adds nor removes the button, so a list has to pass remove for all its rows or
    // for none.
    if (actions.remove) {
        m_remove = iconButton(this, "assets/icons/Norvell-Icons_Delete-No_active.svg", 25, 28, iconTint(this),
                              {}, run(&RecordItemActions::remove));
        m_remove->setObjectName(QStringLiteral("recordDeleteOnDevice"));
        row->addWidget(m_remove);
    }
    m_details = iconButton(this, "assets/icons/Norvell-Icons_Forward-Details-No_active.svg", 35, 30,
                           iconTint(this), {}, run(&RecordItemActions::open));
    m_details->setObjectName(QStringLiteral("recordDetails"));
    row->addWidget(m_details);
    set(record, std::move(suffix), std::move(actions), signedIn);
}

// The title is set here as well as in retranslate: showFlags returns early when no flag changed,
// and the row may then still have a new suffix to show.
void RecordListItem::set(const RecordModel& record, QString suffix, RecordItemActions actions,
                         bool signedIn) {
    m_actions = std::move(actions);
    m_suffix = std::move(suffix);
    m_title->setText(localizationsOf(this).record() + m_suffix);
    m_start->setText(QString::fromStdString(formatExportDateTime(record.record->start)));
    showFlags(record.selected, record.inLocalDatabase, record.inCloud, signedIn);
}

void RecordListItem::showFlags(bool selected, bool inLocalDatabase, bool inCloud, bool signedIn) {
    if (m_flagsShown && selected == m_selected && inLocalDatabase == m_inLocalDatabase &&
        inCloud == m_inCloud && signedIn == m_signedIn) {
        return;
    }
    // The three comparisons need the old members, so they come before the assignments. On the
    // first call m_flagsShown is false and makes all three true, which gives the buttons and the
    // dot their first look.
    const bool databaseChanged = !m_flagsShown || inLocalDatabase != m_inLocalDatabase;
    const bool cloudChanged = !m_flagsShown || inCloud != m_inCloud || signedIn != m_signedIn;
    const bool selectionChanged = !m_flagsShown || selected != m_selected;
    m_flagsShown = true;
    m_selected = selected;
    m_inLocalDatabase = inLocalDatabase;
    m_inCloud = inCloud;
    m_signedIn = signedIn;
    const AppTheme& theme = currentTheme();
    if (databaseChanged) {
        m_database->setIcon(assetIcon("assets/icons/Norvell-Icons_Save-Active.svg", 25,
                                      inLocalDatabase ? theme.scheme.primary : iconTint(this)));
    }
    // Being signed in or not changes the icon too, so it counts as a cloud change. The smaller
    // information icon sits in a button of the same 30 by 30, so the row does not shift.
    if (m_cloud != nullptr && cloudChanged) {
        if (signedIn) {
            m_cloud->setIcon(assetIcon("assets/icons/Norvell-Icons_Cloud-No_active.svg", 30,
                                       inCloud ? theme.scheme.primary : iconTint(this)));
            m_cloud->setIconSize(QSize(30, 30));
            m_cloud->setFixedSize(30, 30);
        } else {
            m_cloud->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
            m_cloud->setIconSize(QSize(20, 20));
            m_cloud->setFixedSize(30, 30);
        }
    }
    if (selectionChanged) {
        static_cast<DotButton*>(m_dot)->setSelected(selected);
        if (selected) {
            // An alpha of 45 out of 255 is about 18 percent, a light wash that lets the text show
            // clearly. A highlight of 0, 120, 215 gives rgba(0, 120, 215, 45).
            QColor highlight = palette().color(QPalette::Highlight);
            highlight.setAlpha(45);
            // The selector names this frame, because the labels inside are frames as well and a
            // plain rule would paint their backgrounds a second time.
            setStyleSheet(QStringLiteral("QFrame#RecordListItem { background-color: rgba(%1, %2, %3, %4); }")
                              .arg(highlight.red())
                              .arg(highlight.green())
                              .arg(highlight.blue())
                              .arg(highlight.alpha()));
        } else if (!styleSheet().isEmpty()) {
            setStyleSheet(QString());
        }
        // paintEvent draws the border from m_selected, so the row must be painted again whatever
        // happened to the style sheet.
        update();
    }
    retranslate();
}

// The tooltips of the store buttons name what a click would do next, which depends on the flags;
// that is why showFlags ends here. The start time is left alone, as set writes it.
void RecordListItem::retranslate() {
    const AppLocalizations& l10n = localizationsOf(this);
    m_title->setText(l10n.record() + m_suffix);
    m_database->setToolTip(m_inLocalDatabase ? l10n.deleteFromLocalDatabase() : l10n.saveToLocalDatabase());
    if (m_cloud != nullptr) {
        m_cloud->setToolTip(m_signedIn ? (m_inCloud ? l10n.deleteFromCloud() : l10n.saveToCloud())
                                       : l10n.registrationRequired());
    }
    if (m_remove != nullptr) {
        m_remove->setToolTip(l10n.deleteFromDevice());
    }
    m_details->setToolTip(l10n.details());
}

// Takes a pointer to a member of the actions and not a function, so a button connected once runs
// whatever action the row holds at the time of the click. A row without that action does nothing.
void RecordListItem::runAction(std::function<void()> RecordItemActions::*action) {
    // A copy: the state the action brings sets this row's actions anew while it runs.
    const std::function<void()> run = m_actions.*action;
    if (run) {
        run();
    }
}

// A tap counts when the left button is released inside the row, so dragging out of it cancels the
// tap. The buttons in the row accept their own clicks, and those do not arrive here; clicks on the
// labels do.
void RecordListItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // The action may remove this row, but RecordRows deletes rows later, so the base call
        // below still has its object.
        runAction(&RecordItemActions::tap);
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

RecordSortTabs::RecordSortTabs(bool instrument, RecordsController& controller, QWidget* parent)
    : QTabBar(parent) {
    setObjectName(QStringLiteral("RecordSortTabs"));
    setFixedHeight(30);
    setIconSize(QSize(20, 20));
    setExpanding(true);
    addTab(QString());
    addTab(QString());
    retranslate();
    tint();
    // A tap on any tab sorts, the current one included.
    connect(this, &QTabBar::tabBarClicked, this, [this, instrument, &controller](int index) {
        // tabBarClicked reports -1 for a click beside the tabs.
        if (index < 0) {
            return;
        }
        // The signal comes for the press itself, so the tab is made current first; tint reads
        // currentIndex and would otherwise mark the old tab.
        setCurrentIndex(index);
        tint();
        if (index == 0) {
            controller.add(DeviceRecordsSortedByIndex{});
        } else if (instrument) {
            controller.add(DeviceRecordsSortedByDate{});
        } else {
            controller.add(RecordGroupSortedByDate{});
        }
    });
}

void RecordSortTabs::retranslate() {
    const AppLocalizations& l10n = localizationsOf(this);
    setTabText(0, l10n.columnNumber());
    setTabText(1, l10n.date());
}

void RecordSortTabs::tint() {
    for (int i = 0; i < count(); ++i) {
        setTabIcon(i, assetIcon(kArrangeIcon, 20,
                                i == currentIndex() ? std::optional<QColor>(currentTheme().scheme.primary)
                                                    : std::nullopt));
    }
}

RecordRows::RecordRows(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("RecordRows"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    m_content = new QWidget(this);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(10, 0, 10, 10);
    m_column->setSpacing(4);
    // The stretch stays the last item and keeps a short list at the top; set inserts rows at
    // positions in front of it.
    m_column->addStretch(1);
    setWidget(m_content);
}

// Reuses the row of each key that is still in the list, makes rows for new keys and drops the
// rest. When the keys a#0, b#0 become b#0, c#0, row b is set again, c is made and a goes. Reuse
// matters because a row may be running the click that brought this state, or may hold the keyboard
// focus.
void RecordRows::set(const std::vector<RecordModel>& records, bool signedIn,
                     const std::function<Row(std::size_t, const RecordModel&)>& make) {
    std::vector<std::string> keys = rowKeys(records);
    std::map<std::string, RecordListItem*> old;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        old.emplace(m_keys[i], m_items[i]);
    }
    std::vector<RecordListItem*> items;
    items.reserve(records.size());
    for (std::size_t position = 0; position < records.size(); ++position) {
        // make runs for kept rows too, since the actions hold positions and record copies that a
        // new state makes stale.
        Row row = make(position, records[position]);
        const auto found = old.find(keys[position]);
        if (found != old.end()) {
            found->second->set(records[position], std::move(row.suffix), std::move(row.actions), signedIn);
            items.push_back(found->second);
            old.erase(found);
        } else {
            items.push_back(new RecordListItem(records[position], std::move(row.suffix),
                                               std::move(row.actions), signedIn, m_content));
        }
    }
    // A row may be running the click that removed its record.
    for (auto& [key, item] : old) {
        m_column->removeWidget(item);
        setVisibleKeepingFocus(item, false);
        item->deleteLater();
    }
    // Rows moved only where the order changed, so a kept row keeps its place in the layout otherwise.
    for (std::size_t position = 0; position < items.size(); ++position) {
        // A new row is in no layout yet: indexOf gives -1, the removal does nothing and the
        // insertion puts it in place. When the order a, b, c turns into c, a, b, only c moves,
        // since a and b then stand at 1 and 2 already.
        if (m_column->indexOf(items[position]) != static_cast<int>(position)) {
            m_column->removeWidget(items[position]);
            m_column->insertWidget(static_cast<int>(position), items[position]);
            items[position]->show();
        }
    }
    m_items = std::move(items);
    m_keys = std::move(keys);
}

void RecordRows::retranslate() {
    for (auto* item : m_items) {
        item->retranslate();
    }
}

// One of three pages is up at a time. The rows stay alive behind the other two, so the panels can
// set them while progress or a notice is shown.
RecordArea::RecordArea(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("RecordArea"));
    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("recordsProgress"));
    auto* column = new QVBoxLayout(m_progress);
    column->addStretch(1);
    column->addWidget(new LoadingIndicator(m_progress), 0, Qt::AlignCenter);
    m_progressText = noticeLabel(QString(), m_progress);
    column->addWidget(m_progressText);
    column->addStretch(1);
    m_notice = noticeLabel(QString(), this);
    m_rows = new RecordRows(this);
    addWidget(m_progress);
    addWidget(m_notice);
    addWidget(m_rows);
    setCurrentWidget(m_progress);
}

void RecordArea::showProgress(const QString& text) {
    m_progressText->setText(text);
    m_progressText->setVisible(!text.isEmpty());
    setCurrentWidget(m_progress);
}

void RecordArea::showNotice(const QString& text) {
    m_notice->setText(text);
    setCurrentWidget(m_notice);
}

void RecordArea::showList() {
    setCurrentWidget(m_rows);
}

QLabel* RecordArea::notice() const {
    return currentWidget() == m_notice ? m_notice : nullptr;
}

// Leaves the panel without a state: m_state is empty until the first setState. The export button
// starts with no records, and the drop-down is not made here at all, since it needs the devices of
// a state.
DeviceRecordsPanel::DeviceRecordsPanel(RecordsController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("DeviceRecordsPanel"));
    // Its buttons and rows, disabled, hidden or removed by the state, leave the keyboard focus here.
    markFocusHolder(this);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 6, 0, 0);
    m_selectorSlot = new QWidget(this);
    auto* slot = new QVBoxLayout(m_selectorSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    m_narrowText = new QLabel(m_selectorSlot);
    m_narrowText->setObjectName(QStringLiteral("selectorNarrowText"));
    m_narrowText->setWordWrap(true);
    slot->addWidget(m_narrowText);
    m_column->addWidget(m_selectorSlot);

    m_storeBar = new QWidget(this);
    auto* bar = new QHBoxLayout(m_storeBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_store = new QPushButton(m_storeBar);
    m_store->setObjectName(QStringLiteral("storeRecords"));
    m_store->setIconSize(QSize(25, 25));
    connect(m_store, &QPushButton::clicked, this,
            [this] { m_controller.add(StoreRecordsRequested{m_signedIn}); });
    bar->addWidget(m_store);
    m_export = new RecordsExportAction(RecordsState{}, {}, controller, m_storeBar);
    bar->addWidget(m_export);
    bar->addStretch(1);
    m_column->addWidget(m_storeBar);
    m_sort = new RecordSortTabs(true, controller, this);
    m_column->addWidget(m_sort);
    m_area = new RecordArea(this);
    m_column->addWidget(m_area, 1);
    followLanguage(this, [this] { retranslate(); });
}

DeviceRecordsPanel::DeviceRecordsPanel(const RecordsState& state, bool signedIn,
                                       RecordsController& controller, QWidget* parent)
    : DeviceRecordsPanel(controller, parent) {
    setState(state, signedIn);
}

QPushButton* DeviceRecordsPanel::storeButton() const {
    return m_storeBar->isHidden() ? nullptr : m_store;
}

QComboBox* DeviceRecordsPanel::deviceSelector() const {
    return m_selectorSlot->isHidden() ? nullptr : m_selector;
}

std::vector<RecordListItem*> DeviceRecordsPanel::items() const {
    return m_area->listShown() ? m_area->rows()->items() : std::vector<RecordListItem*>{};
}

// Goes through setState because the notices, the progress text and the store button take their
// words there. The copy is needed as setState assigns m_state, which its argument would otherwise
// refer to. Rows whose flags stay the same keep their old tooltips in setState, so they are
// retranslated afterwards.
void DeviceRecordsPanel::retranslate() {
    if (m_state) {
        setState(RecordsState(*m_state), m_signedIn);
    }
    m_sort->retranslate();
    m_area->rows()->retranslate();
}

// Works from the outside in: without a chosen device the panel is one notice, without data logging
// the selector stays and a notice replaces the rest, and otherwise all of it is shown. The early
// returns leave the rows as they were, behind the notice.
void DeviceRecordsPanel::setState(const RecordsState& state, bool signedIn) {
    const AppLocalizations& l10n = localizationsOf(this);
    m_state = state;
    m_signedIn = signedIn;
    if (state.devices.empty() || !state.selectedDevice) {
        setVisibleKeepingFocus(m_selectorSlot, false);
        setVisibleKeepingFocus(m_storeBar, false);
        setVisibleKeepingFocus(m_sort, false);
        m_area->showNotice(l10n.noConnectedDevices());
        return;
    }
    const DeviceModel& selected = *state.selectedDevice;
    const bool narrow = selected.name().find("Norvell-Seno") != std::string::npos;
    m_narrowText->setVisible(narrow);
    m_narrowText->setText(l10n.widerWindowNeeded());
    // The drop-down is made anew only when its entries or choice change: the instruments are its shape.
    const auto shows = std::make_pair(selected, state.devices);
    if (narrow) {
        if (m_selector != nullptr) {
            setVisibleKeepingFocus(m_selector, false);
        }
    } else if (!m_selector || m_selectorShows != shows) {
        QWidget* old = m_selector;
        auto* dropdown = new DeviceDropdown(
            selected, state.devices,
            [this, selected](const DeviceModel& device) {
                if (!(device == selected)) {
                    m_controller.add(RecordsDeviceSelected{device});
                }
            },
            m_selectorSlot);
        decorateCompact(dropdown);
        m_selector = dropdown;
        m_selectorShows = shows;
        static_cast<QVBoxLayout*>(m_selectorSlot->layout())->addWidget(dropdown, 0, Qt::AlignLeft);
        if (old != nullptr) {
            // The new drop-down takes the focus of the old one, through which the user chose.
            dropdown->show();
            setVisibleKeepingFocus(old, false, dropdown);
            // The old drop-down may still be running the choice that led here, so it goes only
            // when control is back in the event loop.
            old->deleteLater();
        }
    } else {
        setVisibleKeepingFocus(m_selector, true);
    }
    setVisibleKeepingFocus(m_selectorSlot, true);
    if (!supportsDataLogging(state.selectedDevice)) {
        setVisibleKeepingFocus(m_storeBar, false);
        setVisibleKeepingFocus(m_sort, false);
        m_area->showNotice(l10n.dataLoggingNotSupportedText());
        return;
    }

    setVisibleKeepingFocus(m_storeBar, true);
    setVisibleKeepingFocus(m_sort, true);
    const bool storing = state.storeStatus == ProcessStatus::loading;
    m_store->setText(l10n.saveData());
    // The look is set only when storing begins or ends, as a style sheet is costly to apply. While
    // storing, the button is disabled, outlined and muted.
    if (m_storeLook != storing) {
        m_storeLook = storing;
        const QColor muted = currentTheme().scheme.primaryContainer.isValid()
                                 ? currentTheme().scheme.primaryContainer
                                 : currentTheme().scheme.primary;
        m_store->setIcon(QIcon(
            QPixmap::fromImage(renderSvgAsset(QStringLiteral("assets/icons/Norvell-Icons_Save-No_active.svg"),
                                              QSize(25, 25), storing ? muted : iconTint(this)))));
        setEnabledKeepingFocus(m_store, !storing);
        m_store->setStyleSheet(storing ? outlinedButtonStyle(this) : filledButtonStyle(this));
    }
    m_export->setState(state, state.deviceRecords);

    RecordsController& controller = m_controller;
    m_area->rows()->set(
        state.deviceRecords, signedIn, [&controller](std::size_t position, const RecordModel& record) {
            RecordItemActions actions;
            // position is the index in this state's deviceRecords and holds for that list alone,
            // so the actions have to be renewed with each new list. The select, tap and remove
            // events depend on it, while the others carry a copy of the record.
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
            actions.remove = [&controller, position] {
                controller.add(DeviceRecordDeleteRequested{position});
            };
            return RecordRows::Row{QLatin1Char(' ') + QString::number(record.record->recordIndex + 1),
                                   std::move(actions)};
        });
    // The first match wins: loading and failure of the list come before its being empty, so an
    // unread list is not reported as having no records. The rows are set already, so the list is
    // up to date when it comes back after progress.
    if (state.deviceRecordsStatus == ProcessStatus::loading) {
        m_area->showProgress();
    } else if (state.deviceRecordsStatus == ProcessStatus::failure) {
        m_area->showNotice(l10n.errorGettingRecords());
    } else if (state.deviceRecords.empty()) {
        m_area->showNotice(l10n.noAvailableRecords());
    } else if (state.status == ProcessStatus::loading) {
        m_area->showProgress();
    } else if (storing) {
        m_area->showProgress(l10n.savingRecords());
    } else {
        m_area->showList();
    }
}

StoredRecordsPanel::StoredRecordsPanel(RecordsController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("StoredRecordsPanel"));
    markFocusHolder(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    m_selector = new QComboBox(this);
    m_selector->setObjectName(QStringLiteral("groupSelector"));
    decorateCompact(m_selector);
    connect(m_selector, &QComboBox::activated, this, [this](int chosen) {
        // The entry's text has its line breaks replaced, so the group is taken from m_groups by
        // position and not from the text. m_groups and the entries have to stay in step.
        if (chosen >= 0 && chosen < static_cast<int>(m_groups.size())) {
            m_controller.add(RecordGroupSelected{m_groups[static_cast<std::size_t>(chosen)]});
        }
    });
    column->addWidget(m_selector);
    auto* bar = new QHBoxLayout;
    m_export = new RecordsExportAction(RecordsState{}, {}, controller, this);
    bar->addWidget(m_export);
    bar->addStretch(1);
    column->addLayout(bar);
    m_sort = new RecordSortTabs(false, controller, this);
    column->addWidget(m_sort);
    m_area = new RecordArea(this);
    column->addWidget(m_area, 1);
    followLanguage(this, [this] { retranslate(); });
}

StoredRecordsPanel::StoredRecordsPanel(const RecordsState& state, bool signedIn,
                                       RecordsController& controller, QWidget* parent)
    : StoredRecordsPanel(controller, parent) {
    setState(state, signedIn);
}

QComboBox* StoredRecordsPanel::groupSelector() const {
    return m_selector->isHidden() ? nullptr : m_selector;
}

std::vector<RecordListItem*> StoredRecordsPanel::items() const {
    return m_area->listShown() ? m_area->rows()->items() : std::vector<RecordListItem*>{};
}

void StoredRecordsPanel::retranslate() {
    if (m_state) {
        setState(RecordsState(*m_state), m_signedIn);
    }
    m_sort->retranslate();
    m_area->rows()->retranslate();
}

void StoredRecordsPanel::setState(const RecordsState& state, bool signedIn) {
    const AppLocalizations& l10n = localizationsOf(this);
    m_state = state;
    m_signedIn = signedIn;
    setVisibleKeepingFocus(m_selector, !state.records.empty());
    std::vector<std::string> groups;
    // -1 stays when the current group is not among the records, and leaves the box with nothing
    // chosen.
    int current = -1;
    for (const auto& [key, records] : state.records) {
        if (key == state.currentGroup) {
            current = static_cast<int>(groups.size());
        }
        groups.push_back(key);
    }
    {
        // Setting the entries and the choice is no choice of the user's.
        const QSignalBlocker quiet(m_selector);
        if (groups != m_groups) {
            m_selector->clear();
            for (const std::string& key : groups) {
                m_selector->addItem(QString::fromStdString(key).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            }
            m_groups = std::move(groups);
        }
        // Filling an empty box makes its first entry current. With three groups and the third
        // chosen the index is 0 here and has to become 2; with no current group it has to go back
        // to -1.
        if (m_selector->currentIndex() != current) {
            m_selector->setCurrentIndex(current);
        }
    }
    const std::vector<RecordModel>* group = state.records.find(state.currentGroup);
    // The empty list is static so that the reference below stays bound to something that lives on.
    // A current group that is not found is drawn as a list without rows.
    static const std::vector<RecordModel> kNone;
    const std::vector<RecordModel>& groupRecords = group ? *group : kNone;
    m_export->setState(state, groupRecords);

    RecordsController& controller = m_controller;
    // These actions carry the record and no position, as the events for stored records are made
    // from the record. No remove is set, so the rows get no button for deleting on the device.
    m_area->rows()->set(groupRecords, signedIn, [&controller](std::size_t, const RecordModel& record) {
        RecordItemActions actions;
        actions.select = [&controller, record] { controller.add(RecordSelectionToggled{record}); };
        actions.open = [&controller, record] { controller.add(StoredRecordOpened{record}); };
        actions.tap = [&controller, record] {
            controller.add(StoredRecordOpened{record});
            controller.add(RecordSelectionToggled{record});
        };
        setStoreActions(actions, controller, record);
        return RecordRows::Row{QString(), std::move(actions)};
    });
    // The status comes before the content, so a failed load is reported as such and not as an
    // empty list. The list needs both a current group and at least one stored group.
    if (state.status == ProcessStatus::loading) {
        m_area->showProgress();
    } else if (state.status == ProcessStatus::failure) {
        m_area->showNotice(l10n.failedToLoadData());
    } else if (!state.currentGroup.empty() && !state.records.empty()) {
        m_area->showList();
    } else {
        m_area->showNotice(l10n.noAvailableRecords());
    }
}

} // namespace hc
