// The form rows, data views and small dialogs, rendered offscreen and driven by events.
#include <QBuffer>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/device_settings/custom_cable_dialog.h"
#include "app/live/channel_views.h"
#include "app/ui/channel_names.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/components/indicators.h"
#include "app/ui/components/narrow_notices.h"
#include "app/ui/components/page_header.h"
#include "app/ui/components/svg_icon.h"
#include "app/ui/navigation.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace hc {
namespace {

// Builds a channel with one data point per given time, so an empty list yields a channel without
// points. The type and name together form the descriptor by which the widgets label and report a
// channel.
ChannelModel channel(ChannelType type, std::string name, std::string unit, std::vector<DateTime> times = {},
                     int position = 1) {
    std::vector<RecordDataPoint> points;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // All points carry the same value and the ok state and are numbered from 0. Channels built
        // here therefore differ in their points by times and count alone, which is what the
        // statistics test reads.
        points.push_back({times[i], 1.5, SampleError::ok, static_cast<std::int64_t>(i), false});
    }
    return ChannelModel::plain(std::move(unit), position, std::move(points), {type, std::move(name)});
}

// Paints a widget into an image without needing a screen. It resizes the widget to its own hints
// first, so the image size doubles as a check of the size the widget asks for.
QImage rendered(QWidget& widget) {
    // Polishing applies style and fonts before the size hint is read; without it the hint could be
    // that of an unstyled widget.
    widget.ensurePolished();
    widget.resize(widget.sizeHint().expandedTo(widget.minimumSizeHint()));
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. After this fill, alpha 0 reliably means that nothing
    // was painted there.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the window background out of the image, so
    // areas the widget leaves free stay transparent.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

using FormComponentsTest = test::LocalizedUiTest;

// A display name is the catalog name, then a space and the descriptor's own name if there is one.
// A type without a catalog name still keeps the space: acceleration with "2" gives " 2", while led
// with an empty name gives an empty text.
TEST_F(FormComponentsTest, ChannelTypeDisplayNames) {
    QObject context;
    const std::pair<ChannelDescriptor, QString> cases[] = {
        {{ChannelType::temperature, ""}, "Temperature"},
        {{ChannelType::temperature, "3"}, "Temperature 3"},
        {{ChannelType::flowVelocity, ""}, "Flow velocity"},
        {{ChannelType::power, ""}, "Heat output"},
        {{ChannelType::quantityOfHeat, ""}, "Heat quantity"},
        {{ChannelType::light, ""}, "Light"},
        {{ChannelType::radox, "CH1"}, "Redox potential CH1"},
        {{ChannelType::doseRadiation, ""}, "Radiation dose"},
        {{ChannelType::moistureContent, ""}, "Moisture"},
        {{ChannelType::noSensor, ""}, "No sensor"},
        {{ChannelType::ph, ""}, "pH"},
        {{ChannelType::totalPolarMatter, ""}, "Total Polar Matter"},
        {{ChannelType::unknown, ""}, "N/A"},
        {{ChannelType::led, ""}, ""},
        {{ChannelType::acceleration, "2"}, " 2"},
    };
    for (const auto& [descriptor, text] : cases) {
        EXPECT_EQ(channelTypeDisplayName(descriptor, &context), text) << descriptor.textForm();
    }
    // Every other type has a catalog name of its own.
    for (int i = 0; i <= static_cast<int>(ChannelType::noSensor); ++i) {
        // Walks the enum by number from 0 up to noSensor. A type numbered after noSensor would
        // escape this check, so the loop bound has to move along with the enum.
        const auto type = static_cast<ChannelType>(i);
        if (type != ChannelType::led && type != ChannelType::acceleration) {
            EXPECT_FALSE(channelTypeDisplayName({type, ""}, &context).isEmpty()) << name(type);
        }
    }
    // The fixed names stay in another language; the catalog names follow it.
    localization->setLocale(AppLocale("de"));
    // The same context object is used before and after the locale change, so the lookup has to
    // read the current locale on each call rather than keep an earlier one.
    EXPECT_EQ(channelTypeDisplayName({ChannelType::ph, ""}, &context), QString("pH"));
    EXPECT_NE(channelTypeDisplayName({ChannelType::temperature, ""}, &context), QString("Temperature"));
}

// A name that is a positive whole number stands alone before the unit: "3" gives "3 [°C]". With
// "0", "-2", "3a" or an empty name the quantity is written out first. The brackets stay even when
// the unit is empty, as in "pH []".
TEST_F(FormComponentsTest, TheChooserLabelsChannelsByNumberOrByQuantity) {
    QObject context;
    const std::pair<ChannelModel, QString> cases[] = {
        {channel(ChannelType::temperature, "3", "°C"), "3 [°C]"},
        {channel(ChannelType::temperature, "0", "°C"), "Temperature 0 [°C]"},
        {channel(ChannelType::temperature, "-2", "°C"), "Temperature -2 [°C]"},
        {channel(ChannelType::temperature, "3a", "°C"), "Temperature 3a [°C]"},
        {channel(ChannelType::flowRate, "", "m³/h"), "Flow rate [m³/h]"},
        {channel(ChannelType::ph, "", ""), "pH []"},
    };
    for (const auto& [model, label] : cases) {
        EXPECT_EQ(channelChooserLabel(model, &context), label);
    }
}

TEST_F(FormComponentsTest, TheChooserMarksShownChannelsAndTogglesTheTappedOne) {
    const std::vector<ChannelModel> channels = {channel(ChannelType::temperature, "1", "°C", {}, 1),
                                                channel(ChannelType::temperature, "2", "°C", {}, 2),
                                                channel(ChannelType::humidity, "", "%", {}, 3)};
    std::vector<ChannelDescriptor> toggled;
    // The chooser gets the channels, a callback for taps and the descriptors that are shown at the
    // start, here just the second channel. The callback writes into a local list that is declared
    // earlier and so outlives the chooser.
    ChannelChooser chooser(channels, [&](const ChannelDescriptor& d) { toggled.push_back(d); },
                           {channels[1].channelType});
    chooser.resize(200, 120);
    chooser.show();
    // Lets pending layout events run, since the tile positions compared below are not settled
    // before that.
    QApplication::processEvents();
    EXPECT_EQ(chooser.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const auto tiles = chooser.tiles();
    ASSERT_EQ(tiles.size(), 3u);
    std::vector<bool> selected;
    for (auto* tile : tiles) {
        selected.push_back(tile->findChild<SelectionDot*>()->selected());
    }
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(tiles[2]->findChild<ElidedLabel*>()->fullText(), QString("Humidity [%]"));
    // Narrower than the three tiles together: the wrap runs onto a further line.
    EXPECT_GT(tiles[2]->geometry().top(), tiles[0]->geometry().top());
    // Taps one unselected and one selected tile. Both reach the callback in tap order, so it
    // reports which channel was tapped, not whether it was switched on or off.
    QTest::mouseClick(tiles[2], Qt::LeftButton, {}, tiles[2]->rect().center());
    QTest::mouseClick(tiles[1], Qt::LeftButton, {}, tiles[1]->rect().center());
    EXPECT_EQ(toggled, (std::vector<ChannelDescriptor>{channels[2].channelType, channels[1].channelType}));
}

// The figures come from the first channel's points: their count, the span from first to last, and
// the dates and times of both ends. Further channels must not change them.
TEST_F(FormComponentsTest, StatisticsReadTheFirstChannelOnly) {
    // Both times carry a fraction of a second that must not show up: 09:15:03 to 10:16:04 on the
    // next day reads as "1 day(s) 1 h 1 min 1 s", with the remainder dropped.
    const DateTime start(2024, 3, 7, 9, 15, 3, 7250);
    const DateTime end(2024, 3, 8, 10, 16, 4, 500000);
    struct Case {
        const char* what;
        std::vector<ChannelModel> channels;
        ChannelFigures figures;
    };
    const Case cases[] = {
        {"no channel", {}, {}},
        {"no point", {channel(ChannelType::temperature, "1", "°C")}, {}},
        {"one point",
         {channel(ChannelType::temperature, "1", "°C", {start})},
         {"1", "0 s", "07.03.2024", "07.03.2024", "09:15:03", "09:15:03"}},
        {"several points, a second channel ignored",
         {channel(ChannelType::temperature, "1", "°C", {start, start.addMicroseconds(1000), end}),
          channel(ChannelType::temperature, "2", "°C", {end})},
         {"3", "1 day(s) 1 h 1 min 1 s", "07.03.2024", "08.03.2024", "09:15:03", "10:16:04"}},
    };
    for (const auto& c : cases) {
        ChannelStatistics statistics(c.channels);
        // Checks the computed figures first and then, through the labels, that count and duration
        // really reach the screen.
        EXPECT_EQ(statistics.figures(), c.figures) << c.what;
        QStringList texts;
        for (auto* label : statistics.findChildren<QLabel*>()) {
            texts << label->text();
        }
        for (const auto& text : {QString("Number of points"), QString("Duration"), QString("End time"),
                                 c.figures.numberOfPoints, c.figures.duration}) {
            EXPECT_TRUE(texts.contains(text)) << c.what << ": " << text.toStdString();
        }
    }
    // The cases without points compare against a default ChannelFigures, which alone would not say
    // what a user sees. These two lines pin the default texts down.
    EXPECT_EQ(ChannelFigures().numberOfPoints, QString("0"));
    EXPECT_EQ(ChannelFigures().endTime, QString("-"));
}

// The caller decides through secondShown whether the second value appears. The button just reports
// a press; the row does not add or remove the field itself, which is why secondField() is still
// null after the click in the first pass.
TEST_F(FormComponentsTest, AFieldPairShowsItsSecondValueOnlyWhileAskedTo) {
    QStringList changes;
    int pressed = 0;
    for (bool secondShown : {false, true}) {
        FieldPairRow row(
            "E-mail", "a@b.c", "x@y.z", [&](const QString& t) { changes << "first " + t; }, secondShown,
            [&] { ++pressed; }, [&](const QString& t) { changes << "second " + t; });
        row.resize(500, 80);
        row.show();
        EXPECT_EQ(row.addRemoveButton()->assetPath(),
                  QString(secondShown ? kRemoveIconAsset : kAddIconAsset));
        // Counting the line edits shows that a second field which is not wanted is not created at
        // all, rather than merely hidden.
        EXPECT_EQ(row.findChildren<QLineEdit*>().size(), secondShown ? 2 : 1);
        EXPECT_EQ(row.firstField()->field()->text(), QString("a@b.c"));
        // The row draws one label for the pair, so the field inside carries none of its own.
        EXPECT_EQ(row.firstField()->label(), nullptr);
        row.addRemoveButton()->click();
        QTest::keyClicks(row.firstField()->field(), "d");
        if (secondShown) {
            EXPECT_EQ(row.secondField()->field()->text(), QString("x@y.z"));
            QTest::keyClicks(row.secondField()->field(), "!");
        } else {
            EXPECT_EQ(row.secondField(), nullptr);
        }
        // The label's part is two fifths of the row.
        auto* label = row.findChild<ElidedLabel*>();
        // At a width of 500 the label and the button together should take about 200 pixels; the
        // tolerance of 20 absorbs spacing and rounding.
        EXPECT_NEAR(label->width() + row.addRemoveButton()->width(), 0.4 * row.width(), 20);
    }
    EXPECT_TRUE(svgAssetValid(kAddIconAsset) && svgAssetValid(kRemoveIconAsset));
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(changes, (QStringList{"first a@b.cd", "first a@b.cd", "second x@y.z!"}));
}

// A label of up to two lines wraps at words and cuts only what is left after its last line; a one-line
// label cuts at once. Each is as high as its lines in a row.
TEST_F(FormComponentsTest, ElidedLabelsWrapUpToTheirLinesAndCutOnlyThen) {
    const QString text = QStringLiteral("Helligkeit des Bildschirmschoners");
    struct Case {
        int maxLines;
        QString full;
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {1, text, 1, true},
        {2, text, 2, false},
        {2, text + QStringLiteral(" und noch mehr Worte dahinter"), 2, true},
        {2, QStringLiteral("Kurz"), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full.toStdString());
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* label = new ElidedLabel(c.full, nullptr, c.maxLines);
        layout->addWidget(label, 2);
        layout->addWidget(new QWidget, 3);
        // The row is sized from the text in the current font, so the test does not depend on which
        // font is installed. If the text measures 200, the row is 200 * 8 / 5 + 40 = 360 wide and
        // the label's two fifths come to 144 before margins and spacing: too narrow for one line,
        // wide enough for two.
        row.resize(QFontMetrics(label->font()).horizontalAdvance(text) * 8 / 5 + 40, 200);
        row.show();
        QApplication::processEvents();
        // text() holds what is displayed, with a newline at each wrap, while fullText() keeps the
        // original.
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines);
        // Wrapping replaces a space by a newline, so joining the lines with spaces restores the
        // original unless something was cut.
        EXPECT_EQ(lines.join(QLatin1Char(' ')) != c.full, c.cut);
        // The character 0x2026 is the ellipsis; it must end the last line exactly when text was
        // cut.
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.cut);
        for (const QString& line : lines) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width());
        }
        EXPECT_GE(label->height(), c.lines * label->fontMetrics().height());
        EXPECT_EQ(label->fullText(), c.full);
    }
}

