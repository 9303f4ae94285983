/*
 * Checks the shared widgets by showing them, sending them input and reading back their state,
 * geometry or rendered pixels. Cases about timing run on a virtual clock that the test advances by
 * hand, so seconds of display time pass without waiting. Cases about looks paint a widget into an
 * image and compare colours, for buttons and switches by contrast ratio instead of exact value.
 * The current theme is shared by all of them, so a test that changes it sets the halden light
 * theme again at its end.
 */
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "app/live/customer_dropdown.h"
#include "app/shell/root_app.h"
#include "app/ui/app_scope.h"
#include "app/ui/app_settings_controller.h"
#include "app/ui/components/dropdowns.h"
#include "app/ui/components/error_snack_bar.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/info_dialog.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/styles.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/components/toast.h"
#include "app/ui/components/toggle_switch.h"
#include "app/ui/components/width_switch.h"
#include "app/ui/navigation.h"
#include "app/ui/theme.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

// True only when no pixel has any opacity; stops at the first one that does. An image without
// pixels counts as transparent too.
bool fullyTransparent(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

// Gives the toasts a shown navigator of known size and a clock the test controls. showToast()
// takes no parent, so the navigator has to be registered in GlobalKeys before the first toast.
class ToastTest : public test::ShellUiTest {
protected:
    void SetUp() override {
        ShellUiTest::SetUp();
        navigator.resize(800, 600);
        navigator.show();
        GlobalKeys::setNavigator(&navigator);
    }
    // Before a toast layer exists there is none to ask, which reads as no toasts shown.
    QStringList shown() const {
        return ToastLayer::instance() ? ToastLayer::instance()->shownTexts() : QStringList();
    }

    // Declared ahead of the navigator, so it is constructed first and destroyed last, and virtual
    // time covers the navigator's whole life.
    test::VirtualTime time;
    Navigator navigator;
};

// The toasts start at t = 0, 400 and 800 ms and so end at 3000, 3400 and 3800. The checks at 2999,
// 3100, 3500 and 3900 look just before the first end and 100 ms after each one.
TEST_F(ToastTest, ToastsStackInOrderAndVanishThreeSecondsAfterEachStart) {
    showToast("one");
    time.advance(Millis(400));
    showToast("two");
    time.advance(Millis(400));
    showToast("three");
    settle();
    EXPECT_EQ(shown(), (QStringList{"one", "two", "three"})) << "newest at the bottom";
    auto* layer = ToastLayer::instance();
    ASSERT_NE(layer, nullptr);
    // QRect's right() and bottom() name the last pixel inside, hence the extra -1: with a margin
    // of 10 in an 800 by 600 navigator they are 789 and 589.
    EXPECT_EQ(layer->geometry().right(), navigator.width() - 10 - 1);
    EXPECT_EQ(layer->geometry().bottom(), navigator.height() - 10 - 1);

    time.advance(Millis(2999 - 800)); // t = 2999
    EXPECT_EQ(shown().size(), 3);
    time.advance(Millis(101)); // t = 3100
    EXPECT_EQ(shown(), (QStringList{"two", "three"}));
    time.advance(Millis(400)); // t = 3500
    EXPECT_EQ(shown(), QStringList{"three"});
    time.advance(Millis(400)); // t = 3900
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_FALSE(layer->isVisible());
}

TEST_F(ToastTest, AToastWhoseTextKeepsChangingStaysUntilThreeSecondsAfterTheLastChange) {
    auto toast = showToast("0 %");
    // The toast has to be drawn before the loop, since a replacement made earlier leaves the text
    // as it was.
    settle();
    // Ten changes 500 ms apart take 5 seconds, longer than a toast's three, so it survives only if
    // each change restarts its time. The last change is at t = 5000, which puts the end at 8000:
    // still there at 7999, gone by 8100.
    for (int percent = 10; percent <= 100; percent += 10) {
        time.advance(Millis(500));
        toast->replaceText(QString("%1 %").arg(percent));
        EXPECT_EQ(shown(), QStringList{QString("%1 %").arg(percent)});
    }
    time.advance(Millis(2999));
    EXPECT_EQ(shown(), QStringList{"100 %"});
    time.advance(Millis(101));
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(ToastTest, AToastNotDrawnYetKeepsItsText) {
    auto toast = showToast("first");
    // Falls between the request and the first drawing, as nothing has settled yet; the replacement
    // is dropped, not queued.
    toast->replaceText("second");
    settle();
    EXPECT_EQ(toast->text(), QString("first"));
}

using ComponentsTest = test::LocalizedUiTest;

TEST_F(ComponentsTest, WidthSwitchIsWideAboveSixHundredPixels) {
    // The limit itself belongs to the narrow form: 600 is narrow, 601 is wide.
    const std::pair<int, bool> cases[] = {
        {599, false}, {600, false}, {601, true}, {1200, true}, {430, false}};
    for (const auto& [width, wide] : cases) {
        WidthSwitch widthSwitch([] { return new QLabel("narrow"); }, [] { return new QLabel("wide"); });
        widthSwitch.show();
        widthSwitch.resize(width, 300);
        QApplication::processEvents();
        EXPECT_EQ(widthSwitch.isWide(), wide) << width;
        auto* label = qobject_cast<QLabel*>(widthSwitch.current());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), wide ? QString("wide") : QString("narrow")) << width;
        // Counts the labels below the switch, so a form that was built and merely hidden after a
        // resize would fail here.
        EXPECT_EQ(widthSwitch.findChildren<QLabel*>().size(), 1) << "only the form shown exists";
    }
}

