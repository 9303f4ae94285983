// The flow meters' setup and units pages, rendered offscreen over their controllers, which load from and
// write to a simulated instrument found by a real search: what the fields let through and show, what the
// pipe checks write, which rows each alarm mode shows, and what the units page writes and passes on.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/base/log.h"
#include "app/device_settings/device_settings_dialog.h"
#include "app/device_settings/flow_heat_units_page.h"
#include "app/device_settings/flow_meter_pages.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/ui/app_scope.h"
#include "app/ui/components/form_rows.h"
#include "app/ui/navigation.h"
#include "plugins/plugin_registry.h"
#include "tests/device_settings/flow_meter_commands.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using Sim = test::FlowMeterSimulator;
using namespace flow_commands;

using test::floatBytes;
using test::floatOf;

// Shows one settings page at a time in a navigator window, works it through keys, list choices and
// clicks, and compares the page, the controller's state and the bytes in the simulated meter. A
// page gets its controller from the scope on the host widget, and the controller reaches the meter
// over the fake port. A test first sets values and faults on the meter, then calls loadAll() and
// then show(), because loading reads what the meter holds at that moment. Time is virtual and
// passes in run(), idle() and waitFor().
class FlowMeterPagesTest : public ::testing::Test {
protected:
    // The simulator has to sit on its port before the search, and the search has to find it before
    // a controller can load. The host needs its layout, which show() puts pages into, and its
    // scope with the five controllers before the first page is built under it. A fatal failure
    // here keeps the test body from running.
    void SetUp() override {
        resetLogForTests();
        createLogFile(m_logs.path());
        m_ports = test::FakeSerialPorts::install();
        m_ports->addPort("/dev/ttyACM0").simulator = m_meter;
        ModelNameSet set;
        set.add("Norvell-Riva 5");
        const auto found = test::runTask(m_service->findDevices(set), m_time);
        ASSERT_EQ(found.size(), 1u);
        m_device = found.front();

        m_host = new QWidget;
        m_host->resize(450, 600);
        new QVBoxLayout(m_host);
        auto* scope = new AppScope(m_host);
        scope->provide(m_pipe);
        scope->provide(m_fluid);
        scope->provide(m_temperature);
        scope->provide(m_alarm);
        scope->provide(m_units);
        m_navigator.resize(450, 600);
        m_navigator.push(m_host, RouteKind::instant);
        m_navigator.show();
    }
    void TearDown() override {
        PluginRegistry::instance().clear();
        resetLogForTests();
    }

    template <class Task> auto run(Task task) { return test::runTask(std::move(task), m_time); }
    void idle() { test::passVirtualTime(m_time, test::kSettleSpan); }
    // Polls the condition and moves virtual time on by 1 ms each turn, which lets delayed writes
    // and replies happen. False means that the limit was reached, so callers assert on it where
    // the outcome matters.
    bool waitFor(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [&] { m_time.advance(Millis(1)); });
    }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }
    const AppLocalizations& l10n() const { return localizationsOf(m_host); }

    // The page in the host, in place of the one shown before.
    template <class Page> Page* show() {
        // Deleted at once and not with deleteLater(), so the old page is gone before a new one
        // with the same object names is built, and QPointers to its widgets turn null.
        if (m_page != nullptr) {
            delete m_page;
        }
        auto* page = new Page(m_host);
        m_page = page;
        m_host->layout()->addWidget(page);
        // The host is already on screen, and a child added to a visible parent is not visible
        // until it is shown, so shown() would find nothing on the page.
        page->show();
        idle();
        return page;
    }
    // Four controllers load through a task that runs to its end here. The units controller loads
    // through an event, so its status has to be awaited.
    void loadAll() {
        run(m_fluid.flowMeterFluidPageLoader(m_host, m_device));
        run(m_pipe.flowMeterPipePageLoader(m_host, m_device));
        run(m_temperature.flowMeterTemperaturePageLoader(m_host, m_device));
        run(m_alarm.flowMeterAlarmPageLoader(m_host, m_device));
        m_units.add(UnitsLoadRequested{m_host, m_device});
        ASSERT_TRUE(waitFor([&] { return m_units.state().status != ProcessStatus::loading; }));
        idle();
    }
    // The shown widget of that name on the page (rebuilds leave the old ones hidden until deleted).
    template <class T = QWidget> T* shown(const QString& name) const {
        for (auto* w : m_page->findChildren<T*>(name)) {
            // isVisible() is also false when a parent is hidden, so the result is null for a row
            // that the page hides. The tests use null as the sign of a hidden row.
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    QLineEdit* field(const QString& name) const { return shown<QLineEdit>(name); }
    // The text under the field, or none when it shows none.
    std::optional<QString> message(const QString& name) const {
        // Relies on the label being named after its field, as outerDiameterFieldMessage is for
        // outerDiameterField. A hidden label counts as no message.
        auto* label = shown<QLabel>(name + QStringLiteral("Message"));
        return label != nullptr ? std::optional<QString>(label->text()) : std::nullopt;
    }
    // Types the text into the emptied field key by key, each into the field shown then.
    void type(const QString& name, const QString& text) {
        ASSERT_NE(field(name), nullptr) << name.toStdString();
        field(name)->clear();
        for (const QChar key : text) {
            // The page reacts after each key, so partial texts are checked as well: 130,5 passes
            // through 1, 13 and 130 on its way. The event goes straight to the widget, so the
            // field need not have the focus.
            QTest::keyClick(field(name), key.toLatin1());
            idle();
        }
    }
    void choose(const QString& name, const QString& entry) {
        // A page rebuilt for the last change shows its new lists once the event loop has run.
        QComboBox* box = nullptr;
        waitFor([&] { return (box = shown<QComboBox>(name)) != nullptr; });
        ASSERT_NE(box, nullptr) << name.toStdString();
        const int index = box->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for choices made by
        // the user, so the signal is sent by hand for the page to take this as one.
        Q_EMIT box->activated(index);
        idle();
    }
    // Focuses the page's window, so the keyboard reaches a field.
    void activate() {
        m_navigator.activateWindow();
        // hasFocus() is true only in the active window, so tests that check where the keyboard is
        // call this first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_navigator));
    }
    // Chooses the list's entry other than the one shown, without taking the keyboard from where it is.
    void chooseAnother(QComboBox* box) {
        const int index = box->currentIndex() == 0 ? 1 : 0;
        // The box's own index is not touched, so when the box later shows the state's value, the
        // page has put it there. Index 0 leads to 1, and another index leads to 0.
        Q_EMIT box->activated(index);
        idle();
    }
    void save() {
        auto* button = shown<QPushButton>(QStringLiteral("saveButton"));
        ASSERT_NE(button, nullptr);
        button->click();
        idle();
    }

    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    std::shared_ptr<Sim> m_meter = std::make_shared<Sim>(test::searchIdentity("Norvell-Riva 5", 1));
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder m_holder{m_service};
    LocalizationScope m_localization{qApp, AppLocale("en")};
    FlowMeterPipeController m_pipe{m_holder};
    FlowMeterFluidController m_fluid{m_holder};
    FlowMeterTemperatureController m_temperature{m_holder};
    FlowMeterAlarmController m_alarm{m_holder};
    FlowHeatUnitsController m_units{m_holder};
    DeviceModel m_device;
    // Declared after the controllers and so destroyed before them, which keeps widgets it owns
    // from outliving the state they show.
    Navigator m_navigator;
    QWidget* m_host = nullptr;
    QWidget* m_page = nullptr;
};

// ---- Pipe ----

std::string describe(const PipeGeometryEvent& event) {
    // Turns an event into a short text, so a case can give the expected writes and their order in
    // one string. An outer diameter is added when the thickness event carries one: a wall of 6
    // around an inner 100 reads "wall 6.0 outer 112.0".
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, InnerDiameterSet>) {
                return "inner " + fixedNumberText(e.value, 1);
            } else if constexpr (std::is_same_v<E, OuterDiameterSet>) {
                return "outer " + fixedNumberText(e.value, 1);
            } else if constexpr (std::is_same_v<E, WallThicknessSet>) {
                return "wall " + fixedNumberText(e.thickness, 1) +
                       (e.outerDiameter ? " outer " + fixedNumberText(*e.outerDiameter, 1) : std::string());
            } else {
                return "liner " + fixedNumberText(e.thickness, 1) +
                       (e.outerDiameter ? " outer " + fixedNumberText(*e.outerDiameter, 1) : std::string());
            }
        },
        event);
}