// The callback follows edits made through the keyboard, not text set from code, so a page can fill
// the field without being told of its own change.
TEST_F(FormComponentsTest, ALabelledFieldPutsTheLabelAboveAndReportsOnlyTheUsersChanges) {
    QStringList changes;
    LabeledTextField field(
        "start", [&](const QString& t) { changes << t; }, QString("Label"));
    ASSERT_NE(field.label(), nullptr);
    EXPECT_EQ(field.label()->font().pixelSize(), 10);
    field.resize(200, 60);
    field.show();
    EXPECT_LT(field.label()->geometry().bottom(), field.field()->geometry().top());
    field.field()->setText("set by the program");
    // setText leaves the cursor at the end, so Backspace removes the last letter. One entry in the
    // list proves that the setText call before it was not reported.
    QTest::keyClick(field.field(), Qt::Key_Backspace);
    EXPECT_EQ(changes, QStringList{"set by the progra"});
}

TEST_F(FormComponentsTest, TheAvatarShowsThePictureOrTheProfileIcon) {
    // Makes a real PNG in memory, so the avatar has to decode it from bytes as it would a stored
    // picture.
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // Empty bytes and bytes that do not decode are treated alike: both fall back to the icon.
    for (const auto& [bytes, picture] : {std::pair{png, true}, std::pair{QByteArray(), false},
                                         std::pair{QByteArray("not an image"), false}}) {
        ProfileAvatar avatar(bytes);
        EXPECT_EQ(avatar.showsPicture(), picture);
        const QImage image = rendered(avatar);
        EXPECT_EQ(image.size(), QSize(120, 120));
        // The circle has its centre at (60, 60) and a radius of 60. The pixel (2, 2) lies about 82
        // away from the centre, so it must stay unpainted.
        EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << "outside the circle";
        const QColor centre = image.pixelColor(60, 60);
        EXPECT_EQ(centre == QColor(Qt::red), picture);
    }
    // The pixel check above merely shows that the fallback is not red; this makes sure that the
    // icon itself can be loaded.
    EXPECT_TRUE(svgAssetValid(kProfileIconAsset));
}

