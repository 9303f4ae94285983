#include "app/shell/side_menu.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/account/account_controllers.h"
#include "app/account/auth_status_controller.h"
#include "app/account/sign_in_screen.h"
#include "app/base/company_config.h"
#include "app/device_settings/connected_devices_view.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/live/live_measurement_controller.h"
#include "app/records_screens/records_screen.h"
#include "app/shell/home_page.h"
#include "app/shell/information_dialog.h"
#include "app/shell/measurement_screen.h"
#include "app/shell/panel_layout_controller.h"
#include "app/shell/profile_page.h"
#include "app/shell/settings_pages.h"
#include "app/shell/ui_toggle_controller.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/edition_artwork.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/follow_language.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"

namespace hc {
namespace {

constexpr int kEntryIconSize = 30;
constexpr int kSmallButtonIconSize = 20;
constexpr int kTopSpace = 20;
constexpr int kFullLogoHeight = 40;
constexpr int kSmallLogoSize = 45;
constexpr int kGapAboveMainEntries = 130;
constexpr int kRowMargin = 8;
constexpr int kExpandButtonWidth = kSmallButtonIconSize + 6;
// The width left for an expanded entry's title: the row's margins, the icon, the gap after it and the
// button's padding.
constexpr int kTitleWidth = kSideMenuExpandedWidth - 2 * kRowMargin - kEntryIconSize - 6 - 8;

const QString kIconFolder = QStringLiteral("assets/icons/");
const QString kCollapseIcon = QStringLiteral("assets/icons/menu_collapse.svg");
const QString kExpandIcon = QStringLiteral("assets/icons/menu_expand.svg");
const QString kLoginIcon = QStringLiteral("assets/icons/login.svg");
const QString kLogoutIcon = QStringLiteral("assets/icons/logout.svg");

QString menuIcon(const char* name) {
    return kIconFolder + QLatin1String(name);
}

// The asset tinted for the screen; an empty path gives a blank icon of the same size.
QIcon tintedIcon(const QWidget* context, const QString& asset, int size) {
    const qreal ratio = context->devicePixelRatioF();
    QImage image = renderSvgAsset(asset, (QSizeF(size, size) * ratio).toSize(), iconTint(context));
    image.setDevicePixelRatio(ratio);
    return QIcon(QPixmap::fromImage(image));
}

// An icon and a title that wraps onto further lines instead of being cut: the long titles of some
// languages ("Kein Benutzer") keep every word. A single word wider than the room ("Gerätekonfiguration")
// gets a smaller font; only below the smallest size would it break.
class MenuEntryButton : public QAbstractButton {
public:
    MenuEntryButton(QWidget* parent, const QString& title, int iconSize, int textWidth)
        : QAbstractButton(parent), m_title(title), m_textWidth(textWidth) {
        setIconSize(QSize(iconSize, iconSize));
        setFont(fittingFont(title, textWidth));
        // A text "&" is not a shortcut marker.
        setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const int icon = iconSize().width();
        if (m_title.isEmpty()) {
            return {icon + 2 * kPadding, icon + 2 * kPadding};
        }
        const QRect text = textBounds();
        return {kPadding + icon + kGap + text.width() + kPadding,
                std::max(icon, text.height()) + 2 * kPadding};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int icon = iconSize().width();
        const QRect iconRect(kPadding, (height() - icon) / 2, icon, icon);
        this->icon().paint(&painter, iconRect);
        if (m_title.isEmpty()) {
            return;
        }
        painter.setPen(currentTheme().scheme.onSurface);
        QTextLayout layout(m_title, font(), this);
        const QSize text = layOut(layout, width() - icon - kGap - 2 * kPadding);
        layout.draw(&painter, QPointF(iconRect.right() + 1 + kGap, (height() - text.height()) / 2));
    }

public:
    QStringList titleLines() const {
        QTextLayout layout(m_title, font(), const_cast<MenuEntryButton*>(this));
        layOut(layout, m_textWidth);
        QStringList lines;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            lines.push_back(m_title.mid(line.textStart(), line.textLength()));
        }
        return lines;
    }

private:
    static constexpr int kPadding = 4;
    static constexpr int kGap = 6;
    static constexpr int kSmallestTextSize = 11;