TEST_F(ComponentsTest, ASecondErrorSnackBarReplacesTheFirstAndItVanishesAfterFourSeconds) {
    test::VirtualTime time;
    QWidget page;
    page.resize(600, 400);
    page.show();
    showErrorSnackBar(&page, "first");
    showErrorSnackBar(&page, "second");
    QStringList visible;
    // The replaced bar may still be a child of the page while its deletion is pending, so only
    // visible bars are collected.
    for (auto* bar : page.findChildren<ErrorSnackBar*>()) {
        if (bar->isVisible()) {
            visible << bar->text();
        }
    }
    EXPECT_EQ(visible, QStringList{"second"});
    time.advance(Millis(3999));
    // No event loop runs in this test, so deleteLater() would not take effect by itself. Deferred
    // deletions are flushed by hand before the bars are counted: one at 3999 ms, none at 4000 ms.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.findChildren<ErrorSnackBar*>().size(), 1);
    time.advance(Millis(1));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.findChildren<ErrorSnackBar*>().isEmpty());
}

TEST_F(ComponentsTest, DeviceLabelsCarryTheSerialNumberOnlyWhenNamesRepeat) {
    // The first two devices share a name and differ in the serial number, the third argument; the
    // last one has a name of its own.
    const DeviceModel a("Riva 5\nPlus", "1.0", "111", "p", false, 1);
    const DeviceModel b("Riva 5\nPlus", "1.0", "222", "p", false, 1);
    const DeviceModel c("Kado 2", "1.0", "333", "p", false, 1);
    EXPECT_EQ(deviceDropdownLabel(c, {a, c}), QString("Kado 2"));
    EXPECT_EQ(deviceDropdownLabel(a, {a, c}), QString("Riva 5\nPlus"));
    // With a repeated name the label keeps only the part before the line break and appends the
    // serial number. Whether a name repeats depends on the list passed in: the same device alone
    // with c keeps its full name.
    EXPECT_EQ(deviceDropdownLabel(a, {a, b, c}), QString("Riva 5 (111)"));
    EXPECT_EQ(deviceDropdownLabel(b, {a, b, c}), QString("Riva 5 (222)"));

    std::optional<DeviceModel> chosen;
    DeviceDropdown dropdown(b, {a, b, c}, [&](const DeviceModel& d) { chosen = d; });
    EXPECT_EQ(dropdown.currentText(), QString("Riva 5 (222)"));
    // QComboBox emits activated only for a choice by the user, so the test emits it itself. Index
    // 2 is the third device in the list, c.
    Q_EMIT dropdown.activated(2);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, c);
}

TEST_F(ComponentsTest, CustomersListFavouritesFirstKeepingTheirOrder) {
    CustomerDropdown dropdown(std::nullopt, {});
    std::vector<std::string> names;
    for (const auto& customer : dropdown.customers()) {
        names.push_back(customer.name);
    }
    // The letters run A, X, Z and then start again at B, C, D, Y: the favourites, followed by the
    // rest. The blank at the end of the first name is part of the expected text.
    EXPECT_EQ(names,
              (std::vector<std::string>{"A Customer 1 ", "X Customer 3", "Z Customer 3", "B Customer 2",
                                        "C Customer 3", "D Customer 3", "Y Customer 3"}));
    EXPECT_EQ(dropdown.currentIndex(), -1);
    EXPECT_EQ(dropdown.lineEdit()->placeholderText(), QString("Customer"));
}