TEST_F(FormComponentsTest, HoveringTheInformationButtonShowsTheExplanationBox) {
    QWidget page;
    // The text is one word of 300 letters without a space. To stay within the width limit checked
    // below, the box has to break inside a word.
    auto* button = new InfoTooltipButton(QString(300, QChar('x')), QColor(Qt::red), &page);
    page.resize(300, 100);
    page.show();
    EXPECT_EQ(button->iconSize(), QSize(15, 15));
    button->click();
    EXPECT_EQ(button->shownTooltip(), nullptr) << "a press does nothing";
    // The enter and leave events are sent by hand, so the test does not depend on where a real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button, &enter);
    auto* tooltip = button->shownTooltip();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip->text(), QString(300, QChar('x')));
    EXPECT_LE(tooltip->width(), 170);
    EXPECT_EQ(tooltip->contentsMargins(), QMargins(8, 5, 8, 5));
    const QImage box = rendered(*tooltip);
    // The probe sits 2 pixels below the top edge, inside the top margin of 5, so it meets the box
    // colour and not a letter.
    EXPECT_EQ(box.pixelColor(box.width() / 2, 2).rgb(), currentTheme().scheme.primaryContainer.rgb());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    // Leaving takes the box away again. The pointer fetched earlier is not used after this point.
    EXPECT_EQ(button->shownTooltip(), nullptr);
}

