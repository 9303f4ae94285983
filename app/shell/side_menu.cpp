/*
 * Builds the navigation column once in the SideMenu constructor and afterwards only refreshes it:
 * a change in the toggle, profile or sign-in state, the theme or the language runs showState,
 * which pushes titles, widths and sub-list visibility down into the existing SideMenuItem widgets.
 * Taps travel the other way. An expand button or the collapse button sends an event to
 * UiToggleController, and the resulting state change comes back through showState, so the widgets
 * do not flip their own state. showState addresses the entries by their position in m_items, so
 * the order of the addItem calls in the constructor and the indices there must match.
 * MenuEntryButton measures and paints its title with one shared layout routine, which keeps the
 * reserved size and the drawn lines in agreement.
 */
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
// Also taken off the title's room in SideMenuItem::showState, so that an entry with a sub-list
// still fits the row.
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

} // namespace

// An icon and a title that wraps onto further lines instead of being cut: the long titles of some
// languages ("Kein Benutzer") keep every word. A single word wider than the room ("Gerätekonfiguration")
// gets a smaller font; only below the smallest size would it break.
class MenuEntryButton : public QAbstractButton {
public:
    // The fixed size policy makes the layout take sizeHint as it is, so each change of title,
    // width or font has to call updateGeometry for the row to follow.
    MenuEntryButton(QWidget* parent, int iconSize) : QAbstractButton(parent) {
        setIconSize(QSize(iconSize, iconSize));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    // The title drawn in lines of at most `textWidth`; none for the icon alone.
    void setTitle(const QString& title, int textWidth) {
        // showState passes the title on every state change, mostly unchanged; this skips the font
        // search and a new layout then. A theme change cannot rely on this method for the same
        // reason, so applyTheme fits the font itself.
        if (title == m_title && textWidth == m_textWidth) {
            return;
        }
        m_title = title;
        m_textWidth = textWidth;
        // Kept apart from the widget's font, which a new parent (the scroll area's) resolves anew: the
        // title is measured and drawn in the same font whenever it was set.
        m_font = fittingFont(title, textWidth);
        setFont(m_font);
        // A text "&" is not a shortcut marker.
        setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The new title may wrap onto a different number of lines and so change sizeHint; the
        // layout has to be told before the repaint shows it.
        updateGeometry();
        update();
    }
    void setIconAsset(const QString& asset) {
        m_asset = asset;
        applyTheme();
    }
    // Fits the font again, because the theme supplies its starting size, and renders the icon
    // again, because the tint is baked into the pixmap. setIconAsset uses the same path, at
    // construction still with no title and a text width of 0.
    void applyTheme() {
        m_font = fittingFont(m_title, m_textWidth);
        setFont(m_font);
        updateGeometry();
        const int size = iconSize().width();
        const qreal ratio = devicePixelRatioF();
        // Rendered in device pixels and then tagged with the ratio, so the icon stays sharp on
        // scaled screens: 30 px at a ratio of 1.5 becomes a 45 x 45 image that is still laid out
        // as 30 x 30.
        QImage image = renderSvgAsset(m_asset, (QSizeF(size, size) * ratio).toSize(), iconTint(this));
        image.setDevicePixelRatio(ratio);
        setIcon(QIcon(QPixmap::fromImage(image)));
    }

    // Without a title the button is a square, 30 + 2 * 4 = 38 px for an entry icon. With one, the
    // width follows the widest line actually laid out rather than the room allowed, and the height
    // follows the taller of icon and text: two lines of 20 px give 40 + 8 = 48 px.
    QSize sizeHint() const override {
        const int icon = iconSize().width();
        if (m_title.isEmpty()) {
            return {icon + 2 * kPadding, icon + 2 * kPadding};
        }
        const QRect text = textBounds();
        return {kPadding + icon + kGap + text.width() + kPadding,
                std::max(icon, text.height()) + 2 * kPadding};
    }
    // Equal to the hint, so a layout has no smaller size to fall back on that would cut off title
    // lines.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int icon = iconSize().width();
        // Centred vertically, so the icon stays level with the middle of a title that wraps onto
        // several lines.
        const QRect iconRect(kPadding, (height() - icon) / 2, icon, icon);
        this->icon().paint(&painter, iconRect);
        if (m_title.isEmpty()) {
            return;
        }
        painter.setPen(currentTheme().scheme.onSurface);
        // The lines it was sized for: laid out narrower, a long name would break into more lines.
        QTextLayout layout(m_title, m_font, this);
        const QSize text = layOut(layout, m_textWidth);
        // QRect::right() is the last pixel inside the rectangle, hence the + 1: a 30 px icon at x
        // = 4 ends at 33, and the text starts at 33 + 1 + 6 = 40. That matches the kPadding + icon
        // + kGap that sizeHint reserves before the text.
        layout.draw(&painter, QPointF(iconRect.right() + 1 + kGap, (height() - text.height()) / 2));
    }

public:
    // Repeats the layout used for painting and cuts the title at its line breaks, so the result
    // shows the wrapping on screen without keeping a second copy of it.
    QStringList titleLines() const {
        QTextLayout layout(m_title, m_font, const_cast<MenuEntryButton*>(this));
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
            // The width decides where the line breaks, so it must be set before the line's height
            // and natural width are read. Each line is placed at the height summed up so far.
            line.setLineWidth(textWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
            width = std::max(width, line.naturalTextWidth());
        }
        layout.endLayout();
        // Rounded up, since a fraction cut off would leave the button narrower or lower than its
        // text: 87.2 px becomes 88.
        return {int(std::ceil(width)), int(std::ceil(height))};
    }

