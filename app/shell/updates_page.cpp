/*
 * Builds the updates page: the user's choices, the firmware of the instruments and the releases of
 * the application. Control runs in a circle: a press adds an event to a controller, the
 * controller's stateChanged calls refresh(), and refresh() sets the widgets from the state. The
 * two lists keep their row widgets between refreshes through KeyedRows and hand each row its
 * current entry. A row stores a copy of that entry, and its buttons send the copy back with their
 * events. ListStatus takes the place of the rows while there is nothing to list.
 */
#include "app/shell/updates_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <map>

#include "app/account/auth_status_controller.h"
#include "app/base/launch.h"
#include "app/cloud/cloud_services.h"
#include "app/l10n/localization_scope.h"
#include "app/link/device_manager_controller.h"
#include "app/shell/update_preferences_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/follow_language.h"
#include "app/ui/theme.h"
#include "app/updates/app_update.h"
#include "app/updates/flash_activity.h"
#include "app/updates/update_controllers.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/plugin_registry.h"

namespace hc {
namespace {

constexpr int kSearchButtonWidth = 200;
constexpr const char* kUpdateIcon = "assets/icons/Norvell-Icons_Update-Active.svg";
constexpr const char* kCloseIcon = "assets/icons/Norvell-Icons_Close-Active.svg";

// The line is made without a parent, as are the labels below; the widget whose layout it is added
// to takes ownership.
QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// Plain text matters because these labels show names, versions and paths from outside: markup in
// them would otherwise be rendered. Wrapping is on by default, and cells that shorten their text
// to one line switch it off.
QLabel* plainLabel(const QString& name = {}) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    return label;
}

QLabel* titleLabel() {
    auto* label = plainLabel();
    label->setFont(currentTheme().font(currentTheme().text.titleMedium));
    return label;
}

// An inactive icon is drawn with the theme's outline colour, an active one without a colour being
// passed. The image is rendered on each call, which is why IconState calls this only when the flag
// changes.
QIcon assetIcon(const QString& asset, bool active) {
    const QImage image = renderSvgAsset(asset, QSize(18, 18),
                                        active ? std::nullopt : std::optional(currentTheme().scheme.outline));
    return QIcon(QPixmap::fromImage(image));
}

// Sets a text only when it changed: a label set to its own text would still lay itself out again.
void setText(QLabel& label, const QString& text) {
    if (label.text() != text) {
        label.setText(text);
    }
}
void setText(QAbstractButton& button, const QString& text) {
    if (button.text() != text) {
        button.setText(text);
    }
}

// A missing error and noError both give the general text. The switch has no default, so a compiler
// that warns about unhandled enumerators points here when a new one is added. FirmwareRow::set
// asks for this text on each change, also while its label is hidden, so it must cope with entries
// that have not failed.
QString firmwareErrorText(const AppLocalizations& l10n, const std::optional<FirmwareError>& error) {
    if (!error) {
        return l10n.updateFailedTryAgain();
    }
    switch (*error) {
    case FirmwareError::wrongFile:
        return l10n.incompatibleFile();
    case FirmwareError::noDfuDevice:
        return l10n.errorCheckDeviceConnection();
    case FirmwareError::writingFailed:
        return l10n.writingFirmwareFailed();
    case FirmwareError::noUsbAccess:
        return l10n.usbAccessDenied();
    case FirmwareError::noError:
        break;
    }
    return l10n.updateFailedTryAgain();
}

// The title and the entry are taken by value: they live in the coroutine's frame while the dialog
// is open, whatever becomes of the row that asked. The controller is a plain pointer and has to
// outlive the dialog. The entry is the one of the moment of the press, not of the moment the file
// is chosen.
QCoro::Task<> pickArchive(QString title, FirmwareUpdateEntry entry, FirmwareUpdateController* controller) {
    FileDialogOptions options;
    options.title = title.toStdString();
    options.filters = {{"zip", {"zip"}}};
    auto selector = PluginRegistry::instance().get<FileSelector>(kFileSelectorPluginName);
    auto choosing = selector->openFile(options);
    const auto picked = co_await std::move(choosing);
    // Without a picked file no event is added, and the entry stays as it was.
    if (picked) {
        controller->add(FirmwareFileSelected{picked->string(), entry});
    }
}

// A bar with its percentage: a flash's or a download's progress.
class ProgressCell : public QWidget {
public:
    ProgressCell() {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_bar->setObjectName(QStringLiteral("flashProgress"));
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(8);
        layout->addWidget(m_bar, 1);
        // A fixed width keeps the bar's length steady while the text grows from "0 %" to "100 %".
        m_percent->setFixedWidth(44);
        layout->addWidget(m_percent);
    }
    // Below 0: the bar runs without a fraction (the instrument is being looked for).
    void set(double progress) {
        if (progress < 0) {
            // A range from 0 to 0 is Qt's way to ask for a bar that shows activity without a
            // fraction.
            m_bar->setRange(0, 0);
            setText(*m_percent, QString());
            return;
        }
        // The range is set again each time because an earlier negative value may have left it at 0
        // to 0. Bar and text round alike, so they agree: a progress of 0.426 gives 43 in both.
        m_bar->setRange(0, 100);
        m_bar->setValue(static_cast<int>(std::lround(progress * 100)));
        setText(*m_percent, QString::number(std::lround(progress * 100)) + " %");
    }

private:
    QProgressBar* m_bar = new QProgressBar;
    QLabel* m_percent = plainLabel(QStringLiteral("progressText"));
};

// A button whose icon is the asset drawn active or inactive, drawn again only when that changes.
class IconState {
public:
    void set(QAbstractButton& button, const char* asset, bool active) {
        // m_active starts empty, so the first call draws the icon for either flag. Only the flag
        // is compared, not the asset, so one IconState must serve one button with one asset.
        if (m_active != active) {
            m_active = active;
            button.setIcon(assetIcon(QString::fromLatin1(asset), active));
        }
    }

private:
    std::optional<bool> m_active;
};

// The searching, empty and failure texts a list shows in place of its rows.
class ListStatus : public QWidget {
public:
    ListStatus() {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_spinner);
        layout->addWidget(m_text, 1);
    }
    // Shows the status's text; false (and hidden) when the rows are to be shown.
    bool show(ProcessStatus status, bool empty, const QString& searching, const QString& none,
              const QString& failed) {
        // Loading and failure hide the rows whether or not there are any; success does so only for
        // an empty list, and the initial status leaves the rows in view. With success and two rows
        // the result is false, with success and none it is true and the text is the one for an
        // empty list.
        const bool shown = status == ProcessStatus::loading || status == ProcessStatus::failure ||
                           (status == ProcessStatus::success && empty);
        m_spinner->setVisible(status == ProcessStatus::loading);
        setText(*m_text, status == ProcessStatus::loading   ? searching
                         : status == ProcessStatus::failure ? failed
                                                            : none);
        setVisible(shown);
        return shown;
    }
    // Always this text (nothing can be listed).
    void showOnly(const QString& text) {
        m_spinner->hide();
        setText(*m_text, text);
        // The five-parameter show above hides the one of QWidget; the using declaration below
        // brings it back, so this call finds it.
        show();
    }
    using QWidget::show;

private:
    LoadingIndicator* m_spinner = new LoadingIndicator;
    QLabel* m_text = plainLabel(QStringLiteral("listStatus"));
};