TEST_F(FlowMeterPagesTest, PipeGeometryChecks) {
    const auto& l = l10n();
    const std::string noLiner = linerDisplayNames(m_host).at("No liner").toStdString();
    const std::string rubber = linerDisplayNames(m_host).at("Rubber").toStdString();
    struct Case {
        std::string liner;
        const char *inner, *outer, *wall, *linerThickness;
        PipeField field;
        const char* text;
        std::optional<QString> message;
        std::string events;
    };
    using F = PipeField;
    // Shown for a number that is out of range, by itself or through the diameter derived from it.
    // A text without a number, such as a lone point or nothing, asks for a value instead.
    const std::optional<QString> invalid = l.enterValidValue();
    // The lengths fit together as outer = inner + 2 x wall + 2 x liner, and the liner is left out
    // for No liner. With Rubber, wall 5 and liner 2, an inner 10 gives 10 + 10 + 4 = 24. The inner
    // diameter may not fall below 10 nor the outer one exceed 9999: an inner 9995 with wall 5
    // would need 10005. A wall is also held against the old outer diameter, so 51 fails although
    // 100 + 102 is in range. If a length needed for the sum is unreadable, the typed one goes out
    // alone.
    const std::vector<Case> cases = {
        {noLiner, "100", "110", "5", "0", F::outerDiameter, "19", invalid, ""},
        {noLiner, "9000", "9010", "5", "0", F::outerDiameter, "9999", std::nullopt,
         "inner 9989.0, outer 9999.0"},
        {noLiner, "100", "110", "5", "0", F::outerDiameter, "30", std::nullopt, "inner 20.0, outer 30.0"},
        {noLiner, "100", "110", "5", "0", F::outerDiameter, "24", std::nullopt, "inner 14.0, outer 24.0"},
        {noLiner, "100", "110", "8", "0", F::outerDiameter, "25", invalid, ""},
        {rubber, "100", "110", "5", "2", F::outerDiameter, "23", invalid, ""}, // 23 - 4 - 10 is below 10
        {rubber, "100", "110", "5", "2", F::outerDiameter, "40", std::nullopt, "inner 26.0, outer 40.0"},
        {noLiner, "100", "110", "", "0", F::outerDiameter, "40", std::nullopt, "outer 40.0"},
        {noLiner, "100", "110", "5", "0", F::innerDiameter, "9.9", invalid, ""},
        {rubber, "100", "110", "5", "2", F::innerDiameter, "10", std::nullopt, "inner 10.0, outer 24.0"},
        {noLiner, "100", "110", "5", "0", F::innerDiameter, "9995", invalid, ""},
        {noLiner, "100", "110", "5", "0", F::innerDiameter, ".", l.pleaseEnterValue(), ""},
        {noLiner, "100", "110", "5", "0", F::innerDiameter, "", l.pleaseEnterValue(), ""},
        {noLiner, "100", "110", "5", "0", F::wallThickness, "6", std::nullopt, "wall 6.0 outer 112.0"},
        {rubber, "100", "110", "5", "2", F::wallThickness, "6", std::nullopt, "wall 6.0 outer 116.0"},
        {noLiner, "100", "110", "5", "0", F::wallThickness, "51", invalid, ""}, // 110 - 102 is below 10
        {noLiner, "9990", "10000", "5", "0", F::wallThickness, "5", invalid, ""},
        // Without the inner diameter the wall is written alone.
        {noLiner, "", "110", "5", "0", F::wallThickness, "6", std::nullopt, "wall 6.0"},
        {rubber, "100", "110", "5", "2", F::linerThickness, "3", std::nullopt, "liner 3.0 outer 116.0"},
        {noLiner, "100", "110", "5", "2", F::linerThickness, "3", std::nullopt, "liner 3.0 outer 110.0"},
        {rubber, "9990", "9999", "3", "2", F::linerThickness, "2", invalid, ""},
        {rubber, "100", "110", ",", "2", F::linerThickness, "3", std::nullopt, "liner 3.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with inner " + c.inner + ", wall " + c.wall);
        FlowMeterPipeState state;
        state.linerMaterialName = c.liner;
        state.innerDiameterText->text = c.inner;
        state.outerDiameterText->text = c.outer;
        state.wallThicknessText->text = c.wall;
        state.linerThicknessText->text = c.linerThickness;
        // The typed text is passed separately, while the state still holds the texts from before
        // the edit: for the first case 19 is checked although the state's outer diameter is 110.
        const auto result = checkPipeGeometry(m_host, state, c.field, QString::fromUtf8(c.text));
        EXPECT_EQ(result.message, c.message);
        std::string events;
        for (const auto& event : result.events) {
            // The order counts: a typed outer diameter brings the inner one first, as in "inner
            // 20.0, outer 30.0". A refused text yields no events, so the string stays empty.
            events += (events.empty() ? "" : ", ") + describe(event);
        }
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(FlowMeterPagesTest, ANewOuterDiameterTakesTheInnerOneAlongOnTheInstrument) {
    // Set before loading, so the page starts from lengths that fit together: 100 + 2 x 5 = 110.
    // Liner code 0 stands for no liner.
    m_meter->setSetting(kInner, floatBytes(100));
    m_meter->setSetting(kOuter, floatBytes(110));
    m_meter->setSetting(kWall, floatBytes(5));
    m_meter->setSetting(kLiner, {0});
    loadAll();
    show<FlowMeterPipePage>();
    EXPECT_EQ(shown(QStringLiteral("linerThicknessField")), nullptr) << "hidden without a liner";

    struct Case {
        const char* typed;
        const char* kept;
        std::optional<QString> message;
    };
    // A refused key empties the field, and later keys start anew. That 10000 leaves nothing shows
    // that the fifth digit was the one refused, since an earlier refusal would leave the remaining
    // zeros behind. 19 is an allowed text but gives an inner diameter of 19 - 10 = 9, so it stays,
    // with a message.
    const Case cases[] = {
        {"19", "19", l10n().enterValidValue()},
        {"10000", "", l10n().pleaseEnterValue()}, // five digits: the whole edit goes
        {"9999", "9999", std::nullopt},
        {"12a", "", l10n().pleaseEnterValue()},
        {"130,5", "130,5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        type(QStringLiteral("outerDiameterField"), QString::fromUtf8(c.typed));
        EXPECT_EQ(field(QStringLiteral("outerDiameterField"))->text(), QString::fromUtf8(c.kept));
        EXPECT_EQ(message(QStringLiteral("outerDiameterField")), c.message);
    }
    // 130.5 - 2 x 5. A derived text is written with a point, while the typed one keeps its comma.
    EXPECT_EQ(field(QStringLiteral("innerDiameterField"))->text(), "120.5");
    ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(kOuter)) == 130.5f; }));
    ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(kInner)) == 120.5f; }));

    // A thickness: the outer diameter follows at once and after the thickness on the instrument.
    type(QStringLiteral("wallThicknessField"), QStringLiteral("6"));
    // 120.5 + 2 x 6: a new wall thickness keeps the inner diameter and moves the outer one.
    EXPECT_EQ(field(QStringLiteral("outerDiameterField"))->text(), "132.5");
    ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(kOuter)) == 132.5f; }));
    // No wait is needed here: the outer diameter goes out after the thickness, so once 132.5 has
    // arrived the 6 is there too.
    EXPECT_EQ(floatOf(m_meter->setting(kWall)), 6);
    EXPECT_EQ(floatOf(m_meter->setting(kInner)), 120.5f);

    // With a liner its thickness row appears and counts.
    choose(QStringLiteral("linerMaterialList"), linerDisplayNames(m_host).at("Rubber"));
    ASSERT_NE(field(QStringLiteral("linerThicknessField")), nullptr);
    type(QStringLiteral("linerThicknessField"), QStringLiteral("2"));
    // 120.5 + 2 x 6 + 2 x 2, as the liner counts once a lining material is chosen.
    EXPECT_EQ(field(QStringLiteral("outerDiameterField"))->text(), "136.5");
    ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(kLinerThickness)) == 2; }));
    ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(kOuter)) == 136.5f; }));
}

