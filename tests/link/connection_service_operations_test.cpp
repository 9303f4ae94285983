// The serial service's instrument operations against a fake driver: what reaches the driver, the exact
// log lines, and the failures without a driver, of the driver and of a driver that lacks the operation.
#include <gtest/gtest.h>

#include <sstream>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/link/serial_connection_service.h"
#include "tests/support/fake_driver.h"
#include "tests/support/test_helpers.h"

namespace hc {
namespace {

// Calls the serial service's operations and checks both ends of each: what crosses to the fake
// driver, and the text added to a log file in a temporary directory. A test sets answers or
// failures on the driver by operation name, runs the service's tasks to completion, and then
// compares newLines() with the expected messages. newLines() moves a mark forward, so a second
// call returns only what was logged in between. The driver's operation names often differ from the
// service's, and the tests pin down that mapping too.
constexpr const char* kPort = "/dev/ttyUSB0";

// The log is shared by the whole process, so it is reset both before and after each test. TearDown
// runs before the members are destroyed, so the log is reset while the temporary directory still
// exists. The service and the fixture share the driver, which lets a test change answers and
// inspect calls after handing it over.
class OperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetLogForTests();
        // A fixed time keeps the log file the same from run to run. It is set before the file is
        // created, so that lines written at creation carry it too.
        setLogClock([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3)); });
        createLogFile(m_dir.path());
        // Puts the mark behind whatever creating the file has logged, so the first newLines()
        // starts with the test's own messages.
        m_lineCount = lines().size();
        m_driver = std::make_shared<test::FakeDriver>();
        m_service.setPortDriver(kPort, m_driver);
    }
    void TearDown() override { resetLogForTests(); }

    // The messages logged since the last call, without the time stamp.
    std::vector<std::string> newLines() {
        // The whole file is read again and cut at the mark. This relies on the log only growing:
        // with fewer entries than m_lineCount, the start of the range would lie beyond its end.
        auto all = lines();
        std::vector<std::string> fresh(all.begin() + static_cast<long>(m_lineCount), all.end());
        m_lineCount = all.size();
        return fresh;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(test::readFile(m_dir.path() / kLogFileName));
        for (std::string line; std::getline(in, line);) {
            // A message with a line break continues on lines without a time stamp.
            if (!line.starts_with("[") && !result.empty()) {
                // Keeps a message of several lines as one entry, so that entry counts and front()
                // or back() refer to messages and not to lines of the file.
                result.back() += "\n" + line;
            } else {
                // The first "] " ends the time stamp, and the 2 skips those two characters. A
                // later "] " is kept: the stamp followed by "INFO: [SERIAL_CONNECTION_SERVICE]
                // dampingTime: 5" is cut to the text from "INFO" on.
                result.push_back(line.substr(line.find("] ") + 2));
            }
        }
        return result;
    }

    test::TempDir m_dir;
    std::size_t m_lineCount = 0;
    std::shared_ptr<test::FakeDriver> m_driver;
    SerialConnectionService m_service;
    SerialDeviceModel m_device{kPort, "Norvell-Riva 5", "1.2.3", "0000000042", "protocol", false, 2, true};
    // SetUp assigns a driver to kPort alone, so each operation on this device takes the path
    // without a driver.
    SerialDeviceModel m_orphan{
        "/dev/ttyUSB7", "Norvell-Riva 5", "1.2.3", "0000000043", "protocol", false, 2, true};
};