TEST_F(ComponentsTest, PageHeaderShowsOnlyTheButtonsItHasActionsFor) {
    PageHeader bare("assets/icons/Norvell-Icons_Menu-Active.svg", "Title", {}, false, {}, {});
    EXPECT_EQ(bare.menuButton(), nullptr);
    EXPECT_EQ(bare.closeButton(), nullptr);
    // Unlike the menu and close buttons, which are absent without an action, the toggle button
    // exists in any case and is merely disabled.
    EXPECT_FALSE(bare.toggleButton()->isEnabled());
    EXPECT_EQ(bare.toggleButton()->assetPath(), QString(kDropdownIconAsset));

    int toggled = 0;
    int closed = 0;
    PageHeader full(
        "assets/icons/Norvell-Icons_Menu-Active.svg", "Title", [&] { ++toggled; }, true, {{"Entry", [] {}}},
        [&] { ++closed; });
    ASSERT_NE(full.menuButton(), nullptr);
    ASSERT_NE(full.closeButton(), nullptr);
    // The flag after the toggle action selects the icon: the closing one for true here, the
    // opening one for false above.
    EXPECT_EQ(full.toggleButton()->assetPath(), QString(kDropdownCloseIconAsset));
    full.toggleButton()->click();
    full.closeButton()->click();
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(closed, 1);
}