    // Lines broken between words, and inside a word only where that word alone is wider than the room;
    // gives the size the lines take.
    static QSize layOut(QTextLayout& layout, int textWidth) {
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal height = 0;
        qreal width = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
            width = std::max(width, line.naturalTextWidth());
        }
        layout.endLayout();
        return {int(std::ceil(width)), int(std::ceil(height))};
    }

    // The entries' font, smaller where a single word of the title would not fit the room otherwise.
    static QFont fittingFont(const QString& title, int textWidth) {
        QFont font = currentTheme().font(currentTheme().text.bodyLarge);
        const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const auto widest = [&words](const QFont& f) {
            const QFontMetrics metrics(f);
            int width = 0;
            for (const QString& word : words) {
                width = std::max(width, metrics.horizontalAdvance(word));
            }
            return width;
        };
        while (textWidth > 0 && font.pixelSize() > kSmallestTextSize && widest(font) > textWidth) {
            font.setPixelSize(font.pixelSize() - 1);
        }
        return font;
    }

    QRect textBounds() const {
        QTextLayout layout(m_title, font(), const_cast<MenuEntryButton*>(this));
        return QRect(QPoint(), layOut(layout, m_textWidth));
    }

    QString m_title;
    int m_textWidth;
};

QAbstractButton* entryButton(QWidget* parent, const QString& icon, const QString& text, int iconSize,
                             int textWidth) {
    auto* button = new MenuEntryButton(parent, text, iconSize, textWidth);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(tintedIcon(parent, icon, iconSize));
    return button;
}

} // namespace

QStringList sideMenuTitleLines(const QAbstractButton* button) {
    const auto* entry = dynamic_cast<const MenuEntryButton*>(button);
    return entry != nullptr ? entry->titleLines() : QStringList();
}

SideMenuItem::SideMenuItem(QString icon, QString title, bool expanded, std::function<void()> onTap,
                           std::vector<SideMenuSubItem> subItems, bool subItemsOpen,
                           std::function<void()> toggleEvent, QWidget* parent)
    : QWidget(parent), m_title(std::move(title)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(expanded ? kRowMargin : 0, 0, expanded ? kRowMargin : 0, 0);
    row->setSpacing(0);
    column->addLayout(row);
    if (!expanded) {
        m_button = entryButton(this, icon, QString(), kEntryIconSize, 0);
        m_button->setToolTip(m_title);
        row->addWidget(m_button, 0, Qt::AlignHCenter);
    } else {
        const int expandButtonWidth = subItems.empty() ? 0 : kExpandButtonWidth;
        m_button = entryButton(this, icon, m_title, kEntryIconSize, kTitleWidth - expandButtonWidth);
        row->addWidget(m_button);
        row->addStretch(1);
    }
    connect(m_button, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) {
            onTap();
        }
    });
    if (!expanded || subItems.empty()) {
        return;
    }
    m_toggleEvent = std::move(toggleEvent);
    m_expandButton = new SvgIconButton(subItemsOpen ? QString::fromLatin1(kDropdownCloseIconAsset)
                                                    : QString::fromLatin1(kDropdownIconAsset),
                                       kSmallButtonIconSize, [this] {
                                           if (m_toggleEvent) {
                                               m_toggleEvent();
                                           }
                                       });
    m_expandButton->setFixedWidth(kExpandButtonWidth);
    row->addWidget(m_expandButton);
    if (!subItemsOpen) {
        return;
    }
    for (auto& sub : subItems) {
        auto* subButton = entryButton(this, sub.icon, sub.title, kEntryIconSize, kTitleWidth);
        connect(subButton, &QAbstractButton::clicked, this, [onTap = std::move(sub.onTap)] {
            if (onTap) {
                onTap();
            }
        });
        auto* subRow = new QHBoxLayout;
        subRow->setContentsMargins(kRowMargin, 0, kRowMargin, 0);
        subRow->addWidget(subButton);
        subRow->addStretch(1);
        column->addLayout(subRow);
        m_subButtons.push_back(subButton);
    }
}

