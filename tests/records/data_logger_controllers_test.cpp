// The data-logger controllers through the serial service and the real drivers against simulated
// instruments (a flow meter and a thermometer for the conditions, a force gauge of each command
// generation for the sampling), on virtual time; failures and the status read after a start against a
// driver whose answers the test sets; the service the holder announces later.
#include <gmock/gmock.h>

#include "app/base/log.h"
#include "app/drivers/driver_families.h"
#include "app/link/connection_service_holder.h"
#include "app/records/data_logger_conditions_controller.h"
#include "app/records/data_logger_sampling_controller.h"
#include "plugins/plugin_registry.h"
#include "tests/support/fake_driver.h"
#include "tests/support/fake_serial_ports.h"
#include "tests/support/simulators/two_frame_simulators.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

using testing::HasSubstr;

// The port name is also the key under which the drivers are registered, so the simulator, the
// driver and the device model must all use it to meet.
const std::string kLoggerPort = "/dev/ttyACM5";

// Wires the chain each test drives: a controller takes the service from m_holder, and the service
// passes a call to the driver registered for the device's port. The tests compare two ends of that
// chain, the state the controller shows and what the instrument or the fake driver received.
class DataLoggerControllerTest : public ::testing::Test {
protected:
    // The log file lies in this test's own temporary folder, so a check on log() cannot be met by
    // a line from another test.
    void SetUp() override {
        m_ports = test::FakeSerialPorts::install();
        m_ports->addPort(kLoggerPort);
        resetLogForTests();
        createLogFile(m_logs.path());
    }
    // The log and the plugin registry belong to the process, not to the fixture; what stayed in
    // them would reach the next test.
    void TearDown() override {
        resetLogForTests();
        PluginRegistry::instance().clear();
    }

    // Puts the instrument on the port with an identified driver, as a search would.
    SerialDeviceModel attach(std::shared_ptr<test::InstrumentSimulator> simulator, const std::string& name,
                             const std::string& firmware) {
        // The simulator has to be on the port before getDeviceInfo() runs, since the driver gets
        // its identification by talking to it. The driver is registered with the service only
        // after that exchange.
        m_ports->port(kLoggerPort).simulator = std::move(simulator);
        auto driver = createDriver(kLoggerPort, name);
        test::runTask(driver->getDeviceInfo(), m_time);
        m_service->setPortDriver(kLoggerPort, driver);
        return SerialDeviceModel(kLoggerPort, name, firmware, "S1", "protocol", false, 1, true);
    }
    // A driver whose answers the test sets, on the port.
    SerialDeviceModel attachFake() {
        // The test keeps its own pointer to the driver, so it can change the answers and failures
        // between two events of the same controller.
        m_service->setPortDriver(kLoggerPort, m_fake);
        return SerialDeviceModel(kLoggerPort, "Norvell-Riva 5", "1.2.3", "S2", "protocol", false, 1, true);
    }
    // Moves virtual time on by 1 ms at each step until the condition holds. The limit of 20 s
    // turns a condition that is never met into a false result, which is why callers assert on it
    // instead of hanging.
    bool spin(const std::function<bool()>& done) {
        return test::spinUntil(done, Millis(20000), [this] { m_time.advance(Millis(1)); });
    }
    // Lets the handlers started so far finish their exchanges.
    void drain() {
        // Serves where there is no condition to wait for, above all where the expected result is
        // that nothing changes or that a call is not made; spin() would return at once there.
        test::passVirtualTime(m_time, test::kSettleSpan);
    }
    // Runs one service call to its end on the same virtual time. The tests use it to set up an
    // instrument and to ask it directly what it holds, past the controller's state.
    template <class T> T run(QCoro::Task<T> task) { return test::runTask(std::move(task), m_time); }
    std::string log() const { return test::readFile(m_logs.path() / kLogFileName); }

    test::VirtualTime m_time;
    test::TempDir m_logs;
    std::shared_ptr<test::FakeSerialPorts> m_ports;
    // Members are initialised in the order of declaration and m_holder is built from m_service, so
    // the service has to stay above it.
    std::shared_ptr<SerialConnectionService> m_service = std::make_shared<SerialConnectionService>();
    std::shared_ptr<test::FakeDriver> m_fake = std::make_shared<test::FakeDriver>();
    ConnectionServiceHolder m_holder{m_service};
};