// The answers are stored under the driver's names and read through the service's:
// temperatureUnits, for example, gets its value from getTemperatureUnit. The expected list is
// compared as a whole, so the thirteen reads must give thirteen lines in call order.
TEST_F(OperationsTest, ReadsReturnTheDriversAnswerAndLogIt) {
    m_driver->answers["readUnitFlowRate"] = std::string("m³/h");
    m_driver->answers["readDampingTime"] = 5;
    m_driver->answers["readCostsPerUnit"] = 0.25;
    m_driver->answers["readOuterPipeDiameter"] = 110.0;
    m_driver->answers["getDataLoggerStatus"] = DataLoggerStatus::running;
    m_driver->answers["getTemperatureUnit"] = std::string("°F");
    m_driver->answers["moistureUnit"] = std::string("Digits");
    m_driver->answers["getChannelStatesAndTcTypes"] =
        std::vector<ChannelState>{{true, ThermometerCouple::K}, {false, ThermometerCouple::J}};
    m_driver->answers["getTemperatureCompensation"] = TemperatureCompensation{"Manual", 21.5};
    m_driver->answers["getCustomMaterial"] = CustomMaterial{false, true, 2, "Oak", {{1.0, 10.0}}};
    m_driver->answers["getMeasuringDirection"] = MeasuringDirection::compression;
    m_driver->answers["getNumberCustomMaterialsSet"] = std::vector<bool>{true, false, true};

    EXPECT_EQ(test::runTask(m_service.unitFlowRate(m_device)), "m³/h");
    EXPECT_EQ(test::runTask(m_service.dampingTime(m_device)), 5);
    EXPECT_EQ(test::runTask(m_service.costsPerUnit(m_device)), 0.25);
    EXPECT_EQ(test::runTask(m_service.outerPipeDiameter(m_device)), 110.0);
    EXPECT_EQ(test::runTask(m_service.getDataLoggerStatus(m_device)), DataLoggerStatus::running);
    EXPECT_EQ(test::runTask(m_service.temperatureUnits(m_device)), "°F");
    EXPECT_EQ(test::runTask(m_service.moistureUnit(m_device)), "Digits");
    EXPECT_EQ(test::runTask(m_service.getChannelStatesAndTcTypes(m_device)).size(), 2u);
    EXPECT_EQ(test::runTask(m_service.getTemperatureCompensation(m_device)).mode, "Manual");
    // The log line for this read names the requested index, 3, and not the material that came
    // back.
    EXPECT_EQ(test::runTask(m_service.getCustomMaterial(m_device, 3)).name, "Oak");
    EXPECT_EQ(test::runTask(m_service.getMeasuringDirection(m_device)), MeasuringDirection::compression);
    EXPECT_EQ(test::runTask(m_service.getNumberCustomMaterialsSet(m_device)),
              (std::vector<bool>{true, false, true}));
    // The empty answer is still logged, which leaves a line ending in the colon and a space.
    EXPECT_EQ(test::runTask(m_service.timeFormat(m_device)), ""); // no answer set: the driver's default

    EXPECT_EQ(newLines(),
              (std::vector<std::string>{
                  "INFO: [SERIAL_CONNECTION_SERVICE] unitFlowRate: m³/h",
                  "INFO: [SERIAL_CONNECTION_SERVICE] dampingTime: 5",
                  "INFO: [SERIAL_CONNECTION_SERVICE] costsPerUnit: 0.25",
                  "INFO: [SERIAL_CONNECTION_SERVICE] outerPipeDiameter: 110.0",
                  "INFO: [SERIAL_CONNECTION_SERVICE] getDataLoggerStatus: DataLoggerStatus.running",
                  "INFO: [SERIAL_CONNECTION_SERVICE] temperatureUnits: °F",
                  "INFO: [SERIAL_CONNECTION_SERVICE] moistureUnit: Digits",
                  "INFO: [SERIAL_CONNECTION_SERVICE] channel states and tc types: "
                  "[ChannelState{enabled: true, type: ThermometerCouple.K}, "
                  "ChannelState{enabled: false, type: ThermometerCouple.J}]",
                  "INFO: [SERIAL_CONNECTION_SERVICE] getTemperatureCompensation: "
                  "Compensation Mode [Manual]; Compensation Value [21.5]",
                  "INFO: [SERIAL_CONNECTION_SERVICE] getCustomMaterial: 3",
                  "INFO: [SERIAL_CONNECTION_SERVICE] getMeasuringDirection: MeasuringDirection.compression",
                  "INFO: [SERIAL_CONNECTION_SERVICE] getNumberCustomMaterialsSet: [true, false, true]",
                  "INFO: [SERIAL_CONNECTION_SERVICE] timeFormat: ",
              }));
    // Each read went to its own driver operation, with its argument.
    ASSERT_EQ(m_driver->callsOf("getCustomMaterial").size(), 1u);
    // any_cast needs the exact stored type and throws otherwise, so this also checks that the
    // index travels as an int.
    EXPECT_EQ(std::any_cast<int>(m_driver->callsOf("getCustomMaterial")[0].args[0]), 3);
    EXPECT_EQ(m_driver->callsOf("getTemperatureUnit").size(), 1u);
    EXPECT_EQ(m_driver->callsOf("getTimeFormat").size(), 1u);
}