    // The entries' font, smaller where a single word of the title would not fit the room otherwise.
    static QFont fittingFont(const QString& title, int textWidth) {
        QFont font = currentTheme().font(currentTheme().text.bodyLarge);
        // Only single words matter for the font size, because a title of several words can wrap
        // between them at full size.
        const QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const auto widest = [&words](const QFont& f) {
            const QFontMetrics metrics(f);
            int width = 0;
            for (const QString& word : words) {
                width = std::max(width, metrics.horizontalAdvance(word));
            }
            return width;
        };
        // Takes off one pixel at a time until the widest word fits or the size reaches 11. With
        // 104 px of room, a word measuring 110 px shrinks the font, while two words of 60 px each
        // leave it alone. A width of 0, the icon-only case, skips the search. The font must be
        // sized in pixels: pixelSize() is -1 for one sized in points, and the loop would then
        // never run.
        while (textWidth > 0 && font.pixelSize() > kSmallestTextSize && widest(font) > textWidth) {
            font.setPixelSize(font.pixelSize() - 1);
        }
        return font;
    }

    QRect textBounds() const {
        QTextLayout layout(m_title, m_font, const_cast<MenuEntryButton*>(this));
        return QRect(QPoint(), layOut(layout, m_textWidth));
    }

    QString m_title;
    QString m_asset;
    QFont m_font;
    // The room the title was last fitted to, not the button's width; 0 while only the icon shows.
    int m_textWidth = 0;
};


QStringList sideMenuTitleLines(const QAbstractButton* button) {
    // The cast yields null for a null pointer as well as for another kind of button, and both then
    // give an empty list.
    const auto* entry = dynamic_cast<const MenuEntryButton*>(button);
    return entry != nullptr ? entry->titleLines() : QStringList();
}

