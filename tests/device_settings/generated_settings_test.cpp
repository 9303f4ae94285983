// Random sequences of reloads, unit changes, saves and typed saves over every family's settings, against
// simulated instruments holding values with more digits than the fields show and with one read spoiled
// (silent, empty, a byte short, or a value short). After every step: a field nobody typed into keeps its
// bytes on the instrument (a read that gave nothing included); a typed field is written once, and reads
// back as typed; what a unit change shows is what a fresh load shows. A failing sequence is shrunk to the
// shortest that still fails and printed with its seed; the seeds are fixed, so every run replays them.
#include <gtest/gtest.h>

#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/base/log.h"
#include "app/device_settings/alarm_offset_settings_controller.h"
#include "app/device_settings/custom_cable_controller.h"
#include "app/device_settings/device_settings_controller.h"
#include "app/device_settings/flow_meter_pages.h"
#include "app/device_settings/flow_meter_setup_controllers.h"
#include "app/device_settings/force_gauge_settings_controller.h"
#include "app/device_settings/moisture_settings_controller.h"
#include "app/device_settings/settings_service.h"
#include "app/l10n/localization_scope.h"
#include "app/link/connection_service_holder.h"
#include "app/link/serial_connection_service.h"
#include "app/protocol/startup_assets.h"
#include "app/records/data_logger_sampling_controller.h"
#include "app/ui/navigation.h"
#include "plugins/plugin_registry.h"
#include "tests/device_settings/failure_notice.h"
#include "tests/device_settings/flow_meter_commands.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {
// Named apart: a unity build puts this file beside the other tests of the folder.
namespace generated {

using test::Fault;
using test::floatBytes;
using test::floatOf;

// How the one spoiled read of a run answers.
enum class Spoil { none, silent, empty, byteShort, valueShort };

// Puts the read's spoiling into words for the failure message that describe() prints; the enum
// value itself would print as nothing readable.
const char* spoilName(Spoil spoil) {
    switch (spoil) {
    case Spoil::none:
        return "none";
    case Spoil::silent:
        return "silent";
    case Spoil::empty:
        return "empty";
    case Spoil::byteShort:
        return "one byte short";
    case Spoil::valueShort:
        return "one value short";
    }
    // Reached only by a value outside the enum, since each listed kind returns from the switch.
    return "?";
}

// One action of a sequence. Which members count depends on the kind: pick for unitChange and
// modeChange, field and value for typeAndSave, none for reload and save. The unused ones keep
// their defaults.
struct Step {
    enum class Kind { reload, unitChange, save, typeAndSave, modeChange };
    Kind kind = Kind::reload;
    // Runs from 0 to unitChoices() - 1 or modeChoices() - 1 of the family the case was generated
    // for.
    int pick = 0;     // which unit or mode
    int field = 0;    // which field is typed into
    // Stays 0 until drawValues() fills it in; generate() chooses the field but not the number.
    double value = 0; // what is typed
};

// A field as the instrument holds it: its bytes are `size` bytes (all when 0) from `offset` of the
// setting read under `readCode`; a typed save writes it under `writeCode`.
struct Field {
    // Appears in failure messages, and for the general page it is also the attribute looked up in
    // the page's values and options, so there it must match exactly.
    std::string name;
    Bytes readCode;
    std::size_t offset = 0;
    std::size_t size = 0;
    // Fields kept in one setting share this code. A save of one then sends its neighbours too,
    // which is where an untouched neighbour could lose digits.
    Bytes writeCode;
};

// What a page shows for each field: its text, none where the instrument did not give the value (or the
// page shows no value at all).
using Shown = std::vector<std::optional<std::string>>;

// The live objects of one run, and the instrument found in it.
struct Bench {
    // Members are built in the order they are declared and destroyed in reverse, so the fake ports
    // are installed before the connection service is made, and the service exists before the
    // holder takes it.
    test::VirtualTime time;
    std::shared_ptr<test::FakeSerialPorts> ports = test::FakeSerialPorts::install();
    std::shared_ptr<SerialConnectionService> service = std::make_shared<SerialConnectionService>();
    ConnectionServiceHolder holder{service};
    Navigator navigator;
    // A widget can only be made while a QApplication exists, so the test program has to create one
    // before a bench is built.
    QPointer<QWidget> context = new QWidget;
    // Holds nothing useful until find() has returned true; the families pass it along with their
    // load requests.
    DeviceModel device;

    // Makes this bench's navigator the global one, with the context as its first page, so it is in
    // place before a controller is given that context.
    Bench() {
        navigator.push(context, RouteKind::instant);
        GlobalKeys::setNavigator(&navigator);
    }
    // The body runs before the members are destroyed, so the global pointer is taken back while
    // the navigator still exists. Clearing the registry keeps one run's registrations out of the
    // next; shrinking a case builds many benches in one process.
    ~Bench() {
        GlobalKeys::setNavigator(nullptr);
        PluginRegistry::instance().clear();
    }
    // Long enough for a silent read's time limit: what a step starts has ended before it is checked.
    void settle() { test::passVirtualTime(time, Millis(8000)); }
    // Advances the virtual clock by one millisecond per turn until the condition holds or the
    // limit of 20000 is reached, then settles in both cases. The families ignore the result: a
    // load that does not end in success shows up as fields without text.
    bool waitFor(const std::function<bool()>& done) {
        const bool met = test::spinUntil(done, Millis(20000), [&] { time.advance(Millis(1)); });
        settle();
        return met;
    }
    // Puts the simulator on a fake port and searches for its model name as the application would.
    // The simulator's settings should be in place by now, as the families do it, because the
    // device found here is the one later loads talk to.
    bool find(const std::string& name, const std::shared_ptr<test::InstrumentSimulator>& simulator) {
        auto& port = ports->addPort("/dev/ttyACM0");
        port.simulator = simulator;
        // A spoiled reply is short on purpose: it ends by the line's silence.
        port.readsUntilSilence = true;
        // The search is limited to the one expected name, so anything but exactly one hit counts
        // as a failed search, and device then keeps its former value.
        ModelNameSet set;
        set.add(name);
        const auto found = test::runTask(service->findDevices(set), time);
        if (found.size() != 1) {
            return false;
        }
        device = found.front();
        return true;
    }
    // Whether a refused save or choice was reported since the last call, by the log's lines (the failure
    // notice is gone again after the long settle); failed loads do not count.
    bool refused() {
        // The notice itself is not looked at; taking it here keeps one step's notice from
        // lingering into the next.
        test::takeFailureNotice(&navigator);
        // The whole log is read again each time, so the count below is the total since the log was
        // created and not the number of new lines.
        const std::string log = test::readFile(logFile);
        std::size_t count = 0;
        for (const char* line : {"Failed to update ", "Failed to save ", "Failed to write ",
                                 "Error updating device setting", "_saveManualTemperatureCompensation "}) {
            // Continues one character after each hit, so repeated occurrences of the same phrase
            // are all counted.
            for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
                ++count;
            }
        }
        // Compares the new total with the old one and stores the new one in the same step. With 2
        // stored and 3 found the answer is true and 3 is stored; a second call with no new line
        // compares 3 with 3 and gives false.
        return count > std::exchange(m_failures, count);
    }

    // Static because the fixture sets it once per test, before a bench exists, and the benches of
    // that test then share the one log.
    static inline std::filesystem::path logFile;

private:
    // Starts at 0 for a new bench although the shared log may already hold lines of earlier runs.
    // The first call of refused() therefore reports those too, and run() makes one call just to
    // take them in.
    std::size_t m_failures = 0;
};

// Tells a field that was not read, and that nobody has typed into, from one that holds text. The
// first has to count as "no value", or its placeholder text would be compared with real numbers.
std::optional<std::string> textOf(const EditableTextModel& model) {
    if (untouchedUnread(*model)) {
        return std::nullopt;
    }
    return model->text;
}

// The draw keeps full double precision, so held values have more digits than a field displays.
// That is what exposes a save that writes back the displayed, rounded text.
double uniform(std::mt19937& rng, double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(rng);
}

// A value typed with `decimals` decimals.
double typedIn(std::mt19937& rng, double low, double high, int decimals) {
    // Rounds to the digits a person could type: with 2 decimals, 12.3456 becomes 1234.56, then
    // 1235, then 12.35. Without this the read-back would be compared with digits that were not in
    // the typed text.
    const double scale = std::pow(10.0, decimals);
    return std::round(uniform(rng, low, high) * scale) / scale;
}

std::string typedText(double value, int decimals) {
    return fixedNumberText(value, decimals);
}

// Declared ahead of its definition because the default readsBack() of Family calls it.
bool showsValue(const std::string& text, double value);