TEST(DataLoggerIntervals, SplitAndSecondsOfText) {
    // The largest unit that fits at least once is chosen and the rest is dropped: 3599 s is 59 min
    // and not yet an hour, 5400 s is 1 h. The split therefore loses precision: 90 s shows as 1
    // min, and that text converts back to 60 s.
    const std::vector<std::pair<int, SplitInterval>> splits = {
        {0, {0, "s"}},       {59, {59, "s"}},  {60, {1, "min"}}, {90, {1, "min"}},
        {3599, {59, "min"}}, {3600, {1, "h"}}, {5400, {1, "h"}}, {43200, {12, "h"}}};
    for (const auto& [seconds, split] : splits) {
        EXPECT_EQ(splitInterval(seconds), split) << seconds;
    }
    // The text is multiplied by its unit, and a missing unit counts as seconds. Text that is not a
    // whole number is not rounded but replaced by 1, so "1.5" in hours gives 1 * 3600 = 3600 and
    // not 5400.
    EXPECT_EQ(secondsOfText("2", "min"), 120);
    EXPECT_EQ(secondsOfText("12", "h"), 43200);
    EXPECT_EQ(secondsOfText("7", "s"), 7);
    EXPECT_EQ(secondsOfText("7", ""), 7);
    EXPECT_EQ(secondsOfText("", "min"), 60) << "no whole number counts as 1";
    EXPECT_EQ(secondsOfText("1.5", "h"), 3600);
    EXPECT_EQ(secondsOfText("-", "s"), 1);
}

// Writes the settings through the service first and then loads them with a controller, so each
// expected text has gone through the instrument's own protocol and back.
TEST_F(DataLoggerControllerTest, SettingsReadFromAFlowMeterAndAThermometerShowSplitIntervals) {
    struct Family {
        std::string name;
        std::function<std::shared_ptr<test::InstrumentSimulator>()> simulator;
    };
    // Holds factories rather than simulators, so that an instrument is built only when its
    // family's turn comes and starts without settings from the other.
    const std::vector<Family> families = {
        {"Norvell-Riva",
         [] { return std::make_shared<test::FlowMeterSimulator>(test::searchIdentity("Norvell-Riva", 1)); }},
        {"Norvell-Kado 2",
         [] {
             return std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 2),
                                                                 4);
         }},
    };
    // Sampling and time interval in seconds, and what each shows.
    const std::vector<std::tuple<int, int, std::string, std::string, std::string, std::string>> intervals = {
        {0, 59, "0", "s", "59", "s"}, {60, 3599, "1", "min", "59", "min"}, {3600, 5400, "1", "h", "1", "h"}};
    for (const auto& family : families) {
        SCOPED_TRACE(family.name);
        const auto device = attach(family.simulator(), family.name, "2.10.3");
        const DateTime start(2026, 3, 1, 8, 30, 0);
        // Start time and modes are written once per family and must survive the interval writes in
        // the inner loop, where they are checked again after each load.
        run(m_service->setStartTime(device, start));
        run(m_service->setStartMode(device, DataLoggerMode::dateAndTime));
        run(m_service->setStopMode(device, DataLoggerMode::duration));
        for (const auto& [sampling, duration, samplingText, samplingUnit, durationText, durationUnit] :
             intervals) {
            run(m_service->setSamplingInterval(device, sampling));
            run(m_service->setTimeInterval(device, duration));
            // A new controller for each pair starts without values, so what it shows can only come
            // from this load and not from the previous pair.
            DataLoggerConditionsController controller(m_holder);
            EXPECT_EQ(controller.state().status, ProcessStatus::initial);
            controller.add(DataLoggerConditionsRequested{device});
            // The state must turn to loading within add() itself. The wait below ends as soon as
            // the status is no longer loading, so a status still at initial would end it before
            // anything was read.
            EXPECT_EQ(controller.state().status, ProcessStatus::loading);
            // Waits for the end of loading rather than for success, so a failed load is reported
            // at once together with the log.
            ASSERT_TRUE(spin([&] { return controller.state().status != ProcessStatus::loading; })) << log();
            const auto& s = controller.state();
            ASSERT_EQ(s.status, ProcessStatus::success) << log();
            EXPECT_EQ(s.device, std::optional<DeviceModel>(device));
            EXPECT_EQ(s.samplingIntervalText->text, samplingText);
            EXPECT_EQ(s.samplingIntervalUnit, samplingUnit);
            EXPECT_EQ(s.timeIntervalText->text, durationText);
            EXPECT_EQ(s.timeIntervalUnit, durationUnit);
            EXPECT_EQ(s.startTime, start);
            EXPECT_EQ(s.startMode, DataLoggerMode::dateAndTime);
            EXPECT_EQ(s.stopMode, DataLoggerMode::duration);
            EXPECT_EQ(s.loggerStatus, DataLoggerStatus::ready);
        }
    }
}

