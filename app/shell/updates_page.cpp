#include "app/shell/updates_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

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

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLabel* plainLabel(const QString& text, const QString& name = {}) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    return label;
}

QLabel* titleLabel(const QWidget* context, const QString& text) {
    auto* label = plainLabel(text);
    label->setFont(currentTheme().font(currentTheme().text.titleMedium));
    (void)context;
    return label;
}

QIcon assetIcon(const QString& asset, bool active) {
    const QImage image = renderSvgAsset(asset, QSize(18, 18),
                                        active ? std::nullopt : std::optional(currentTheme().scheme.outline));
    return QIcon(QPixmap::fromImage(image));
}

// The searching, empty and failure cases both lists share; false when rows are to be shown.
bool statusOnly(QVBoxLayout& column, ProcessStatus status, bool empty, const QString& searching,
                const QString& none, const QString& failed) {
    if (status == ProcessStatus::loading) {
        auto* row = new QHBoxLayout;
        row->addWidget(new LoadingIndicator);
        row->addWidget(plainLabel(searching, QStringLiteral("listStatus")), 1);
        column.addLayout(row);
        return true;
    }
    if (status == ProcessStatus::failure) {
        column.addWidget(plainLabel(failed, QStringLiteral("listStatus")));
        return true;
    }
    if (status == ProcessStatus::success && empty) {
        column.addWidget(plainLabel(none, QStringLiteral("listStatus")));
        return true;
    }
    return false;
}

QWidget* progressCell(double progress) {
    auto* cell = new QWidget;
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("flashProgress"));
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    if (progress < 0) {
        bar->setRange(0, 0); // looking for the instrument: no fraction yet
    } else {
        bar->setRange(0, 100);
        bar->setValue(static_cast<int>(std::lround(progress * 100)));
    }
    layout->addWidget(bar, 1);
    auto* percent = plainLabel(progress < 0 ? QString() : QString::number(std::lround(progress * 100)) + " %",
                               QStringLiteral("progressText"));
    percent->setFixedWidth(44);
    layout->addWidget(percent);
    return cell;
}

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

QCoro::Task<> pickArchive(QString title, FirmwareUpdateEntry entry, FirmwareUpdateController* controller) {
    FileDialogOptions options;
    options.title = title.toStdString();
    options.filters = {{"zip", {"zip"}}};
    auto selector = PluginRegistry::instance().get<FileSelector>(kFileSelectorPluginName);
    auto choosing = selector->openFile(options);
    const auto picked = co_await std::move(choosing);
    if (picked) {
        controller->add(FirmwareFileSelected{picked->string(), entry});
    }
}

} // namespace