// One instrument's row: built once, set from its entry on every change.
class FirmwareRow : public QWidget {
public:
    FirmwareRow() {
        setObjectName(QStringLiteral("firmwareRow"));
        // The instrument and its release or file above; flash, download and file below, where they have
        // room for their texts in the dialog's width.
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->addWidget(m_divider);
        // The inner layouts are filled with parentless widgets. Once a layout is attached to the
        // row's own layout, directly or through another, its widgets become children of the row
        // and are deleted with it.
        auto* top = new QHBoxLayout;
        auto* bottom = new QHBoxLayout;
        rows->addLayout(top);
        rows->addLayout(bottom);

        auto* instrument = new QVBoxLayout;
        m_name->setWordWrap(false);
        // The same 170 is the limit in the elidedText call of set(), as 220 is for the release
        // cell. Change them together, or the shortened text no longer fits its label.
        m_name->setMaximumWidth(170);
        instrument->addWidget(m_name);
        instrument->addWidget(m_info);
        top->addLayout(instrument, 1);
        m_release->setWordWrap(false);
        m_release->setMaximumWidth(220);
        top->addWidget(m_release, 0, Qt::AlignRight | Qt::AlignTop);

        // These cells share one line and set() picks among them: the bar while a flash runs; the
        // success text, badge and close button after it succeeded; the error beside the update
        // button after it failed; and otherwise the update button alone.
        auto* flash = new QHBoxLayout;
        flash->addWidget(m_progress, 1);
        flash->addWidget(m_success, 1);
        m_badge->setText(QStringLiteral("\u2713"));
        m_badge->setWordWrap(false);
        m_badge->setAlignment(Qt::AlignCenter);
        m_badge->setFixedSize(26, 20);
        m_badge->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
                .arg(currentTheme().scheme.primary.name(), currentTheme().scheme.onPrimary.name()));
        flash->addWidget(m_badge);
        m_close->setObjectName(QStringLiteral("closeButton"));
        m_close->setIcon(assetIcon(QString::fromLatin1(kCloseIcon), false));
        flash->addWidget(m_close);
        flash->addWidget(m_error, 1);
        m_update->setObjectName(QStringLiteral("updateButton"));
        flash->addWidget(m_update);
        bottom->addLayout(flash, 1);

