// The moisture meter's and the cable length tester's settings controllers against simulated instruments
// found by a real search: what the load shows, what each change writes, and the failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/log.h"
#include "app/device_settings/custom_cable_controller.h"
#include "app/device_settings/decimal_input.h"
#include "app/device_settings/moisture_settings_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/ui/navigation.h"
#include "plugins/plugin_registry.h"
#include "tests/device_settings/failure_notice.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Runs two settings controllers on virtual time and checks each outcome in up to three places: the
// controller's state, the bytes the simulator holds, and the log or failure notice. The base
// fixture owns the shared ports, clock, navigator and connection service; each derived fixture
// builds its simulator in SetUp, lets find() turn it into a device model and keeps that model for
// its load requests. A test puts values or faults on the simulator, adds events to the controller,
// then lets time pass until the effect shows. Two plain tests cover decimal parsing and length
// conversion without an instrument.
class FamilySettingsTest : public ::testing::Test {
protected:
    // The log starts anew in this test's own folder, because the tests search its text and must
    // not match another test's lines. The navigator gets a page and is made the global one, since
    // notice() looks for failure notices on it.
    void SetUp() override {
        resetLogForTests();
        createLogFile(m_logs.path());
        m_ports = test::FakeSerialPorts::install();
        m_navigator.push(new QWidget, RouteKind::instant);
        GlobalKeys::setNavigator(&m_navigator);
    }
    // m_navigator is a member and dies only after TearDown, so the global pointer is taken back
    // while its target still exists. The plugin registry is one per process and would otherwise
    // carry its content into the next test.
    void TearDown() override {
        GlobalKeys::setNavigator(nullptr);
        PluginRegistry::instance().clear();
        resetLogForTests();
    }

    // Plugs the simulator into a fake port and runs the service's search for this one model name,
    // expecting exactly one hit. A failed EXPECT doesn't stop the function, so an empty result
    // gives a default model instead of calling front() on an empty vector.
    DeviceModel find(const std::string& name, std::shared_ptr<test::InstrumentSimulator> simulator,
                     bool readsUntilSilence = false) {
        auto& port = m_ports->addPort("/dev/ttyACM0");
        port.simulator = std::move(simulator);
        // The cable tester's lists end when the line falls silent.
        port.readsUntilSilence = readsUntilSilence;
        ModelNameSet set;
        set.add(name);
        const auto found = test::runTask(m_service->findDevices(set), m_time);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? DeviceModel() : found.front();
    }
    // Waits for the status to leave loading, moving virtual time on by 1 ms per turn, then idles
    // so that work still queued can finish. Changes that don't pass through loading need waitFor()
    // on their own effect instead.
    template <class Controller> void settle(Controller& controller) {
        ASSERT_TRUE(test::spinUntil([&] { return controller.state().status != ProcessStatus::loading; },
                                    Millis(20000), [&] { m_time.advance(Millis(1)); }));
        idle();
    }
    // Lets a fixed span pass without a condition. This is how the tests show that something does
    // not happen, where there is no effect to wait for.
    void idle() {
        test::passVirtualTime(m_time, test::kSettleSpan);
    }
    // Gives false instead of failing when the condition is never met, so the caller asserts on it
    // and can print the log or a value beside the failure.
    bool waitFor(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [&] { m_time.advance(Millis(1)); });
    }
    // Reads the whole file on each call. Lines pile up over a test, so a message that is waited
    // for must differ from those logged earlier in it.
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }
    std::optional<QString> notice() { return test::takeFailureNotice(&m_navigator); }
    QString connectionMessage() const { return localizationsOf(&m_navigator).errorCheckDeviceConnection(); }

    LocalizationScope m_localization{qApp, AppLocale("en")};
    Navigator m_navigator;
    test::TempDir m_logs;
    test::VirtualTime m_time;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    // Must stay above m_holder, whose initializer uses it: members are built in the order of their
    // declaration. The derived fixtures hand m_holder to their controllers, which works because
    // the base is built before them and destroyed after them.
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder m_holder{m_service};
};