TEST_F(DataLoggerControllerTest, UnitChangesAndEditsWriteSecondsToAThermometer) {
    const auto device =
        attach(std::make_shared<test::ThermometerSimulator>(test::searchIdentity("Norvell-Kado 2", 3), 4),
               "Norvell-Kado 2", "2.10.3");
    // These load as "30" in "s" and "2" in "min", the starting point for the unit changes and
    // edits that follow.
    run(m_service->setSamplingInterval(device, 30));
    run(m_service->setTimeInterval(device, 120));
    DataLoggerConditionsController controller(m_holder);
    controller.add(DataLoggerConditionsRequested{device});
    ASSERT_TRUE(spin([&] { return controller.state().status == ProcessStatus::success; })) << log();

    // 30 in "h" is more than the 12 the hours allow.
    controller.add(SamplingIntervalUnitSelected{"h"});
    ASSERT_TRUE(spin([&] { return controller.state().samplingIntervalUnit == "h"; }));
    // Selecting a unit keeps the number and reinterprets it. The 30 is cut to 12, and 12 * 3600 =
    // 43200 s is written, so the text shown and the value stored stay in step.
    EXPECT_EQ(controller.state().samplingIntervalText->text, "12");
    EXPECT_EQ(run(m_service->getSamplingInterval(device)), 43200);

    // The dialog edits the model in place; an edit writes it in the state's unit and changes no state.
    controller.state().timeIntervalText->text = "";
    // "min" is the unit already shown for 120 s. Selecting it again still handles the emptied
    // text: it becomes "1", and 1 * 60 = 60 s is written.
    controller.add(TimeIntervalUnitSelected{"min"});
    ASSERT_TRUE(spin([&] { return controller.state().timeIntervalText->text == "1"; }));
    EXPECT_EQ(run(m_service->getTimeInterval(device)), 60) << "no number writes one unit";
    const auto model = controller.state().timeIntervalText;
    // The edit event carries no value, so the controller takes the text from this shared model. It
    // must be changed before the event is added; "2" in "min" then writes 120 s.
    model->text = "2";
    const auto before = controller.state();
    controller.add(TimeIntervalEdited{});
    drain();
    EXPECT_EQ(run(m_service->getTimeInterval(device)), 120);
    EXPECT_EQ(controller.state(), before);
    // Compares the pointers: the state must go on holding the very model the dialog edits, since
    // replacing it would leave the dialog typing into an object the controller no longer reads.
    EXPECT_EQ(controller.state().timeIntervalText, model);

    controller.add(StopModeSelected{DataLoggerMode::dateAndTime});
    const DateTime stop(2026, 12, 24, 17, 45, 0);
    controller.add(ConditionDateTimeSelected{stop, DataLoggerCondition::stop});
    // Only the stop time is awaited here. The mode and the time are written by separate handlers,
    // so the drain after it lets both writes end before the instrument is asked.
    ASSERT_TRUE(spin([&] { return controller.state().stopTime == stop; }));
    drain();
    EXPECT_EQ(controller.state().stopMode, DataLoggerMode::dateAndTime);
    EXPECT_EQ(run(m_service->getStopTime(device)), stop);
    EXPECT_EQ(run(m_service->getStopMode(device)), DataLoggerMode::dateAndTime);

    controller.add(DataLoggerStartRequested{});
    ASSERT_TRUE(spin([&] { return controller.state().loggerStatus == DataLoggerStatus::running; })) << log();
    controller.add(DataLoggerStopRequested{});
    ASSERT_TRUE(spin([&] { return controller.state().loggerStatus == DataLoggerStatus::stopped; })) << log();
}