// Creates every widget the entry will ever need, but no titles: showState has to run before the
// entry shows text. The callbacks are moved into the connections, which end with this item because
// it is their context object.
SideMenuItem::SideMenuItem(QString icon, std::function<void()> onTap, std::vector<SideMenuSubItem> subItems,
                           std::function<void()> toggleEvent, QWidget* parent)
    : QWidget(parent), m_icon(std::move(icon)), m_toggleEvent(std::move(toggleEvent)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    m_row = new QHBoxLayout;
    m_row->setSpacing(0);
    column->addLayout(m_row);
    m_button = new MenuEntryButton(this, kEntryIconSize);
    m_button->setIconAsset(m_icon);
    m_row->addWidget(m_button);
    connect(m_button, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        // Calling an empty std::function throws, and an entry may be built without an action.
        if (onTap) {
            onTap();
        }
    });
    // Leaves m_expandButton null and m_subButtons empty; the other methods take the null button as
    // the sign of an entry without a sub-list.
    if (subItems.empty()) {
        return;
    }
    m_expandButton = new SvgIconButton(QString::fromLatin1(kDropdownIconAsset), kSmallButtonIconSize, [this] {
        if (m_toggleEvent) {
            m_toggleEvent();
        }
    });
    m_expandButton->setFixedWidth(kExpandButtonWidth);
    m_row->addWidget(m_expandButton);
    for (auto& sub : subItems) {
        auto* subButton = new MenuEntryButton(this, kEntryIconSize);
        subButton->setIconAsset(sub.icon);
        connect(subButton, &QAbstractButton::clicked, this, [onTap = std::move(sub.onTap)] {
            if (onTap) {
                onTap();
            }
        });
        auto* subRow = new QHBoxLayout;
        // The same side margins as the expanded main row, so the sub-entries' icons line up
        // beneath the main icon.
        subRow->setContentsMargins(kRowMargin, 0, kRowMargin, 0);
        subRow->addWidget(subButton);
        subRow->addStretch(1);
        column->addLayout(subRow);
        // Hidden until showState finds both the menu expanded and the sub-list open.
        subButton->hide();
        m_subButtons.push_back(subButton);
    }
}

// Can be called any number of times with the same values. The title is kept even while collapsed,
// when the button itself shows none, so SideMenu::item still finds the entry by it.
void SideMenuItem::showState(const QString& title, bool expanded, const QStringList& subTitles, bool subItemsOpen) {
    m_title = title;
    m_expanded = expanded;
    m_subItemsOpen = subItemsOpen;
    // Collapsed: the icon alone, centred, the title as tooltip. Expanded: icon and title at the left, the
    // expand button at the right.
    m_row->setContentsMargins(expanded ? kRowMargin : 0, 0, expanded ? kRowMargin : 0, 0);
    m_row->setAlignment(m_button, expanded ? Qt::AlignLeft : Qt::AlignHCenter);
    const int expandButtonWidth = m_expandButton != nullptr ? kExpandButtonWidth : 0;
    // An expanded entry has 130 px for its title, or 130 - 26 = 104 px beside an expand button.
    // Collapsed, the empty title with width 0 switches the button to its icon-only size.
    m_button->setTitle(expanded ? title : QString(), expanded ? kTitleWidth - expandButtonWidth : 0);
    m_button->setToolTip(expanded ? QString() : title);
    if (m_expandButton != nullptr) {
        m_expandButton->setVisible(expanded);
        m_expandButton->setAssetPath(QString::fromLatin1(subItemsOpen ? kDropdownCloseIconAsset : kDropdownIconAsset));
    }
    for (std::size_t i = 0; i < m_subButtons.size(); ++i) {
        // Titles are matched to sub-buttons by position; a list that is too short leaves the
        // remaining buttons with their icon alone instead of reading past its end.
        m_subButtons[i]->setTitle(i < static_cast<std::size_t>(subTitles.size()) ? subTitles[static_cast<qsizetype>(i)]
                                                                               : QString(),
                                  kTitleWidth);
        // Both conditions are needed: a sub-list can stay open in the toggle state while the menu
        // is collapsed, and it reappears when the menu is widened again.
        m_subButtons[i]->setVisible(expanded && subItemsOpen);
    }
}

void SideMenuItem::setIconAsset(const QString& icon) {
    // SideMenu::showState sets the sign-in icon on every refresh; the comparison avoids rendering
    // the same SVG each time.
    if (icon != m_icon) {
        m_icon = icon;
        m_button->setIconAsset(icon);
    }
}

void SideMenuItem::applyTheme() {
    m_button->applyTheme();
    for (auto* sub : m_subButtons) {
        sub->applyTheme();
    }
    // The border is painted by this widget and not by its buttons, so it needs a repaint of its
    // own.
    update();
}