        auto* download = new QHBoxLayout;
        download->addWidget(m_spinner);
        download->addWidget(m_downloaded);
        m_download->setObjectName(QStringLiteral("downloadButton"));
        download->addWidget(m_download);
        // A label takes no presses; disabling it just draws it in the muted colours of a note.
        m_signIn->setEnabled(false);
        download->addWidget(m_signIn);
        m_noRelease->setEnabled(false);
        download->addWidget(m_noRelease);
        bottom->addLayout(download);

        m_remove->setObjectName(QStringLiteral("removeFileButton"));
        m_remove->setAutoRaise(true);
        m_remove->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        m_import->setObjectName(QStringLiteral("importButton"));
        m_import->setAutoRaise(true);
        m_import->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        bottom->addWidget(m_remove);
        bottom->addWidget(m_import);

        // Each press acts on the entry as the row shows it now.
        connect(m_update, &QPushButton::clicked, this, [this] {
            // Both events speak of the same instrument even if the first one already refreshes
            // this row: rows are kept by name and serial number, so a new m_entry has the same
            // two.
            provided<FirmwareUpdateController>(this).add(StartFirmwareUpdate{m_entry});
            provided<DeviceManagerController>(this).add(DeviceDisconnectRequested{m_entry.device});
        });
        connect(m_close, &QPushButton::clicked, this,
                [this] { provided<FirmwareUpdateController>(this).add(FirmwareEntryRemoved{m_entry}); });
        connect(m_download, &QPushButton::clicked, this, [this] {
            provided<FirmwareUpdateController>(this).add(DownloadFirmware{this, m_entry});
        });
        connect(m_remove, &QToolButton::clicked, this,
                [this] { provided<FirmwareUpdateController>(this).add(FirmwareFileCleared{m_entry}); });
        connect(m_import, &QToolButton::clicked, this, [this] {
            // The title, the entry and the controller are looked up now, while the row exists. The
            // coroutine gets no pointer to the row, which may be gone when the dialog closes.
            launch(pickArchive(localizationsOf(this).selectFirmwareFile(), m_entry,
                               &provided<FirmwareUpdateController>(this)),
                   "Firmware archive selection");
        });
    }

    // Sets every cell from the arguments, so it can follow any earlier state of the row. The flag
    // busy belongs to the whole list, not to this entry: while it is true, no row can start a
    // flash. The flag first marks the top row, which has no line above it.
    void set(const FirmwareUpdateEntry& entry, bool busy, bool signedIn, bool first) {
        const auto& l10n = localizationsOf(this);
        m_entry = entry;
        m_divider->setVisible(!first);
        const QString name = QString::fromStdString(entry.device.name());
        setText(*m_name, m_name->fontMetrics().elidedText(name, Qt::ElideRight, 170));
        setText(*m_info, l10n.firmware() + ": " + QString::fromStdString(entry.device.firmware()) + "\n" +
                             l10n.serialNumber() + ": " +
                             QString::fromStdString(entry.device.serialNumber()));
        // A manifest wins over a file path: an entry with both shows its version, one with only a
        // path shows the path, and one with neither says that no file is selected.
        const QString release = entry.manifest
                                    ? l10n.version() + " " + QString::fromStdString(entry.manifest->version)
                                : entry.filePath.empty() ? l10n.noFileSelected()
                                                         : QString::fromStdString(entry.filePath);
        m_release->setToolTip(release);
        // Shortening in the middle keeps the end of a path, where the file's name is; the tool tip
        // has the full text.
        setText(*m_release, m_release->fontMetrics().elidedText(release, Qt::ElideMiddle, 220));

        const ProcessStatus flash = entry.updateStatus;
        const bool hasFile = !entry.filePath.empty();
        m_progress->setVisible(flash == ProcessStatus::loading);
        // The progress is read only while a flash runs; a negative value is passed on and makes
        // the bar run without a fraction.
        if (flash == ProcessStatus::loading) {
            m_progress->set(entry.progress);
        }
        const bool succeeded = flash == ProcessStatus::success;
        m_success->setVisible(succeeded);
        m_badge->setVisible(succeeded);
        m_close->setVisible(succeeded);
        setText(*m_success, l10n.updateSuccessful());
        setText(*m_close, l10n.close());
        m_error->setVisible(flash == ProcessStatus::failure);
        setText(*m_error, firmwareErrorText(l10n, entry.error));
        m_update->setVisible(flash != ProcessStatus::loading && !succeeded);
        // Being busy outranks having a file. With a file and no flash the button offers the start;
        // without a file it names what is still to be done and stays disabled, since the file is
        // chosen with the import button. The enabled state and the icon below follow one
        // condition, so the button looks active exactly when it can be pressed.
        setText(*m_update, busy      ? l10n.updateActive()
                           : hasFile ? l10n.startFirmwareUpdateText()
                                     : l10n.selectFirmwareFile());
        m_update->setEnabled(hasFile && !busy);
        m_updateIcon.set(*m_update, kUpdateIcon, hasFile && !busy);

        // Download and file, only while no flash runs or has succeeded.
        const bool cells = flash != ProcessStatus::loading && !succeeded;
        const ProcessStatus download = entry.downloadStatus;
        const bool retry = download == ProcessStatus::failure;
        // What is left is an entry whose download has neither begun nor ended: here the row has to
        // tell whether one can be had.
        const bool offered =
            download != ProcessStatus::loading && download != ProcessStatus::success && !retry;
        m_spinner->setVisible(cells && download == ProcessStatus::loading);
        m_downloaded->setVisible(cells && download == ProcessStatus::success);
        setText(*m_downloaded, l10n.downloadSuccessful());
        // While the cells are shown, exactly one of five is visible: spinner, success text, this
        // button, sign-in note or "no new firmware" note. Untouched and signed out gives the
        // sign-in note; untouched, signed in and with an update gives the button; the same without
        // an update gives the last note. A failed download shows the button whether or not the
        // user is signed in.
        m_download->setVisible(cells && (retry || (offered && signedIn && entry.updateAvailable)));
        setText(*m_download, retry ? l10n.downloadFailedTryAgain() : l10n.downloadNewFirmware());
        // This matters for a failed download only: if its entry has no update any more, the
        // message stays readable but cannot be pressed.
        m_download->setEnabled(!retry || entry.updateAvailable);
        // Setting a style sheet makes Qt work out the widget's style again, so it is done only
        // when the flag flips. The optional starts empty, which makes the first call set the
        // colour.
        if (m_downloadRetry != retry) {
            m_downloadRetry = retry;
            m_download->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; }")
                    .arg((retry ? currentTheme().scheme.error : currentTheme().scheme.primary).name()));
        }
        m_signIn->setVisible(cells && offered && !signedIn);
        setText(*m_signIn, l10n.loginRequiredForFirmwareDownload());
        m_noRelease->setVisible(cells && offered && signedIn && !entry.updateAvailable);
        setText(*m_noRelease, l10n.noNewFirmwareAvailable());
        // Remove and import exclude each other: a chosen file has to be removed before another can
        // be picked in this row.
        m_remove->setVisible(cells && hasFile);
        m_remove->setToolTip(l10n.removeSelectedFile());
        m_import->setVisible(cells && !hasFile);
        m_import->setToolTip(l10n.selectFile());
    }