FirmwareUpdateList::FirmwareUpdateList(QWidget* parent) : RebuildingPage(parent) {
    connect(&provided<FirmwareUpdateController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    connect(&provided<AuthStatusController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    followLanguage(this, [this] { rebuild(); });
}

void FirmwareUpdateList::build(QVBoxLayout& column) {
    const auto& l10n = localizationsOf(this);
    const auto& state = provided<FirmwareUpdateController>(this).state();
    const bool signedIn =
        provided<AuthStatusController>(this).state().status == AuthenticationStatus::authenticated;
    column.setContentsMargins(0, 0, 0, 0);
    column.addWidget(titleLabel(this, l10n.deviceFirmware()));
    if (statusOnly(column, state.status, state.entries.empty(), l10n.lookingForFirmwareUpdates(),
                   l10n.noConnectedDevices(), l10n.updateSearchError())) {
        return;
    }
    for (std::size_t i = 0; i < state.entries.size(); ++i) {
        if (i > 0) {
            column.addWidget(divider());
        }
        column.addWidget(row(state.entries[i], state.busy, signedIn));
    }
}

QWidget* FirmwareUpdateList::row(const FirmwareUpdateEntry& entry, bool busy, bool signedIn) {
    const auto& l10n = localizationsOf(this);
    auto& controller = provided<FirmwareUpdateController>(this);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("firmwareRow"));
    // The instrument and its release or file above; flash, download and file below, where they have room
    // for their texts in the dialog's width.
    auto* rows = new QVBoxLayout(row);
    rows->setContentsMargins(0, 4, 0, 4);
    auto* top = new QHBoxLayout;
    auto* bottom = new QHBoxLayout;
    rows->addLayout(top);
    rows->addLayout(bottom);

    // Instrument.
    auto* instrument = new QVBoxLayout;
    auto* name = plainLabel(QString::fromStdString(entry.device.name()), QStringLiteral("deviceName"));
    name->setWordWrap(false);
    name->setMaximumWidth(170);
    name->setText(name->fontMetrics().elidedText(name->text(), Qt::ElideRight, 170));
    instrument->addWidget(name);
    instrument->addWidget(
        plainLabel(l10n.firmware() + ": " + QString::fromStdString(entry.device.firmware()) + "\n" +
                   l10n.serialNumber() + ": " + QString::fromStdString(entry.device.serialNumber())));
    top->addLayout(instrument, 1);

    // Release or file.
    const QString release = entry.manifest
                                ? l10n.version() + " " + QString::fromStdString(entry.manifest->version)
                            : entry.filePath.empty() ? l10n.noFileSelected()
                                                     : QString::fromStdString(entry.filePath);
    auto* releaseLabel = plainLabel(release, QStringLiteral("releaseCell"));
    releaseLabel->setToolTip(release);
    releaseLabel->setWordWrap(false);
    releaseLabel->setMaximumWidth(220);
    releaseLabel->setText(releaseLabel->fontMetrics().elidedText(release, Qt::ElideMiddle, 220));
    top->addWidget(releaseLabel, 0, Qt::AlignRight | Qt::AlignTop);

    // Flash.
    auto* flash = new QHBoxLayout;
    const bool hasFile = !entry.filePath.empty();
    auto updateButton = [&] {
        auto* button = new QPushButton(busy      ? l10n.updateActive()
                                       : hasFile ? l10n.startFirmwareUpdateText()
                                                 : l10n.selectFirmwareFile());
        button->setObjectName(QStringLiteral("updateButton"));
        const bool enabled = hasFile && !busy;
        button->setEnabled(enabled);
        button->setIcon(assetIcon(QString::fromLatin1(kUpdateIcon), enabled));
        connect(button, &QPushButton::clicked, button, [this, entry] {
            provided<FirmwareUpdateController>(this).add(StartFirmwareUpdate{entry});
            provided<DeviceManagerController>(this).add(DeviceDisconnectRequested{entry.device});
        });
        return button;
    };
    switch (entry.updateStatus) {
    case ProcessStatus::loading:
        flash->addWidget(progressCell(entry.progress), 1);
        break;
    case ProcessStatus::success: {
        flash->addWidget(plainLabel(l10n.updateSuccessful(), QStringLiteral("flashSuccess")), 1);
        auto* badge = plainLabel(QStringLiteral("\u2713"), QStringLiteral("successBadge"));
        badge->setWordWrap(false);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(26, 20);
        badge->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 2px 8px; }")
                .arg(currentTheme().scheme.primary.name(), currentTheme().scheme.onPrimary.name()));
        flash->addWidget(badge);
        auto* close = new QPushButton(l10n.close());
        close->setObjectName(QStringLiteral("closeButton"));
        close->setIcon(assetIcon(QString::fromLatin1(kCloseIcon), false));
        connect(close, &QPushButton::clicked, close,
                [&controller, entry] { controller.add(FirmwareEntryRemoved{entry}); });
        flash->addWidget(close);
        break;
    }
    case ProcessStatus::failure:
        flash->addWidget(plainLabel(firmwareErrorText(l10n, entry.error), QStringLiteral("flashError")), 1);
        flash->addWidget(updateButton());
        break;
    default:
        flash->addWidget(updateButton());
        break;
    }
    bottom->addLayout(flash, 1);

    // Download and file, only while no flash runs or has succeeded.
    auto* download = new QHBoxLayout;
    auto* file = new QHBoxLayout;
    if (entry.updateStatus != ProcessStatus::loading && entry.updateStatus != ProcessStatus::success) {
        switch (entry.downloadStatus) {
        case ProcessStatus::loading:
            download->addWidget(new LoadingIndicator);
            break;
        case ProcessStatus::success: {
            auto* done = plainLabel(l10n.downloadSuccessful(), QStringLiteral("downloadedLabel"));
            download->addWidget(done);
            break;
        }
        case ProcessStatus::failure: {
            auto* retry = new QPushButton(l10n.downloadFailedTryAgain());
            retry->setObjectName(QStringLiteral("downloadButton"));
            retry->setStyleSheet(
                QStringLiteral("QPushButton { color: %1; }").arg(currentTheme().scheme.error.name()));
            retry->setEnabled(entry.updateAvailable);
            connect(retry, &QPushButton::clicked, retry, [this, &controller, entry] {
                controller.add(DownloadFirmware{this, entry});
            });
            download->addWidget(retry);
            break;
        }
        default:
            if (!signedIn) {
                auto* login =
                    plainLabel(l10n.loginRequiredForFirmwareDownload(), QStringLiteral("signInLabel"));
                login->setEnabled(false);
                download->addWidget(login);
            } else if (!entry.updateAvailable) {
                auto* none = plainLabel(l10n.noNewFirmwareAvailable(), QStringLiteral("noReleaseLabel"));
                none->setEnabled(false);
                download->addWidget(none);
            } else {
                auto* get = new QPushButton(l10n.downloadNewFirmware());
                get->setObjectName(QStringLiteral("downloadButton"));
                get->setStyleSheet(
                    QStringLiteral("QPushButton { color: %1; }").arg(currentTheme().scheme.primary.name()));
                connect(get, &QPushButton::clicked, get, [this, &controller, entry] {
                    controller.add(DownloadFirmware{this, entry});
                });
                download->addWidget(get);
            }
        }
        auto* fileButton = new QToolButton;
        fileButton->setAutoRaise(true);
        if (hasFile) {
            fileButton->setObjectName(QStringLiteral("removeFileButton"));
            fileButton->setToolTip(l10n.removeSelectedFile());
            fileButton->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
            connect(fileButton, &QToolButton::clicked, fileButton,
                    [&controller, entry] { controller.add(FirmwareFileCleared{entry}); });
        } else {
            fileButton->setObjectName(QStringLiteral("importButton"));
            fileButton->setToolTip(l10n.selectFile());
            fileButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
            connect(fileButton, &QToolButton::clicked, fileButton, [this, &controller, entry] {
                launch(pickArchive(localizationsOf(this).selectFirmwareFile(), entry, &controller),
                       "Firmware archive selection");
            });
        }
        file->addWidget(fileButton);
    }
    bottom->addLayout(download);
    bottom->addLayout(file);
    return row;
}