QAbstractButton* SideMenuItem::button() const {
    return m_button;
}

QAbstractButton* SideMenuItem::expandButton() const {
    // Collapsed entries report no button although the widget still exists, and mouseReleaseEvent
    // relies on this to ignore taps on a collapsed row.
    return m_expanded ? m_expandButton : nullptr;
}

std::vector<QAbstractButton*> SideMenuItem::subItemButtons() const {
    if (!m_expanded || !m_subItemsOpen) {
        return {};
    }
    // Copied through iterators because a vector of MenuEntryButton pointers does not convert to a
    // vector of base class pointers.
    return {m_subButtons.begin(), m_subButtons.end()};
}

void SideMenuItem::mouseReleaseEvent(QMouseEvent* event) {
    // A tap on the row outside its buttons opens or closes the sub-list.
    if (expandButton() != nullptr && event->button() == Qt::LeftButton && m_toggleEvent) {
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
    auto* body = new QWidget(this);
    layout->addWidget(body);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, kTopSpace, 0, 10);
    m_column->setSpacing(0);

    // Header: logo (placed by showState), collapse button, profile entry.
    m_collapseButton = new SvgIconButton(kCollapseIcon, kSmallButtonIconSize,
                                         [this] { provided<UiToggleController>(this).add(SideMenuToggled{}); });
    m_column->addWidget(m_collapseButton, 0, Qt::AlignRight);
    const auto openProfile = [this] { showAppDialog(this, new ProfilePage); };
    // Must be the first item added, since showState gives index 0 the user's name. The entry and
    // its single sub-entry open the same page.
    addItem(m_column, new SideMenuItem(
                          menuIcon("Norvell-Icons_Profile-Active.svg"), openProfile,
                          {{menuIcon("Norvell-Icons_My_profile-Active.svg"), openProfile}},
                          [this] { provided<UiToggleController>(this).add(ProfileMenuToggled{}); }, body));
    m_column->addSpacing(kGapAboveMainEntries);

    // The main entries take the remaining height, scrolling when it is not enough.
    auto* scroll = new QScrollArea(body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* entries = new QWidget;
    entries->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);

    addItem(list, new SideMenuItem(menuIcon("Norvell-Icons_Home-Active.svg"),
                                   [this] { switchToPage(this, new HomePage); }));
    // Guarded, unlike the device entry's own tap, which only switches to the information page and
    // also works during a live measurement.
    const auto openDeviceSettings = [this] {
        guarded(&AppLocalizations::endLiveMeasurementForSettings, [this] {
            showAppDialog(this, new DeviceSettingsScope(ConnectionServiceHolder::instance()));
        });
    };
    addItem(list, new SideMenuItem(
                      menuIcon("Norvell-Icons_Device-Active.svg"),
                      [this] { switchToPage(this, new DeviceInformationPage); }, {{QString(), openDeviceSettings}},
                      [this] { provided<UiToggleController>(this).add(DeviceMenuToggled{}); }));
    addItem(list, new SideMenuItem(menuIcon("Norvell-Icons_Measuring-Active.svg"),
                                   [this] { switchToPage(this, new MeasurementScreen); }));
    // The guard is checked when the entry is tapped; during a live measurement the page stays and
    // a dialog appears instead.
    addItem(list, new SideMenuItem(menuIcon("Norvell-Icons_Data-Active.svg"), [this] {
                guarded(&AppLocalizations::endLiveMeasurementToLoadData,
                        [this] { switchToPage(this, new DataPage); });
            }));
    // Makes one action per tab. Tabs 0, 1 and 2 belong to the sub-titles general, data privacy and
    // updates that showState passes in the same order; the entry itself opens tab 0.
    const auto openSettings = [this](int tab) {
        return [this, tab] { showAppDialog(this, new SettingsPage(tab)); };
    };
    addItem(list, new SideMenuItem(
                      menuIcon("Norvell-Icons_Settings-Active.svg"), openSettings(0),
                      {{QString(), openSettings(0)}, {QString(), openSettings(1)}, {QString(), openSettings(2)}},
                      [this] { provided<UiToggleController>(this).add(SettingsMenuToggled{}); }));
    addItem(list, new SideMenuItem(menuIcon("Norvell-Icons_Information-Active.svg"),
                                   [this] { showAppDialog(this, new InformationDialog); }));
    list->addStretch(1);
    // Set only once the entries and their layout are complete; the scroll area takes ownership of
    // the widget.
    scroll->setWidget(entries);
    // The stretch of 1 gives the list the spare height, which keeps a sign-in entry added after it
    // at the bottom.
    m_column->addWidget(scroll, 1);

    // Without a company configuration or without cloud services the pointer stays null, and the
    // methods that use the entry test for that. It is kept out of m_items, so the indices in
    // showState are the same in every edition.
    if (hasCompanyConfig() && companyConfig().useCloudServices) {
        m_signInEntry = new SideMenuItem(
            kLoginIcon, [this] { logoutFromMenu(this, provided<AuthStatusController>(this).state()); }, {}, {},
            body);
        m_column->addWidget(m_signInEntry, 0, Qt::AlignHCenter);
    }

    const auto follow = [this](StateControllerBase& controller) {
        // Any change refreshes the whole menu instead of single parts, which works because
        // showState reads all its input anew. The menu is the context object, so the connection
        // ends with it.
        connect(&controller, &StateControllerBase::stateChanged, this, [this] { showState(); });
    };
    // Not the live recordings: they change with every sample, and the menu needs only whether one runs,
    // which the guarded entries read when tapped.
    follow(provided<UiToggleController>(this));
    follow(provided<UserProfileController>(this));
    follow(provided<AuthStatusController>(this));
    followTheme(this, [this] {
        applyTheme();
        showState();
    });
    followLanguage(this, [this] { showState(); });
}