private:
    // A copy, so that a press has a complete entry to send without looking into the controller's
    // list.
    FirmwareUpdateEntry m_entry;
    QFrame* m_divider = divider();
    // These initialisers run before the constructor's body, which places the widgets in the
    // layouts and so gives them their parent. A widget added here but not placed there would have
    // no owner.
    QLabel* m_name = plainLabel(QStringLiteral("deviceName"));
    QLabel* m_info = plainLabel();
    QLabel* m_release = plainLabel(QStringLiteral("releaseCell"));
    ProgressCell* m_progress = new ProgressCell;
    QLabel* m_success = plainLabel(QStringLiteral("flashSuccess"));
    QLabel* m_badge = plainLabel(QStringLiteral("successBadge"));
    QPushButton* m_close = new QPushButton;
    QLabel* m_error = plainLabel(QStringLiteral("flashError"));
    QPushButton* m_update = new QPushButton;
    IconState m_updateIcon;
    LoadingIndicator* m_spinner = new LoadingIndicator;
    QLabel* m_downloaded = plainLabel(QStringLiteral("downloadedLabel"));
    QPushButton* m_download = new QPushButton;
    std::optional<bool> m_downloadRetry;
    QLabel* m_signIn = plainLabel(QStringLiteral("signInLabel"));
    QLabel* m_noRelease = plainLabel(QStringLiteral("noReleaseLabel"));
    QToolButton* m_remove = new QToolButton;
    QToolButton* m_import = new QToolButton;
};