// Each write logs one line, and the fourteen lines must appear in call order. The calls recorded
// by the driver are then checked for a selection of the operations, mainly those whose driver name
// or arguments differ from the service's.
TEST_F(OperationsTest, WritesPassTheirValuesAndLogThem) {
    auto record = std::make_shared<Record>();
    record->recordIndex = 7;
    // The condition has no unit of its own, which the log shows as "unit: null". The unit "N" is
    // passed separately and appears after the condition.
    LoggingCondition limit{DataLoggerMode::limit, 12.5, std::nullopt};

    test::runTask(m_service.writeThermocoupleType(m_device, 2, ThermometerCouple::K));
    test::runTask(m_service.writeTemperatureChannelOffset(m_device, 1, 0.5));
    test::runTask(m_service.writeCostsPerUnit(m_device, 2.0));
    test::runTask(m_service.writeUnitFlowRate(m_device, "l/min"));
    test::runTask(m_service.setTemperatureCompensation(m_device, "Manual", 21.5));
    test::runTask(m_service.startCondition(m_device, limit, "N"));
    test::runTask(m_service.selectPredefinedCable(m_device, 1, CableType::coax));
    test::runTask(m_service.addCustomCable(m_device, CableModel{"Cat6", "communication", 0.65}));
    // The index 4 does not appear in the log; the line names the operation alone.
    test::runTask(m_service.deleteCustomCable(m_device, 4));
    test::runTask(m_service.removeRecord(m_device, record));
    test::runTask(m_service.deleteAllRecords(m_device));
    test::runTask(m_service.setSaveSingleMeasurement(m_device, "Automatic"));
    test::runTask(m_service.setDecimalSeparator(m_device, "Comma [,]"));
    test::runTask(m_service.setAlarmStatesAndValues(m_device, {AlarmLimits{true, false, "30", "-5"}}));

    EXPECT_EQ(newLines(),
              (std::vector<std::string>{
                  "INFO: [SERIAL_CONNECTION_SERVICE] writeThermocoupleType: channel 2, type: "
                  "ThermometerCouple.K",
                  "INFO: [SERIAL_CONNECTION_SERVICE] writeTemperatureChannelOffset: channel 1, offset: 0.5",
                  "INFO: [SERIAL_CONNECTION_SERVICE] writeCostsPerUnit: 2.0",
                  "INFO: [SERIAL_CONNECTION_SERVICE] writeUnitFlowRate: l/min",
                  "INFO: [SERIAL_CONNECTION_SERVICE] setTemperatureCompensation: Manual, 21.5",
                  "INFO: [SERIAL_CONNECTION_SERVICE] startCondition: LoggingCondition{mode: "
                  "DataLoggerMode.limit, additionalData: 12.5, unit: null}; Unit: N",
                  "INFO: [SERIAL_CONNECTION_SERVICE] selectPredefinedCable: 1, CableType.coax",
                  "INFO: [SERIAL_CONNECTION_SERVICE] addCustomCable: CableModel{Name: Cat6, Type: "
                  "communication, VoP: 0.65}",
                  "INFO: [SERIAL_CONNECTION_SERVICE] deleteCustomCable",
                  "INFO: [SERIAL_CONNECTION_SERVICE] remove Record 7",
                  "INFO: [SERIAL_CONNECTION_SERVICE] deleteAllRecords",
                  "INFO: [SERIAL_CONNECTION_SERVICE] setSaveSingleMeasurement: Automatic",
                  "INFO: [SERIAL_CONNECTION_SERVICE] setDecimalSeparator: Comma [,]",
                  "INFO: [SERIAL_CONNECTION_SERVICE] setAlarmStatesAndValues: [AlarmLimits{"
                  "upperLimitEnabled: true, lowerLimitEnabled: false, upperLimitValue: 30, "
                  "lowerLimitValue: -5}]",
              }));

    const auto thermocouple = m_driver->callsOf("writeThermocoupleType");
    ASSERT_EQ(thermocouple.size(), 1u);
    EXPECT_EQ(std::any_cast<int>(thermocouple[0].args[0]), 2);
    EXPECT_EQ(std::any_cast<ThermometerCouple>(thermocouple[0].args[1]), ThermometerCouple::K);
    // startCondition reaches the driver under this name, with the condition first and the unit
    // second.
    const auto condition = m_driver->callsOf("setDataLoggingStartCondition");
    ASSERT_EQ(condition.size(), 1u);
    EXPECT_EQ(std::any_cast<LoggingCondition>(condition[0].args[0]), limit);
    EXPECT_EQ(std::any_cast<std::string>(condition[0].args[1]), "N");
    ASSERT_EQ(m_driver->callsOf("removeRecord").size(), 1u);
    // Compares pointers, so the driver must receive the very record object that the caller passed,
    // not an equal copy.
    EXPECT_EQ(std::any_cast<std::shared_ptr<Record>>(m_driver->callsOf("removeRecord")[0].args[0]), record);
    EXPECT_EQ(m_driver->callsOf("setSaveSingleMeasures").size(), 1u);
    EXPECT_EQ(m_driver->callsOf("setDecimalSeparator").size(), 1u);
}