// One family's settings as the generated sequences drive them.
class Family {
public:
    // Runs own their family through a pointer to this base, so the destructor has to be virtual
    // for the derived controllers and simulators to be released.
    virtual ~Family() = default;
    // The simulator with random values, found; false when the search failed.
    virtual bool plug(Bench& bench, std::mt19937& rng) = 0;
    // Null until plug() has run; run() asks for it right after a successful plug.
    virtual std::shared_ptr<test::FamilySimulator> simulator() const = 0;
    // The index into this list identifies a field throughout: in Step::field, in shown(), in
    // following() and in released(). It must be complete after construction, because sequences are
    // generated from a family that is not plugged in.
    virtual const std::vector<Field>& fields() const = 0;
    // The reads a run may spoil, and whether each holds several values.
    virtual std::vector<std::pair<Bytes, bool>> spoilable() const = 0;
    // Lets a family turn down a combination of read and spoiling whose outcome the rules do not
    // cover. generate() then drops the spoiling and keeps the rest of the case.
    virtual bool spoilAllowed(const Bytes&, Spoil) const { return true; }
    // A fresh controller's load, and what it shows.
    virtual void load(Bench& bench) = 0;
    // Needs an earlier load(). The result has one entry per field, in the order of fields(), since
    // run() uses the same index on both.
    virtual Shown shown() const = 0;
    // Loads a second controller for the same instrument and returns what that one shows. The
    // controller under test is left alone, along with the texts typed into it.
    virtual Shown freshShown(Bench& bench) = 0;
    // With 0 here generate() creates no unit changes, so a family without units need not override
    // changeUnit(). Modes work the same way.
    virtual int unitChoices() const { return 0; }
    virtual void changeUnit(Bench&, int) {}
    virtual int modeChoices() const { return 0; }
    virtual void changeMode(Bench&, int) {}
    // Asks for a save without typing anything first. The rule checked after it is that the
    // instrument's bytes stay as they were.
    virtual void save(Bench& bench) = 0;
    // Types the value into the field and saves; false when the page shows no such field now.
    virtual bool typeAndSave(Bench& bench, int field, double value) = 0;
    // Must also work before a controller exists, because drawValues() calls it on a family that
    // has not been loaded.
    virtual double typedValue(std::mt19937& rng, int field) const = 0;
    // The bytes other fields must hold after a typed save of `field` that went through, where they follow
    // it (none: they keep theirs).
    virtual std::vector<std::pair<int, Bytes>> following(Bench&, int, double) { return {}; }
    // A field whose bytes may change without being typed from now on (its mode was changed).
    virtual bool released(int) const { return false; }
    // Whether a shown text is what was typed (a number by default).
    virtual bool readsBack(const std::string& shown, int, double value) const { return showsValue(shown, value); }
};

// Copes with a setting that was cut short. For offset 4 and size 4, a setting of 7 bytes gives the
// 3 that remain and one of 4 bytes gives none. Comparing these remains still reveals a save that
// fills a cut setting up again.
Bytes fieldBytes(const test::FamilySimulator& simulator, const Field& field) {
    const Bytes held = simulator.setting(field.readCode);
    if (field.size == 0) {
        return held;
    }
    if (held.size() < field.offset + field.size) {
        // The offset is capped at the setting's length, since an iterator beyond end() would be
        // undefined behaviour.
        return Bytes(held.begin() + static_cast<std::ptrdiff_t>(std::min(field.offset, held.size())), held.end());
    }
    return Bytes(held.begin() + static_cast<std::ptrdiff_t>(field.offset),
                 held.begin() + static_cast<std::ptrdiff_t>(field.offset + field.size));
}

// Counts the requests recorded since the last clearRequests(), by code alone. A write of a
// neighbouring field under the same code therefore counts as well.
std::size_t writesOf(const test::FamilySimulator& simulator, const Bytes& code) {
    std::size_t count = 0;
    for (const auto& request : simulator.requests()) {
        count += request.code == code ? 1 : 0;
    }
    return count;
}

// The number a shown text stands for, and how far its last decimal lets it be from the value.
bool showsValue(const std::string& text, double value) {
    double shown = 0;
    // Text that is no number throws in typedNumber(), and here that simply means it does not show
    // the value.
    try {
        shown = typedNumber(text);
    } catch (const std::exception&) {
        return false;
    }
    const auto point = text.find_first_of(".,");
    // Counts the characters behind the point or comma: "12.50" has 5 characters with the point at
    // 2, which gives 2 decimals.
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    // Half a unit of the last decimal allows for rounding, and the small relative part for a
    // 32-bit float's precision. "12.3" passes for 12.34, which is 0.04 away with about 0.05
    // allowed, and fails for 12.36, which is 0.06 away.
    const double tolerance = 0.5 * std::pow(10.0, -decimals) + std::abs(value) * 2e-7;
    return std::abs(shown - value) <= tolerance;
}

// ---- Force gauge ----

// Force-unit codes of the wire description.
const std::vector<std::string> kForceUnits = {"g", "kg", "t", "lb", "N", "kN", "Pa", "kPa", "Nm", "Ncm", "lbft"};

// Drives a page of two independently loaded parts, the alarm limits and the measuring options.
// Each has its own status and its own save, so a spoiled read may take away one part's fields
// while the other's can still be typed into.
class ForceGaugeFamily : public Family {
public:
    explicit ForceGaugeFamily(bool firstGeneration)
        : m_group(firstGeneration ? test::ForceGaugeSimulator::kFirstGroup
                                  : test::ForceGaugeSimulator::kSecondGroup),
          m_firstGeneration(firstGeneration) {
        // The write code is the read code less 0x10 in the same group, so the limits read under
        // 0x18 are written under 0x08.
        const auto field = [this](std::string name, std::uint8_t read, std::size_t offset, std::size_t size) {
            return Field{std::move(name), {m_group, read}, offset, size,
                         {m_group, static_cast<std::uint8_t>(read - 0x10)}};
        };
        // Both limits live in one setting of 8 bytes, lower first, and share a write code: typing
        // one of them sends the other along. The other three have a setting each, and size 0 makes
        // the check cover all of its bytes.
        m_fields = {field("lower limit", 0x18, 0, 4), field("upper limit", 0x18, 4, 4),
                    field("area", 0x13, 0, 0), field("gravity", 0x14, 0, 0), field("zeros threshold", 0x15, 0, 0)};
    }
    bool plug(Bench& bench, std::mt19937& rng) override {
        auto identity = test::searchIdentity("Halden Calder", 1);
        // The firmware has to agree with the group chosen in the constructor: {1, 9, 9} goes with
        // kFirstGroup and {2, 10, 3} with kSecondGroup.
        identity.firmware = m_firstGeneration ? Bytes{1, 9, 9} : Bytes{2, 10, 3};
        m_gauge = std::make_shared<test::ForceGaugeSimulator>(identity);
        // Drawn as int and then narrowed, because the standard does not allow uint8_t as the type
        // of uniform_int_distribution. The last index is inclusive, hence size() - 1.
        const auto unit = static_cast<std::uint8_t>(
            std::uniform_int_distribution<int>(0, static_cast<int>(kForceUnits.size()) - 1)(rng));
        m_gauge->setSetting({m_group, 0x11}, {unit});
        const auto areaUnit = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 2)(rng));
        // The first generation's area codes lie 11 higher, so the instrument holds 11 to 13 there
        // and 0 to 2 in the second generation.
        m_gauge->setSetting({m_group, 0x12}, {static_cast<std::uint8_t>(areaUnit + (m_firstGeneration ? 11 : 0))});
        m_gauge->setSetting({m_group, 0x13}, floatBytes(uniform(rng, 1, 100)));
        // Held with its zero byte, which only the second generation answers.
        Bytes gravity{0};
        test::appendFloats(gravity, {uniform(rng, 9.8, 9.9999)});
        m_gauge->setSetting({m_group, 0x14}, gravity);
        m_gauge->setSetting({m_group, 0x15}, floatBytes(uniform(rng, 0, 1)));
        Bytes limits;
        // The order matches the field offsets, lower limit at 0 and upper at 4. A braced list is
        // evaluated from left to right, so the same seed draws the same two numbers.
        test::appendFloats(limits, {uniform(rng, -500, 0), uniform(rng, 0, 5000)});
        m_gauge->setSetting({m_group, 0x18}, limits);
        return bench.find("Halden Calder", m_gauge);
    }
    std::shared_ptr<test::FamilySimulator> simulator() const override { return m_gauge; }
    const std::vector<Field>& fields() const override { return m_fields; }
    // The limits are the one read marked as holding several values. Cut one value short, their 8
    // bytes become 4: the lower limit stays and the upper is gone.
    std::vector<std::pair<Bytes, bool>> spoilable() const override {
        return {{{m_group, 0x18}, true}, {{m_group, 0x13}, false}, {{m_group, 0x14}, false},
                {{m_group, 0x15}, false}, {{m_group, 0x11}, false}};
    }
    static void loadInto(ForceGaugeSettingsController& controller, Bench& bench) {
        controller.add(ForceGaugeSettingsLoadRequested{bench.context, bench.device});
        // Watches the alarm part's status alone; the settling at the end of waitFor() gives the
        // options and units their time to finish too.
        bench.waitFor([&] { return controller.state().alarmStatus != ProcessStatus::loading; });
    }
    static Shown shownOf(const ForceGaugeSettingsState& s) {
        const bool alarm = s.alarmStatus == ProcessStatus::success;
        const bool options = s.optionsStatus == ProcessStatus::success;
        // Combines two reasons for having no value: the part did not load, or the part loaded and
        // this one field was not read.
        const auto of = [](bool shown, const EditableTextModel& model) {
            return shown ? textOf(model) : std::nullopt;
        };
        // Must keep the order of m_fields, otherwise one field's text would be compared with
        // another's.
        return {of(alarm, s.lowerLimitText), of(alarm, s.upperLimitText), of(options, s.areaText),
                of(options, s.gravityText), of(options, s.zerosThresholdText)};
    }
    void load(Bench& bench) override {
        // A new controller replaces the old one on a reload too, so typed but unsaved texts are
        // gone afterwards, as when the page is opened anew.
        m_controller = std::make_unique<ForceGaugeSettingsController>(bench.holder);
        loadInto(*m_controller, bench);
    }
    Shown shown() const override { return shownOf(m_controller->state()); }
    Shown freshShown(Bench& bench) override {
        ForceGaugeSettingsController fresh(bench.holder);
        loadInto(fresh, bench);
        return shownOf(fresh.state());
    }
    // Picks 0 to 3 choose a force unit and 4 to 6 an area unit.
    int unitChoices() const override { return 7; }
    void changeUnit(Bench& bench, int pick) override {
        const auto& s = m_controller->state();
        // Without loaded units there is nothing to change from. The step then does nothing, and
        // the rules are still checked after it.
        if (s.unitsStatus != ProcessStatus::success) {
            return;
        }
        if (pick < 4) {
            // The choices depend on the current unit and may be fewer than four, so the pick is
            // wrapped round the list. With 3 choices, pick 3 selects the first again.
            const auto choices = forceUnitChoices(s.forceUnit);
            m_controller->add(ForceUnitChanged{choices[static_cast<std::size_t>(pick) % choices.size()]});
        } else {
            m_controller->add(AreaUnitChanged{areaUnitChoices()[static_cast<std::size_t>(pick - 4)]});
        }
        bench.settle();
    }
    void save(Bench& bench) override {
        m_controller->add(ForceAlarmLimitsSaveRequested{});
        // The first save is allowed to end before the second is requested, so the two parts'
        // traffic does not mix.
        bench.settle();
        m_controller->add(MeasuringOptionsSaveRequested{});
        bench.settle();
    }
    bool typeAndSave(Bench& bench, int field, double value) override {
        const auto& s = m_controller->state();
        const bool limit = field < 2;
        if ((limit ? s.alarmStatus : s.optionsStatus) != ProcessStatus::success) {
            return false;
        }
        // Copies of the handles, not of the texts: assigning through one of them changes the text
        // held in the controller's state, which is how typing is imitated here.
        const EditableTextModel models[] = {s.lowerLimitText, s.upperLimitText, s.areaText, s.gravityText,
                                            s.zerosThresholdText};
        models[field]->text = typedText(value, decimalsOf(field));
        if (limit) {
            // The edit has to be announced before the save is requested, as the page would do it.
            // One save is sent, for the part the field belongs to, so its write code should appear
            // once.
            m_controller->add(AlarmSettingsEdited{});
            m_controller->add(ForceAlarmLimitsSaveRequested{});
        } else {
            m_controller->add(MeasuringOptionsEdited{});
            m_controller->add(MeasuringOptionsSaveRequested{});
        }
        bench.settle();
        return true;
    }
    // Lower limits are drawn at or below 0 and upper ones at or above it, like the values plugged
    // in, so a typed limit does not cross the other one.
    double typedValue(std::mt19937& rng, int field) const override {
        switch (field) {
        case 0:
            return typedIn(rng, -900, 0, 2);
        case 1:
            return typedIn(rng, 0, 9000, 2);
        case 2:
            return typedIn(rng, 1, 50, decimalsOf(field));
        case 3:
            return typedIn(rng, 9.8, 9.9999, 4);
        default:
            return typedIn(rng, 0, 1, 4);
        }
    }