TEST_F(ComponentsTest, MissingOrInvalidArtworkDrawsNothing) {
    test::TempDir dir;
    const auto invalid = dir.path() / "broken.svg";
    test::writeFile(invalid, "<svg this is not xml");
    // Three ways to have no artwork: a file that does not exist, one that is not valid SVG, and no
    // path at all.
    for (const QString& path :
         {QString("assets/icons/no-such-icon.svg"), QString::fromStdString(invalid.string()), QString()}) {
        EXPECT_FALSE(svgAssetValid(path)) << path.toStdString();
        EXPECT_TRUE(svgAssetSize(path).isEmpty());
        EXPECT_TRUE(fullyTransparent(renderSvgAsset(path, QSize(20, 20), QColor(Qt::red))));
        SvgIcon icon(path, QSize(20, 20), true);
        QImage drawn(20, 20, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before painting. DrawChildren
        // without DrawWindowBackground keeps the widget's background out of the picture.
        drawn.fill(Qt::transparent);
        icon.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(fullyTransparent(drawn));
    }
}

TEST_F(ComponentsTest, IconsAreTintedSourceIn) {
    const QImage tinted = renderSvgAsset(kCloseIconAsset, QSize(35, 35), QColor(0x16, 0x48, 0x9A));
    int drawn = 0;
    for (int y = 0; y < 35; ++y) {
        for (int x = 0; x < 35; ++x) {
            const QColor pixel = QColor::fromRgba(tinted.pixel(x, y));
            // Only fully opaque pixels are compared, which leaves out the blended ones along the
            // edges.
            if (pixel.alpha() == 255) {
                ++drawn;
                EXPECT_EQ(pixel.rgb(), QColor(0x16, 0x48, 0x9A).rgb());
            }
        }
    }
    // Guards against an empty picture, for which the loop would pass without comparing anything.
    EXPECT_GT(drawn, 20);
}

TEST_F(ComponentsTest, TheLoadingIndicatorTurnsOnlyWhileShown) {
    LoadingIndicator indicator;
    EXPECT_EQ(indicator.size(), QSize(48, 48)) << "the halden loading icon at its own size";
    EXPECT_FALSE(indicator.isTurning());
    indicator.show();
    EXPECT_TRUE(indicator.isTurning());
    indicator.hide();
    EXPECT_FALSE(indicator.isTurning());
}

TEST_F(ComponentsTest, TheSelectionDotFillsItsCentreOnlyWhenSelected) {
    for (bool selected : {false, true}) {
        SelectionDot dot(selected);
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        dot.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The middle of the 16 by 16 image; the ring is looked for at the left edge of the same
        // row, where it must show in both states.
        const QColor centre = QColor::fromRgba(image.pixel(8, 8));
        EXPECT_EQ(centre.alpha() == 255 && centre.rgb() == currentTheme().scheme.primary.rgb(), selected);
        EXPECT_GT(qAlpha(image.pixel(0, 8)), 0) << "the ring";
    }
}

TEST_F(ComponentsTest, TheInfoDialogsTextsAreAFifthOfTheWindowWide) {
    QWidget window;
    window.resize(1000, 700);
    auto* dialog = new InfoDialog("Title", "Message", &window);
    window.show();
    const auto labels = dialog->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    for (auto* label : labels) {
        // A fifth of the window's 1000 pixels.
        EXPECT_EQ(label->width(), 200);
    }
}

// The contrast ratio of two colours (1 to 21), from their relative luminance.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](int value) {
            const double v = value / 255.0;
            // Undoes the sRGB encoding: dark values are on a straight line, the others on a power
            // curve. 10 / 255 = 0.0392 is still on the line, 11 / 255 = 0.0431 is on the curve.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant. White on
    // black gives (1 + 0.05) / (0 + 0.05) = 21, equal colours give 1; the 0.05 also keeps the
    // divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How a button shows on a page of the theme's surface colour: its label's strongest contrast against its
// fill, its edge's and its fill's contrast against the page.
struct ButtonLook {
    double label = 0;
    double edge = 0;
    double fill = 0;
    // How much the button stands out at all.
    double prominence() const { return std::max({label, edge, fill}); }
};

// Draws one button on a page in the theme's surface colour and measures the picture. The current
// theme must be set beforehand. Coordinates of the button are used directly as image pixels, which
// holds at a device pixel ratio of 1.
ButtonLook lookOf(QString (*style)(const QWidget*), bool enabled) {
    QWidget page;
    page.setAutoFillBackground(true);
    QPalette colours = page.palette();
    colours.setColor(QPalette::Window, currentTheme().scheme.surface);
    page.setPalette(colours);
    page.resize(200, 60);
    auto* button = new QPushButton(QStringLiteral("Save"), &page);
    button->setStyleSheet(style(button));
    button->setEnabled(enabled);
    button->resize(button->sizeHint());
    button->move(20, 10);
    const QImage image = page.grab().toImage();
    const QRect area = button->geometry();
    // Sampled near the left end of the middle row, inside the frame and meant to fall in the
    // padding before the text; a label reaching this point would spoil every value measured
    // against the fill.
    const QColor fill = image.pixelColor(area.left() + 5, area.center().y());
    ButtonLook look;
    // Staying 3 pixels inside keeps the frame out of the label's value. The strongest contrast
    // found counts, because most pixels in this area are plain fill and the text's edges are
    // blended.
    for (int y = area.top() + 3; y <= area.bottom() - 3; ++y) {
        for (int x = area.left() + 3; x <= area.right() - 3; ++x) {
            look.label = std::max(look.label, contrast(image.pixelColor(x, y), fill));
        }
    }
    // The middle of the left side is clear of the corners, where a rounded frame would let the
    // page show through.
    look.edge = contrast(image.pixelColor(area.left(), area.center().y()), currentTheme().scheme.surface);
    look.fill = contrast(fill, currentTheme().scheme.surface);
    return look;
}

// An active button reads as one and a disabled button as disabled, in every style and theme: an active
// one stands out from the page by its label, frame or fill, a disabled one by none of them; an active
// filled button has a frame that sets it off the page.
TEST_F(ComponentsTest, EnabledAndDisabledButtonsCannotBeTakenForEachOther) {
    const std::pair<const char*, AppTheme> themes[] = {
        {"halden", lightThemeFor(SupportedCompany::halden)},
        {"norvell light", lightThemeFor(SupportedCompany::norvell)},
        {"norvell dark", *darkThemeFor(SupportedCompany::norvell)}};
    const std::pair<const char*, QString (*)(const QWidget*)> styles[] = {
        {"filled", filledButtonStyle},
        {"outlined accent", outlinedAccentButtonStyle},
        {"outlined", outlinedButtonStyle}};
    for (const auto& [themeName, theme] : themes) {
        // lookOf() reads the current theme for the page and the comparisons, so it has to change
        // before the buttons are drawn.
        setCurrentTheme(theme);
        for (const auto& [styleName, style] : styles) {
            SCOPED_TRACE(std::string(themeName) + ", " + styleName);
            const ButtonLook active = lookOf(style, true);
            const ButtonLook disabled = lookOf(style, false);
            // The gap between 2.5 and 4.5 keeps the two states apart: no measured button can pass
            // as both active and disabled.
            EXPECT_GE(active.prominence(), 4.5);
            EXPECT_LE(disabled.prominence(), 2.5);
            EXPECT_LE(disabled.label, 2.5);
            // Made a std::string so that the text is compared and not the pointers.
            if (std::string(styleName) == "filled") {
                EXPECT_GE(active.edge, 2.0) << "the frame of an active filled button";
                EXPECT_LT(disabled.edge, active.edge);
            }
        }
    }
    // The loop ends on the norvell dark theme, which would otherwise stay set for whatever runs
    // next in this process.
    setCurrentTheme(lightThemeFor(SupportedCompany::halden));
}

// The knob along the switch's middle row: a run of pixels in the knob's colour, at the left while off and
// at the right while on, also for the small switch of the privacy page.
TEST_F(ComponentsTest, ASwitchShowsItsKnobAtEverySize) {
    for (const auto& theme :
         {lightThemeFor(SupportedCompany::halden), *darkThemeFor(SupportedCompany::norvell)}) {
        setCurrentTheme(theme);
        for (const QSize size : {QSize(40, 22), QSize(24, 14)}) {
            for (const bool on : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << size.width() << "x" << size.height() << (on ? " on" : " off"));
                ToggleSwitch toggle;
                toggle.setFixedSize(size);
                toggle.setChecked(on);
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                // The page colour lies beneath the switch, so any parts it leaves unpainted read
                // as surface.
                image.fill(theme.scheme.surface);
                toggle.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                // The knob's colour changes with the state, so the search has to look for a
                // different one when on.
                const QColor knob = on ? theme.scheme.onPrimary : theme.scheme.outline;
                int first = -1;
                int last = -1;
                // Three pixels at each end are left out, so that an outline there is not taken for
                // the knob.
                for (int x = 3; x < size.width() - 3; ++x) {
                    // A ratio of 1 means equal luminance; up to 1.1 allows for slight differences
                    // from blending. first stays at the first match while last moves on with each
                    // further one.
                    if (contrast(image.pixelColor(x, size.height() / 2), knob) < 1.1) {
                        first = first < 0 ? x : first;
                        last = x;
                    }
                }
                // Has to hold before the next checks: without a match both ends are -1, which
                // would read as a knob one pixel wide on the left.
                ASSERT_GE(first, 0) << "no knob";
                // At least a third of the height, in whole pixels: 7 for the 22 pixel switch and 4
                // for the 14 pixel one.
                EXPECT_GE(last - first + 1, size.height() / 3);
                // The middle of the run must lie in the left half exactly when the switch is off:
                // below 20 for the wide switch, below 12 for the small one.
                EXPECT_EQ((first + last) / 2 < size.width() / 2, !on);
            }
        }
    }
    setCurrentTheme(lightThemeFor(SupportedCompany::halden));
}