// These four operations succeed without a log line, unlike the other reads and writes. Adding
// logging to one of them would break the check for an empty list.
TEST_F(OperationsTest, CableListsCableDataAndResetLogNothing) {
    m_driver->answers["getPredefinedCablesList"] = std::vector<std::string>{"RG58", "RG59"};
    m_driver->answers["getPredefinedCableData"] = CableModel{"RG58", "coax", 0.66};

    EXPECT_EQ(test::runTask(m_service.getPredefinedCablesList(m_device)),
              (std::vector<std::string>{"RG58", "RG59"}));
    EXPECT_EQ(test::runTask(m_service.getPredefinedCableData(m_device, 0, CableType::coax)).Name, "RG58");
    // No answer is set for this read and its result is ignored; it is here for the check that
    // nothing is logged.
    test::runTask(m_service.getSelectedCableData(m_device));
    test::runTask(m_service.resetDeviceSettings(m_device));

    EXPECT_TRUE(newLines().empty());
    // The index is argument 0 and the cable type argument 1.
    EXPECT_EQ(std::any_cast<CableType>(m_driver->callsOf("getPredefinedCableData")[0].args[1]),
              CableType::coax);
    EXPECT_EQ(m_driver->callsOf("resetDeviceSettings").size(), 1u);
}

TEST_F(OperationsTest, RecordsAreReadWithTheInstrumentsChannelCount) {
    auto record = std::make_shared<Record>();
    record->recordIndex = 3;
    m_driver->answers["getRecords"] = std::vector<std::shared_ptr<Record>>{record};
    // Two entries without points, which the log line shows as "0 points" each.
    m_driver->answers["getRecordData"] = std::vector<RecordData>{RecordData{}, RecordData{}};

    const auto records = test::runTask(m_service.getRecords(m_device));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(test::runTask(m_service.getRecordData(m_device, record)).size(), 2u);

    const auto data = m_driver->callsOf("getRecordData");
    ASSERT_EQ(data.size(), 1u);
    // The driver's first argument is the channel count from the device record, 2 here, although
    // the caller passes only the device and the record.
    EXPECT_EQ(std::any_cast<int>(data[0].args[0]), m_device.numberOfChannels());
    EXPECT_EQ(newLines(),
              (std::vector<std::string>{
                  "INFO: [SERIAL_CONNECTION_SERVICE] getRecords: [" + record->textForm() + "]",
                  "INFO: [SERIAL_CONNECTION_SERVICE] get Record data: [RecordData{data: 0 points}, "
                  "RecordData{data: 0 points}]",
              }));
}

// Turns the outcome into text, so that a test can compare the failure with one line. A task that
// succeeds gives "no failure", which matches none of the expected texts and makes a missing
// exception readable in the test output. The task's result is dropped.
template <class T> std::string failureOf(QCoro::Task<T> task) {
    try {
        test::runTask(std::move(task));
    } catch (const std::exception& error) {
        return describe(error);
    }
    return "no failure";
}

// The log line is written although the operation fails. Reads that log their answer show null,
// while getCustomMaterial and the writes log what the caller passed. Nine calls give eight lines,
// because getPredefinedCablesList logs nothing here either.
TEST_F(OperationsTest, WithoutADriverReadsAndWritesLogThenFail) {
    const std::string noDriver = "No instrument driver for port \"/dev/ttyUSB7\"";
    EXPECT_EQ(failureOf(m_service.unitFlowRate(m_orphan)), noDriver);
    EXPECT_EQ(failureOf(m_service.getCustomMaterial(m_orphan, 2)), noDriver);
    EXPECT_EQ(failureOf(m_service.getRecords(m_orphan)), noDriver);
    EXPECT_EQ(failureOf(m_service.writeUnitFlowRate(m_orphan, "l/min")), noDriver);
    EXPECT_EQ(failureOf(m_service.deleteAllRecords(m_orphan)), noDriver);
    EXPECT_EQ(failureOf(m_service.getPredefinedCablesList(m_orphan)), noDriver);
    EXPECT_EQ(failureOf(m_service.disconnect(m_orphan)), noDriver);
    // This one is a plain function and not a task, so the exception leaves the call directly and
    // failureOf cannot be used.
    EXPECT_THROW(m_service.numberOfChannels("Norvell-Riva 5", m_orphan.port()), TypeError);
    // The bootloader switch never fails.
    test::runTask(m_service.switchToDfu(m_orphan));

    EXPECT_EQ(newLines(), (std::vector<std::string>{
                              "INFO: [SERIAL_CONNECTION_SERVICE] unitFlowRate: null",
                              "INFO: [SERIAL_CONNECTION_SERVICE] getCustomMaterial: 2",
                              "INFO: [SERIAL_CONNECTION_SERVICE] getRecords: null",
                              "INFO: [SERIAL_CONNECTION_SERVICE] writeUnitFlowRate: l/min",
                              "INFO: [SERIAL_CONNECTION_SERVICE] deleteAllRecords",
                              "WARNING: Disconnect response: null",
                              "INFO: [SERIAL_CONNECTION_SERVICE] number of channels: null",
                              "INFO: [SERIAL_CONNECTION_SERVICE] switchToDfu",
                          }));
}