// ---- Moisture meter ----

class MoistureSettingsTest : public FamilySettingsTest {
protected:
    using Sim = test::MoistureMeterSimulator;
    // The base goes first, because find() needs the fake ports it installs. The simulator's
    // identity and the searched name have to be the same model.
    void SetUp() override {
        FamilySettingsTest::SetUp();
        m_meter = std::make_shared<Sim>(test::searchIdentity("Norvell-Elva 2", 1));
        m_device = find("Norvell-Elva 2", m_meter);
    }
    void load() {
        m_controller.add(MoistureSettingsLoadRequested{m_device});
        settle(m_controller);
    }
    const MoistureSettingsState& state() const { return m_controller.state(); }

    std::shared_ptr<Sim> m_meter;
    DeviceModel m_device;
    MoistureSettingsController m_controller{m_holder};
};

// The characters alone, without a terminating zero, as customMaterialBlock() is given them.
Bytes name(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST_F(MoistureSettingsTest, AStandardMaterialShowsInItsOwnListOnly) {
    m_meter->setSetting(Sim::kMaterialRead, {31});
    load();
    EXPECT_EQ(state().status, ProcessStatus::success);
    EXPECT_EQ(state().selectedMaterial, "beech");
    EXPECT_TRUE(state().standardMaterialSelected);
    EXPECT_FALSE(state().selectedCustomMaterial);
    EXPECT_EQ(state().device, m_device);
    // The line names all four groups, so it shows that the key went into one list and left the
    // other three empty.
    EXPECT_NE(log().find("Loading material: Hardwood[beech] Softwood[] BuildingMaterials[] CustomMaterial[]"),
              std::string::npos);
    EXPECT_EQ(state().customMaterialSlots, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(state().temperatureUnit.empty());
    EXPECT_FALSE(state().compensationMode.empty());
    EXPECT_FALSE(state().saveSingleMeasurement.empty());

    // A code with no known material gives an empty key and a log line; the beech of the first load
    // must not stay on show.
    m_meter->setSetting(Sim::kMaterialRead, {17});
    load();
    EXPECT_EQ(state().selectedMaterial, "");
    EXPECT_NE(log().find("Not known Material"), std::string::npos);
}

TEST_F(MoistureSettingsTest, ChoosingACustomMaterialSelectsItAndShowsItsCalibration) {
    // One flag for each slot: 1 and 2 are filled, 3 is empty. The block of slot n is read with
    // 0x14 + n as second byte, so slot 2 has 0x16.
    m_meter->setData({0x10, 0x14}, {0x01, 0x01, 0x00});
    m_meter->setData({0x10, 0x15}, Sim::customMaterialBlock(false, 1, name("Oak plank"), {2.0}, {9.0}));
    m_meter->setData({0x10, 0x16}, Sim::customMaterialBlock(true, 2, name("Spruce board"), {1.234567, 3.5},
                                                            {12.346, 20.0}));
    // Code 8 is pine. Starting from a standard material makes the switch to a custom one visible.
    m_meter->setSetting(Sim::kMaterialRead, {8});
    load();
    ASSERT_EQ(state().selectedMaterial, "pine");

    m_controller.add(CustomMaterialSelected{"customMaterial2"});
    settle(m_controller);
    ASSERT_EQ(state().status, ProcessStatus::success) << log();
    // The meter gets the slot number from the end of the key: customMaterial2 is stored as 2.
    EXPECT_EQ(m_meter->setting(Sim::kSelectedCustomRead), Bytes{2});
    EXPECT_EQ(state().selectedMaterial, "customMaterial2");
    EXPECT_FALSE(state().standardMaterialSelected);
    EXPECT_EQ(state().customMaterialName, "Spruce board");
    EXPECT_EQ(state().customMaterialRegistered, "true");
    // The checks that stop the test stand before each dereference: this one before the optional is
    // read, the size check before begin() is.
    ASSERT_TRUE(state().selectedCustomMaterial);
    EXPECT_TRUE(state().selectedCustomMaterial->selected);
    const auto& curve = state().selectedCustomMaterial->calibrationCurve;
    ASSERT_EQ(curve.size(), 2u);
    // A point joins the values at the same place in the block's two lists, so 1.234567 belongs to
    // 12.346.
    EXPECT_NEAR(curve.begin()->first, 1.234567, 1e-6);
    EXPECT_NEAR(curve.begin()->second, 12.346, 1e-4);

    // Loading again now finds slot 2 selected and shows it.
    load();
    EXPECT_EQ(state().selectedMaterial, "customMaterial2");
    EXPECT_FALSE(state().standardMaterialSelected);
    // Only filled slots are listed, hence two entries for three slots.
    EXPECT_EQ(state().customMaterials.size(), 2u);
    EXPECT_EQ(state().customMaterialName, "Spruce board");
}

TEST_F(MoistureSettingsTest, TheSelectedCustomMaterialIsTakenByItsSlotNumber) {
    // Slot 1 empty: slot 3 is the second set one, and still the one shown for n = 3.
    m_meter->setData({0x10, 0x14}, {0x00, 0x01, 0x01});
    m_meter->setData({0x10, 0x16}, Sim::customMaterialBlock(true, 1, name("Second"), {1.0}, {5.0}));
    m_meter->setData({0x10, 0x17}, Sim::customMaterialBlock(false, 1, name("Third"), {1.0}, {6.0}));
    m_meter->setSetting(Sim::kSelectedCustomRead, {3});
    load();
    // With two entries, taking the selected one by index n - 1 = 2 would run past the end; the
    // slot number has to be matched instead.
    EXPECT_EQ(state().customMaterials.size(), 2u);
    EXPECT_EQ(state().selectedMaterial, "customMaterial3");
    EXPECT_EQ(state().customMaterialName, "Third");
    EXPECT_EQ(state().customMaterialRegistered, "false");
}

// A failed change keeps the page with what the meter has and reports it; it never ends in loading or in a
// value the meter refused.
TEST_F(MoistureSettingsTest, AFailedChangeIsReportedAndThePageKeepsTheMetersValues) {
    load();
    const std::string before = state().selectedMaterial;

    // A material write the instrument refuses.
    m_meter->setFault({0x10, 0x02}, test::Fault::errorFrame);
    m_controller.add(MoistureMaterialSelected{m_device, "ash"});
    settle(m_controller);
    EXPECT_EQ(state().status, ProcessStatus::success);
    EXPECT_EQ(state().selectedMaterial, before);
    EXPECT_EQ(notice(), connectionMessage());
    EXPECT_NE(log().find("_changedMaterial: "), std::string::npos);

    // A key no custom slot has.
    m_controller.add(CustomMaterialSelected{"customMaterial9"});
    settle(m_controller);
    EXPECT_EQ(state().status, ProcessStatus::success);
    EXPECT_EQ(notice(), connectionMessage());
    EXPECT_NE(log().find("Show custom material ArgumentError"), std::string::npos);

    // A failing custom-material selection keeps the standard material shown.
    m_meter->setFault({0x10, 0x02}, test::Fault::none);
    m_controller.add(MoistureMaterialSelected{m_device, "beech"});
    settle(m_controller);
    ASSERT_EQ(state().selectedMaterial, "beech");
    m_meter->setFault({0x10, 0x1B}, test::Fault::errorFrame);
    m_controller.add(CustomMaterialSelected{"customMaterial1"});
    settle(m_controller);
    EXPECT_EQ(state().status, ProcessStatus::success);
    EXPECT_TRUE(state().standardMaterialSelected);
    EXPECT_EQ(state().selectedMaterial, "beech");
    EXPECT_EQ(notice(), connectionMessage());
    // The key in brackets sets this line apart from the one customMaterial9 left in the same log.
    EXPECT_NE(log().find("Show custom material [customMaterial1] "), std::string::npos);

    // Each refused choice leaves the value the meter has.
    const MoistureSettingsState shown = state();
    m_meter->setFault({0x10, 0x06}, test::Fault::errorFrame);
    // Takes whichever unit is not shown, so the request is a real change whatever the simulator
    // starts with.
    m_controller.add(MoistureTemperatureUnitSelected{m_device, shown.temperatureUnit == "°C" ? "°F" : "°C"});
    // A refused unit leaves the state as it was, so the log line is the only sign that the attempt
    // is over.
    ASSERT_TRUE(waitFor([&] { return log().find("_changeTemperatureUnit ") != std::string::npos; }));
    EXPECT_EQ(notice(), connectionMessage());
    EXPECT_TRUE(state() == shown);

    // A refused read after the material block still ends the load.
    m_meter->setFault({0x10, 0x0A}, test::Fault::errorFrame);
    load();
    EXPECT_EQ(state().status, ProcessStatus::success);
    EXPECT_FALSE(state().temperatureUnit.empty());
}

TEST_F(MoistureSettingsTest, ManualCompensationIsWrittenOnlyAsANumber) {
    load();
    // A choice shows only once the meter took it, so each step waits for what it checks.
    m_controller.add(CompensationModeSelected{m_device, "Manual"});
    ASSERT_TRUE(waitFor([&] { return state().compensationMode == "Manual"; })) << log();

    // An empty text is no number, so the save ends in a log line and a notice, and the status must
    // still come back to success.
    m_controller.add(ManualCompensationTemperatureEdited{"Manual", ""});
    m_controller.add(ManualCompensationSaveRequested{m_device});
    ASSERT_TRUE(waitFor([&] { return log().find("_saveManualTemperatureCompensation ") != std::string::npos; }));
    settle(m_controller);
    EXPECT_EQ(state().status, ProcessStatus::success);
    EXPECT_EQ(notice(), connectionMessage());

    // The setting is one leading byte followed by a four-byte float, so the value starts at offset
    // 1 and is copied out, as it may be unaligned there. Any other length gives nullopt, which
    // equals no number and keeps waitFor() waiting.
    const auto writtenValue = [&]() -> std::optional<float> {
        const Bytes written = m_meter->setting(Sim::kCompensationRead);
        if (written.size() != 5u) {
            return std::nullopt;
        }
        float value = 0;
        std::memcpy(&value, written.data() + 1, sizeof value);
        return value;
    };
    // The comma counts as the decimal separator. 12.5 has an exact binary form, so comparing
    // floats with == holds.
    m_controller.add(ManualCompensationTemperatureEdited{"Manual", "12,5"});
    m_controller.add(ManualCompensationSaveRequested{m_device});
    ASSERT_TRUE(waitFor([&] { return writtenValue() == 12.5F; })) << log();
    settle(m_controller);
    EXPECT_EQ(state().status, ProcessStatus::success);

    m_controller.add(CompensationModeSelected{m_device, "Automatic"});
    ASSERT_TRUE(waitFor([&] { return state().compensationMode == "Automatic"; })) << log();
    EXPECT_EQ(writtenValue(), 0.0F) << "the automatic mode is written with temperature 0";
}

// The texts allow a minus in front only, at most two digits before the separator and one after it.
// Unfinished ones such as "-" and "1." must pass, or the user could not type on to "-1" or "1.5".
TEST(DecimalInputTest, OnlyShortSignedDecimalsPass) {
    for (const char* accepted : {"", "-", "-12", "12,5", "1.", "-1,5", ",5"}) {
        EXPECT_TRUE(decimalInputAccepted(accepted)) << accepted;
    }
    for (const char* refused : {"123", "1.23", "--1", "1-", "a", "1.2.", " 1"}) {
        EXPECT_FALSE(decimalInputAccepted(refused)) << refused;
    }
    EXPECT_EQ(parseDecimalText("-1,5"), -1.5);
    EXPECT_EQ(parseDecimalText("1."), 1.0);
    // Being accepted as input doesn't make a text a number: "" and "-" pass the check above but
    // have no value here.
    for (const char* none : {"", "-", ".", ","}) {
        EXPECT_FALSE(parseDecimalText(none)) << none;
    }
}

// ---- Cable length tester ----

class CableSettingsTest : public FamilySettingsTest {
protected:
    using Sim = test::CableTesterSimulator;
    void SetUp() override {
        FamilySettingsTest::SetUp();
        m_tester = std::make_shared<Sim>(test::searchIdentity("Norvell-Yuna 1", 1));
        std::vector<Sim::Cable> predefined;
        // The order and sizes matter: 7 cables of type 0, then 4 of type 1, then 1 of type 2,
        // which are the section bounds predefinedSection() gives for 12 cables. Names count from 0
        // within a type, so a name tells the position in its section.
        for (int i = 0; i < 7; ++i) {
            predefined.push_back({"CAT" + std::to_string(i), 0, 0.70});
        }
        for (int i = 0; i < 4; ++i) {
            predefined.push_back({"RG" + std::to_string(i), 1, 0.66});
        }
        predefined.push_back({"NYM", 2, 0.60});
        m_tester->setPredefinedCables(predefined);
        m_device = find("Norvell-Yuna 1", m_tester, true);
    }
    void load() {
        m_controller.add(CableSettingsLoadRequested{m_device});
        settle(m_controller);
    }
    const CustomCableState& state() const { return m_controller.state(); }
    // Read from the tester itself, which keeps the offset in metres whichever unit is displayed.
    float offsetMetres() const {
        float value = 0;
        std::memcpy(&value, m_tester->setting(Sim::kOffsetRead).data(), sizeof value);
        return value;
    }

    std::shared_ptr<Sim> m_tester;
    DeviceModel m_device;
    CustomCableController m_controller{m_holder};
};

// Uses the host's byte order, as offsetMetres() does when it copies the bytes back.
Bytes floatBytes(float value) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

TEST_F(CableSettingsTest, TheOffsetFollowsTheLengthUnit) {
    // 0x01 is feet and 0x00 metres.
    m_tester->setSetting(Sim::kUnitRead, {0x01});
    m_tester->setSetting(Sim::kOffsetRead, floatBytes(1.0F));
    load();
    ASSERT_EQ(state().status, ProcessStatus::success) << log();
    ASSERT_EQ(state().lengthUnit, "ft");
    // 1.0 m * 3.281 = 3.281 ft, shown with one decimal.
    EXPECT_EQ(state().offsetText, "3.3");
    EXPECT_EQ(state().predefinedCables.size(), 12u);

    // Typed minus, 1, comma, 5: the minus alone writes nothing.
    const float before = offsetMetres();
    m_controller.add(CableOffsetEdited{"-"});
    m_controller.add(CableOffsetSaveRequested{});
    idle();
    EXPECT_EQ(offsetMetres(), before);
    // Each step is saved as it is typed, so the tester first gets -1 ft, about -0.305 m, and at
    // the end -1.5 ft, about -0.457 m. The tolerance below is small enough to tell these apart.
    for (const char* typed : {"-1", "-1,", "-1,5"}) {
        m_controller.add(CableOffsetEdited{typed});
        m_controller.add(CableOffsetSaveRequested{});
        idle();
    }
    EXPECT_TRUE(waitFor([&] { return std::abs(offsetMetres() - (-1.5F / 3.281F)) < 1e-4; }))
        << offsetMetres();

    // Edited but not saved: the unit change converts the typed text, 3.3 / 3.281 = 1.006, shown as
    // "1.0". The tester's stored -0.457 m would have given "-0.5".
    m_controller.add(CableOffsetEdited{"3.3"});
    m_controller.add(CableLengthUnitChanged{"m"});
    ASSERT_TRUE(waitFor([&] { return state().lengthUnit == "m"; }));
    EXPECT_EQ(state().offsetText, "1.0");
    EXPECT_EQ(m_tester->setting(Sim::kUnitRead), Bytes{0x00});
}

TEST_F(CableSettingsTest, ARefusedUnitOrOffsetIsReportedAndTheTestersValuesStayShown) {
    m_tester->setSetting(Sim::kUnitRead, {0x00});
    m_tester->setSetting(Sim::kOffsetRead, floatBytes(1.0F));
    load();
    ASSERT_EQ(state().status, ProcessStatus::success) << log();

    m_tester->setFault({0x08, 0x03}, test::Fault::errorFrame);
    m_controller.add(CableLengthUnitChanged{"ft"});
    ASSERT_TRUE(waitFor([&] { return log().find("Failed to write the length unit") != std::string::npos; }));
    EXPECT_EQ(notice(), connectionMessage());
    EXPECT_EQ(state().lengthUnit, "m");
    // Unit and offset stay together: an offset converted in spite of the refusal would read "3.3".
    EXPECT_EQ(state().offsetText, "1.0");

    m_tester->setFault({0x11, 0x0C}, test::Fault::errorFrame);
    m_controller.add(CableOffsetEdited{"2,5"});
    m_controller.add(CableOffsetSaveRequested{});
    // The refusal replaces the typed "2,5" with the tester's 1.0 m.
    ASSERT_TRUE(waitFor([&] { return state().offsetText == "1.0"; })) << log();
    EXPECT_EQ(notice(), connectionMessage());
    EXPECT_EQ(offsetMetres(), 1.0F);

    // Taken: the next refusal goes back to the new offset.
    m_tester->setFault({0x11, 0x0C}, test::Fault::none);
    m_controller.add(CableOffsetEdited{"2,5"});
    m_controller.add(CableOffsetSaveRequested{});
    ASSERT_TRUE(waitFor([&] { return offsetMetres() == 2.5F; }));
    m_tester->setFault({0x11, 0x0C}, test::Fault::errorFrame);
    m_controller.add(CableOffsetEdited{"7"});
    m_controller.add(CableOffsetSaveRequested{});
    // The dot shows that the text is formed anew from the accepted value; the user had typed "2,5"
    // with a comma.
    ASSERT_TRUE(waitFor([&] { return state().offsetText == "2.5"; })) << log();
    EXPECT_EQ(notice(), connectionMessage());
}

TEST_F(CableSettingsTest, PredefinedCablesAreTakenFromTheirTypesSection) {
    load();
    // The range is half open, from first up to but not including end, so coax covers indexes 7 to
    // 10.
    const auto [first, end] = predefinedSection(CableType::coax, state().predefinedCables.size());
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(end, 11u);
    EXPECT_EQ(state().predefinedCables[first].Name, "RG0");
    EXPECT_EQ(predefinedSection(CableType::installation, 12), (std::pair<std::size_t, std::size_t>{11, 12}));
    // A list shorter than the section's start gives an empty range at its end, {5, 5}, so no index
    // past the list comes out.
    EXPECT_EQ(predefinedSection(CableType::coax, 5), (std::pair<std::size_t, std::size_t>{5, 5}));

    // The type has to be chosen first, because the position that follows counts within its
    // section: 0 in coax is index 7 + 0, RG0.
    m_controller.add(PredefinedCableTypeSelected{CableType::coax});
    m_controller.add(PredefinedCableSelected{0});
    settle(m_controller);
    ASSERT_EQ(state().status, ProcessStatus::success) << log();
    EXPECT_EQ(state().selectedCable->Name, "RG0");
    ASSERT_TRUE(m_tester->selectedCable());
    EXPECT_EQ(m_tester->selectedCable()->name, "RG0");

    // Index 7 + 3 = 10 is RG3. The request has a status of its own, infoStatus, which settle()
    // doesn't watch.
    m_controller.add(PredefinedCableInfoRequested{3});
    ASSERT_TRUE(waitFor([&] { return state().infoStatus != ProcessStatus::loading; }));
    EXPECT_EQ(state().predefinedCableInfo->Name, "RG3");
}

TEST_F(CableSettingsTest, DeletingTheSelectedCustomCableFallsBackToTheFirstPredefinedOne) {
    m_tester->setCustomCables({{"Mine A", 0, 0.5}, {"Mine B", 1, 0.6}, {"Mine C", 2, 0.7}});
    load();
    // The type decides the fallback further down: the first coax cable, RG0, and not CAT0 at the
    // head of the whole list.
    m_controller.add(PredefinedCableTypeSelected{CableType::coax});
    m_controller.add(CustomCableSelected{1});
    settle(m_controller);
    ASSERT_EQ(state().selectedCable->Name, "Mine B");

    // Another one: the selection stays.
    m_controller.add(CustomCableDeleteRequested{2});
    ASSERT_TRUE(waitFor([&] { return state().customCables.size() == 2; }));
    // The list may shrink before the selection is touched, so more time passes before the
    // selection is checked.
    idle();
    EXPECT_EQ(state().selectedCable->Name, "Mine B");

    // Mine B is still at position 1, because the cable deleted before it stood behind it.
    m_controller.add(CustomCableDeleteRequested{1});
    ASSERT_TRUE(waitFor([&] { return state().selectedCable->Name == "RG0"; })) << log();
    EXPECT_EQ(state().customCables.size(), 1u);
    EXPECT_EQ(m_tester->customCables().size(), 1u);
    EXPECT_EQ(m_tester->selectedCable()->name, "RG0");

    // A position outside the list sends nothing.
    m_controller.add(CustomCableDeleteRequested{1});
    idle();
    EXPECT_EQ(m_tester->customCables().size(), 1u);
    EXPECT_EQ(state().customCables.size(), 1u);
    EXPECT_NE(log().find("Failed to delete custom cable: RangeError"), std::string::npos);
}

TEST_F(CableSettingsTest, AddedCablesAreListedAndDeletingAllKeepsAPredefinedSelection) {
    load();
    // No type was chosen, so the position counts from the start of the list: index 2 is CAT2.
    m_controller.add(PredefinedCableSelected{2});
    settle(m_controller);
    ASSERT_EQ(state().selectedCable->Name, "CAT2");

    m_controller.add(CustomCableAddRequested{{"Patch", "coax", 0.8}});
    ASSERT_TRUE(waitFor([&] { return state().customCables.size() == 1; }));
    EXPECT_EQ(state().customCables[0].Name, "Patch");
    ASSERT_EQ(m_tester->customCables().size(), 1u);
    // The type goes in as the text "coax" and reaches the tester as code 1.
    EXPECT_EQ(m_tester->customCables()[0].typeCode, 1);

    m_controller.add(AllCustomCablesDeleteRequested{});
    ASSERT_TRUE(waitFor([&] { return state().customCables.empty(); }));
    idle();
    EXPECT_TRUE(m_tester->customCables().empty());
    EXPECT_EQ(state().selectedCable->Name, "CAT2");
    EXPECT_EQ(state().status, ProcessStatus::success);
}

// One metre is 3.281 feet, so 2 m give 6.562 ft. An unknown unit or two equal units return the
// value unchanged.
TEST(CableLengthTest, ConvertsOnlyBetweenMetresAndFeet) {
    EXPECT_DOUBLE_EQ(convertCableLength("m", "ft", 2.0), 6.562);
    EXPECT_DOUBLE_EQ(convertCableLength("ft", "m", 3.281), 1.0);
    EXPECT_DOUBLE_EQ(convertCableLength("Unknown", "ft", 2.0), 2.0);
    EXPECT_DOUBLE_EQ(convertCableLength("m", "m", 2.0), 2.0);
}

} // namespace
} // namespace hc