// One application release's row: built once, set from its item on every change.
class UpdateItemRow : public QWidget {
public:
    UpdateItemRow() {
        setObjectName(QStringLiteral("updateItemRow"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 4);
        column->addWidget(m_divider);
        auto* cells = new QHBoxLayout;
        column->addLayout(cells);
        auto* release = new QVBoxLayout;
        release->addWidget(m_name);
        release->addWidget(m_version);
        // The factors 3 and 5 share out the width between the release's name and its status.
        cells->addLayout(release, 3);
        auto* status = new QHBoxLayout;
        status->addWidget(m_progress, 1);
        m_done->setObjectName(QStringLiteral("finishedButton"));
        // The icon is set once and needs no IconState: the button appears only after a success,
        // and then in its active look.
        m_done->setIcon(assetIcon(QString::fromLatin1(kUpdateIcon), true));
        status->addWidget(m_done);
        status->addWidget(m_status, 1);
        m_start->setObjectName(QStringLiteral("startUpdateButton"));
        m_start->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
        status->addWidget(m_start);
        cells->addLayout(status, 5);
        // The acknowledgement names no item, unlike the start below, which sends the row's copy of
        // its item.
        connect(m_done, &QPushButton::clicked, this,
                [this] { provided<UpdateProgressController>(this).add(UpdateItemAcknowledged{}); });
        connect(m_start, &QPushButton::clicked, this,
                [this] { provided<UpdateProgressController>(this).add(StartUpdateItem{m_item}); });
    }

    void set(const UpdateItem& item, bool flashing, bool first) {
        const auto& l10n = localizationsOf(this);
        m_item = item;
        m_divider->setVisible(!first);
        // Items are made from a release only; a row without one names nothing.
        setText(*m_name, item.release ? QString::fromStdString(item.release->name) : QString());
        setText(*m_version, l10n.version() + " " +
                                (item.release ? QString::fromStdString(item.release->version) : QString()));
        const ProcessStatus status = item.updateStatus;
        m_progress->setVisible(status == ProcessStatus::loading);
        if (status == ProcessStatus::loading) {
            m_progress->set(item.progress);
        }
        // While loading, the bar stands alone; after success, this button does. In the other cases
        // the status text and the start button are shown, so a failed update can be started again
        // from the same place.
        m_done->setVisible(status == ProcessStatus::success);
        setText(*m_done, l10n.updateSuccessful());
        const bool startable = status != ProcessStatus::loading && status != ProcessStatus::success;
        m_status->setVisible(startable);
        setText(*m_status,
                status == ProcessStatus::failure ? l10n.updateFailedTryAgain() : l10n.newVersion());
        // Installing ends the application: it waits while a flash runs.
        m_start->setVisible(startable);
        setText(*m_start, flashing ? l10n.updateActive() : l10n.update());
        m_start->setEnabled(!flashing);
    }

private:
    UpdateItem m_item;
    QFrame* m_divider = divider();
    QLabel* m_name = plainLabel(QStringLiteral("releaseName"));
    QLabel* m_version = plainLabel(QStringLiteral("releaseVersion"));
    ProgressCell* m_progress = new ProgressCell;
    QPushButton* m_done = new QPushButton;
    QLabel* m_status = plainLabel(QStringLiteral("itemStatus"));
    QPushButton* m_start = new QPushButton;
};

// A list's frame: its title, the status text in place of its rows, and the box of the rows.
QVBoxLayout* listFrame(QWidget& list, QLabel* title, ListStatus* status, QWidget* rowsBox) {
    // The returned layout is meant for row widgets alone: KeyedRows::sync compares its item count
    // with the number of rows and expects a widget in each position. The title and the status
    // therefore sit in the outer column.
    auto* column = new QVBoxLayout(&list);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(title);
    column->addWidget(status);
    column->addWidget(rowsBox);
    auto* rows = new QVBoxLayout(rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    // The rows bring their own margins and dividing line, so the layout adds no gap.
    rows->setSpacing(0);
    return rows;
}

// The line break keeps the two parts apart: without it, name "A" with number "BC" and name "AB"
// with number "C" would give the same key.
std::string entryKey(const FirmwareUpdateEntry& entry) {
    return entry.device.name() + "\n" + entry.device.serialNumber();
}

} // namespace

// One row widget per key, in the keys' order: the row of a key that stays is the same object, whatever
// else changed; the row of a key that went is deleted once its events are over.
template <class Row> class KeyedRows {
public:
    // The layout and the rows are held as plain pointers. The rows belong to the widget that
    // carries the layout, so destroying a KeyedRows deletes none of them.
    explicit KeyedRows(QVBoxLayout* layout) : m_layout(layout) {}

    // Rows found again are moved from m_rows to kept, so what remains in m_rows after the loop is
    // exactly what went. make is called only for a key without a row. The result has one row per
    // key in the keys' order, which lets a caller pair rows[i] with its entry i.
    std::vector<Row*> sync(const std::vector<std::string>& keys, const std::function<Row*()>& make) {
        std::map<std::string, Row*> kept;
        std::vector<Row*> rows;
        std::map<std::string, int> seen;
        // The keys A, B, A become A#0, B#0, A#1. If the next call brings B, A, the rows B#0 and
        // A#0 are used again and A#1 goes.
        for (const auto& key : keys) {
            // Two rows of one key (the same instrument twice) are told apart by their order.
            const std::string unique = key + "#" + std::to_string(seen[key]++);
            const auto found = m_rows.find(unique);
            Row* row = nullptr;
            if (found != m_rows.end()) {
                row = found->second;
                m_rows.erase(found);
            } else {
                row = make();
            }
            rows.push_back(row);
            kept[unique] = row;
        }
        for (const auto& gone : m_rows) {
            // The deletion waits for the event loop, and removal from the layout does not hide a
            // widget, so without this the row would stay on the screen until then. The delay is
            // needed because a press in that very row may have led here.
            gone.second->hide();
            m_layout->removeWidget(gone.second);
            gone.second->deleteLater();
        }
        m_rows = std::move(kept);
        // With an unchanged order the layout is left alone. If it holds A, B and the rows are A,
        // C, B, the counts 2 and 3 differ and it is filled anew; for B, A the counts agree and the
        // first comparison fails.
        bool inOrder = m_layout->count() == static_cast<int>(rows.size());
        for (std::size_t i = 0; inOrder && i < rows.size(); ++i) {
            inOrder = m_layout->itemAt(static_cast<int>(i))->widget() == rows[i];
        }
        if (!inOrder) {
            // All rows are taken out first, so that adding them one by one gives the wanted order.
            // For a new row, which is not in the layout yet, the removal does nothing. The widgets
            // themselves survive this with their contents.
            for (auto* row : rows) {
                m_layout->removeWidget(row);
            }
            for (auto* row : rows) {
                m_layout->addWidget(row);
            }
        }
        return rows;
    }

private:
    QVBoxLayout* m_layout;
    std::map<std::string, Row*> m_rows;
};

FirmwareUpdateList::FirmwareUpdateList(QWidget* parent) : QWidget(parent) {
    m_title = titleLabel();
    auto* status = new ListStatus;
    // refresh() casts m_status back to ListStatus, so nothing else may be stored in it.
    m_status = status;
    m_rowsBox = new QWidget;
    m_rows = std::make_unique<KeyedRows<QWidget>>(listFrame(*this, m_title, status, m_rowsBox));
    connect(&provided<FirmwareUpdateController>(this), &StateControllerBase::stateChanged, this,
            [this] { refresh(); });
    // Signing in or out changes what the rows offer, a download or the sign-in note, without any
    // change in the firmware state.
    connect(&provided<AuthStatusController>(this), &StateControllerBase::stateChanged, this,
            [this] { refresh(); });
    followLanguage(this, [this] { refresh(); });
}

// Defaulted here, after the definition of KeyedRows, because std::unique_ptr needs the complete
// type to delete it.
FirmwareUpdateList::~FirmwareUpdateList() = default;

void FirmwareUpdateList::refresh() {
    const auto& l10n = localizationsOf(this);
    const auto& state = provided<FirmwareUpdateController>(this).state();
    const bool signedIn =
        provided<AuthStatusController>(this).state().status == AuthenticationStatus::authenticated;
    setText(*m_title, l10n.deviceFirmware());
    // While a search runs its rows wait hidden: those of the instruments found again come back as they
    // were.
    const bool statusOnly = static_cast<ListStatus*>(m_status)->show(
        state.status, state.entries.empty(), l10n.lookingForFirmwareUpdates(), l10n.noConnectedDevices(),
        l10n.updateSearchError());
    m_rowsBox->setVisible(!statusOnly);
    // Leaving before sync keeps the row widgets. That holds for an empty result and a failure too:
    // rows of instruments that went stay hidden until the next list with entries, whose sync then
    // removes them.
    if (statusOnly) {
        return;
    }
    std::vector<std::string> keys;
    for (const auto& entry : state.entries) {
        keys.push_back(entryKey(entry));
    }
    const auto rows = m_rows->sync(keys, [] { return new FirmwareRow; });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The cast holds because the function passed to sync makes nothing but FirmwareRow. Rows
        // and entries have the same length and order, so one index serves both.
        auto* row = static_cast<FirmwareRow*>(rows[i]);
        row->set(state.entries[i], state.busy, signedIn, i == 0);
    }
}