// Separates three cases: the driver's own exception, which comes through unchanged; a driver
// without the operation's group; and a driver in the group that does not override the operation.
// The first two leave no log line, in contrast to a port without a driver.
TEST_F(OperationsTest, DriverFailuresPassUnloggedAndAMissingGroupIsNotImplemented) {
    m_driver->failing = {"readUnitFlowRate", "writeUnitPower"};
    EXPECT_EQ(failureOf(m_service.unitFlowRate(m_device)), "Exception: readUnitFlowRate failed");
    EXPECT_EQ(failureOf(m_service.writeUnitPower(m_device, "kW")), "Exception: writeUnitPower failed");

    // Implements the basic driver functions and belongs to no operation group such as
    // FlowMeterOperations.
    struct BareDriver : DeviceDriver {
        bool connected() const override { return false; }
        bool transactionActive() const override { return false; }
        QCoro::Task<bool> connect() override { co_return true; }
        QCoro::Task<bool> eject() override { co_return false; }
    };
    // Replaces the fake driver on the same port, so the calls below no longer reach m_driver.
    m_service.setPortDriver(kPort, std::make_shared<BareDriver>());
    // When the whole group is missing, the message carries the name of the service operation. An
    // operation left out within a group, as with unitPower below, gives the bare
    // "UnimplementedError".
    EXPECT_EQ(failureOf(m_service.unitFlowRate(m_device)), "UnimplementedError: unitFlowRate");
    EXPECT_EQ(failureOf(m_service.writeThermocoupleType(m_device, 1, ThermometerCouple::T)),
              "UnimplementedError: writeThermocoupleType");
    // Covers the four failing calls above. It has to come before the next driver, whose successful
    // read logs a line.
    EXPECT_TRUE(newLines().empty());

    // A family in the group answers what it overrides; the group's other members are not implemented.
    struct OneReadDriver : BareDriver, FlowMeterOperations {
        QCoro::Task<std::string> readUnitFlowRate() override { co_return "l/s"; }
    };
    m_service.setPortDriver(kPort, std::make_shared<OneReadDriver>());
    EXPECT_EQ(test::runTask(m_service.unitFlowRate(m_device)), "l/s");
    EXPECT_EQ(failureOf(m_service.unitPower(m_device)), "UnimplementedError");
    EXPECT_EQ(failureOf(m_service.writeUnitPower(m_device, "kW")), "UnimplementedError");
}

// The task must finish normally even though the driver throws, since an exception out of runTask
// would fail the test. The failure shows up as a DEBUG entry, and the usual INFO line still
// follows it.
TEST_F(OperationsTest, BootloaderSwitchFailureIsOnlyLogged) {
    m_driver->failing = {"switchToDfu"};
    test::runTask(m_service.switchToDfu(m_device));
    const auto logged = newLines();
    // Guards front() and back(), which are undefined on an empty vector, and requires the failure
    // and the closing line to be separate entries.
    ASSERT_GE(logged.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The message
    // goes on after its line break with text that is not compared; lines() has joined that text to
    // this entry.
    EXPECT_EQ(logged.front().rfind("DEBUG: Error switching to DFU mode for device: Norvell-Riva 5, "
                                   "Exception: switchToDfu failed \n ",
                                   0),
              0u)
        << logged.front();
    EXPECT_EQ(logged.back(), "INFO: [SERIAL_CONNECTION_SERVICE] switchToDfu");
    EXPECT_EQ(m_driver->callsOf("switchToDfu").size(), 1u);
}

// The port selects the driver, and the count comes from its channelCount field, not from the
// answers. The call returns the number directly, without a task, and logs it; without a driver the
// same line shows null.
TEST_F(OperationsTest, NumberOfChannelsAsksThePortsDriver) {
    m_driver->channelCount = 4;
    EXPECT_EQ(m_service.numberOfChannels("Norvell-Kado 2", kPort), 4);
    EXPECT_EQ(newLines(),
              (std::vector<std::string>{"INFO: [SERIAL_CONNECTION_SERVICE] number of channels: 4"}));
}

} // namespace
} // namespace hc
