// The general on-device settings through the family simulators: every write read back (also under the
// cable tester's own codes and through the data logger's own clock), the codes the arguments become,
// the defaults of silent reads, and writes that fail when the instrument did not take them.
#include <functional>

#include "app/drivers/data_logger_driver.h"
#include "app/drivers/driver_families.h"
#include "app/drivers/serial_driver.h"
#include "tests/drivers/driver_fixture.h"
#include "tests/support/simulators/data_logger_simulator.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/simulators/vibration_meter_simulator.h"

namespace hc {
namespace {

using namespace test;

SimulatedIdentity settingsIdentity(std::string name) {
    return searchIdentity(std::move(name), 2);
}

// The parts below the year all differ and are single digits, so swapped fields or missing zero
// padding would show in the text. The year gives 24 counted from 2000 and 124 counted from 1900.
const DateTime kFifthOfMarch(2024, 3, 5, 7, 8, 9);

class GeneralSettingsTest : public DriverFixture {
protected:
    // Attaches the simulator to the port before the driver is created for the same port name. The
    // cast yields null when the model name leads to a driver outside the serial family; that is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<SerialDriver> driverFor(std::shared_ptr<FamilySimulator> simulator,
                                            const std::string& model, Delivery delivery = Delivery::whole) {
        attach(std::move(simulator), delivery);
        auto driver = std::dynamic_pointer_cast<SerialDriver>(createDriver(kDriverPort, model));
        EXPECT_TRUE(driver) << model;
        return driver;
    }
    // Keeps the simulator under its own type in m_thermometer, so a test can plant settings and
    // faults in it after the driver exists. Calling it again replaces that simulator.
    std::shared_ptr<SerialDriver> thermometer() {
        m_thermometer = std::make_shared<ThermometerSimulator>(settingsIdentity("Norvell-Kado 2"), 4);
        return driverFor(m_thermometer, "Norvell-Kado 2");
    }
    // The bytes appended to the last request with that code.
    Bytes appendedTo(const Bytes& code) const {
        // Stays empty when the code was never requested, so an expected non-empty value also
        // proves that the request went out.
        Bytes appended;
        for (const auto& request : port->simulator->requests()) {
            if (request.code == code) {
                appended = request.appended;
            }
        }
        return appended;
    }