UpdateItemList::UpdateItemList(QWidget* parent) : QWidget(parent) {
    m_title = titleLabel();
    auto* status = new ListStatus;
    m_status = status;
    m_rowsBox = new QWidget;
    m_rows = std::make_unique<KeyedRows<QWidget>>(listFrame(*this, m_title, status, m_rowsBox));
    connect(&provided<UpdateProgressController>(this), &StateControllerBase::stateChanged, this,
            [this] { refresh(); });
    // The start waits while a flash runs: installing ends the application.
    connect(&provided<FirmwareUpdateController>(this), &StateControllerBase::stateChanged, this,
            [this] { refresh(); });
    followLanguage(this, [this] { refresh(); });
}

UpdateItemList::~UpdateItemList() = default;

// Unlike the firmware list, this one runs sync in every case: when a status text is shown, the
// local items are cleared and the rows are deleted rather than kept hidden.
void UpdateItemList::refresh() {
    const auto& l10n = localizationsOf(this);
    const auto& state = provided<UpdateProgressController>(this).state();
    auto* status = static_cast<ListStatus*>(m_status);
    setText(*m_title, l10n.softwareUpdate());
    // A copy, since it is emptied below when no rows are to be shown; the controller's state must
    // not change for that.
    std::vector<UpdateItem> items = state.items;
    // Without cloud services no release can be looked up, however often the user searches.
    if (!cloudAvailable()) {
        status->showOnly(l10n.updatesNotInThisEdition());
        items.clear();
    } else {
        // A successful load ends in initial: an empty list then keeps saying there is nothing newer,
        // unless the last look-up (the start-up's check, or a search) failed. A failed load stays failed
        // until the next search.
        const ProcessStatus shown = state.status == ProcessStatus::initial && state.items.empty()
                                        ? (AppUpdater::instance().lastLookupFailed() ? ProcessStatus::failure
                                                                                     : ProcessStatus::success)
                                        : state.status;
        // Initial with no items and no failed look-up arrives here as success and gives the "no
        // updates" text. Initial with items stays initial, so show() returns false and the rows
        // appear.
        if (status->show(shown, state.items.empty(), l10n.lookingForSoftwareUpdates(),
                         l10n.noUpdatesAvailable(), l10n.updateSearchError())) {
            items.clear();
        }
    }
    std::vector<std::string> keys;
    for (const auto& item : items) {
        // Items without a release share the empty key; sync still gives each its own row, by
        // order.
        keys.push_back(item.release ? item.release->id : std::string());
    }
    // Read afresh on each refresh, as it is not part of this list's own state; one value serves
    // all rows.
    const bool flashing = FlashActivity::instance().running();
    m_rowsBox->setVisible(!items.empty());
    const auto rows = m_rows->sync(keys, [] { return new UpdateItemRow; });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        static_cast<UpdateItemRow*>(rows[i])->set(items[i], flashing, i == 0);
    }
}