// ---- Fluid and temperature ----

TEST_F(FlowMeterPagesTest, FluidAndTemperatureFieldsAndSaving) {
    loadAll();
    show<FlowMeterFluidPage>();
    struct Case {
        const char* field;
        const char* typed;
        const char* kept;
    };
    // Damping goes up to 60, so 61 is dropped at its second digit. The threshold takes up to three
    // decimals, so 0,0125 is dropped at the fourth. A comma and a leading minus are let through.
    const Case fluidCases[] = {
        {"dampingField", "61", ""},       {"dampingField", "60", "60"},           {"dampingField", "7", "7"},
        {"thresholdField", "0,0125", ""}, {"thresholdField", "-0,125", "-0,125"},
    };
    for (const auto& c : fluidCases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        type(QString::fromLatin1(c.field), QString::fromUtf8(c.typed));
        EXPECT_EQ(field(QString::fromLatin1(c.field))->text(), QString::fromUtf8(c.kept));
        EXPECT_EQ(message(QString::fromLatin1(c.field)).has_value(), *c.kept == '\0');
    }
    // The empty damping field stops the save; the message stays after the change saving causes.
    type(QStringLiteral("dampingField"), QStringLiteral("61"));
    save();
    // The threshold still holds -0,125 from the last row, so it is the damping that stops this
    // save.
    EXPECT_FALSE(m_fluid.state().saved);
    type(QStringLiteral("dampingField"), QStringLiteral("12"));
    save();
    ASSERT_TRUE(waitFor([&] { return m_fluid.state().saved; }));
    idle();
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("saveButton"))->text(),
              l10n().saved() + QStringLiteral(" ✓"));
    EXPECT_EQ(m_meter->setting({0x05, 0x2D}), Bytes{12});
    type(QStringLiteral("dampingField"), QStringLiteral("13"));
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("saveButton"))->text(), "Save")
        << "an edit ends the saved look";

    show<FlowMeterTemperaturePage>();
    // An offset takes two digits before the separator, so -123 is dropped at the third, while a
    // lone minus stays because a number can still follow. The messages are checked after the loop,
    // when each field holds the text of its last row: ch1OffsetField is empty by then.
    const Case temperatureCases[] = {
        {"ch1OffsetField", "-12.5", "-12.5"},
        {"ch1OffsetField", "-123", ""},
        {"ch2OffsetField", "-", "-"},
        {"compensationField", "21,5", "21,5"},
    };
    for (const auto& c : temperatureCases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        type(QString::fromLatin1(c.field), QString::fromUtf8(c.typed));
        EXPECT_EQ(field(QString::fromLatin1(c.field))->text(), QString::fromUtf8(c.kept));
    }
    EXPECT_EQ(message(QStringLiteral("ch1OffsetField")), l10n().pleaseEnterValue());
    EXPECT_EQ(message(QStringLiteral("ch2OffsetField")), l10n().pleaseEnterValue())
        << "a lone minus is no value";
    EXPECT_EQ(message(QStringLiteral("compensationField")), std::nullopt);
    save();
    EXPECT_FALSE(m_temperature.state().saved);

    // The type lists carry the thermocouples by name; each writes its own input.
    choose(QStringLiteral("ch2TypeList"), QStringLiteral("J"));
    ASSERT_TRUE(waitFor([&] { return m_temperature.state().ch2Type == ThermometerCouple::J; }));
    // Both lists offer the same kind of choice on one page, so a choice for the second input must
    // leave the first one at K.
    EXPECT_EQ(m_temperature.state().ch1Type, ThermometerCouple::K);
}