private:
    // Gives the number of decimals a field is typed with. For the area it depends on the unit now
    // shown, and is 2 while no controller exists. A value drawn with 2 decimals may thus be typed
    // with fewer, and showsValue() allows for that through the decimals of the text it is given.
    int decimalsOf(int field) const {
        if (field == 2) {
            return m_controller ? areaDecimals(m_controller->state().areaUnit) : 2;
        }
        return field < 2 ? 2 : 4;
    }

    std::uint8_t m_group;
    bool m_firstGeneration;
    std::vector<Field> m_fields;
    std::shared_ptr<test::ForceGaugeSimulator> m_gauge;
    // Null until the first load(); decimalsOf() checks for that, because values are drawn on a
    // family that was not loaded.
    std::unique_ptr<ForceGaugeSettingsController> m_controller;
};

// ---- Thermometer (four channels) ----

constexpr int kThermometerChannels = 4;

// Drives a page with two settings of packed values for four channels. One holds 8 leading bytes,
// four upper limits and four lower limits, 40 bytes together; the other holds 4 leading bytes and
// four offsets, 20 bytes.
class ThermometerFamily : public Family {
public:
    ThermometerFamily() {
        // Shared by the eight limits, so a save of one limit carries the other seven, and each of
        // those must come back digit for digit.
        const Bytes write = {0x04, 0x07};
        for (int i = 0; i < kThermometerChannels; ++i) {
            // Upper limits start at 8, 12, 16 and 20, lower ones at 24, 28, 32 and 36. They are
            // listed channel by channel, so an even index is an upper limit and an odd one a lower
            // limit; typeAndSave() and shownOf() count on that.
            m_fields.push_back({"upper limit " + std::to_string(i + 1), test::ThermometerSimulator::kAlarmsRead,
                                static_cast<std::size_t>(2 * kThermometerChannels + 4 * i), 4, write});
            m_fields.push_back({"lower limit " + std::to_string(i + 1), test::ThermometerSimulator::kAlarmsRead,
                                static_cast<std::size_t>(6 * kThermometerChannels + 4 * i), 4, write});
        }
        for (int i = 0; i < kThermometerChannels; ++i) {
            // Offsets follow the limits as indices 8 to 11 and start at bytes 4, 8, 12 and 16 of
            // their own setting.
            m_fields.push_back({"offset " + std::to_string(i + 1), test::ThermometerSimulator::kOffsetsRead,
                                static_cast<std::size_t>(kThermometerChannels + 4 * i), 4, {0x04, 0x05}});
        }
    }
    bool plug(Bench& bench, std::mt19937& rng) override {
        m_thermometer = std::make_shared<test::ThermometerSimulator>(
            test::searchIdentity("Norvell-Kado 2", kThermometerChannels), kThermometerChannels);
        // The 8 leading bytes are 0 or 1 at random. No field covers them, so the rules look at the
        // limits behind them and not at these bytes.
        Bytes alarms;
        for (int i = 0; i < 2 * kThermometerChannels; ++i) {
            alarms.push_back(static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 1)(rng)));
        }
        std::vector<double> upper;
        std::vector<double> lower;
        for (int i = 0; i < kThermometerChannels; ++i) {
            upper.push_back(uniform(rng, 100, 1000));
            lower.push_back(uniform(rng, -150, 50));
        }
        // The instrument keeps all upper limits together, then all lower ones, unlike the
        // alternating order of m_fields.
        test::appendFloats(alarms, upper);
        test::appendFloats(alarms, lower);
        m_thermometer->setSetting(test::ThermometerSimulator::kAlarmsRead, alarms);
        Bytes offsets(kThermometerChannels, 1);
        std::vector<double> values;
        for (int i = 0; i < kThermometerChannels; ++i) {
            values.push_back(uniform(rng, -9, 9));
        }
        test::appendFloats(offsets, values);
        m_thermometer->setSetting(test::ThermometerSimulator::kOffsetsRead, offsets);
        m_thermometer->setSetting(test::ThermometerSimulator::kUnitRead,
                                  {static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 2)(rng))});
        return bench.find("Norvell-Kado 2", m_thermometer);
    }
    std::shared_ptr<test::FamilySimulator> simulator() const override { return m_thermometer; }
    const std::vector<Field>& fields() const override { return m_fields; }
    // With one value cut off, the limits shrink from 40 to 36 bytes and lose the last channel's
    // lower limit, and the offsets shrink from 20 to 16 and lose the last offset.
    std::vector<std::pair<Bytes, bool>> spoilable() const override {
        return {{test::ThermometerSimulator::kAlarmsRead, true},
                {test::ThermometerSimulator::kOffsetsRead, true},
                {test::ThermometerSimulator::kUnitRead, false}};
    }
    static void loadInto(AlarmOffsetSettingsController& controller, Bench& bench) {
        controller.add(AlarmOffsetSettingsLoadRequested{bench.device});
        bench.waitFor([&] {
            const auto& s = controller.state();
            // The two parts end separately, so the wait goes on until neither is loading.
            return s.temperatureStatus != ProcessStatus::loading && s.alarmStatus != ProcessStatus::loading;
        });
    }
    static Shown shownOf(const AlarmOffsetSettingsState& s) {
        Shown shown;
        const bool alarms = s.alarmStatus == ProcessStatus::success && s.alarmsShowable();
        for (std::size_t i = 0; i < kThermometerChannels; ++i) {
            // The channel index is checked against the list because a short read may leave fewer
            // texts than channels; a missing one counts as not shown.
            shown.push_back(alarms && i < s.upperLimitTexts.size() ? textOf(s.upperLimitTexts[i]) : std::nullopt);
            shown.push_back(alarms && i < s.lowerLimitTexts.size() ? textOf(s.lowerLimitTexts[i]) : std::nullopt);
        }
        const bool offsets = s.temperatureStatus == ProcessStatus::success && s.channelsShowable();
        for (std::size_t i = 0; i < kThermometerChannels; ++i) {
            shown.push_back(offsets && i < s.offsetTexts.size() ? textOf(s.offsetTexts[i]) : std::nullopt);
        }
        return shown;
    }
    void load(Bench& bench) override {
        m_controller = std::make_unique<AlarmOffsetSettingsController>(bench.holder);
        loadInto(*m_controller, bench);
    }
    Shown shown() const override { return shownOf(m_controller->state()); }
    Shown freshShown(Bench& bench) override {
        AlarmOffsetSettingsController fresh(bench.holder);
        loadInto(fresh, bench);
        return shownOf(fresh.state());
    }
    int unitChoices() const override { return 3; }
    void changeUnit(Bench& bench, int pick) override {
        // Indexed directly by the pick, so the number of names has to equal unitChoices().
        static const char* units[] = {"°C", "°F", "K"};
        m_controller->add(TemperatureUnitChanged{units[pick]});
        bench.settle();
    }
    void save(Bench& bench) override {
        // A part that did not load is left out of the save. The second status is looked at after
        // the first save has settled, so it is the current one.
        if (m_controller->state().alarmStatus == ProcessStatus::success) {
            m_controller->add(AlarmSettingsSaveRequested{});
            bench.settle();
        }
        if (m_controller->state().temperatureStatus == ProcessStatus::success) {
            m_controller->add(TemperatureSettingsSaveRequested{});
            bench.settle();
        }
    }
    bool typeAndSave(Bench& bench, int field, double value) override {
        const auto& s = m_controller->state();
        // Turns the field index back into a channel: index 5 is the lower limit of the third
        // channel (5 / 2 = 2, remainder 1), and index 9 is the second channel's offset (9 - 8 =
        // 1).
        const auto channel = static_cast<std::size_t>(field < 2 * kThermometerChannels
                                                          ? field / 2
                                                          : field - 2 * kThermometerChannels);
        if (field < 2 * kThermometerChannels) {
            if (s.alarmStatus != ProcessStatus::success || !s.alarmsShowable()) {
                return false;
            }
            const auto& texts = field % 2 == 0 ? s.upperLimitTexts : s.lowerLimitTexts;
            // The state is const, but the text behind the handle is not, so this reaches the
            // controller's own text.
            texts[channel]->text = typedText(value, 1);
            m_controller->add(AlarmSettingsEdited{});
            m_controller->add(AlarmSettingsSaveRequested{});
        } else {
            if (s.temperatureStatus != ProcessStatus::success || !s.channelsShowable()) {
                return false;
            }
            s.offsetTexts[channel]->text = typedText(value, 1);
            m_controller->add(TemperatureSettingsEdited{});
            m_controller->add(TemperatureSettingsSaveRequested{});
        }
        bench.settle();
        return true;
    }
    // Within one unit the typed ranges leave a gap between lower and upper limits, 50 to 150 in °C
    // and °F and 300 to 400 in K. Without a controller there is no unit to ask for, and the °C and
    // °F ranges are used.
    double typedValue(std::mt19937& rng, int field) const override {
        if (field >= 2 * kThermometerChannels) {
            return typedIn(rng, -9.9, 9.9, 1);
        }
        const bool kelvin = m_controller && m_controller->state().unit == "K";
        const bool upper = field % 2 == 0;
        if (kelvin) {
            return upper ? typedIn(rng, 400, 1200, 1) : typedIn(rng, 80, 300, 1);
        }
        return upper ? typedIn(rng, 150, 900, 1) : typedIn(rng, -150, 50, 1);
    }