UpdatesPage::UpdatesPage(QWidget* parent) : QWidget(parent) {
    // The handlers below capture these references, which name the controllers themselves and not
    // locals of the constructor. They stay valid after it returns, as long as the controllers
    // outlive the page.
    auto& preferences = provided<UpdatePreferencesController>(this);
    auto& firmwareUpdates = provided<FirmwareUpdateController>(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 10, 15, 10);

    m_notify = new QCheckBox;
    m_notify->setObjectName(QStringLiteral("updateNotification"));
    // The signal toggled also fires for setChecked, and the event carries no value but inverts the
    // flag. An echo from refresh() would therefore undo the user's choice, which is why refresh()
    // blocks the signals of the three boxes.
    connect(m_notify, &QCheckBox::toggled, this,
            [&preferences] { preferences.add(UpdateNotificationToggled{}); });
    column->addWidget(m_notify);
    m_notifyInfo = plainLabel();
    column->addWidget(m_notifyInfo);

    // The two answers of one question, side by side.
    auto* choice = new QHBoxLayout;
    // Makes one answer, a button with a dot on it and a label beside it, and returns the two parts
    // that refresh() has to reach. The button only reports the press; the dot changes when the new
    // state comes back.
    auto option = [&](const QString& name, std::function<void()> press) {
        auto* button = new QToolButton;
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setFixedSize(22, 22);
        auto* dot = new SelectionDot(false, button);
        dot->move(3, 3);
        // The dot covers part of the button, so it lets presses through to it.
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(button, &QToolButton::clicked, this, std::move(press));
        auto* label = plainLabel();
        choice->addWidget(button);
        choice->addWidget(label);
        choice->addSpacing(20);
        return std::pair{dot, label};
    };
    std::tie(m_userDefinedDot, m_userDefinedLabel) =
        option(QStringLiteral("userDefinedUpdates"),
               [&preferences] { preferences.add(UserDefinedUpdatesChosen{}); });
    std::tie(m_automaticDot, m_automaticLabel) = option(
        QStringLiteral("automaticUpdates"), [&preferences] { preferences.add(AutomaticUpdatesChosen{}); });
    choice->addStretch(1);
    column->addLayout(choice);

    auto* automatic = new QHBoxLayout;
    m_firmware = new QCheckBox;
    m_firmware->setObjectName(QStringLiteral("automaticFirmwareUpdate"));
    connect(m_firmware, &QCheckBox::toggled, this,
            [&preferences] { preferences.add(AutomaticFirmwareUpdateToggled{}); });
    m_software = new QCheckBox;
    m_software->setObjectName(QStringLiteral("automaticSoftwareUpdate"));
    connect(m_software, &QCheckBox::toggled, this,
            [&preferences] { preferences.add(AutomaticSoftwareUpdateToggled{}); });
    automatic->addWidget(m_firmware);
    automatic->addWidget(m_software);
    automatic->addStretch(1);
    column->addLayout(automatic);
    column->addWidget(divider());

    // The lists have their own connections to the controllers and refresh themselves; the page
    // only places them.
    column->addWidget(new FirmwareUpdateList);
    column->addSpacing(10);
    column->addWidget(new UpdateItemList);
    column->addSpacing(10);

    m_search = new QPushButton;
    m_search->setObjectName(QStringLiteral("searchUpdatesButton"));
    m_search->setFixedWidth(kSearchButtonWidth);
    m_search->setStyleSheet(filledButtonStyle(m_search));
    // One press starts both searches, for application releases and for firmware.
    connect(m_search, &QPushButton::clicked, this, [this, &firmwareUpdates] {
        provided<UpdateProgressController>(this).add(LoadUpdateItems{});
        firmwareUpdates.add(SearchFirmwareUpdates{});
    });
    column->addWidget(m_search, 0, Qt::AlignHCenter);
    column->addStretch(1);

    connect(&preferences, &StateControllerBase::stateChanged, this, [this] { refresh(); });
    // The firmware state matters to the page itself only through its busy flag, which decides
    // whether the search button is enabled.
    connect(&firmwareUpdates, &StateControllerBase::stateChanged, this, [this] { refresh(); });
    followLanguage(this, [this] { refresh(); });
}