// The setup pages are built once: a keystroke, a choice, a unit passed on and a save set values on the
// same widgets, so the keyboard stays in the field it is in (of its own input, where two inputs share a
// page), a typed length's following diameter shows at once, and an open list stays open.
TEST_F(FlowMeterPagesTest, TheSetupPagesKeepTheirWidgetsAndTheKeyboardWhileTheStateChanges) {
    m_meter->setSetting(kInner, floatBytes(100));
    m_meter->setSetting(kOuter, floatBytes(110));
    m_meter->setSetting(kWall, floatBytes(5));
    m_meter->setSetting(kLiner, {0});
    loadAll();
    show<FlowMeterTemperaturePage>();
    activate();
    // Saving first puts the button into its saved look, so the first key below also has to change
    // the button while the keyboard is in a field.
    save();
    ASSERT_TRUE(waitFor([&] { return m_temperature.state().saved; })) << log();
    idle();
    // A QPointer turns null when its widget is deleted, so a new widget that happens to get the
    // old address cannot pass for the old one in the comparisons below.
    const QPointer<QLineEdit> ch1 = field(QStringLiteral("ch1OffsetField"));
    const QPointer<QLineEdit> ch2 = field(QStringLiteral("ch2OffsetField"));
    const QPointer<QComboBox> ch1Type = shown<QComboBox>(QStringLiteral("ch1TypeList"));
    const QPointer<QComboBox> ch2Type = shown<QComboBox>(QStringLiteral("ch2TypeList"));
    const QPointer<QPushButton> saveButton = shown<QPushButton>(QStringLiteral("saveButton"));
    ASSERT_TRUE(ch1 && ch2 && ch1Type && ch2Type && saveButton);
    const QString ch1Before = ch1->text();
    ch2->setFocus();
    // With the old text selected the first key replaces it, so after key i the cursor has to stand
    // at i + 1.
    ch2->selectAll();
    // Each keystroke comes with another change of the state: the edit ends the saved look, a unit arrives
    // from the units page, the first input's thermocouple is written.
    const std::function<void()> changes[] = {
        [&] { m_temperature.add(TemperatureUnitReceived{"°F"}); },
        [&] { chooseAnother(ch1Type); },
        [&] { m_temperature.add(TemperatureUnitReceived{"°C"}); },
    };
    // Has as many characters as there are changes, three, because i indexes both in the loop.
    const QString typed = QStringLiteral("2,5");
    for (int i = 0; i < typed.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(ch2, typed.at(i).toLatin1());
        idle();
        changes[i]();
        idle();
        ASSERT_EQ(field(QStringLiteral("ch2OffsetField")), ch2.data()) << "the field was built again";
        ASSERT_TRUE(ch2->hasFocus());
        EXPECT_EQ(ch2->cursorPosition(), i + 1);
        EXPECT_EQ(field(QStringLiteral("ch1OffsetField")), ch1.data());
        EXPECT_FALSE(ch1->hasFocus());
        EXPECT_EQ(ch1->text(), ch1Before) << "the first input's field is untouched";
    }
    ASSERT_TRUE(waitFor([&] { return m_temperature.state().ch1Type != ThermometerCouple::K; }));
    idle();
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("ch1TypeList")), ch1Type.data());
    // chooseAnother() left the box's index alone, so this text shows that the page took the value
    // over from the state.
    EXPECT_EQ(ch1Type->currentText(), QString::fromStdString(name(m_temperature.state().ch1Type)));
    EXPECT_EQ(ch2->text(), "2,5");
    EXPECT_TRUE(ch2->hasFocus());
    EXPECT_EQ(m_temperature.state().ch2OffsetText->text, "2,5");
    EXPECT_EQ(saveButton->text(), "Save");

    // An open list stays open while the state changes under it.
    ch2Type->showPopup();
    ASSERT_TRUE(waitFor([&] { return ch2Type->view()->isVisible(); }));
    m_temperature.add(TemperatureUnitReceived{"°F"});
    save();
    ASSERT_TRUE(waitFor([&] { return m_temperature.state().saved; })) << log();
    idle();
    EXPECT_TRUE(ch2Type->view()->isVisible());
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("ch2TypeList")), ch2Type.data());
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("saveButton")), saveButton.data());
    EXPECT_EQ(saveButton->text(), l10n().saved() + QStringLiteral(" ✓"));
    ch2Type->hidePopup();
    EXPECT_EQ(ch2->text(), "2,5") << "the saved text stays as typed";
    // Channels count from 0, so the second input is channel 1. The typed 2,5 arrives as the float
    // 2.5.
    EXPECT_EQ(m_meter->channelSetting(0x15, 1), floatBytes(2.5));

    // The pipe: the inner diameter that follows a typed outer one shows at each keystroke, while a
    // material choice changes the state between them.
    show<FlowMeterPipePage>();
    activate();
    const QPointer<QLineEdit> outer = field(QStringLiteral("outerDiameterField"));
    const QPointer<QLineEdit> inner = field(QStringLiteral("innerDiameterField"));
    const QPointer<QComboBox> material = shown<QComboBox>(QStringLiteral("pipeMaterialList"));
    ASSERT_TRUE(outer && inner && material);
    outer->setFocus();
    outer->selectAll();
    // An empty entry means that the inner diameter is not checked at that key: 1 and 13 leave less
    // than 10 inside a wall of 5, since 13 - 10 = 3. At 130 it follows as 130 - 10 = 120.
    const char* following[] = {"", "", "120"};
    const QString length = QStringLiteral("130");
    for (int i = 0; i < length.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(outer, length.at(i).toLatin1());
        idle();
        if (*following[i] != '\0') {
            EXPECT_EQ(inner->text(), following[i]);
        }
        const std::string before = m_pipe.state().pipeMaterialName;
        chooseAnother(material);
        ASSERT_TRUE(waitFor([&] { return m_pipe.state().pipeMaterialName != before; }));
        idle();
        ASSERT_EQ(field(QStringLiteral("outerDiameterField")), outer.data()) << "the field was built again";
        ASSERT_TRUE(outer->hasFocus());
        EXPECT_EQ(outer->cursorPosition(), i + 1);
        EXPECT_EQ(shown<QComboBox>(QStringLiteral("pipeMaterialList")), material.data());
        EXPECT_EQ(material->currentText(), QString::fromStdString(m_pipe.state().pipeMaterialName));
    }
    EXPECT_EQ(outer->text(), "130");
    EXPECT_EQ(inner->text(), "120");
    ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(kInner)) == 120; }));
}