class LanguageDropdownTest : public test::ShellUiTest {};

TEST_F(LanguageDropdownTest, EnabledOnlyForAUserDefinedLanguageAndSendsTheChosenCode) {
    RootApp root;
    auto& settings = provided<AppSettingsController>(&root);
    // Parented to the same root that provides the settings controller, and deleted with it.
    auto* dropdown = new LanguageDropdown(&root);
    EXPECT_FALSE(dropdown->isEnabled()) << "the system language is selected";
    EXPECT_EQ(dropdown->currentText(), QString("English"));
    EXPECT_EQ(dropdown->width(), 150);

    // The dropdown is checked right after this without settling, so the change has to reach it
    // before add() returns.
    settings.add(LanguageSettingChanged{LanguageSetting::userDefinedLanguage});
    EXPECT_TRUE(dropdown->isEnabled());
    // Looked up by its text, so the test does not depend on the order of the languages.
    const int german = dropdown->findText("Deutsch");
    Q_EMIT dropdown->activated(german);
    EXPECT_EQ(settings.state().languageCode, "de");
    EXPECT_EQ(dropdown->currentText(), QString("Deutsch"));
}

// The themes' families are not on a Linux desktop: text is drawn in the packaged face with Arial's
// metrics (halden) and in a packaged condensed face (norvell), not in an arbitrary fallback.
TEST(ThemeFonts, EachEditionDrawsInItsPackagedFace) {
    struct Case {
        SupportedCompany company;
        QString family;
    };
    for (const auto& c : {Case{SupportedCompany::halden, "Liberation Sans"},
                          Case{SupportedCompany::norvell, "Roboto Condensed"}}) {
        const AppTheme theme = lightThemeFor(c.company);
        for (const auto& style : {theme.text.bodyMedium, theme.text.headlineSmall, theme.text.labelMedium}) {
            // QFontInfo reports the font actually used for drawing, whereas QFont would only
            // repeat the requested family, installed or not.
            EXPECT_EQ(QFontInfo(theme.font(style)).family(), c.family) << name(c.company);
        }
    }
    // Arial's advance widths: the same text is as wide as in Arial (2048 units per em; "Calder" at 100 px).
    const QFontMetricsF arialMetrics(lightThemeFor(SupportedCompany::halden).font({100, 0}));
    // The six advances add up to 6033 units, so 100 * 6033 / 2048 is about 294.6 pixels; one pixel
    // either way is allowed for rounding.
    EXPECT_NEAR(arialMetrics.horizontalAdvance("Calder"),
                100.0 * (1479 + 1139 + 455 + 1139 + 1139 + 682) / 2048, 1.0);
}

} // namespace
} // namespace hc