TEST_F(FormComponentsTest, NarrowNoticesAndThePlaceholderRowShowOneCatalogText) {
    NarrowDeviceListNotice notice;
    const auto labels = notice.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), localizationsOf(&notice).widerWindowNeeded());
    // The notice has not been shown or laid out yet, so the width of 450 must already be set on
    // the label itself.
    EXPECT_EQ(labels[0]->width(), 450);
    EXPECT_TRUE(notice.findChildren<QPushButton*>().isEmpty());

    PlaceholderInfoRow row;
    row.show();
    EXPECT_EQ(row.width(), 450);
    QStringList texts;
    for (auto* label : row.findChildren<ElidedLabel*>()) {
        texts << label->fullText();
    }
    // The two texts are compared in child order: the caption with its trailing space, then the
    // dash that stands in for the value.
    EXPECT_EQ(texts, (QStringList{"Software: ", "-"}));
}

// Gives the dialog tests a navigator with one page on it. Dialogs are opened over that page
// through showAppDialog, and their result arrives when they close.
class CustomCableDialogTest : public FormComponentsTest {
protected:
    void SetUp() override {
        FormComponentsTest::SetUp();
        navigator.resize(900, 700);
        navigator.show();
        navigator.push(page, RouteKind::page);
    }

    // Types the text key by key, as a user would; the field keeps what it lets through.
    static QString typed(QLineEdit* field, const QString& text) {
        field->clear();
        for (const QChar character : text) {
            // The character travels as the event's text, so the key code does not matter. One
            // event per character means a refused one is dropped while the following ones still
            // get their chance; setText would bypass a validator.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QApplication::sendEvent(field, &press);
        }
        return field->text();
    }