UpdateItemList::UpdateItemList(QWidget* parent) : RebuildingPage(parent) {
    connect(&provided<UpdateProgressController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    // The start waits while a flash runs: installing ends the application.
    connect(&provided<FirmwareUpdateController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    followLanguage(this, [this] { rebuild(); });
}

void UpdateItemList::build(QVBoxLayout& column) {
    const auto& l10n = localizationsOf(this);
    const auto& state = provided<UpdateProgressController>(this).state();
    column.setContentsMargins(0, 0, 0, 0);
    column.addWidget(titleLabel(this, l10n.softwareUpdate()));
    // Without cloud services no release can be looked up, however often the user searches.
    if (!cloudAvailable()) {
        column.addWidget(plainLabel(l10n.updatesNotInThisEdition(), QStringLiteral("listStatus")));
        return;
    }
    // A successful load ends in initial: an empty list then keeps saying there is nothing newer, unless
    // the last look-up (the start-up's check, or a search) failed. A failed load stays failed until the
    // next search.
    const ProcessStatus shown =
        state.status == ProcessStatus::initial && state.items.empty()
            ? (AppUpdater::instance().lastLookupFailed() ? ProcessStatus::failure : ProcessStatus::success)
            : state.status;
    if (statusOnly(column, shown, state.items.empty(), l10n.lookingForSoftwareUpdates(),
                   l10n.noUpdatesAvailable(), l10n.updateSearchError())) {
        return;
    }
    for (std::size_t i = 0; i < state.items.size(); ++i) {
        if (i > 0) {
            column.addWidget(divider());
        }
        column.addWidget(row(state.items[i]));
    }
}

QWidget* UpdateItemList::row(const UpdateItem& item) {
    const auto& l10n = localizationsOf(this);
    auto& controller = provided<UpdateProgressController>(this);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("updateItemRow"));
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 4, 0, 4);
    auto* release = new QVBoxLayout;
    // Items are made from a release only; a row without one names nothing.
    const QString name = item.release ? QString::fromStdString(item.release->name) : QString();
    const QString version = item.release ? QString::fromStdString(item.release->version) : QString();
    release->addWidget(plainLabel(name, QStringLiteral("releaseName")));
    release->addWidget(plainLabel(l10n.version() + " " + version, QStringLiteral("releaseVersion")));
    cells->addLayout(release, 3);

    const bool flashing = FlashActivity::instance().running();
    auto startButton = [&] {
        auto* button = new QPushButton(flashing ? l10n.updateActive() : l10n.update());
        button->setObjectName(QStringLiteral("startUpdateButton"));
        button->setEnabled(!flashing);
        button->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
        connect(button, &QPushButton::clicked, button,
                [&controller, item] { controller.add(StartUpdateItem{item}); });
        return button;
    };
    auto* status = new QHBoxLayout;
    switch (item.updateStatus) {
    case ProcessStatus::loading:
        status->addWidget(progressCell(item.progress), 1);
        break;
    case ProcessStatus::success: {
        auto* done = new QPushButton(l10n.updateSuccessful());
        done->setObjectName(QStringLiteral("finishedButton"));
        done->setIcon(assetIcon(QString::fromLatin1(kUpdateIcon), true));
        connect(done, &QPushButton::clicked, done,
                [&controller] { controller.add(UpdateItemAcknowledged{}); });
        status->addWidget(done);
        break;
    }
    case ProcessStatus::failure:
        status->addWidget(plainLabel(l10n.updateFailedTryAgain(), QStringLiteral("itemStatus")), 1);
        status->addWidget(startButton());
        break;
    default:
        status->addWidget(plainLabel(l10n.newVersion(), QStringLiteral("itemStatus")), 1);
        status->addWidget(startButton());
        break;
    }
    cells->addLayout(status, 5);
    return row;
}