void SideMenuItem::mouseReleaseEvent(QMouseEvent* event) {
    // A tap on the row outside its buttons opens or closes the sub-list.
    if (m_expandButton != nullptr && event->button() == Qt::LeftButton && m_toggleEvent) {
        m_toggleEvent();
    }
    QWidget::mouseReleaseEvent(event);
}

void SideMenuItem::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    menuTileBorder(this).paint(painter, QRectF(rect()));
}

SideMenu::SideMenu(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto follow = [this](StateControllerBase& controller) {
        connect(&controller, &StateControllerBase::stateChanged, this, [this] { rebuild(); });
    };
    // Not the live recordings: they change with every sample, and the menu needs only whether one runs,
    // which the guarded entries read when tapped. A rebuild would replace an entry under a press.
    follow(provided<UiToggleController>(this));
    follow(provided<UserProfileController>(this));
    follow(provided<AuthStatusController>(this));
    followTheme(this, [this] { rebuild(); });
    if (auto* scope = LocalizationScope::of(this)) {
        connect(scope, &LocalizationScope::languageChanged, this, [this] { rebuild(); });
    }
}

SideMenuItem* SideMenu::item(const QString& title) const {
    for (SideMenuItem* entry : m_items) {
        if (entry->title() == title) {
            return entry;
        }
    }
    return nullptr;
}

SideMenuItem* SideMenu::addItem(QVBoxLayout* column, SideMenuItem* item) {
    column->addWidget(item);
    m_items.push_back(item);
    return item;
}

void SideMenu::guarded(InfoDialog::Message message, const std::function<void()>& target) {
    if (liveMeasurementRunning(provided<LiveMeasurementController>(this).state())) {
        showAppDialog(this, new InfoDialog(&AppLocalizations::liveMeasurementActive, message));
        return;
    }
    target();
}