private:
    std::vector<Field> m_fields;
    std::shared_ptr<test::ThermometerSimulator> m_thermometer;
    std::unique_ptr<AlarmOffsetSettingsController> m_controller;
};

// ---- Flow meter pipe ----

class FlowPipeFamily : public Family {
public:
    FlowPipeFamily() {
        using namespace flow_commands;
        // Here the write code is one below the read code, and each length fills a whole setting of
        // its own.
        const auto field = [](std::string name, const Bytes& read) {
            return Field{std::move(name), read, 0, 0, Bytes{read[0], static_cast<std::uint8_t>(read[1] - 1)}};
        };
        // The order is fixed by index elsewhere: PipeField in typeAndSave(), the ranges in
        // typedValue() and m_heldBefore all follow it.
        m_fields = {field("inner diameter", kInner), field("outer diameter", kOuter),
                    field("wall thickness", kWall), field("liner thickness", kLinerThickness)};
    }
    bool plug(Bench& bench, std::mt19937& rng) override {
        using namespace flow_commands;
        m_meter = std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva 5", 1));
        const double inner = uniform(rng, 30, 400);
        const double wall = uniform(rng, 1, 20);
        const double liner = uniform(rng, 0.5, 5);
        // Decides whether the liner takes part in the geometry. Its thickness is set in both
        // cases, so an unlined pipe also holds a thickness that must stay untouched.
        const bool lined = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
        m_meter->setSetting(kLiner, {static_cast<std::uint8_t>(lined ? 2 : 0)});
        m_meter->setSetting(kInner, floatBytes(inner));
        m_meter->setSetting(kWall, floatBytes(wall));
        m_meter->setSetting(kLinerThickness, floatBytes(liner));
        // Keeps the four lengths consistent. An inner diameter of 100 with a wall of 5 and a liner
        // of 2 gives 114 when lined and 110 when not.
        m_meter->setSetting(kOuter, floatBytes(inner + 2 * wall + (lined ? 2 * liner : 0)));
        return bench.find("Norvell-Riva 5", m_meter);
    }
    std::shared_ptr<test::FamilySimulator> simulator() const override { return m_meter; }
    const std::vector<Field>& fields() const override { return m_fields; }
    std::vector<std::pair<Bytes, bool>> spoilable() const override {
        using namespace flow_commands;
        return {{kInner, false}, {kOuter, false}, {kWall, false}, {kLinerThickness, false}};
    }
    static void loadInto(FlowMeterPipeController& controller, Bench& bench) {
        // This page loads through a task and not through an event, so the task is run to its end
        // and what it started is then given time to finish.
        test::runTask(controller.flowMeterPipePageLoader(bench.context, bench.device), bench.time);
        bench.settle();
    }
    static Shown shownOf(const FlowMeterPipeState& s) {
        if (s.status != ProcessStatus::success) {
            // Four entries without a value, so the result still has one per field when the load
            // failed.
            return Shown(4);
        }
        return {textOf(s.innerDiameterText), textOf(s.outerDiameterText), textOf(s.wallThicknessText),
                textOf(s.linerThicknessText)};
    }
    void load(Bench& bench) override {
        m_controller = std::make_unique<FlowMeterPipeController>(bench.holder);
        loadInto(*m_controller, bench);
    }
    Shown shown() const override { return shownOf(m_controller->state()); }
    Shown freshShown(Bench& bench) override {
        FlowMeterPipeController fresh(bench.holder);
        loadInto(fresh, bench);
        return shownOf(fresh.state());
    }
    // The pipe page writes each length as it is typed: there is no save.
    void save(Bench&) override {}
    bool typeAndSave(Bench& bench, int field, double value) override {
        // A copy of the state, so the check and the liner test see the page as it was before the
        // events below change it.
        const FlowMeterPipeState s = m_controller->state();
        // The liner thickness can be typed only when a liner is chosen; otherwise the step counts
        // as not typed.
        if (s.status != ProcessStatus::success || (field == 3 && !lined(bench, s))) {
            return false;
        }
        static const PipeField which[] = {PipeField::innerDiameter, PipeField::outerDiameter,
                                          PipeField::wallThickness, PipeField::linerThickness};
        const QString text = QString::fromStdString(typedText(value, 1));
        const EditableTextModel models[] = {s.innerDiameterText, s.outerDiameterText, s.wallThicknessText,
                                            s.linerThicknessText};
        models[field]->text = text.toStdString();
        const auto check = checkPipeGeometry(bench.context, s, which[field], text);
        // Kept for following(), which tells from these events whether a second length was to be
        // written along with the typed one.
        m_events = check.events;
        if (check.message) {
            // The page shows why the length cannot be: nothing to write.
            return false;
        }
        for (const auto& event : check.events) {
            // Each kind of event is its own type, so the visit picks the fitting add() for
            // whichever one the variant holds.
            std::visit([this](const auto& e) { m_controller->add(e); }, event);
        }
        bench.settle();
        return true;
    }
    double typedValue(std::mt19937& rng, int field) const override {
        static const double ranges[][2] = {{30, 400}, {60, 500}, {1, 20}, {0.5, 5}};
        return typedIn(rng, ranges[field][0], ranges[field][1], 1);
    }
    // The length that follows a typed one is computed from what the instrument holds, every digit of it.
    std::vector<std::pair<int, Bytes>> following(Bench& bench, int field, double value) override {
        // Whether a liner is fitted decides if its thickness counts towards the expected diameter.
        const bool withLiner = lined(bench, m_controller->state());
        // A thickness carries the outer diameter that follows it; a diameter comes with the other one.
        const bool follows = field >= 2 ? !m_events.empty() : m_events.size() > 1;
        if (!follows) {
            return {};
        }
        // Emptied after use, so the events of this step cannot be taken for those of a later one.
        m_events.clear();
        // Uses the lengths noted before the step, because the instrument has already taken the new
        // ones by now. A liner of 2 adds 4 to the diameter, one layer on each side.
        const double linerPart = withLiner ? 2 * m_heldBefore[3] : 0;
        // With inner 100, wall 5 and liner 2, typing inner 200 expects outer 214, typing outer 120
        // expects inner 106, and typing wall 6 expects outer 116. The last case needs no liner
        // test, since a liner thickness is typed only on a lined pipe.
        switch (field) {
        case 0:
            return {{1, floatBytes(value + linerPart + 2 * m_heldBefore[2])}};
        case 1:
            return {{0, floatBytes(value - linerPart - 2 * m_heldBefore[2])}};
        case 2:
            return {{1, floatBytes(m_heldBefore[0] + linerPart + 2 * value)}};
        default:
            return {{1, floatBytes(m_heldBefore[0] + 2 * value + 2 * m_heldBefore[2])}};
        }
    }
    // Has to be called before each step, which run() does. Afterwards the typed value would
    // already stand in the instrument, and the expected diameter could not be worked out from the
    // old lengths.
    void noteHeld() {
        for (int i = 0; i < 4; ++i) {
            m_heldBefore[i] = floatOf(fieldBytes(*m_meter, m_fields[static_cast<std::size_t>(i)]));
        }
    }

private:
    static bool lined(Bench& bench, const FlowMeterPipeState& s) {
        // Compares display names in the page's language, so both sides must come from the same
        // localization.
        return QString::fromStdString(s.linerMaterialName) != linerDisplayNames(bench.context).at("No liner");
    }