    Navigator navigator;
    QWidget* page = new QWidget;
};

// The VoP field takes an optional leading minus, up to four digits, one comma or point and two
// decimals. The name field takes up to ten characters from a limited set.
TEST_F(CustomCableDialogTest, TheFieldsLetThroughOnlyTheirCharacters) {
    CustomCableDialog dialog;
    EXPECT_EQ(dialog.cableType(), CableType::communication);
    EXPECT_TRUE(dialog.vopField()->text().isEmpty());
    EXPECT_TRUE(dialog.nameField()->text().isEmpty());
    const std::pair<QString, QString> vop[] = {
        {"0,66", "0,66"}, {"-1234,56", "-1234,56"}, {"12345", "1234"}, {"1.234", "1.23"}, {"-", "-"},
        {"-.", "-."},     {"1,2,3", "1,23"},        {"--1", "-1"},     {"1e5", "15"},     {"+1", "1"},
        {"٣", ""},
    };
    // In "1,2,3" the second comma is refused, but the 3 still fits as the second decimal, giving
    // "1,23". In "12345" the fifth digit finds no room, and the digit from another script is
    // refused.
    for (const auto& [input, kept] : vop) {
        EXPECT_EQ(typed(dialog.vopField(), input), kept) << input.toStdString();
    }
    const std::pair<QString, QString> names[] = {
        {"Cat 6 (a)", "Cat 6 (a)"},
        {"abcdefghijk", "abcdefghij"}, // an eleventh character
        {"Grün", "Grn"},               // umlaut
        {"a+b@c", "abc"},              // plus and at signs
        {"!#%&-_*()/", "!#%&-_*()/"},
        {".;:?\",", ".;:?\","},
    };
    for (const auto& [input, kept] : names) {
        EXPECT_EQ(typed(dialog.nameField(), input), kept) << input.toStdString();
    }
    // A pasted name is cut at ten characters too.
    dialog.nameField()->clear();
    // Inserts twelve characters in one step, a different path from the key-by-key typing above.
    dialog.nameField()->insert("0123456789AB");
    EXPECT_EQ(dialog.nameField()->text(), QString("0123456789"));
}