QAbstractButton* SideMenu::collapseButton() const {
    return m_collapseButton;
}

// Compares with the titles last shown, so the text must be in the current language, and the
// profile entry is found by the user's name or the "no user" text. The first match from the top
// wins; the sign-in entry is not searched.
SideMenuItem* SideMenu::item(const QString& title) const {
    for (SideMenuItem* entry : m_items) {
        if (entry->title() == title) {
            return entry;
        }
    }
    return nullptr;
}

// The position in m_items is the entry's identity for showState: inserting an entry in between
// means renumbering the indices there.
SideMenuItem* SideMenu::addItem(QVBoxLayout* column, SideMenuItem* item) {
    column->addWidget(item);
    m_items.push_back(item);
    return item;
}

void SideMenu::guarded(InfoDialog::Message message, const std::function<void()>& target) {
    // A refused target is dropped, not kept for later: the user has to tap again once the
    // measurement has ended.
    if (liveMeasurementRunning(provided<LiveMeasurementController>(this).state())) {
        showAppDialog(this, new InfoDialog(&AppLocalizations::liveMeasurementActive, message));
        return;
    }
    target();
}

void SideMenu::applyTheme() {
    QPalette colours = palette();
    // The constructor turned on autoFillBackground, so the Window colour is what fills the menu's
    // background.
    colours.setColor(QPalette::Window, currentTheme().scheme.surface);
    setPalette(colours);
    for (SideMenuItem* entry : m_items) {
        entry->applyTheme();
    }
    if (m_signInEntry != nullptr) {
        m_signInEntry->applyTheme();
    }
}