    std::vector<Field> m_fields;
    std::shared_ptr<test::FlowMeterSimulator> m_meter;
    std::unique_ptr<FlowMeterPipeController> m_controller;
    std::vector<PipeGeometryEvent> m_events;
    double m_heldBefore[4] = {};
};

// ---- Force gauge data-logger limits ----

class LoggerLimitsFamily : public Family {
public:
    // The first generation keeps one byte in front of each limit inside the same setting, hence
    // offset 1. The second keeps the limit at the start of a setting of its own, and the write
    // code is one below the read code.
    explicit LoggerLimitsFamily(bool firstGeneration) : m_firstGeneration(firstGeneration) {
        const std::uint8_t group = firstGeneration ? 0x10 : 0x80;
        if (firstGeneration) {
            m_fields = {{"start limit", {group, 0x1A}, 1, 4, {group, 0x0A}},
                        {"stop limit", {group, 0x1B}, 1, 4, {group, 0x0B}}};
        } else {
            m_fields = {{"start limit", {group, 0x1F}, 0, 4, {group, 0x1E}},
                        {"stop limit", {group, 0x21}, 0, 4, {group, 0x20}}};
        }
    }
    bool plug(Bench& bench, std::mt19937& rng) override {
        auto identity = test::searchIdentity("Halden Calder", 1);
        identity.firmware = m_firstGeneration ? Bytes{1, 9, 9} : Bytes{2, 10, 3};
        m_gauge = std::make_shared<test::ForceGaugeSimulator>(identity);
        const std::uint8_t group = m_firstGeneration ? 0x10 : 0x80;
        // Force units that need no area: grams to kilonewtons.
        const auto unit = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 5)(rng));
        m_gauge->setSetting({group, 0x11}, {unit});
        Bytes gravity{0};
        test::appendFloats(gravity, {uniform(rng, 9.8, 9.9999)});
        m_gauge->setSetting({group, 0x14}, gravity);
        for (const bool start : {true, false}) {
            Bytes limit = floatBytes(uniform(rng, 1, 500));
            // Four zero bytes follow the float, so the setting has 8 bytes. The field covers the
            // first 4, which are the limit itself.
            limit.insert(limit.end(), 4, 0);
            if (m_firstGeneration) {
                Bytes condition{2};
                condition.insert(condition.end(), limit.begin(), limit.end());
                m_gauge->setSetting({group, static_cast<std::uint8_t>(start ? 0x1A : 0x1B)}, condition);
            } else {
                m_gauge->setSetting({group, static_cast<std::uint8_t>(start ? 0x1F : 0x21)}, limit);
                // The second generation keeps apart, in another group, what the first puts in the
                // byte before the limit.
                m_gauge->setSetting({0x05, static_cast<std::uint8_t>(start ? 0x0A : 0x0C)}, {3});
            }
        }
        m_released = false;
        return bench.find("Halden Calder", m_gauge);
    }
    std::shared_ptr<test::FamilySimulator> simulator() const override { return m_gauge; }
    const std::vector<Field>& fields() const override { return m_fields; }
    std::vector<std::pair<Bytes, bool>> spoilable() const override {
        const std::uint8_t group = m_firstGeneration ? 0x10 : 0x80;
        // Neither limit is marked as holding several values, so the limits are cut by a byte,
        // emptied or silenced, but not shortened by a whole value.
        return {{m_fields[0].readCode, false}, {m_fields[1].readCode, false}, {{group, 0x14}, false}};
    }
    // A first-generation condition read that gives nothing reads as manual, and a save writes manual over
    // it: left out here (the limit inside a short condition is what these runs look at).
    bool spoilAllowed(const Bytes& code, Spoil how) const override {
        // On the first generation a condition may lose just its last byte: 9 bytes become 8, and
        // the limit in bytes 1 to 4 is still whole. The gravity read may be spoiled in each way
        // that can be drawn for it.
        return !m_firstGeneration || code == Bytes{0x10, 0x14} || how == Spoil::byteShort;
    }
    static void loadInto(DataLoggerSamplingController& controller, Bench& bench) {
        controller.add(DataLoggerSamplingRequested{bench.device});
        bench.waitFor([&] { return controller.state().status != ProcessStatus::loading; });
    }
    static Shown shownOf(const DataLoggerSamplingState& s) {
        Shown shown;
        // Start comes before stop, as in m_fields. Pointers avoid copying the two conditions.
        for (const auto* condition : {&s.startCondition, &s.stopCondition}) {
            std::optional<std::string> text;
            if (s.status == ProcessStatus::success && *condition && (*condition)->mode == DataLoggerMode::limit) {
                // A limit may be held as a number or as text. Other contents, and conditions in
                // another mode, leave the entry without a value.
                if (const auto* number = std::get_if<double>(&(*condition)->additionalData)) {
                    // The exact number is taken and not a rounded one, so a unit change that loses
                    // digits shows as a difference from a fresh load.
                    text = exactNumberText(*number);
                } else if (const auto* typed = std::get_if<std::string>(&(*condition)->additionalData)) {
                    text = *typed;
                }
            }
            shown.push_back(text);
        }
        return shown;
    }
    void load(Bench& bench) override {
        m_controller = std::make_unique<DataLoggerSamplingController>(bench.holder);
        loadInto(*m_controller, bench);
    }
    Shown shown() const override { return shownOf(m_controller->state()); }
    Shown freshShown(Bench& bench) override {
        DataLoggerSamplingController fresh(bench.holder);
        loadInto(fresh, bench);
        return shownOf(fresh.state());
    }
    int modeChoices() const override { return 2; }
    // Changes the stop condition alone. Both picks lead away from the limit mode, so the stop
    // limit can be typed again only after a reload that finds it still set.
    void changeMode(Bench& bench, int pick) override {
        if (m_controller->state().status != ProcessStatus::success) {
            return;
        }
        m_controller->add(LoggingStopModeSelected{pick == 0 ? DataLoggerMode::manual : DataLoggerMode::dateAndTime});
        // Stays set for the rest of the run: a later save may write the new mode over the old
        // limit, and the stop field's bytes are no longer held to their former value.
        m_released = true;
        bench.settle();
    }
    void save(Bench& bench) override {
        // After a failed load there are no conditions to write.
        if (m_controller->state().status == ProcessStatus::failure) {
            return;
        }
        test::runTask(m_controller->saveLoggingConditions(), bench.time);
        bench.settle();
    }
    bool typeAndSave(Bench& bench, int field, double value) override {
        const auto& s = m_controller->state();
        const auto& condition = field == 0 ? s.startCondition : s.stopCondition;
        if (s.status != ProcessStatus::success || !condition || condition->mode != DataLoggerMode::limit) {
            return false;
        }
        // The value goes to the controller as a number, so no text formatting lies between what
        // was drawn and what is saved.
        m_controller->add(LoggingLimitEdited{value, field == 0 ? DataLoggerCondition::start : DataLoggerCondition::stop});
        save(bench);
        return true;
    }
    double typedValue(std::mt19937& rng, int) const override { return typedIn(rng, 1, 400, 2); }
    bool released(int field) const override { return field == 1 && m_released; }

private:
    bool m_firstGeneration;
    bool m_released = false;
    std::vector<Field> m_fields;
    std::shared_ptr<test::ForceGaugeSimulator> m_gauge;
    std::unique_ptr<DataLoggerSamplingController> m_controller;
};

// ---- Cable tester ----