TEST_F(DataLoggerControllerTest, StartAndStopShowTheStatusReadAfterwards) {
    const auto device = attachFake();
    // The answer to the start differs from the answer to the status read, so the final state tells
    // which of the two the controller shows.
    m_fake->answers["startDataLogger"] = DataLoggerStatus::running;
    m_fake->answers["stopDataLogger"] = DataLoggerStatus::stopped;
    m_fake->answers["getDataLoggerStatus"] = DataLoggerStatus::triggered;
    DataLoggerConditionsController controller(m_holder);
    controller.add(DataLoggerConditionsRequested{device});
    controller.add(DataLoggerStartRequested{});
    drain();
    EXPECT_EQ(controller.state().loggerStatus, DataLoggerStatus::triggered);
    // Changed only after the start is done, so sdCardError can reach the state only through a read
    // made after the stop, not through the load or the start.
    m_fake->answers["getDataLoggerStatus"] = DataLoggerStatus::sdCardError;
    controller.add(DataLoggerStopRequested{});
    drain();
    EXPECT_EQ(controller.state().loggerStatus, DataLoggerStatus::sdCardError);
}

TEST_F(DataLoggerControllerTest, ConditionsFailuresAreLoggedAndChangeNothing) {
    const auto device = attachFake();
    m_fake->answers["getDataLoggerStatus"] = DataLoggerStatus::ready;
    // Breaks the load in the middle: the reads go one after another, with the stop time before the
    // sampling interval, so the interval must not be asked for at all.
    m_fake->failing = {"getStopTime"};
    DataLoggerConditionsController controller(m_holder);
    controller.add(DataLoggerConditionsRequested{device});
    drain();
    EXPECT_EQ(controller.state().status, ProcessStatus::failure);
    // The unit is still empty, so a load that breaks off leaves no partly filled settings in the
    // state.
    EXPECT_EQ(controller.state().samplingIntervalUnit, "");
    EXPECT_THAT(log(),
                HasSubstr("ERROR: Failed to read data logger settings: Exception: getStopTime failed"));
    EXPECT_TRUE(m_fake->callsOf("getSamplingInterval").empty()) << "the reads stop at the failure";

    m_fake->failing = {};
    // The same controller is asked again, which shows that a failed load does not block a later
    // one.
    controller.add(DataLoggerConditionsRequested{device});
    drain();
    // An assertion and not an expectation, because the copy taken next is only a meaningful
    // reference if it holds loaded settings.
    ASSERT_EQ(controller.state().status, ProcessStatus::success);
    const auto before = controller.state();
    // One failing call for each kind of event: a mode, an interval, a time and the start. The
    // state is compared as a whole afterwards, so neither a value nor the success status may move.
    m_fake->failing = {"setStartMode", "setTimeInterval", "setStopTime", "startDataLogger"};
    controller.add(StartModeSelected{DataLoggerMode::dateAndTime});
    controller.add(TimeIntervalUnitSelected{"h"});
    controller.add(ConditionDateTimeSelected{DateTime(2027, 1, 1), DataLoggerCondition::stop});
    controller.add(DataLoggerStartRequested{});
    drain();
    EXPECT_EQ(controller.state(), before);
    for (const char* line : {"Failed to set start mode: Exception: setStartMode failed",
                             "Failed to set time interval: Exception: setTimeInterval failed",
                             "Failed to set stop time: Exception: setStopTime failed",
                             "Failed to start data logger: Exception: startDataLogger failed"}) {
        EXPECT_THAT(log(), HasSubstr(line));
    }
    // The one read counted belongs to the load that succeeded; the load that broke off at
    // getStopTime had not come to the status yet.
    EXPECT_EQ(m_fake->callsOf("getDataLoggerStatus").size(), 1u) << "no status read after a failed start";
}

TEST_F(DataLoggerControllerTest, AServiceAnnouncedAfterCreationTakesTheNextCall) {
    const auto device = attachFake();
    DataLoggerConditionsController conditions(m_holder);
    DataLoggerSamplingController sampling(m_holder);
    conditions.add(DataLoggerConditionsRequested{device});
    sampling.add(DataLoggerSamplingRequested{device});
    drain();
    // Confirms that the first service was really in use; without this the silence of its driver
    // after the switch would prove nothing.
    EXPECT_FALSE(m_fake->callsOf("getStartMode").empty());
    // Empties the record so that the later checks count only calls made after the switch.
    m_fake->calls.clear();
    auto other = std::make_shared<SerialConnectionService>();
    auto otherDriver = std::make_shared<test::FakeDriver>();
    // The same port on another service leads to another driver, so the unchanged device model
    // tells through its driver which service a controller used.
    other->setPortDriver(kLoggerPort, otherDriver);
    m_holder.switchTo(other);
    // Gives the announcement time to reach the controllers before the next events are added.
    drain();
    conditions.add(StopModeSelected{DataLoggerMode::duration});
    sampling.add(SamplingRateSelected{100});
    drain();
    EXPECT_EQ(otherDriver->callsOf("setStopMode").size(), 1u);
    EXPECT_EQ(otherDriver->callsOf("setDataLoggingSamplingRate").size(), 1u);
    EXPECT_TRUE(m_fake->calls.empty());

    // Once closed, a controller keeps the service it had.
    conditions.close();
    m_holder.switchTo(m_service);
    drain();
    // Closing ends the following of the holder, not the handling of events: this call is still
    // carried out, on the service held at the time of closing.
    conditions.add(StartModeSelected{DataLoggerMode::manual});
    sampling.add(SamplingRateSelected{50});
    drain();
    EXPECT_EQ(otherDriver->callsOf("setStartMode").size(), 1u);
    // The open controller has followed the holder back. The count is 1 because the record was
    // emptied before the first switch.
    EXPECT_EQ(m_fake->callsOf("setDataLoggingSamplingRate").size(), 1u);
}