void SideMenu::showState() {
    const auto& toggles = provided<UiToggleController>(this).state();
    const bool expanded = toggles.menuExpanded;
    const auto& l10n = localizationsOf(this);
    setFixedWidth(expanded ? kSideMenuExpandedWidth : kSideMenuCollapsedWidth);

    // The logo is no control: it is replaced where the width or the edition's artwork changes.
    const QString logo = expanded ? editionLogoAsset() : smallLogoAsset();
    // The suffix makes a change of width count as a change even where both logo assets are the
    // same path, since the logo is scaled to a different box in each width.
    const QString logoShown = logo + (expanded ? QStringLiteral("|wide") : QStringLiteral("|narrow"));
    if (logoShown != m_logoShown) {
        m_logoShown = logoShown;
        // Deleting the widget also takes it out of the layout. The pointer is cleared straight
        // away because no new logo is made when the asset has no size, and the next change would
        // otherwise delete the old one twice.
        delete m_logo;
        m_logo = nullptr;
        QSize logoSize = svgAssetSize(logo);
        if (!logoSize.isEmpty()) {
            // Fits the artwork into 170 x 40 px expanded or 45 x 45 px collapsed, keeping its
            // proportions: a 400 x 100 logo becomes 160 x 40 or 45 x 11.
            logoSize.scale(expanded ? QSize(kSideMenuExpandedWidth - 20, kFullLogoHeight)
                                    : QSize(kSmallLogoSize, kSmallLogoSize),
                           Qt::KeepAspectRatio);
            m_logo = new SvgIcon(logo, logoSize, false);
            // Index 0 puts the new logo back above the collapse button, whatever has been added to
            // the column since.
            m_column->insertWidget(0, m_logo, 0, Qt::AlignHCenter);
        }
    }
    m_collapseButton->setAssetPath(expanded ? kCollapseIcon : kExpandIcon);
    m_column->setAlignment(m_collapseButton, expanded ? Qt::AlignRight : Qt::AlignHCenter);

    const auto& profile = provided<UserProfileController>(this).state().storedProfile;
    // The indices follow the order of the addItem calls in the constructor: profile, home, device,
    // measuring, data, settings, information. The sub-titles must likewise keep the order of each
    // entry's sub-items.
    m_items[0]->showState(profile.name.empty() ? l10n.noUser() : QString::fromStdString(profile.name), expanded,
                          {l10n.profile()}, toggles.profileMenuExpanded);
    m_items[1]->showState(l10n.dashboard(), expanded);
    m_items[2]->showState(l10n.device(), expanded, {l10n.deviceConfiguration()}, toggles.deviceMenuExpanded);
    m_items[3]->showState(l10n.measurement(), expanded);
    m_items[4]->showState(l10n.data(), expanded);
    m_items[5]->showState(l10n.settings(), expanded, {l10n.general(), l10n.dataPrivacy(), l10n.updates()},
                          toggles.settingsMenuExpanded);
    m_items[6]->showState(l10n.helpInfo(), expanded);

    if (m_signInEntry != nullptr) {
        const bool signedIn =
            provided<AuthStatusController>(this).state().status == AuthenticationStatus::authenticated;
        // Icon and title come from the same flag, so they change together when the sign-in state
        // does.
        m_signInEntry->setIconAsset(signedIn ? kLogoutIcon : kLoginIcon);
        m_signInEntry->showState(signedIn ? l10n.logoutText() : l10n.login(), expanded);
    }
}

bool liveMeasurementRunning(const LiveMeasurementState& state) {
    // The empty check has to come first, since back() on an empty container is undefined. Only the
    // last recording counts; an earlier one still marked active does not.
    return !state.measurements.empty() &&
           state.measurements.back().liveStatus == LiveMeasurementStatus::active;
}

void logoutFromMenu(QWidget* context, const AuthStatusState& status) {
    // Signed out, the same tap means login: no logout is requested, but the resets below still run
    // before the sign-in page appears.
    if (status.status == AuthenticationStatus::authenticated) {
        provided<AuthStatusController>(context).add(LogoutRequested{});
    }
    provided<PanelLayoutController>(context).add(WindowEnlargedReset{});
    provided<UserProfileController>(context).add(UserProfileResetRequested{});
    provided<CompanyProfileController>(context).add(CompanyProfileResetRequested{});
    provided<AppSettingsController>(context).add(PrivacySettingsCleared{});
    // Comes last because the lookups above go through `context`, which for the menu is a widget on
    // the page being replaced.
    replacePage(context, new SignInScreen);
}

} // namespace hc