    std::shared_ptr<ThermometerSimulator> m_thermometer;
};

struct FamilyCase {
    std::string model;
    // A factory rather than an instance: the simulator is built when its case runs, and no state
    // carries over from one case to another.
    std::function<std::shared_ptr<FamilySimulator>()> simulator;
};

TEST_F(GeneralSettingsTest, EveryWriteReadsBackThroughEachFamilyUnderChunkedDelivery) {
    const std::vector<FamilyCase> families = {
        {"Norvell-Kado 2",
         [] { return std::make_shared<ThermometerSimulator>(settingsIdentity("Norvell-Kado 2"), 4); }},
        {"Norvell-Kado 9",
         [] { return std::make_shared<ThermometerSimulator>(settingsIdentity("Norvell-Kado 9"), 12); }},
        {"Norvell-Riva 5",
         [] { return std::make_shared<FlowMeterSimulator>(settingsIdentity("Norvell-Riva 5")); }},
        {"Norvell-Brio Q",
         [] { return std::make_shared<ForceGaugeSimulator>(settingsIdentity("Norvell-Brio Q")); }},
        // Its own codes: a shared code would go unanswered.
        {"Norvell-Yuna 1",
         [] { return std::make_shared<CableTesterSimulator>(settingsIdentity("Norvell-Yuna 1")); }},
    };
    for (const auto& family : families) {
        SCOPED_TRACE(family.model);
        auto driver = driverFor(family.simulator(), family.model, Delivery::bytes64);
        // The nine writes come before the first read. A write that landed in another setting's
        // place would therefore show up in the reads, which writing and reading in pairs could
        // hide.
        runTask(driver->setDateTime(kFifthOfMarch));
        runTask(driver->setDateFormat("YYYYMMDD"));
        runTask(driver->setTimeFormat("H12"));
        runTask(driver->setDecimalSeparator("Comma [,]"));
        runTask(driver->setLanguage("Polski"));
        // The two brightness values differ, as do the two timers below, so that a mix-up between
        // display and screensaver or between the timers cannot pass.
        runTask(driver->writeDisplayBrightness(33));
        runTask(driver->writeScreensaverBrightness(7));
        runTask(driver->writeScreensaverTimer(3));
        runTask(driver->writeAutoPowerOffTimer(15));

        EXPECT_EQ(runTask(driver->getDateTime()), "2024-03-05T07:08:09");
        EXPECT_EQ(runTask(driver->getDateFormat()), "YYYYMMDD");
        EXPECT_EQ(runTask(driver->getTimeFormat()), "H12");
        EXPECT_EQ(runTask(driver->getDecimalSeparator()), "Comma [,]");
        EXPECT_EQ(runTask(driver->getLanguage()), "Polski");
        EXPECT_EQ(runTask(driver->readDisplayBrightness()), 33);
        EXPECT_EQ(runTask(driver->readScreensaverBrightness()), 7);
        EXPECT_EQ(runTask(driver->readScreensaverTimer()), 3);
        EXPECT_EQ(runTask(driver->readAutoPowerOffTimer()), 15);

        // The language and separator written above are not the ones expected after the reset, so
        // these reads prove that the reset took effect.
        runTask(driver->resetDeviceSettings());
        EXPECT_EQ(runTask(driver->getLanguage()), "English");
        EXPECT_EQ(runTask(driver->getDecimalSeparator()), "Dot [.]");
        // Every operation connects and ejects; none is left open.
        EXPECT_FALSE(driver->connected());
        EXPECT_FALSE(driver->transactionActive());
    }
}

TEST_F(GeneralSettingsTest, WrittenValuesBecomeTheirCodes) {
    auto driver = thermometer();
    using Write = std::function<QCoro::Task<>(SerialDriver&)>;
    // `code` is the write code to look for among the requests, and `sent` the exact bytes that
    // must follow it.
    struct Case {
        std::string name;
        Write write;
        Bytes code;
        Bytes sent;
    };
    // Timers travel as table codes, not minutes: for power-off, 10 min is 0 and 5 min is 2. A
    // language or date format the table lacks becomes 0, and the format name is matched with its
    // case, so "ddmmyyyy" is unknown. Brightness is cut to one byte: 300 is 0x12C, which leaves
    // 0x2C = 44. The clock's first byte is 2024 - 2000 = 24 = 0x18.
    const std::vector<Case> cases = {
        {"language in the table", [](SerialDriver& d) { return d.setLanguage("Polski"); }, {0x01, 0x17}, {8}},
        {"language outside it", [](SerialDriver& d) { return d.setLanguage("Klingon"); }, {0x01, 0x17}, {0}},
        {"power-off 5 min", [](SerialDriver& d) { return d.writeAutoPowerOffTimer(5); }, {0x01, 0x19}, {2}},
        {"power-off 10 min", [](SerialDriver& d) { return d.writeAutoPowerOffTimer(10); }, {0x01, 0x19}, {0}},
        {"screensaver 3 min", [](SerialDriver& d) { return d.writeScreensaverTimer(3); }, {0x01, 0x15}, {2}},
        {"brightness low 8 bits",
         [](SerialDriver& d) { return d.writeDisplayBrightness(300); },
         {0x01, 0x11},
         {44}},
        {"unknown date format",
         [](SerialDriver& d) { return d.setDateFormat("ddmmyyyy"); },
         {0x01, 0x0D},
         {0}},
        {"time format", [](SerialDriver& d) { return d.setTimeFormat("H12"); }, {0x01, 0x0F}, {1}},
        {"separator", [](SerialDriver& d) { return d.setDecimalSeparator("Dot [.]"); }, {0x01, 0x09}, {1}},
        {"clock, years from 2000",
         [](SerialDriver& d) { return d.setDateTime(kFifthOfMarch); },
         {0x01, 0x0B},
         {0x18, 0x03, 0x05, 0x07, 0x08, 0x09}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runTask(c.write(*driver));
        // One driver serves the whole list and some cases share a code. The lookup returns the
        // last matching request, so each case is compared with its own write.
        EXPECT_EQ(appendedTo(c.code), c.sent);
    }
}

// Texts answer their default without a reply; a number, or a timer code the table lacks, is no value
// ("none"), never a default shown as the instrument's.
TEST_F(GeneralSettingsTest, ReadsDecodeTheirByteAndAnswerTheirDefaultWhenTheInstrumentIsSilent) {
    auto driver = thermometer();
    using Read = std::function<std::string(SerialDriver&)>;
    // Runs the read to its end and keeps "no value" apart from a real number: 0 would come out as
    // "0", an empty optional as "none".
    auto number = [this](QCoro::Task<std::optional<int>> task) {
        const std::optional<int> value = runTask(std::move(task));
        return value ? std::to_string(*value) : std::string("none");
    };
    auto text = [this](QCoro::Task<std::string> task) { return runTask(std::move(task)); };
    struct Case {
        Bytes code;
        // Tells the loop what to do with the instrument: a value is stored under the code before
        // the read, and an empty optional switches the code to silence.
        std::optional<Bytes> stored; // none: the instrument stays silent
        Read read;
        std::string expected;
    };
    const Read powerOff = [&](SerialDriver& d) { return number(d.readAutoPowerOffTimer()); };
    const Read dateFormat = [&](SerialDriver& d) { return text(d.getDateFormat()); };
    // These are read codes, one below the matching write code: power-off is written at 0x19 and
    // read at 0x18. The byte is looked up in the setting's table, so 3 reads as 15 minutes, while
    // 7 has no entry and gives no value. Brightness is passed on as an unsigned number, so 200
    // stays 200.
    const std::vector<Case> cases = {
        {{0x01, 0x18}, Bytes{3}, powerOff, "15"},
        {{0x01, 0x18}, Bytes{7}, powerOff, "none"},
        {{0x01, 0x18}, std::nullopt, powerOff, "none"},
        {{0x01, 0x10},
         std::nullopt,
         [&](SerialDriver& d) { return number(d.readDisplayBrightness()); },
         "none"},
        {{0x01, 0x12},
         Bytes{200},
         [&](SerialDriver& d) { return number(d.readScreensaverBrightness()); },
         "200"},
        {{0x01, 0x12},
         std::nullopt,
         [&](SerialDriver& d) { return number(d.readScreensaverBrightness()); },
         "none"},
        {{0x01, 0x0C}, Bytes{2}, dateFormat, "YYYYMMDD"},
        {{0x01, 0x0C}, Bytes{5}, dateFormat, "Unknown"},
        {{0x01, 0x0C}, std::nullopt, dateFormat, "Unknown"},
        {{0x01, 0x16}, Bytes{12}, [&](SerialDriver& d) { return text(d.getLanguage()); }, "Japanese"},
        {{0x01, 0x16}, std::nullopt, [&](SerialDriver& d) { return text(d.getLanguage()); }, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected + " from " + hexList(c.code));
        // Set in both directions, because one simulator serves the list and a silence from the
        // case before would otherwise still be in force.
        m_thermometer->setFault(c.code, c.stored ? Fault::none : Fault::noReply);
        if (c.stored) {
            m_thermometer->setSetting(c.code, *c.stored);
        }
        EXPECT_EQ(c.read(*driver), c.expected);
        EXPECT_FALSE(driver->transactionActive());
    }
    // The clock has no default: a silent clock read fails once its transaction has ended.
    m_thermometer->setFault({0x01, 0x0A}, Fault::noReply);
    EXPECT_EQ(failureOf([&] { runTask(driver->getDateTime()); }), "Exception: getDateTime: Response is null");
    EXPECT_FALSE(driver->transactionActive());
    EXPECT_FALSE(driver->connected());
}

TEST_F(GeneralSettingsTest, TheClockSkipsTheIdleWaitAndLogsItsOwnLabels) {
    auto driver = thermometer();
    runTask(driver->setDateTime(kFifthOfMarch));
    EXPECT_EQ(runTask(driver->getDateTime()), "2024-03-05T07:08:09");
    // The write is answered with a single byte 00. The read's log line shows the six clock bytes
    // in hex, starting with 18 for 2024.
    EXPECT_NE(log().find("setDateTime received 00"), std::string::npos) << log();
    EXPECT_NE(log().find("getDateTimeReq received 18,03,05,07,08,09"), std::string::npos) << log();

    // Without the idle wait a clock read fails at once while another transaction is open (at its connect
    // step, the instrument having been ejected).
    driver->_startTransaction("getRecords");
    // Drops the frames of the clock exchanges above, so that the emptiness check covers the
    // refused read alone.
    port->written.clear();
    EXPECT_EQ(failureOf([&] { runTask(driver->getDateTime()); }),
              "Exception: Transaction getRecords is active. connect wants to start");
    EXPECT_TRUE(port->written.empty());
    driver->_endTransaction("getRecords");

    // A year the block cannot hold is refused before anything is sent.
    port->written.clear();
    // The year travels as one byte counted from 2000, so 255 is the limit. 2300 would need 300,
    // which would wrap to 44 and set the year 2044.
    EXPECT_EQ(failureOf([&] { runTask(driver->setDateTime(DateTime(2300, 1, 1))); }),
              "Invalid argument(s): The year 2300 is outside 2000 to 2255");
    EXPECT_TRUE(port->written.empty());
}

TEST_F(GeneralSettingsTest, TheDataLoggerClockCountsFrom1900InsideItsInformationPackets) {
    auto simulator = std::make_shared<DataLoggerSimulator>("SN-0815", Bytes{1, 4, 7, 2}, 1);
    auto driver = driverFor(simulator, "Norvell-Moro", Delivery::bytes64);
    // Nothing has been written yet, so this is the time the simulator starts with.
    EXPECT_EQ(runTask(driver->getDateTime()), "2024-03-05T07:08:09");
    EXPECT_EQ(port->written.back(), (Bytes{0xAA, 0xCC, 0x01, 0x01, 0x02, 0x80, 0x00}));

    runTask(driver->setDateTime(DateTime(2031, 12, 24, 18, 30, 5)));
    // The date follows 0x81, 0x01 in plain binary: 2031 - 1900 = 131 = 0x83, then 0x0C, 0x18,
    // 0x12, 0x1E, 0x05 for 12, 24, 18:30:05.
    EXPECT_EQ(port->written.back(),
              (Bytes{0xAA, 0xCC, 0x01, 0x02, 0x09, 0x81, 0x01, 0x83, 0x0C, 0x18, 0x12, 0x1E, 0x05, 0x00}));
    EXPECT_EQ(simulator->clock(), (Bytes{131, 12, 24, 18, 30, 5}));
    EXPECT_EQ(runTask(driver->getDateTime()), "2031-12-24T18:30:05");

    runTask(driver->setDateTime(kFifthOfMarch));
    // The same date that the thermometer receives as 0x18 arrives here as 0x7C, since 2024 - 1900
    // = 124.
    EXPECT_EQ(simulator->clock(), (Bytes{0x7C, 0x03, 0x05, 0x07, 0x08, 0x09}));
    // No wait, connect or eject around the clock: one frame each.
    EXPECT_EQ(port->written.size(), 4u);
    EXPECT_NE(log().find("getDateTimeReq aa,cc,01,01,02,80,00"), std::string::npos) << log();

    // Its other general settings take the shared codes.
    runTask(driver->setLanguage("Dansk"));
    EXPECT_EQ(runTask(driver->getLanguage()), "Dansk");

    // One byte counted from 1900 reaches 1900 + 255 = 2155. 1899 lies just below the range and
    // would come out as -1.
    EXPECT_EQ(failureOf([&] { runTask(driver->setDateTime(DateTime(1899, 12, 31))); }),
              "Invalid argument(s): The year 1899 is outside 1900 to 2155");
}

TEST_F(GeneralSettingsTest, TheVibrationMeterConnectsAndEjectsWithItsOwnFrames) {
    auto simulator = std::make_shared<VibrationMeterSimulator>(2, Bytes{1, 10, 255}, Bytes(9, 1));
    auto driver = driverFor(simulator, "Norvell-Seno");
    runTask(driver->setTimeFormat("H12"));
    EXPECT_EQ(runTask(driver->getTimeFormat()), "H12");
    // Three frames for the write and three for the read: connect, command, eject. This has to be
    // an ASSERT, because the lines below index the list and would run past its end if frames were
    // missing.
    ASSERT_EQ(port->written.size(), 6u);
    EXPECT_EQ(port->written[0], (Bytes{0xAA, 0xCC, 0x01, 0xC0, 0x01, 0, 0, 0, 0x80}));
    EXPECT_EQ(port->written[3], (Bytes{0xAA, 0xCC, 0x01, 0xC0, 0x01, 0, 0, 0, 0x80}));
    // The command frame between the meter's own connect and eject carries the ordinary two-byte
    // read code for the time format.
    EXPECT_EQ(port->written[4], (Bytes{0xAA, 0xCC, 0x01, 0x07, 0x02, 0, 0, 0, 0x01, 0x0E}));
    EXPECT_EQ(port->written[5], (Bytes{0xAA, 0xCC, 0x01, 0xE0, 0x01, 0, 0, 0, 0x84}));
}

// One write with the two ways it can go wrong: silentText is the failure when no reply comes,
// errorText the one when the instrument answers with an error frame.
struct FailingWrite {
    std::string name;
    std::function<std::shared_ptr<FamilySimulator>()> simulator;
    std::string model;
    std::function<QCoro::Task<>(SerialDriver&)> write;
    Bytes code;
    std::string silentText;
    std::string errorText;
    // Whether the shared eject frame is the last thing sent after the failure. False also covers a
    // driver that sends no eject of that form.
    bool ejects;
    // A read to run on the same driver afterwards. It must give a non-empty text, which shows that
    // the failed write left no lock behind.
    std::function<QCoro::Task<std::string>(SerialDriver&)> next;
};

TEST_F(GeneralSettingsTest, AWriteTheInstrumentDidNotTakeFailsAndTheNextOperationStartsNormally) {
    const std::string rejected =
        "Invalid argument(s): Second frame returns error instead of valid data: General error";
    const std::string nothing = "Invalid argument(s): No bytes in <response>";
    auto kado = [] { return std::make_shared<ThermometerSimulator>(settingsIdentity("Norvell-Kado 2"), 4); };
    auto language = [](SerialDriver& d) { return d.getLanguage(); };
    // The expectations differ by write, so they are spelled out per case. Silence is reported
    // either as a null response under the operation's name or as missing bytes in the response,
    // and the offset and alarm writes end without an eject where the others send one.
    const std::vector<FailingWrite> cases = {
        {"setLanguage",
         kado,
         "Norvell-Kado 2",
         [](SerialDriver& d) { return d.setLanguage("Polski"); },
         {0x01, 0x17},
         "Exception: setLanguage: Response is null",
         rejected,
         true,
         language},
        {"setDateTime",
         kado,
         "Norvell-Kado 2",
         [](SerialDriver& d) { return d.setDateTime(kFifthOfMarch); },
         {0x01, 0x0B},
         "Exception: setDateTime: Response is null",
         rejected,
         true,
         language},
        {"resetDeviceSettings",
         kado,
         "Norvell-Kado 2",
         [](SerialDriver& d) { return d.resetDeviceSettings(); },
         {0x01, 0x1D},
         "Exception: resetDeviceSettings: Response is null",
         rejected,
         true,
         language},
        {"setOffsetStatesAndValues",
         kado,
         "Norvell-Kado 2",
         [](SerialDriver& d) {
             // Four entries for the four-channel thermometer; the alarm case below builds its list
             // to the same length.
             return d.setOffsetStatesAndValues({{true, 1.5}, {false, 0}, {false, 0}, {false, 0}});
         },
         {0x04, 0x05},
         "Exception: setOffsetStatesAndValues: Response is null",
         rejected,
         false,
         language},
        {"setAlarmStatesAndValues",
         kado,
         "Norvell-Kado 2",
         [](SerialDriver& d) {
             return d.setAlarmStatesAndValues(std::vector<AlarmLimits>(4, {true, true, "1", "0"}));
         },
         {0x04, 0x07},
         nothing,
         rejected,
         false,
         language},
        {"setTemperatureUnits",
         kado,
         "Norvell-Kado 2",
         [](SerialDriver& d) { return d.setTemperatureUnits("K"); },
         {0x01, 0x07},
         nothing,
         rejected,
         true,
         language},
        {"cable tester brightness",
         [] { return std::make_shared<CableTesterSimulator>(settingsIdentity("Norvell-Yuna 1")); },
         "Norvell-Yuna 1",
         [](SerialDriver& d) { return d.writeDisplayBrightness(10); },
         {0x08, 0x0B},
         "Exception: writeDisplayBrightness: Response is null",
         rejected,
         true,
         language},
        {"data logger clock",
         [] {
             // The logger answers its clock write through its own packets, so both texts differ
             // from the other cases. Its follow-up is a clock read, which uses those same packets.
             return std::make_shared<DataLoggerSimulator>("SN-0815", Bytes{1, 4, 7, 2}, 1);
         },
         "Norvell-Moro", [](SerialDriver& d) { return d.setDateTime(kFifthOfMarch); },
         DataLoggerSimulator::kInformationWrite, "Exception: No response from device.",
         "Invalid argument(s): SystemError: Syntax Error", false,
         [](SerialDriver& d) { return d.getDateTime(); }},
    };
    const Bytes eject = {0xAA, 0xCC, 0x01, 0xE0, 0x02, 0, 0, 0, 0x01, 0x02};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto simulator = c.simulator();
        auto driver = driverFor(simulator, c.model);
        // Both faults run on one driver, silence first, so the error round also starts from
        // whatever state the silent round left.
        for (const auto& [fault, text] :
             {std::pair{Fault::noReply, c.silentText}, std::pair{Fault::errorFrame, c.errorText}}) {
            // The code in the error frame decides the text: 0x01 gives "General error" in the
            // shared frames, 0x37 gives "Syntax Error" from the data logger.
            simulator->setFault(c.code, fault,
                                fault == Fault::errorFrame && c.model == "Norvell-Moro" ? 0x37 : 0x01);
            port->written.clear();
            EXPECT_EQ(failureOf([&] { runTask(c.write(*driver)); }), text);
            EXPECT_FALSE(driver->transactionActive());
            // The empty check guards back(), which must not be called on an empty list. The
            // comparison with the flag works both ways: a missing eject fails where one is due,
            // and an extra one where none is.
            EXPECT_EQ(!port->written.empty() && port->written.back() == eject, c.ejects);
            // Lifted before the follow-up, so that a failure there can only come from what the
            // failed write left in the driver.
            simulator->setFault(c.code, Fault::none);
            EXPECT_NE(runTask(c.next(*driver)), "") << "the next operation";
        }
    }
}

} // namespace
} // namespace hc