TEST_F(DataLoggerControllerTest, ForceGaugesOfBothGenerationsSaveConditionsAndReadThemBack) {
    // The first firmware number selects the command generation, 1 or 2, and the whole sequence
    // must give the same results with either.
    for (const Bytes& firmware : {Bytes{1, 4, 0}, Bytes{2, 1, 0}}) {
        SCOPED_TRACE(int(firmware[0]));
        auto simulator = std::make_shared<test::ForceGaugeSimulator>(
            test::SimulatedIdentity{firmware, Bytes(10, 1), "Norvell-Brio Q"});
        const auto device = attach(simulator, "Norvell-Brio Q", std::to_string(firmware[0]) + ".1.0");
        // Read up front because the conditions are read back in a given unit, which must be the
        // one the controller loaded.
        const std::string unit = run(m_service->getWeightUnit(device));

        DataLoggerSamplingController controller(m_holder);
        // This controller is in loading from its creation, with a rate of 5 until the gauge has
        // answered, so a wait has to look for success and not for a change of status.
        EXPECT_EQ(controller.state().status, ProcessStatus::loading);
        EXPECT_EQ(controller.state().samplingRate, 5);
        controller.add(DataLoggerSamplingRequested{device});
        ASSERT_TRUE(spin([&] { return controller.state().status == ProcessStatus::success; })) << log();
        EXPECT_EQ(controller.state().unit, unit);
        ASSERT_TRUE(controller.state().startCondition.has_value());

        controller.add(SamplingRateSelected{400});
        EXPECT_EQ(controller.state().samplingRate, 400) << "shown before the write completes";
        drain();
        EXPECT_EQ(run(m_service->getDataLoggingSamplingRate(device)), 400);

        // The mode comes before its value: selecting a mode puts its default data in place, so a
        // limit entered first would be replaced by "0.0".
        controller.add(LoggingStartModeSelected{DataLoggerMode::limit});
        controller.add(LoggingLimitEdited{12.5, DataLoggerCondition::start});
        controller.add(LoggingStopModeSelected{DataLoggerMode::dateAndTime});
        const DateTime stop(2027, 5, 4, 10, 20, 0);
        controller.add(LoggingDateTimeSelected{stop, DataLoggerCondition::stop});
        // The state keeps the limit as text, the form an input field needs, while the condition
        // read back from the gauge holds a double.
        EXPECT_EQ(controller.state().startCondition->additionalData,
                  LoggingCondition::Data(std::string("12.5")));
        // The task runs up to its first suspension as soon as it is called, so the status is
        // already loading before anything awaits it.
        auto saving = controller.saveLoggingConditions();
        EXPECT_EQ(controller.state().status, ProcessStatus::loading);
        EXPECT_TRUE(run(std::move(saving))) << log();
        EXPECT_EQ(controller.state().status, ProcessStatus::success);

        const LoggingCondition start = run(m_service->getDataLoggingStartCondition(device, unit));
        EXPECT_EQ(start.mode, DataLoggerMode::limit);
        // std::get throws if the condition came back with another kind of data, so these lines
        // check the type as well as the value.
        EXPECT_NEAR(std::get<double>(start.additionalData), 12.5, 1e-3);
        const LoggingCondition stopRead = run(m_service->getDataLoggingStopCondition(device, unit));
        EXPECT_EQ(stopRead.mode, DataLoggerMode::dateAndTime);
        EXPECT_EQ(std::get<DateTime>(stopRead.additionalData), stop);
    }
}