class CableFamily : public Family {
public:
    // Offset and size are both 0, so the comparison covers the whole setting, which is this page's
    // single field.
    CableFamily() { m_fields = {{"offset", test::CableTesterSimulator::kOffsetRead, 0, 0, {0x11, 0x0C}}}; }
    bool plug(Bench& bench, std::mt19937& rng) override {
        m_tester = std::make_shared<test::CableTesterSimulator>(test::searchIdentity("Norvell-Yuna 1", 1));
        m_tester->setSetting(test::CableTesterSimulator::kOffsetRead, floatBytes(uniform(rng, -9, 9)));
        m_tester->setSetting(test::CableTesterSimulator::kUnitRead,
                             {static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 1)(rng))});
        return bench.find("Norvell-Yuna 1", m_tester);
    }
    std::shared_ptr<test::FamilySimulator> simulator() const override { return m_tester; }
    const std::vector<Field>& fields() const override { return m_fields; }
    std::vector<std::pair<Bytes, bool>> spoilable() const override {
        return {{test::CableTesterSimulator::kOffsetRead, false}, {test::CableTesterSimulator::kUnitRead, false}};
    }
    static void loadInto(CustomCableController& controller, Bench& bench) {
        controller.add(CableSettingsLoadRequested{bench.device});
        bench.waitFor([&] { return controller.state().status != ProcessStatus::loading; });
    }
    static Shown shownOf(const CustomCableState& s) {
        // A load can succeed without giving the offset, so its presence is tested apart from the
        // status.
        if (s.status != ProcessStatus::success || !s.offsetMetres) {
            return Shown(1);
        }
        return {s.offsetText};
    }
    void load(Bench& bench) override {
        m_controller = std::make_unique<CustomCableController>(bench.holder);
        loadInto(*m_controller, bench);
    }
    Shown shown() const override { return shownOf(m_controller->state()); }
    Shown freshShown(Bench& bench) override {
        CustomCableController fresh(bench.holder);
        loadInto(fresh, bench);
        return shownOf(fresh.state());
    }
    int unitChoices() const override { return 2; }
    void changeUnit(Bench& bench, int pick) override {
        // A page that did not load keeps its unit, and the step changes nothing.
        if (m_controller->state().status != ProcessStatus::success) {
            return;
        }
        m_controller->add(CableLengthUnitChanged{pick == 0 ? "m" : "ft"});
        bench.settle();
    }
    void save(Bench& bench) override {
        if (m_controller->state().status == ProcessStatus::success) {
            m_controller->add(CableOffsetSaveRequested{});
            bench.settle();
        }
    }
    bool typeAndSave(Bench& bench, int, double value) override {
        if (m_controller->state().status != ProcessStatus::success) {
            return false;
        }
        // Typing goes through an event that carries the text, where other pages have a text model
        // to write into. It must come before the save, which takes what was edited.
        m_controller->add(CableOffsetEdited{typedText(value, 1)});
        m_controller->add(CableOffsetSaveRequested{});
        bench.settle();
        return true;
    }
    double typedValue(std::mt19937& rng, int) const override { return typedIn(rng, -9.9, 9.9, 1); }

private:
    std::vector<Field> m_fields;
    std::shared_ptr<test::CableTesterSimulator> m_tester;
    std::unique_ptr<CustomCableController> m_controller;
};

// ---- Moisture meter ----

class MoistureFamily : public Family {
public:
    MoistureFamily() {
        // The temperature follows one leading byte, which says that the compensation is manual, so
        // the field starts at offset 1.
        m_fields = {{"manual temperature", test::MoistureMeterSimulator::kCompensationRead, 1, 4, {0x10, 0x04}}};
    }
    bool plug(Bench& bench, std::mt19937& rng) override {
        m_meter = std::make_shared<test::MoistureMeterSimulator>(test::searchIdentity("Norvell-Elva 2", 1));
        Bytes compensation{1}; // manual
        test::appendFloats(compensation, {uniform(rng, -10, 60)});
        m_meter->setSetting(test::MoistureMeterSimulator::kCompensationRead, compensation);
        m_meter->setSetting(test::MoistureMeterSimulator::kTemperatureUnitRead,
                            {static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 1)(rng))});
        return bench.find("Norvell-Elva 2", m_meter);
    }
    std::shared_ptr<test::FamilySimulator> simulator() const override { return m_meter; }
    const std::vector<Field>& fields() const override { return m_fields; }
    // The compensation holds a single temperature, so it is not marked as several values. A byte
    // short, its 5 bytes become 4 and the field compares the 3 that remain.
    std::vector<std::pair<Bytes, bool>> spoilable() const override {
        return {{test::MoistureMeterSimulator::kCompensationRead, false},
                {test::MoistureMeterSimulator::kTemperatureUnitRead, false}};
    }
    static void loadInto(MoistureSettingsController& controller, Bench& bench) {
        controller.add(MoistureSettingsLoadRequested{bench.device});
        bench.waitFor([&] { return controller.state().status != ProcessStatus::loading; });
    }
    // The instrument does not give its manual temperature: only a typed one shows.
    static Shown shownOf(const MoistureSettingsState& s) {
        if (s.manualCompensationTemperature.empty()) {
            return Shown(1);
        }
        // A freshly loaded controller has no typed temperature and so shows none. The read-back
        // and unit-change rules then pass over this field, while the count of writes and the check
        // of untouched bytes still apply.
        return {s.manualCompensationTemperature};
    }
    void load(Bench& bench) override {
        m_controller = std::make_unique<MoistureSettingsController>(bench.holder);
        loadInto(*m_controller, bench);
    }
    Shown shown() const override { return shownOf(m_controller->state()); }
    Shown freshShown(Bench& bench) override {
        MoistureSettingsController fresh(bench.holder);
        loadInto(fresh, bench);
        return shownOf(fresh.state());
    }
    int unitChoices() const override { return 2; }
    void changeUnit(Bench& bench, int pick) override {
        m_controller->add(MoistureTemperatureUnitSelected{bench.device, pick == 0 ? "°C" : "°F"});
        bench.settle();
    }
    void save(Bench& bench) override {
        // Sent whatever the load's outcome, so a save on a page that failed to load is tried as
        // well; a refusal is no broken rule as long as the bytes stay.
        m_controller->add(ManualCompensationSaveRequested{bench.device});
        bench.settle();
    }
    bool typeAndSave(Bench& bench, int, double value) override {
        if (m_controller->state().status != ProcessStatus::success) {
            return false;
        }
        // The mode is sent together with the temperature, matching the manual compensation the
        // instrument was given in plug().
        m_controller->add(ManualCompensationTemperatureEdited{"Manual", typedText(value, 1)});
        save(bench);
        return true;
    }
    double typedValue(std::mt19937& rng, int) const override { return typedIn(rng, -9.9, 60, 1); }

private:
    std::vector<Field> m_fields;
    std::shared_ptr<test::MoistureMeterSimulator> m_meter;
    std::unique_ptr<MoistureSettingsController> m_controller;
};

// ---- General page (a thermometer's) ----

class GeneralFamily : public Family {
public:
    GeneralFamily() {
        // The attribute name doubles as the field's name, and the write code is one above the read
        // code.
        const auto field = [](const char* attribute, std::uint8_t read) {
            return Field{attribute, {0x01, read}, 0, 0, {0x01, static_cast<std::uint8_t>(read + 1)}};
        };
        m_fields = {field("Display Brightness", 0x10), field("Screensaver Time", 0x14), field("Language", 0x16),
                    field("Auto Power Off Timer", 0x18)};
    }
    bool plug(Bench& bench, std::mt19937& rng) override {
        m_thermometer = std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 1), 4);
        for (const auto& field : m_fields) {
            // Small values from 0 to 3, one byte for each setting, as these settings are choices
            // from a list and not measured numbers.
            m_thermometer->setSetting(field.readCode,
                                      {static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 3)(rng))});
        }
        return bench.find("Norvell-Kado 2", m_thermometer);
    }
    std::shared_ptr<test::FamilySimulator> simulator() const override { return m_thermometer; }
    const std::vector<Field>& fields() const override { return m_fields; }
    std::vector<std::pair<Bytes, bool>> spoilable() const override {
        std::vector<std::pair<Bytes, bool>> reads;
        for (const auto& field : m_fields) {
            reads.emplace_back(field.readCode, false);
        }
        return reads;
    }
    void loadInto(DeviceSettingsController& controller, Bench& bench) const {
        // The request names no device; typeAndSave() later takes the one the controller has
        // selected.
        controller.add(DeviceSettingsRequested{});
        bench.waitFor([&] { return controller.state().status != ProcessStatus::loading; });
    }
    Shown shownOf(const DeviceSettingsState& s) const {
        Shown shown;
        for (const auto& field : m_fields) {
            const auto found = s.values.find(field.name);
            // A value counts as given when the load succeeded, the attribute is present and its
            // text is not the "not available" entry. Without the last test that entry would be
            // compared as if the instrument had answered it.
            const bool given = s.status == ProcessStatus::success && found != s.values.end() &&
                               found->second != valuemaps::kNotAvailable;
            shown.push_back(given ? std::optional(found->second) : std::nullopt);
        }
        return shown;
    }
    void load(Bench& bench) override {
        m_controller = std::make_unique<DeviceSettingsController>(bench.holder);
        loadInto(*m_controller, bench);
    }
    Shown shown() const override { return shownOf(m_controller->state()); }
    Shown freshShown(Bench& bench) override {
        DeviceSettingsController fresh(bench.holder);
        loadInto(fresh, bench);
        return shownOf(fresh.state());
    }
    // Every choice is written at once: the page has no save.
    void save(Bench&) override {}
    bool typeAndSave(Bench& bench, int field, double value) override {
        const auto& s = m_controller->state();
        // The update has to name a device, so without a selected one nothing can be typed.
        if (s.status != ProcessStatus::success || !s.selectedDevice) {
            return false;
        }
        const std::string& attribute = m_fields[static_cast<std::size_t>(field)].name;
        m_controller->add(DeviceSettingUpdated{*s.selectedDevice, attribute, optionOf(field, value)});
        bench.settle();
        return true;
    }
    double typedValue(std::mt19937& rng, int) const override {
        // A whole number that optionOf() wraps round the list: with 4 options, 17 selects the
        // entry at index 1. The draw therefore needs no knowledge of how long each list is.
        return std::uniform_int_distribution<int>(0, 20)(rng);
    }
    bool readsBack(const std::string& shown, int field, double value) const override {
        // The page shows an option's text, which need not be a number, so the text itself is
        // compared.
        return shown == optionOf(field, value);
    }