// Comma and point both work as the decimal sign, and digits on one side of it are enough: "5." is
// 5.0 and ",5" is 0.5. A name of a lone "-", "." or "," counts as missing. The last case has both
// fields wrong and expects both messages, so the check must not stop at the first failure.
TEST_F(CustomCableDialogTest, TheAddButtonChecksBothFieldsAndClosesWithTheCable) {
    struct Case {
        QString vop;
        QString name;
        std::optional<double> result; // none: the dialog stays open
        bool vopMessage;
        bool nameMessage;
    };
    const Case cases[] = {
        {"0,66", "Cat 6", 0.66, false, false},
        {"-12.5", "x", -12.5, false, false},
        {"5.", "x", 5.0, false, false},
        {",5", "x", 0.5, false, false},
        {"", "Cat 6", std::nullopt, true, false},
        {"-", "Cat 6", std::nullopt, true, false},
        {"-.", "Cat 6", std::nullopt, true, false},
        {"-,", "Cat 6", std::nullopt, true, false},
        {",", "Cat 6", std::nullopt, true, false},
        {"0,66", "", std::nullopt, false, true},
        {"0,66", "-", std::nullopt, false, true},
        {"0,66", ".", std::nullopt, false, true},
        {"", ",", std::nullopt, true, true},
    };
    for (const auto& c : cases) {
        const std::string what = "VoP '" + c.vop.toStdString() + "', name '" + c.name.toStdString() + "'";
        auto* dialog = new CustomCableDialog;
        auto result = showAppDialog(page, dialog);
        typed(dialog->vopField(), c.vop);
        typed(dialog->nameField(), c.name);
        dialog->typeChooser()->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so
        // the signal is sent by hand. Index 1 is the coaxial entry, expected as "coax" in the
        // result.
        Q_EMIT dialog->typeChooser()->activated(1);
        // isVisibleTo asks whether the message would show if the dialog did, so the answer does
        // not depend on the dialog being on screen.
        EXPECT_FALSE(dialog->vopMessage()->isVisibleTo(dialog)) << what << ": no message before the check";
        dialog->addButton()->click();
        EXPECT_EQ(result.isCompleted(), c.result.has_value()) << what;
        if (c.result) {
            const auto cable = result.value().value<CableModel>();
            EXPECT_EQ(cable, (CableModel{c.name.toStdString(), "coax", *c.result})) << what;
            // An accepted cable has closed the dialog, so the message checks below apply just to
            // the cases where it stays open.
            continue;
        }
        EXPECT_EQ(dialog->vopMessage()->isVisibleTo(dialog), c.vopMessage) << what;
        EXPECT_EQ(dialog->nameMessage()->isVisibleTo(dialog), c.nameMessage) << what;
        EXPECT_EQ(dialog->vopMessage()->text(), QString("Please enter a value"));
        // Closes the dialog that was left open, so that the next case starts from the bare page
        // again.
        navigateBack(dialog);
    }
}

TEST_F(CustomCableDialogTest, CancellingClosesWithoutAResult) {
    auto* dialog = new CustomCableDialog;
    auto result = showAppDialog(page, dialog);
    QStringList entries;
    for (int i = 0; i < dialog->typeChooser()->count(); ++i) {
        entries << dialog->typeChooser()->itemText(i);
    }
    // The order matters beyond the look: the add test picks its cable type by position in this
    // list.
    EXPECT_EQ(entries, (QStringList{"Communication", "Coaxial", "Installation"}));
    EXPECT_EQ(dialog->addButton()->text(), QString("Add cable"));
    EXPECT_FALSE(dialog->cancelButton()->text().isEmpty());
    EXPECT_EQ(dialog->cancelButton()->width(), dialog->addButton()->width());
    // Both fields hold valid input before cancelling, so the missing result comes from the cancel
    // button and not from a failed check.
    typed(dialog->vopField(), "0,66");
    typed(dialog->nameField(), "Cat 6");
    dialog->cancelButton()->click();
    ASSERT_TRUE(result.isCompleted());
    // Cancelling does complete the result, but with an invalid QVariant. A caller has to test for
    // that before reading a CableModel from it.
    EXPECT_FALSE(result.value().isValid());
    // With the dialog's route gone, the page pushed in SetUp is the one route left, listed under
    // its class name.
    EXPECT_EQ(navigator.routeNames(), QStringList{"QWidget"});
}

} // namespace
} // namespace hc