void UpdatesPage::refresh() {
    const auto& l10n = localizationsOf(this);
    const auto& chosen = provided<UpdatePreferencesController>(this).state();
    // A value set from the state is no toggle of the user's.
    const QSignalBlocker notifyQuiet(m_notify);
    const QSignalBlocker firmwareQuiet(m_firmware);
    const QSignalBlocker softwareQuiet(m_software);
    setText(*m_notify, l10n.notifyWhenUpdatesAvailable());
    m_notify->setChecked(chosen.updateNotification);
    setText(*m_notifyInfo, l10n.updateNotificationInfo());
    // Each dot follows its own flag; that the two exclude each other is the work of the
    // preferences controller, not of the page.
    m_userDefinedDot->setSelected(chosen.userDefinedUpdates);
    setText(*m_userDefinedLabel, l10n.userDefined());
    m_automaticDot->setSelected(chosen.automaticUpdates);
    setText(*m_automaticLabel, l10n.automatic());
    setText(*m_firmware, l10n.firmware());
    m_firmware->setChecked(chosen.automaticFirmwareUpdate);
    // The sub-choices count only for automatic updates. Choosing user-defined updates clears both
    // flags as well, so the boxes then appear unticked and disabled.
    m_firmware->setEnabled(!chosen.userDefinedUpdates);
    setText(*m_software, l10n.software());
    m_software->setChecked(chosen.automaticSoftwareUpdate);
    m_software->setEnabled(!chosen.userDefinedUpdates);
    setText(*m_search, l10n.search());
    // Since the button starts both searches, a busy firmware controller also holds back the search
    // for application releases.
    m_search->setEnabled(!provided<FirmwareUpdateController>(this).state().busy);
}

} // namespace hc