// ---- Alarm ----

TEST_F(FlowMeterPagesTest, AlarmRowsFollowTheModeAndLimitsAreChecked) {
    // Leads from a fixed mode name to the one shown. The list and the state's modeName both hold
    // the shown name, so the comparisons go through this map.
    const auto modes = alarmModeDisplayNames(m_host);
    struct Case {
        const char* mode;
        bool upper, lower, measurand;
    };
    // Off leaves the mode list without the other rows and without a save button, so a mode has to
    // be written when it is chosen and cannot wait for a save.
    const Case cases[] = {
        {"Off", false, false, false},
        {"Above", true, false, true},
        {"Below", false, true, true},
        {"Window", true, true, true},
    };
    loadAll();
    show<FlowMeterAlarmPage>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        choose(QStringLiteral("alarmModeList"), modes.at(c.mode));
        ASSERT_EQ(m_alarm.state().modeName, modes.at(c.mode).toStdString());
        EXPECT_NE(shown(QStringLiteral("alarmModeList")), nullptr);
        EXPECT_EQ(shown(QStringLiteral("measurandList")) != nullptr, c.measurand);
        EXPECT_EQ(field(QStringLiteral("upperLimitField")) != nullptr, c.upper);
        EXPECT_EQ(field(QStringLiteral("lowerLimitField")) != nullptr, c.lower);
        EXPECT_EQ(shown(QStringLiteral("saveButton")) != nullptr, c.measurand);
    }
    ASSERT_TRUE(waitFor([&] { return m_meter->setting(kAlarmMode) == Bytes{3}; }));

    // The mode shows and hides the rows: a mode chosen with the keyboard, off included, leaves the list
    // and the fields the same widgets, and the keyboard on the list.
    activate();
    const QPointer<QComboBox> mode = shown<QComboBox>(QStringLiteral("alarmModeList"));
    const QPointer<QLineEdit> upperField = field(QStringLiteral("upperLimitField"));
    ASSERT_TRUE(mode && upperField);
    mode->setFocus();
    // Home picks the first entry and End the last, and Qt emits activated for these keys itself,
    // unlike in choose(). The wait below relies on both changing the mode, first away from Window
    // and then away from the first entry.
    for (const auto key : {Qt::Key_Home, Qt::Key_End}) {
        const std::string before = m_alarm.state().modeName;
        QTest::keyClick(mode, key);
        ASSERT_TRUE(waitFor([&] { return m_alarm.state().modeName != before; }));
        idle();
        EXPECT_EQ(shown<QComboBox>(QStringLiteral("alarmModeList")), mode.data()) << "the list was built again";
        EXPECT_TRUE(mode->hasFocus());
        EXPECT_EQ(mode->currentText(), QString::fromStdString(m_alarm.state().modeName));
        const bool off = m_alarm.state().modeName == modes.at("Off").toStdString();
        EXPECT_EQ(shown(QStringLiteral("measurandList")) == nullptr, off);
        // Asked through the pointer, since field() finds nothing while the row is hidden. The
        // widget itself is kept and not deleted.
        EXPECT_EQ(upperField->isVisible(), !off);
    }
    choose(QStringLiteral("alarmModeList"), modes.at("Window"));
    ASSERT_EQ(field(QStringLiteral("upperLimitField")), upperField.data());

    // Window: both limits, checked against each other.
    const auto& l = l10n();
    type(QStringLiteral("upperLimitField"), QStringLiteral("5"));
    type(QStringLiteral("lowerLimitField"), QStringLiteral("5"));
    // The upper limit has to be above the lower one, so 5 against 5 is refused. Typing checks the
    // field typed in, and the save then checks both.
    EXPECT_EQ(message(QStringLiteral("lowerLimitField")), l.valueMustBeBelowUpperLimit());
    save();
    EXPECT_EQ(message(QStringLiteral("upperLimitField")), l.valueMustExceedLowerLimit())
        << "equal fails both";
    EXPECT_FALSE(m_alarm.state().saved);

    struct LimitCase {
        const char* typed;
        const char* kept;
        std::optional<QString> message;
    };
    // Five digits before the separator and three after it are allowed, so 123456 and 1.2345 are
    // both dropped at their last key. A minus, with or without a point, stays as the beginning of
    // a number but counts as no value yet. The upper limit is still 5, so -1,5 passes.
    const LimitCase lowerCases[] = {
        {"-", "-", l.pleaseEnterValue()},     {"-.", "-.", l.pleaseEnterValue()},
        {"123456", "", l.pleaseEnterValue()}, {"1.2345", "", l.pleaseEnterValue()},
        {"-1,5", "-1,5", std::nullopt},
    };
    for (const auto& c : lowerCases) {
        SCOPED_TRACE(c.typed);
        type(QStringLiteral("lowerLimitField"), QString::fromUtf8(c.typed));
        EXPECT_EQ(field(QStringLiteral("lowerLimitField"))->text(), QString::fromUtf8(c.kept));
        EXPECT_EQ(message(QStringLiteral("lowerLimitField")), c.message);
    }
    save();
    ASSERT_TRUE(waitFor([&] { return m_alarm.state().saved; })) << log();
    EXPECT_EQ(floatOf(m_meter->setting(kLowerLimit)), -1.5f);
    EXPECT_EQ(floatOf(m_meter->setting(kUpperLimit)), 5.0f);

    // Above: only the upper limit is checked, even against a lower one it would fail.
    choose(QStringLiteral("alarmModeList"), modes.at("Above"));
    // The lower field is hidden in this mode, so its text is set straight in the state without an
    // event. The hidden limit still counts while typing: 7 against 50 gets the message.
    m_alarm.state().lowerLimitText->text = "50";
    type(QStringLiteral("upperLimitField"), QStringLiteral("7"));
    EXPECT_EQ(message(QStringLiteral("upperLimitField")), l.valueMustExceedLowerLimit());
    m_alarm.state().lowerLimitText->text = "1";
    // Typed again because the 1 was set past the controller and the message is worked out on an
    // edit. 7 is above 1, so the save goes through.
    type(QStringLiteral("upperLimitField"), QStringLiteral("7"));
    save();
    ASSERT_TRUE(waitFor([&] { return floatOf(m_meter->setting(kUpperLimit)) == 7.0f; }));
}