private:
    // The chosen entry of the attribute's options.
    std::string optionOf(int field, double value) const {
        // Looks the options up by attribute at the moment of use. An attribute without options
        // gives an empty text.
        for (const auto& setting : findDeviceSettings("Norvell-Kado 2")) {
            if (setting.attribute == m_fields[static_cast<std::size_t>(field)].name && !setting.options.empty()) {
                return setting.options[static_cast<std::size_t>(value) % setting.options.size()];
            }
        }
        return {};
    }

    std::vector<Field> m_fields;
    std::shared_ptr<test::ThermometerSimulator> m_thermometer;
    std::unique_ptr<DeviceSettingsController> m_controller;
};

// ---- The runs ----

struct Case {
    // Also the seed of the values the instrument holds, so a case carries what is needed to replay
    // it: the same values, the same spoiling and the same steps.
    unsigned seed = 0;
    int spoiled = -1; // index into spoilable(), none below 0
    Spoil spoil = Spoil::none;
    std::vector<Step> steps;
};

using FamilyMaker = std::function<std::unique_ptr<Family>()>;

// Writes a case as one readable line. The family need not be plugged in, because the names and
// codes used here are known from its construction.
std::string describe(const Family& family, const Case& c) {
    std::ostringstream out;
    out << "values of seed " << c.seed << ", ";
    if (c.spoiled < 0 || c.spoil == Spoil::none) {
        out << "no spoiled read";
    } else {
        const Bytes code = family.spoilable()[static_cast<std::size_t>(c.spoiled)].first;
        out << "read " << hexList(code) << " " << spoilName(c.spoil);
    }
    out << "; load";
    for (const auto& step : c.steps) {
        switch (step.kind) {
        case Step::Kind::reload:
            out << "; reload";
            break;
        case Step::Kind::unitChange:
            out << "; unit change " << step.pick;
            break;
        case Step::Kind::modeChange:
            out << "; stop mode change " << step.pick;
            break;
        case Step::Kind::save:
            out << "; untouched save";
            break;
        case Step::Kind::typeAndSave:
            // Four decimals are enough to show each typed value in full, since the families draw
            // them with at most that many.
            out << "; type " << typedText(step.value, 4) << " into "
                << family.fields()[static_cast<std::size_t>(step.field)].name << " and save";
            break;
        }
    }
    return out.str();
}

void spoil(test::FamilySimulator& simulator, const Bytes& code, Spoil how) {
    // A copy, changed and then put back as what the instrument holds. The short and empty kinds
    // thus alter the instrument itself, while silent leaves its bytes as they are and takes away
    // just the reply.
    Bytes held = simulator.setting(code);
    switch (how) {
    case Spoil::none:
        return;
    case Spoil::silent:
        simulator.setFault(code, Fault::noReply);
        return;
    case Spoil::empty:
        held.clear();
        break;
    case Spoil::byteShort:
        // The length is tested first, because subtracting from 0 would wrap round to a huge size.
        held.resize(held.empty() ? 0 : held.size() - 1);
        break;
    case Spoil::valueShort:
        // A value is 4 bytes. A setting shorter than that is emptied.
        held.resize(held.size() < 4 ? 0 : held.size() - 4);
        break;
    }
    simulator.setSetting(code, held);
}

// Runs the case; the first broken rule, none when all held.
std::optional<std::string> run(const FamilyMaker& make, const Case& c) {
    auto family = make();
    Bench bench;
    // Depends on the seed alone and has its own generator, so dropping steps while shrinking does
    // not change what the instrument holds.
    std::mt19937 values(c.seed);
    if (!family->plug(bench, values)) {
        return "the instrument was not found";
    }
    auto& simulator = *family->simulator();
    // Spoiled after the search, so the instrument is still found, and before the first load, so
    // that load already meets the spoiled read.
    if (c.spoiled >= 0) {
        spoil(simulator, family->spoilable()[static_cast<std::size_t>(c.spoiled)].first, c.spoil);
    }
    family->load(bench);
    // The answer is dropped on purpose. The log may hold refusals of earlier runs in this test,
    // and this call makes them the starting count, so the first step is not blamed for them.
    bench.refused();
    const auto& fields = family->fields();
    std::vector<bool> typedFields(fields.size(), false);
    std::vector<Bytes> expected;
    for (const auto& field : fields) {
        // Taken after the spoiling, so a setting that was cut short is expected to stay short
        // until something is typed there.
        expected.push_back(fieldBytes(simulator, field));
    }
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
        const Step& step = c.steps[n];
        const std::string at = "after step " + std::to_string(n + 1) + ": ";
        // The write count below has to cover this step alone.
        simulator.clearRequests();
        if (auto* pipe = dynamic_cast<FlowPipeFamily*>(family.get())) {
            pipe->noteHeld();
        }
        bool typed = false;
        switch (step.kind) {
        case Step::Kind::reload:
            family->load(bench);
            break;
        case Step::Kind::unitChange:
            family->changeUnit(bench, step.pick);
            break;
        case Step::Kind::modeChange:
            family->changeMode(bench, step.pick);
            break;
        case Step::Kind::save:
            family->save(bench);
            break;
        case Step::Kind::typeAndSave:
            typed = family->typeAndSave(bench, step.field, step.value);
            break;
        }
        // Asked after every step, typed or not, so that a refusal in an untouched save is used up
        // here and not charged to the next typed one.
        const bool refused = bench.refused();
        if (typed) {
            // Set even if the save was refused, because the page keeps the typed text in its own
            // form either way.
            typedFields[static_cast<std::size_t>(step.field)] = true;
        }
        // A refused save skips this block, and the expected bytes are not updated. The check
        // further down then demands that the refusal left the instrument as it was.
        if (typed && !refused) {
            const auto f = static_cast<std::size_t>(step.field);
            // (b) written once, and it reads back as typed (a spoiled read shows nothing of it again).
            const std::size_t writes = writesOf(simulator, fields[f].writeCode);
            if (writes != 1) {
                return at + fields[f].name + " typed and saved was written " + std::to_string(writes) + " times";
            }
            const auto fresh = family->freshShown(bench);
            if (fresh[f] && !family->readsBack(*fresh[f], step.field, step.value)) {
                return at + fields[f].name + " typed as " + typedText(step.value, 4) + " reads back as " +
                       *fresh[f];
            }
            // From here on the bytes just written are the ones to keep; that they mean the typed
            // value was shown by the read-back above.
            expected[f] = fieldBytes(simulator, fields[f]);
            for (const auto& [other, bytes] : family->following(bench, step.field, step.value)) {
                const auto o = static_cast<std::size_t>(other);
                const Bytes held = fieldBytes(simulator, fields[o]);
                // Two outcomes are accepted: the companion field kept its bytes, or it holds the
                // computed ones exactly. Something near the computed length fails, as it would
                // mean the sum was done with rounded numbers.
                if (held != expected[o] && held != bytes) {
                    return at + fields[o].name + " following " + fields[f].name + " holds " + hexList(held) +
                           " instead of " + hexList(bytes) + " (" + exactNumberText(floatOf(bytes)) + ")";
                }
                expected[o] = held;
            }
        }
        // (a) and (d): nothing else changed on the instrument, unread fields included.
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const Bytes now = fieldBytes(simulator, fields[f]);
            if (family->released(static_cast<int>(f))) {
                // The field's bytes may change now, so whatever they are becomes the new
                // expectation.
                expected[f] = now;
            } else if (now != expected[f]) {
                return at + "untouched " + fields[f].name + " changed from " + hexList(expected[f]) + " to " +
                       hexList(now);
            }
        }
        // (c) what a unit change shows is what a fresh load shows.
        if (step.kind == Step::Kind::unitChange) {
            // The page's own view is read before the fresh controller loads, so it is the view the
            // unit change left behind.
            const Shown shown = family->shown();
            const Shown fresh = family->freshShown(bench);
            // A field the page could not show (its part failed to load) may show after the reload, and one
            // whose read is spoiled shows nothing after it; a typed text keeps its own form, so its number
            // is compared.
            for (std::size_t f = 0; f < fields.size(); ++f) {
                if (!shown[f] || !fresh[f]) {
                    continue;
                }
                // Untouched fields must match letter for letter. For a typed one, "12.5" and
                // "12.50" are the same number in two forms, so each text is tested against the
                // other's number with its own decimals.
                const bool same = typedFields[f] ? showsValue(*fresh[f], typedNumber(*shown[f])) &&
                                                       showsValue(*shown[f], typedNumber(*fresh[f]))
                                                 : shown[f] == fresh[f];
                if (!same) {
                    return at + fields[f].name + " shows " + shown[f].value_or("not available") +
                           " after the unit change, " + fresh[f].value_or("not available") + " after a reload";
                }
            }
        }
    }
    return std::nullopt;
}