TEST_F(DataLoggerControllerTest, ModesStartWithTheirDefaultDataAndTheDurationUnitIsTheStopConditions) {
    EXPECT_EQ(defaultConditionData(DataLoggerMode::manual), std::nullopt);
    EXPECT_EQ(defaultConditionData(DataLoggerMode::limit), LoggingCondition::Data(std::string("0.0")));
    EXPECT_EQ(defaultConditionData(DataLoggerMode::duration), LoggingCondition::Data(std::string("1")));
    // The default is the current time, which the test cannot fix, so it is enclosed between a
    // reading before and a reading after.
    const DateTime before = DateTime::now();
    const auto now = std::get<DateTime>(*defaultConditionData(DataLoggerMode::dateAndTime));
    EXPECT_LE(before, now);
    EXPECT_LE(now, DateTime::now());

    // No device is requested here: selecting modes and editing data change the state alone and
    // need no load first.
    DataLoggerSamplingController controller(m_holder);
    controller.add(LoggingStartModeSelected{DataLoggerMode::limit});
    EXPECT_EQ(controller.state().startCondition->additionalData, LoggingCondition::Data(std::string("0.0")));
    controller.add(LoggingLimitEdited{3.0, DataLoggerCondition::start});
    // Manual has no default data to put in, so "3.0" stays, whereas selecting a mode with a
    // default replaces what was there.
    controller.add(LoggingStartModeSelected{DataLoggerMode::manual});
    EXPECT_EQ(controller.state().startCondition,
              (LoggingCondition{DataLoggerMode::manual, std::string("3.0"), std::nullopt}))
        << "manual keeps the previous data";

    controller.add(LoggingStopModeSelected{DataLoggerMode::duration});
    controller.add(LoggingDurationEdited{45, DataLoggerCondition::stop});
    // The event names no condition, unlike the duration edit before it. The unit goes to the stop
    // condition, and the start condition must stay without one.
    controller.add(LoggingDurationUnitSelected{"min"});
    EXPECT_EQ(controller.state().stopCondition,
              (LoggingCondition{DataLoggerMode::duration, std::string("45"), std::string("min")}));
    EXPECT_FALSE(controller.state().startCondition->unit.has_value());

    controller.add(SamplingStatusChanged{ProcessStatus::success});
    EXPECT_EQ(controller.state().status, ProcessStatus::success);
}

TEST_F(DataLoggerControllerTest, SamplingFailuresEndInFailureOrPutTheRateBack) {
    const auto device = attachFake();
    m_fake->answers["getWeightUnit"] = std::string("N");
    // 20 differs from the initial rate of 5, so the later checks can tell a loaded or restored
    // rate from one that was never set.
    m_fake->answers["getDataLoggingSamplingRate"] = 20;
    m_fake->failing = {"getDataLoggingStopCondition"};
    DataLoggerSamplingController controller(m_holder);
    controller.add(DataLoggerSamplingRequested{device});
    drain();
    EXPECT_EQ(controller.state().status, ProcessStatus::failure);
    EXPECT_THAT(log(), HasSubstr("ERROR: Failed to read data logger settings: Exception: "
                                 "getDataLoggingStopCondition failed"));

    m_fake->failing = {};
    controller.add(DataLoggerSamplingRequested{device});
    drain();
    ASSERT_EQ(controller.state().status, ProcessStatus::success);
    EXPECT_EQ(controller.state().samplingRate, 20);

    m_fake->failing = {"setDataLoggingSamplingRate"};
    controller.add(SamplingRateSelected{7200});
    drain();
    // The new rate is shown before its write completes, so a failed write has to put the previous
    // one back: 20, then 7200, then 20 again.
    EXPECT_EQ(controller.state().samplingRate, 20);
    EXPECT_THAT(log(), HasSubstr("Failed to set data logger sampling rate: Exception: "
                                 "setDataLoggingSamplingRate failed"));

    m_fake->failing = {"setDataLoggingStartCondition"};
    // A failed save is reported through the result and the status, not by an exception, so the
    // caller has to look at the returned value.
    EXPECT_FALSE(run(controller.saveLoggingConditions()));
    EXPECT_EQ(controller.state().status, ProcessStatus::failure);
    EXPECT_THAT(log(), HasSubstr("Failed to save data logger conditions: Exception: "
                                 "setDataLoggingStartCondition failed"));
    // The start condition is written first and its failure ends the save, so the stop condition is
    // not sent.
    EXPECT_TRUE(m_fake->callsOf("setDataLoggingStopCondition").empty());
}

} // namespace
} // namespace hc