// ---- Units ----

TEST_F(FlowMeterPagesTest, UnitsAreWrittenAtOnceAndFollowedByTheOtherPagesOnlyWhileShown) {
    m_meter->setSetting(kFlowRateUnit, {0x00, 0x02}); // m³/h
    m_meter->setSetting(kCosts, floatBytes(0.25));
    loadAll();
    show<FlowHeatUnitsPage>();
    ASSERT_EQ(m_units.state().flowRateUnit, "m³/h");
    auto* volume = shown<QComboBox>(QStringLiteral("flowRateVolumeList"));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->currentText(), "m³ [cubic metres]");
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("flowRateTimeList"))->currentText(), "h [hour]");
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("currencyUnitList"))->currentText(), "Euro €");

    // Each list combines its choice with the other part as the state holds it.
    choose(QStringLiteral("flowRateVolumeList"), QStringLiteral("L [litres]"));
    // Awaited before the next choice, because a list takes the other half of the unit from the
    // state: a choice made too early would be combined with the old half.
    ASSERT_TRUE(waitFor([&] { return m_units.state().flowRateUnit == "L/h"; }));
    // The first byte is the volume and the second the time: 1 and 2 stand for L and h here, and 0
    // and 1 stand for m³ and min further down.
    EXPECT_EQ(m_meter->setting(kFlowRateUnit), (Bytes{0x01, 0x02}));
    choose(QStringLiteral("flowRateVolumeList"), QStringLiteral("m³ [cubic metres]"));
    ASSERT_TRUE(waitFor([&] { return m_units.state().flowRateUnit == "m³/h"; }));
    choose(QStringLiteral("flowRateTimeList"), QStringLiteral("min [minute]"));
    ASSERT_TRUE(waitFor([&] { return m_units.state().flowRateUnit == "m³/min"; }));
    EXPECT_EQ(m_meter->setting(kFlowRateUnit), (Bytes{0x00, 0x01}));

    // Shown: a new temperature unit reaches the temperature inputs and the alarm.
    choose(QStringLiteral("temperatureUnitList"), QStringLiteral("°F"));
    ASSERT_TRUE(waitFor([&] { return m_temperature.state().temperatureUnit == "°F"; }));
    EXPECT_EQ(m_meter->setting(kTemperatureUnit), Bytes{0x01});

    // Not shown: the next units state is not passed on.
    m_page->hide();
    // Sent as an event because choose() looks for a visible list and the page is hidden.
    m_units.add(UnitSelected{"°C", ChannelType::temperature});
    ASSERT_TRUE(waitFor([&] { return m_units.state().temperatureUnit == "°C"; }));
    // Gives a unit passed on by mistake the time to arrive, without which the next check would
    // prove little.
    idle();
    EXPECT_EQ(m_temperature.state().temperatureUnit, "°F");
    m_page->show();

    // Costs: the filter, the check, and the number written.
    struct Case {
        const char* typed;
        const char* kept;
    };
    // Costs take four digits before the separator and two after it, so 12345 is dropped at the
    // fifth digit and 1,234 at the third decimal.
    for (const Case& c : {Case{"12345", ""}, Case{"1,234", ""}, Case{"1234,56", "1234,56"}}) {
        type(QStringLiteral("costsField"), QString::fromUtf8(c.typed));
        EXPECT_EQ(field(QStringLiteral("costsField"))->text(), QString::fromUtf8(c.kept)) << c.typed;
    }
    save();
    ASSERT_TRUE(waitFor([&] { return m_units.state().saved; })) << log();
    // 1234.56 has no exact float, so the comparison allows for rounding, unlike the checks of
    // halves and whole numbers.
    EXPECT_FLOAT_EQ(floatOf(m_meter->setting(kCosts)), 1234.56f);
    idle();
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("saveButton"))->text(),
              l10n().saved() + QStringLiteral(" ✓"));
    type(QStringLiteral("costsField"), QStringLiteral("12345"));
    EXPECT_EQ(message(QStringLiteral("costsField")), l10n().pleaseEnterValue());
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("saveButton"))->text(), "Save");
}

