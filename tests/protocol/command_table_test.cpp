/*
 * Pins down how a command is turned into the code bytes that go on the wire. A table maps commands
 * to codes of one or two bytes and carries one length field width for all of them. Resolving a
 * command asks the family's table first and falls back to the shared one, and the answer pairs the
 * code with the width of the table that supplied it. The tests fix the command names, the shared
 * table's size and sample codes, that fallback, and the input a table refuses.
 */
#include <gtest/gtest.h>

#include "app/base/errors.h"
#include "app/protocol/command_table.h"

namespace hc {
namespace {

TEST(CommandsTest, NamesAreKeptAsSpelledAndPrintWithTheEnumName) {
    EXPECT_EQ(enumValues<Commands>().size(), 286u);
    // Lookup by name is exact, so the odd spellings are part of the contract: a corrected one such
    // as cmdReadTemperatureUnit must find nothing.
    for (const char* spelled :
         {"cmdReadTemperaturUnit", "cmdGetTreshold", "cmdSetTreshold", "cmdReadFPMDecimalsFlag",
          "cmdWriteFPMDecimalFlag", "cmdFormatSDcard", "cmdSwitchLEDsOFForETOOutputOFF"}) {
        EXPECT_TRUE(enumFromName<Commands>(spelled).has_value()) << spelled;
    }
    EXPECT_FALSE(enumFromName<Commands>("cmdReadTemperatureUnit").has_value());
    EXPECT_EQ(textForm(Commands::cmdJumpToBootloader), "Commands.cmdJumpToBootloader");
    EXPECT_EQ(textForm(Commands::cmdEstablishDeviceConnection), "Commands.cmdEstablishDeviceConnection");
}

TEST(SharedCommandTableTest, HoldsTheSharedCodesWithAFourByteLengthField) {
    const auto& shared = SharedCommandTable::instance();
    EXPECT_EQ(shared.size(), 217u);
    EXPECT_EQ(shared.lengthFieldWidth(), 4);

    // Codes are not unique: cmdReadTemperaturUnit and cmdGetAlarmStatesAndValues both map to 04
    // 06, and three commands map to 10 15. A code therefore cannot be turned back into a command.
    const std::vector<std::pair<Commands, CommandCode>> cases{
        {Commands::cmdEstablishDeviceConnection, {0x01, 0x01}},
        {Commands::cmdReadDeviceInfo, {0x01, 0x03}},
        {Commands::cmdResetCalibration, {0x01, 0x1E}},
        {Commands::cmdDeleteAllRecords, {0x02, 0x04}},
        {Commands::cmdGetAlarmStatesAndValues, {0x04, 0x06}},
        {Commands::cmdReadTemperaturUnit, {0x04, 0x06}},
        {Commands::cmdWriteInnerPipeDiameter, {0x05, 0x00}}, // a function byte of zero is valid
        {Commands::cmdSetStartTime, {0x05, 0x01}},
        {Commands::cmdReadInnerPipeDiameter, {0x05, 0x01}},
        {Commands::cmdGetDataloggerStatus, {0x05, 0x0F}},
        {Commands::cmdReadTransducerType, {0x05, 0x0F}},
        {Commands::cmdReadDistanceUnit, {0x05, 0x35}},
        {Commands::cmdReadCurrentResults, {0x05, 0x40}},
        {Commands::cmdGetDataloggerStatusRiva, {0x08, 0x0F}},
        {Commands::cmdGetZerosThresholdBrioQv1, {0x10, 0x15}},
        {Commands::cmdReadInputTriggerEdge, {0x10, 0x15}},
        {Commands::cmdGetPulseCounts, {0x10, 0x15}},
        {Commands::cmdReadPhaseShiftUnits, {0x10, 0x0C}},
        {Commands::cmdReadFPMDecimalsFlag, {0x10, 0x1F}},
        {Commands::cmdWriteFPMDecimalFlag, {0x10, 0x20}},
        {Commands::cmdResetMeasurementSettings, {0x10, 0x23}},
        {Commands::cmdSetWeightUnitBrioQv2, {0x80, 0x01}},
        {Commands::cmdSetDataLoggingStopConditionBrioQv2, {0x80, 0x0B}},
        {Commands::cmdGetWeightUnitBrioQv2, {0x80, 0x11}},
        {Commands::cmdGetMeasurementBrioQv2, {0x80, 0x1D}},
    };
    for (const auto& [command, code] : cases) {
        // The check is fatal because codeOf throws for a command the table does not hold.
        ASSERT_TRUE(shared.supports(command)) << textForm(command);
        EXPECT_EQ(shared.codeOf(command), code) << textForm(command);
    }
}

TEST(SharedCommandTableTest, LacksExactlyTheFamilyOnlyCommands) {
    const auto& shared = SharedCommandTable::instance();
    int missing = 0;
    for (auto command : enumValues<Commands>()) {
        missing += shared.supports(command) ? 0 : 1;
    }
    // 286 commands in the enum less the 217 shared ones leave 69, so a new command changes one of
    // these counts.
    EXPECT_EQ(missing, 69);
    for (auto command :
         {Commands::cmdReadUnitsYuna, Commands::cmdGetLastStoredMeasurements,
          Commands::cmdGetDataLoggingStopLimitBrioQv2, Commands::cmdEjectSeno, Commands::cmdGetTreshold}) {
        EXPECT_FALSE(shared.supports(command)) << textForm(command);
    }
    EXPECT_THROW(shared.codeOf(Commands::cmdEjectSeno), ArgumentError);
}

TEST(CommandLookupTest, FamilyTableFirstThenTheSharedTable) {
    // Stand-ins for a two-byte family table and the data logger's one-byte table.
    const CommandTable cableTester({{Commands::cmdReadDeviceInfo, {0x05, 0x01}}}, 4);
    const CommandTable logger({{Commands::cmdGetFileList, {0x31}}, {Commands::cmdDeviceInfoRead, {0x20}}}, 1);

    struct Case {
        const CommandTable* table;
        Commands command;
        ResolvedCommand expected;
    };
    // cmdReadDeviceInfo is in both tables with different codes, which shows who wins: 05 01
    // through the family table, 01 03 through the shared one. The logger's cmdReadDateTime comes
    // from the shared table and so brings width 4, not the logger's own 1.
    const std::vector<Case> cases{
        {&cableTester, Commands::cmdReadDeviceInfo, {{0x05, 0x01}, 4}},
        {&cableTester, Commands::cmdReadSerialNumber, {{0x01, 0x04}, 4}},
        {&logger, Commands::cmdGetFileList, {{0x31}, 1}},
        {&logger, Commands::cmdReadDateTime, {{0x01, 0x0A}, 4}},
        {&SharedCommandTable::instance(), Commands::cmdReadDeviceInfo, {{0x01, 0x03}, 4}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveCommand(*c.table, c.command), c.expected) << textForm(c.command);
    }
}

TEST(CommandLookupTest, ACommandNoTableHoldsNamesItself) {
    // cmdGetTreshold is absent from the shared table as well, so the fallback fails too and the
    // error has to name the command.
    const CommandTable logger({{Commands::cmdGetFileList, {0x31}}}, 1);
    try {
        resolveCommand(logger, Commands::cmdGetTreshold);
        FAIL() << "expected a failure";
    } catch (const AppException& e) {
        EXPECT_EQ(e.message(), "Cannot find Commands.cmdGetTreshold in supported classes");
        EXPECT_EQ(describe(e), "Exception: Cannot find Commands.cmdGetTreshold in supported classes");
    }
}

TEST(CommandTableTest, RejectsImpossibleWidthsAndCodes) {
    // The three refusals are a length field width of 2, a code of three bytes and an empty code.
    EXPECT_THROW(CommandTable({}, 2), ArgumentError);
    EXPECT_THROW(CommandTable({{Commands::cmdGetFile, {0x01, 0x02, 0x03}}}, 4), ArgumentError);
    EXPECT_THROW(CommandTable({{Commands::cmdGetFile, {}}}, 1), ArgumentError);
}

} // namespace
} // namespace hc