UpdatesPage::UpdatesPage(QWidget* parent) : RebuildingPage(parent) {
    connect(&provided<UpdatePreferencesController>(this), &StateControllerBase::stateChanged, this,
            [this] { rebuild(); });
    followLanguage(this, [this] { rebuild(); });
}

void UpdatesPage::build(QVBoxLayout& column) {
    const auto& l10n = localizationsOf(this);
    auto& preferences = provided<UpdatePreferencesController>(this);
    const auto& chosen = preferences.state();
    column.setContentsMargins(15, 10, 15, 10);

    auto* notify = new QCheckBox(l10n.notifyWhenUpdatesAvailable());
    notify->setObjectName(QStringLiteral("updateNotification"));
    notify->setChecked(chosen.updateNotification);
    connect(notify, &QCheckBox::toggled, notify,
            [&preferences] { preferences.add(UpdateNotificationToggled{}); });
    column.addWidget(notify);
    column.addWidget(plainLabel(l10n.updateNotificationInfo()));

    // The two answers of one question, side by side.
    auto* choice = new QHBoxLayout;
    auto option = [&](bool selected, const QString& label, const QString& name, std::function<void()> press) {
        auto* button = new QToolButton;
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setFixedSize(22, 22);
        auto* dot = new SelectionDot(selected, button);
        dot->move(3, 3);
        dot->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(button, &QToolButton::clicked, button, std::move(press));
        choice->addWidget(button);
        choice->addWidget(plainLabel(label));
        choice->addSpacing(20);
    };
    option(chosen.userDefinedUpdates, l10n.userDefined(), QStringLiteral("userDefinedUpdates"),
           [&preferences] { preferences.add(UserDefinedUpdatesChosen{}); });
    option(chosen.automaticUpdates, l10n.automatic(), QStringLiteral("automaticUpdates"),
           [&preferences] { preferences.add(AutomaticUpdatesChosen{}); });
    choice->addStretch(1);
    column.addLayout(choice);

    auto* automatic = new QHBoxLayout;
    auto* firmware = new QCheckBox(l10n.firmware());
    firmware->setObjectName(QStringLiteral("automaticFirmwareUpdate"));
    firmware->setChecked(chosen.automaticFirmwareUpdate);
    firmware->setEnabled(!chosen.userDefinedUpdates);
    connect(firmware, &QCheckBox::toggled, firmware,
            [&preferences] { preferences.add(AutomaticFirmwareUpdateToggled{}); });
    auto* software = new QCheckBox(l10n.software());
    software->setObjectName(QStringLiteral("automaticSoftwareUpdate"));
    software->setChecked(chosen.automaticSoftwareUpdate);
    software->setEnabled(!chosen.userDefinedUpdates);
    connect(software, &QCheckBox::toggled, software,
            [&preferences] { preferences.add(AutomaticSoftwareUpdateToggled{}); });
    automatic->addWidget(firmware);
    automatic->addWidget(software);
    automatic->addStretch(1);
    column.addLayout(automatic);
    column.addWidget(divider());

    column.addWidget(new FirmwareUpdateList);
    column.addSpacing(10);
    column.addWidget(new UpdateItemList);
    column.addSpacing(10);

    auto& firmwareUpdates = provided<FirmwareUpdateController>(this);
    auto* search = new QPushButton(l10n.search());
    search->setObjectName(QStringLiteral("searchUpdatesButton"));
    search->setFixedWidth(kSearchButtonWidth);
    search->setStyleSheet(filledButtonStyle(search));
    search->setEnabled(!firmwareUpdates.state().busy);
    connect(&firmwareUpdates, &StateControllerBase::stateChanged, search,
            [search, &firmwareUpdates] { search->setEnabled(!firmwareUpdates.state().busy); });
    connect(search, &QPushButton::clicked, search, [this, &firmwareUpdates] {
        provided<UpdateProgressController>(this).add(LoadUpdateItems{});
        firmwareUpdates.add(SearchFirmwareUpdates{});
    });
    column.addWidget(search, 0, Qt::AlignHCenter);
    column.addStretch(1);
}

} // namespace hc