// The units page is built once: a unit chosen, the costs typed and saved set values on the same lists and
// field, so the keyboard stays in the costs field and an open list stays open.
TEST_F(FlowMeterPagesTest, TheUnitsPageKeepsItsWidgetsAndTheKeyboardWhileTheStateChanges) {
    m_meter->setSetting(kFlowRateUnit, {0x00, 0x02}); // m³/h
    m_meter->setSetting(kCosts, floatBytes(0.25));
    loadAll();
    show<FlowHeatUnitsPage>();
    activate();
    save();
    ASSERT_TRUE(waitFor([&] { return m_units.state().saved; })) << log();
    idle();
    const QPointer<QLineEdit> costs = field(QStringLiteral("costsField"));
    const QPointer<QComboBox> heat = shown<QComboBox>(QStringLiteral("heatUnitList"));
    const QPointer<QComboBox> volume = shown<QComboBox>(QStringLiteral("flowRateVolumeList"));
    const QPointer<QComboBox> currency = shown<QComboBox>(QStringLiteral("currencyUnitList"));
    ASSERT_TRUE(costs && heat && volume && currency);
    costs->setFocus();
    costs->selectAll();
    const QString typed = QStringLiteral("1,5");
    for (int i = 0; i < typed.size(); ++i) {
        SCOPED_TRACE(i);
        QTest::keyClick(costs, typed.at(i).toLatin1());
        idle();
        const FlowHeatUnitsState before = m_units.state();
        // Keys 0 and 2 are followed by a new heat unit and key 1 by a new volume, so the page
        // meets a state change from elsewhere after each key.
        chooseAnother(i % 2 == 0 ? heat : volume);
        ASSERT_TRUE(waitFor([&] {
            return m_units.state().heatUnit != before.heatUnit ||
                   m_units.state().flowRateUnit != before.flowRateUnit;
        }));
        idle();
        ASSERT_EQ(field(QStringLiteral("costsField")), costs.data()) << "the field was built again";
        ASSERT_TRUE(costs->hasFocus());
        EXPECT_EQ(costs->cursorPosition(), i + 1);
        EXPECT_EQ(shown<QComboBox>(QStringLiteral("heatUnitList")), heat.data());
        EXPECT_EQ(shown<QComboBox>(QStringLiteral("flowRateVolumeList")), volume.data());
        EXPECT_EQ(heat->currentData().toString(), QString::fromStdString(m_units.state().heatUnit));
        // The list's data is the bare volume, while the state holds the whole unit. The time part
        // is still the h set at the start, because this test leaves the time list alone.
        EXPECT_EQ(volume->currentData().toString() + QStringLiteral("/h"),
                  QString::fromStdString(m_units.state().flowRateUnit));
    }
    EXPECT_EQ(costs->text(), "1,5");
    EXPECT_EQ(message(QStringLiteral("costsField")), std::nullopt);
    const auto labels = m_page->findChildren<ElidedLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const ElidedLabel* label) {
        return label->fullText() == l10n().costsPer() + QStringLiteral(" [") +
                                        QString::fromStdString(m_units.state().heatUnit) +
                                        QStringLiteral("]");
    })) << "the costs row follows the heat unit";

    // An open list stays open while the save and the temperature unit change the state under it.
    currency->showPopup();
    ASSERT_TRUE(waitFor([&] { return currency->view()->isVisible(); }));
    m_units.add(UnitSelected{"°F", ChannelType::temperature});
    ASSERT_TRUE(waitFor([&] { return m_units.state().temperatureUnit == "°F"; }));
    m_units.add(CostsPerUnitSaveRequested{});
    // Typing ended the saved look of the first save, so saved turning true again belongs to this
    // one.
    ASSERT_TRUE(waitFor([&] { return m_units.state().saved; })) << log();
    idle();
    EXPECT_TRUE(currency->view()->isVisible());
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("currencyUnitList")), currency.data());
    EXPECT_EQ(shown<QComboBox>(QStringLiteral("temperatureUnitList"))->currentData().toString(), "°F");
    currency->hidePopup();
    EXPECT_FLOAT_EQ(floatOf(m_meter->setting(kCosts)), 1.5f);
}