// Builds a case from what the family knows without an instrument: its fields, spoilable reads and
// numbers of choices. Typed values are still missing afterwards and come from drawValues().
Case generate(const Family& family, unsigned seed) {
    // Derived from the seed, so that the steps and the held values come from different random
    // streams: seed 1 starts this one at 7936. Unsigned arithmetic wraps without harm for large
    // seeds.
    std::mt19937 rng(seed * 7919u + 17u);
    Case c;
    c.seed = seed;
    const auto spoilable = family.spoilable();
    // -1 stands for no spoiled read and is as likely as each single read. With five reads, one
    // case in six is left unspoiled.
    const int choice = std::uniform_int_distribution<int>(-1, static_cast<int>(spoilable.size()) - 1)(rng);
    if (choice >= 0) {
        c.spoiled = choice;
        // The cast below relies on the order of Spoil: 1 to 3 are silent, empty and a byte short,
        // and 4, a value short, is drawn only for reads that hold several values.
        const int kinds = spoilable[static_cast<std::size_t>(choice)].second ? 4 : 3;
        c.spoil = static_cast<Spoil>(std::uniform_int_distribution<int>(1, kinds)(rng));
        if (!family.spoilAllowed(spoilable[static_cast<std::size_t>(choice)].first, c.spoil)) {
            c.spoiled = -1;
            c.spoil = Spoil::none;
        }
    }
    const int length = std::uniform_int_distribution<int>(1, 6)(rng);
    const int fields = static_cast<int>(family.fields().size());
    for (int i = 0; i < length; ++i) {
        Step step;
        // Sets the mix of steps. With units, reloads get one tenth and unit changes, saves and
        // typed saves three tenths each. With modes and no units, mode changes get four tenths and
        // saves two. With neither, the unused shares fall to saves, which then get six tenths.
        const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
        if (kind < 1) {
            step.kind = Step::Kind::reload;
        } else if (kind < 4 && family.unitChoices() > 0) {
            step.kind = Step::Kind::unitChange;
            step.pick = std::uniform_int_distribution<int>(0, family.unitChoices() - 1)(rng);
        } else if (kind < 5 && family.modeChoices() > 0) {
            step.kind = Step::Kind::modeChange;
            step.pick = std::uniform_int_distribution<int>(0, family.modeChoices() - 1)(rng);
        } else if (kind < 7) {
            step.kind = Step::Kind::save;
        } else {
            step.kind = Step::Kind::typeAndSave;
            step.field = std::uniform_int_distribution<int>(0, fields - 1)(rng);
        }
        c.steps.push_back(step);
    }
    return c;
}

// Fills in the typed values: they depend on the unit shown when they are typed, so each is drawn while
// the case is generated and kept through shrinking.
void drawValues(const Family& family, Case& c) {
    // A third stream, again fixed by the seed. The numbers are drawn in the order of the steps and
    // stored in them, so removing a step later does not shift the values of the others.
    std::mt19937 rng(c.seed * 104729u + 3u);
    for (auto& step : c.steps) {
        if (step.kind == Step::Kind::typeAndSave) {
            step.value = family.typedValue(rng, step.field);
        }
    }
}

// Drops steps (and the spoiled read) while the case still fails.
Case shrink(const FamilyMaker& make, Case failing, std::string& failure) {
    // Passes are repeated until one removes nothing, because a step that was needed may become
    // superfluous once another is gone. Each success leaves fewer steps or no spoiled read, so the
    // loop ends.
    bool smaller = true;
    while (smaller) {
        smaller = false;
        // Goes from the last step to the first, testing before the decrement so the unsigned index
        // cannot fall below 0: with three steps it takes 2, 1, 0. Removing a step leaves the
        // indices still to come valid.
        for (std::size_t i = failing.steps.size(); i-- > 0;) {
            Case candidate = failing;
            candidate.steps.erase(candidate.steps.begin() + static_cast<std::ptrdiff_t>(i));
            // Any broken rule counts, even another than the first one found, so the message is
            // replaced together with the case and the two stay in agreement.
            if (auto broken = run(make, candidate)) {
                failing = candidate;
                failure = *broken;
                smaller = true;
            }
        }
        // Tried after the steps: a failure that remains with unspoiled reads is simpler to follow.
        if (failing.spoiled >= 0) {
            Case candidate = failing;
            candidate.spoiled = -1;
            candidate.spoil = Spoil::none;
            if (auto broken = run(make, candidate)) {
                failing = candidate;
                failure = *broken;
                smaller = true;
            }
        }
    }
    return failing;
}

int sequenceCount() {
    if (const char* count = std::getenv("HC_SETTINGS_SEQUENCES")) {
        // Text that is not a number becomes 0 in atoi, and the lower bound then still runs one
        // sequence.
        return std::max(1, std::atoi(count));
    }
    // Seeds count up from 1, so a larger count from the environment repeats these same sequences
    // and adds further ones.
    return 40;
}

// Gives each test its own log, freshly loaded device configurations and an English interface, then
// runs generated cases for the family that the test names.
class GeneratedSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is reset before its file is created in the temporary folder, and the path is
        // handed to Bench before a run can ask for refusals.
        resetLogForTests();
        createLogFile(m_logs.path());
        Bench::logFile = m_logs.path() / kLogFileName;
        // Emptied first, so the test starts from the loaded configurations alone and not from
        // entries left by another test.
        deviceConfigurations().clear();
        loadDeviceConfigurations();
    }
    void TearDown() override {
        deviceConfigurations().clear();
        // Runs before the fixture's members are destroyed, so the log is reset before its
        // temporary folder goes.
        resetLogForTests();
    }

    void check(const FamilyMaker& make) {
        // Used to generate and describe cases and not plugged in; each run makes a family of its
        // own, so no controller or instrument passes from one run to another.
        const auto family = make();
        for (int i = 0; i < sequenceCount(); ++i) {
            Case c = generate(*family, static_cast<unsigned>(i + 1));
            // Typed values are drawn per unit: the family's own ranges with a controller not yet loaded.
            drawValues(*family, c);
            if (auto broken = run(make, c)) {
                std::string failure = *broken;
                const Case shortest = shrink(make, c, failure);
                ADD_FAILURE() << "sequence " << i + 1 << " broke a rule: " << failure << "\nshortest: "
                              << describe(*family, shortest);
                // ADD_FAILURE records the failure and carries on, so the return is what stops at
                // the first failing sequence. Each further one would need its own round of
                // shrinking.
                return;
            }
        }
    }

    test::TempDir m_logs;
    // Lives as long as the fixture, so display names such as that of the missing liner resolve in
    // one language throughout a test.
    LocalizationScope m_localization{qApp, AppLocale("en")};
};

// The flag selects the group, the firmware and the area codes together, so the two generations
// share their rules but not their addresses.
TEST_F(GeneratedSettingsTest, ForceGaugeFirstGeneration) {
    check([] { return std::make_unique<ForceGaugeFamily>(true); });
}

TEST_F(GeneratedSettingsTest, ForceGaugeSecondGeneration) {
    check([] { return std::make_unique<ForceGaugeFamily>(false); });
}

TEST_F(GeneratedSettingsTest, Thermometer) {
    check([] { return std::make_unique<ThermometerFamily>(); });
}

TEST_F(GeneratedSettingsTest, FlowMeterPipe) {
    check([] { return std::make_unique<FlowPipeFamily>(); });
}

// Conditions here keep mode and limit in one setting, so a typed limit is written back together
// with the byte before it.
TEST_F(GeneratedSettingsTest, DataLoggerLimitsFirstGeneration) {
    check([] { return std::make_unique<LoggerLimitsFamily>(true); });
}

// The limits are separate from the mode here, so their reads can also go silent or come back
// empty, which the first generation's runs leave out.
TEST_F(GeneratedSettingsTest, DataLoggerLimitsSecondGeneration) {
    check([] { return std::make_unique<LoggerLimitsFamily>(false); });
}

TEST_F(GeneratedSettingsTest, CableTester) {
    check([] { return std::make_unique<CableFamily>(); });
}

TEST_F(GeneratedSettingsTest, MoistureMeter) {
    check([] { return std::make_unique<MoistureFamily>(); });
}

// Covers choices instead of numbers: no units, no save of its own, and a read-back that compares
// the option's text.
TEST_F(GeneratedSettingsTest, GeneralPage) {
    check([] { return std::make_unique<GeneralFamily>(); });
}

} // namespace generated
} // namespace
} // namespace hc