void SideMenu::rebuild() {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, currentTheme().scheme.surface);
    setPalette(colours);
    // The old entries may be in the middle of their click: they go once it has been handled.
    if (m_body != nullptr) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_items.clear();
    m_signInEntry = nullptr;

    const auto& toggles = provided<UiToggleController>(this).state();
    const bool expanded = toggles.menuExpanded;
    const auto& l10n = localizationsOf(this);
    setFixedWidth(expanded ? kSideMenuExpandedWidth : kSideMenuCollapsedWidth);

    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, kTopSpace, 0, 10);
    column->setSpacing(0);

    // Header: logo, collapse button, profile entry.
    const QString logo = expanded ? editionLogoAsset() : smallLogoAsset();
    QSize logoSize = svgAssetSize(logo);
    if (!logoSize.isEmpty()) {
        logoSize.scale(expanded ? QSize(kSideMenuExpandedWidth - 20, kFullLogoHeight)
                                : QSize(kSmallLogoSize, kSmallLogoSize),
                       Qt::KeepAspectRatio);
        column->addWidget(new SvgIcon(logo, logoSize, false, m_body), 0, Qt::AlignHCenter);
    }
    auto* collapse = new SvgIconButton(expanded ? kCollapseIcon : kExpandIcon, kSmallButtonIconSize,
                                       [this] { provided<UiToggleController>(this).add(SideMenuToggled{}); });
    m_collapseButton = collapse;
    column->addWidget(collapse, 0, expanded ? Qt::AlignRight : Qt::AlignHCenter);

    const auto& profile = provided<UserProfileController>(this).state().storedProfile;
    const auto openProfile = [this] { showAppDialog(this, new ProfilePage); };
    addItem(column,
            new SideMenuItem(
                menuIcon("Norvell-Icons_Profile-Active.svg"),
                profile.name.empty() ? l10n.noUser() : QString::fromStdString(profile.name), expanded,
                openProfile, {{l10n.profile(), menuIcon("Norvell-Icons_My_profile-Active.svg"), openProfile}},
                toggles.profileMenuExpanded,
                [this] { provided<UiToggleController>(this).add(ProfileMenuToggled{}); }, m_body));
    column->addSpacing(kGapAboveMainEntries);

    // The main entries take the remaining height, scrolling when it is not enough.
    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* entries = new QWidget;
    entries->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    addItem(list, new SideMenuItem(menuIcon("Norvell-Icons_Home-Active.svg"), l10n.dashboard(), expanded,
                                   [this] { switchToPage(this, new HomePage); }));
    const auto openDeviceSettings = [this] {
        guarded(&AppLocalizations::endLiveMeasurementForSettings, [this] {
            showAppDialog(this, new DeviceSettingsScope(ConnectionServiceHolder::instance()));
        });
    };
    addItem(list,
            new SideMenuItem(
                menuIcon("Norvell-Icons_Device-Active.svg"), l10n.device(), expanded,
                [this] { switchToPage(this, new DeviceInformationPage); },
                {{l10n.deviceConfiguration(), QString(), openDeviceSettings}}, toggles.deviceMenuExpanded,
                [this] { provided<UiToggleController>(this).add(DeviceMenuToggled{}); }));
    addItem(list, new SideMenuItem(menuIcon("Norvell-Icons_Measuring-Active.svg"), l10n.measurement(),
                                   expanded, [this] { switchToPage(this, new MeasurementScreen); }));
    addItem(list, new SideMenuItem(menuIcon("Norvell-Icons_Data-Active.svg"), l10n.data(), expanded, [this] {
                guarded(&AppLocalizations::endLiveMeasurementToLoadData,
                        [this] { switchToPage(this, new DataPage); });
            }));
    const auto openSettings = [this](int tab) {
        return [this, tab] { showAppDialog(this, new SettingsPage(tab)); };
    };
    addItem(list, new SideMenuItem(menuIcon("Norvell-Icons_Settings-Active.svg"), l10n.settings(), expanded,
                                   openSettings(0),
                                   {{l10n.general(), QString(), openSettings(0)},
                                    {l10n.dataPrivacy(), QString(), openSettings(1)},
                                    {l10n.updates(), QString(), openSettings(2)}},
                                   toggles.settingsMenuExpanded, [this] {
                                       provided<UiToggleController>(this).add(SettingsMenuToggled{});
                                   }));
    addItem(list, new SideMenuItem(menuIcon("Norvell-Icons_Information-Active.svg"), l10n.helpInfo(),
                                   expanded, [this] { showAppDialog(this, new InformationDialog); }));
    list->addStretch(1);
    scroll->setWidget(entries);
    column->addWidget(scroll, 1);

    if (hasCompanyConfig() && companyConfig().useCloudServices) {
        const auto& auth = provided<AuthStatusController>(this).state();
        const bool signedIn = auth.status == AuthenticationStatus::authenticated;
        m_signInEntry = new SideMenuItem(
            signedIn ? kLogoutIcon : kLoginIcon, signedIn ? l10n.logoutText() : l10n.login(), expanded,
            [this] { logoutFromMenu(this, provided<AuthStatusController>(this).state()); });
        column->addWidget(m_signInEntry, 0, Qt::AlignHCenter);
    }
}

bool liveMeasurementRunning(const LiveMeasurementState& state) {
    return !state.measurements.empty() &&
           state.measurements.back().liveStatus == LiveMeasurementStatus::active;
}

void logoutFromMenu(QWidget* context, const AuthStatusState& status) {
    if (status.status == AuthenticationStatus::authenticated) {
        provided<AuthStatusController>(context).add(LogoutRequested{});
    }
    provided<PanelLayoutController>(context).add(WindowEnlargedReset{});
    provided<UserProfileController>(context).add(UserProfileResetRequested{});
    provided<CompanyProfileController>(context).add(CompanyProfileResetRequested{});
    provided<AppSettingsController>(context).add(PrivacySettingsCleared{});
    replacePage(context, new SignInScreen);
}

} // namespace hc