TEST_F(FlowMeterPagesTest, UnitOptionsAndMissingValues) {
    const auto& l = l10n();
    // Options are looked up by the localized heading. Volume and flow rate give the same list, and
    // a heading without units gives an empty one.
    EXPECT_EQ(flowHeatUnitOptions(m_host, l.flowRate()).size(), 9);
    EXPECT_EQ(flowHeatUnitOptions(m_host, l.volume()), flowHeatUnitOptions(m_host, l.flowRate()));
    EXPECT_EQ(flowHeatUnitOptions(m_host, l.flowRateDenominator()), (QStringList{"s", "min", "h", "d"}));
    EXPECT_EQ(flowHeatUnitOptions(m_host, l.heatOutput()).last(), "Mbtu/h");
    EXPECT_EQ(flowHeatUnitOptions(m_host, l.currency()).size(), 8);
    EXPECT_TRUE(flowHeatUnitOptions(m_host, QStringLiteral("Costs per")).isEmpty());

    // An instrument that does not answer the units: its defaults show as missing, without lists.
    m_meter->setFault(kTemperatureUnit, test::Fault::noReply);
    m_meter->setFault(kFlowRateUnit, test::Fault::noReply);
    loadAll();
    // Unanswered units do not fail the load: it succeeds, and the missing ones are marked one by
    // one on the page.
    ASSERT_EQ(m_units.state().status, ProcessStatus::success) << log();
    show<FlowHeatUnitsPage>();
    // The label carries the object name of the list it replaces, so the widget type asked for
    // tells them apart. The flow rate gets one label in place of its separate volume and time
    // lists.
    for (const char* name : {"temperatureUnitList", "flowRateUnitList"}) {
        auto* missing = shown<QLabel>(QString::fromLatin1(name));
        ASSERT_NE(missing, nullptr) << name;
        EXPECT_EQ(missing->text(), l.notAvailable());
    }
    EXPECT_EQ(shown(QStringLiteral("flowRateVolumeList")), nullptr);

    // A failed load takes the whole page.
    m_units.add(UnitsLoadRequested{m_host, DeviceModel()});
    ASSERT_TRUE(waitFor([&] { return m_units.state().status == ProcessStatus::failure; }));
    idle();
    EXPECT_NE(shown<QLabel>(QStringLiteral("settingsNotAvailable")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("costsField")), nullptr);
}

// Values the meter did not give show "Not available" in their empty fields, ask for nothing and let the
// save pass; the save writes only what was typed.
TEST_F(FlowMeterPagesTest, UnansweredValuesShowNotAvailableAndDoNotBlockTheSave) {
    m_meter->setFault(kCompensation, test::Fault::noReply);
    // This code is the offset of both inputs, told apart by the channel, so one fault leaves two
    // fields unread.
    m_meter->setFault({0x05, 0x15}, test::Fault::noReply);
    loadAll();
    ASSERT_EQ(m_temperature.state().status, ProcessStatus::success) << log();
    show<FlowMeterTemperaturePage>();
    for (const char* name : {"compensationField", "ch1OffsetField", "ch2OffsetField"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(field(QString::fromLatin1(name)), nullptr);
        EXPECT_EQ(field(QString::fromLatin1(name))->text(), "");
        EXPECT_EQ(field(QString::fromLatin1(name))->placeholderText(), l10n().notAvailable());
        EXPECT_EQ(message(QString::fromLatin1(name)), std::nullopt);
    }
    // With HC_RENDER_DIR set, a picture of the window is saved in that directory. Without it the
    // step is skipped, and the checks are the same either way.
    if (const char* dir = std::getenv("HC_RENDER_DIR")) {
        m_navigator.grab().save(QString::fromLatin1(dir) + QStringLiteral("/unread_temperature_page.png"));
    }
    type(QStringLiteral("ch2OffsetField"), QStringLiteral("2,5"));
    shown<QPushButton>(QStringLiteral("saveButton"))->click();
    ASSERT_TRUE(waitFor([&] { return m_temperature.state().saved; })) << log();
    // The faults silence the reads and not the writes: the typed offset arrives although its read
    // goes unanswered.
    EXPECT_EQ(m_meter->channelSetting(0x15, 1), floatBytes(2.5));
    EXPECT_EQ(m_meter->channelSetting(0x15, 0), floatBytes(0)) << "the unread offset is not written";
    idle();
    // Emptying a typed field asks for a value again: only an untouched unread field passes empty.
    field(QStringLiteral("ch2OffsetField"))->selectAll();
    // A key press and not clear(), because Qt reports a change made from code differently from an
    // edit by the user.
    QTest::keyClick(field(QStringLiteral("ch2OffsetField")), Qt::Key_Backspace);
    idle();
    EXPECT_EQ(message(QStringLiteral("ch2OffsetField")), l10n().pleaseEnterValue());
}

} // namespace
} // namespace hc
