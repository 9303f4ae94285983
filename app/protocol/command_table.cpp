/*
 * Maps commands to the code bytes sent to an instrument and finds the code and length-field width
 * to use for a given instrument family. A command is looked up in the family's own table first and
 * in the shared table second, and the width comes from the table that supplied the code. Tables
 * check their codes and width once, on construction, so lookups can rely on both. The shared table
 * is a single constant object, built when it is first needed.
 */
#include "app/protocol/command_table.h"

#include "app/base/errors.h"

namespace hc {
namespace {

// The key is the command, so the order of the rows has no effect and a command listed twice would
// silently keep just one row. The mapping cannot be reversed: 0x10 0x15 belongs to
// `cmdGetZerosThresholdBrioQv1`, `cmdReadInputTriggerEdge` and `cmdGetPulseCounts`, so a code
// alone does not tell which command was meant. The rows for BrioQv1 and BrioQv2 use the same
// function bytes in groups 0x10 and 0x80, and a setting's get code there is its set code plus
// 0x10, as with 0x01 and 0x11 for the weight unit.
std::map<Commands, CommandCode> sharedCodes() {
    // Group byte, then function byte. Several commands share a code where different families reuse
    // a group (0x05, 0x10): each family only ever sends its own.
    // clang-format off
    return {
        {Commands::cmdEstablishDeviceConnection, {0x01, 0x01}},
        {Commands::cmdEjectDevice, {0x01, 0x02}},
        {Commands::cmdReadDeviceInfo, {0x01, 0x03}},
        {Commands::cmdReadSerialNumber, {0x01, 0x04}},
        {Commands::cmdWriteSerialNumber, {0x01, 0x05}},
        {Commands::cmdReadUnits, {0x01, 0x06}},
        {Commands::cmdWriteUnits, {0x01, 0x07}},
        {Commands::cmdReadDecimalSeparator, {0x01, 0x08}},
        {Commands::cmdWriteDecimalSeparator, {0x01, 0x09}},
        {Commands::cmdReadDateTime, {0x01, 0x0A}},
        {Commands::cmdWriteDateTime, {0x01, 0x0B}},
        {Commands::cmdReadDateFormat, {0x01, 0x0C}},
        {Commands::cmdWriteDateFormat, {0x01, 0x0D}},
        {Commands::cmdReadTimeFormat, {0x01, 0x0E}},
        {Commands::cmdWriteTimeFormat, {0x01, 0x0F}},
        {Commands::cmdReadDisplayBrightness, {0x01, 0x10}},
        {Commands::cmdWriteDisplayBrightness, {0x01, 0x11}},
        {Commands::cmdReadScreensaverBrightness, {0x01, 0x12}},
        {Commands::cmdWriteScreensaverBrightness, {0x01, 0x13}},
        {Commands::cmdReadScreensaverTimer, {0x01, 0x14}},
        {Commands::cmdWriteScreensaverTimer, {0x01, 0x15}},
        {Commands::cmdReadLanguage, {0x01, 0x16}},
        {Commands::cmdWriteLanguage, {0x01, 0x17}},
        {Commands::cmdReadAutoPowerOffTimer, {0x01, 0x18}},
        {Commands::cmdWriteAutoPowerOffTimer, {0x01, 0x19}},
        {Commands::cmdJumpToBootloader, {0x01, 0x1A}},
        {Commands::cmdFormatSDcard, {0x01, 0x1B}},
        {Commands::cmdFunctionalTest, {0x01, 0x1C}},
        {Commands::cmdResetSettings, {0x01, 0x1D}},
        {Commands::cmdResetCalibration, {0x01, 0x1E}},
        {Commands::cmdGetListOfRecords, {0x02, 0x01}},
        {Commands::cmdGetRecordData, {0x02, 0x02}},
        {Commands::cmdDeleteSingleRecord, {0x02, 0x03}},
        {Commands::cmdDeleteAllRecords, {0x02, 0x04}},
        {Commands::cmdGetMeasurementValues, {0x04, 0x01}},
        {Commands::cmdGetChannelsStatusAndTcType, {0x04, 0x02}},
        {Commands::cmdSetChannelsStatusAndTcType, {0x04, 0x03}},
        {Commands::cmdGetOffsetStatesAndValues, {0x04, 0x04}},
        {Commands::cmdSetOffsetStatesAndValues, {0x04, 0x05}},
        {Commands::cmdGetAlarmStatesAndValues, {0x04, 0x06}},
        {Commands::cmdReadTemperaturUnit, {0x04, 0x06}},
        {Commands::cmdSetAlarmStatesAndValues, {0x04, 0x07}},
        {Commands::cmdGetCalibrationData, {0x04, 0x08}},
        {Commands::cmdSetCalibrationData, {0x04, 0x09}},
        {Commands::cmdReadCalibrationDateTime, {0x04, 0x0A}},
        {Commands::cmdWriteCalibrationDateTime, {0x04, 0x0B}},
        {Commands::cmdWriteInnerPipeDiameter, {0x05, 0x00}},
        {Commands::cmdSetStartTime, {0x05, 0x01}},
        {Commands::cmdReadInnerPipeDiameter, {0x05, 0x01}},
        {Commands::cmdGetStartTime, {0x05, 0x02}},
        {Commands::cmdWriteOuterPipeDiameter, {0x05, 0x02}},
        {Commands::cmdSetStopTime, {0x05, 0x03}},
        {Commands::cmdReadOuterPipeDiameter, {0x05, 0x03}},
        {Commands::cmdGetStopTime, {0x05, 0x04}},
        {Commands::cmdWritePipeMaterial, {0x05, 0x04}},
        {Commands::cmdSetSamplingInterval, {0x05, 0x05}},
        {Commands::cmdReadPipeMaterial, {0x05, 0x05}},
        {Commands::cmdGetSamplingInterval, {0x05, 0x06}},
        {Commands::cmdWritePipeWallThickness, {0x05, 0x06}},
        {Commands::cmdSetTimeInterval, {0x05, 0x07}},
        {Commands::cmdReadPipeWallThickness, {0x05, 0x07}},
        {Commands::cmdGetTimeInterval, {0x05, 0x08}},
        {Commands::cmdWriteLinerMaterial, {0x05, 0x08}},
        {Commands::cmdSetStartMode, {0x05, 0x09}},
        {Commands::cmdReadLinerMaterial, {0x05, 0x09}},
        {Commands::cmdGetStartMode, {0x05, 0x0A}},
        {Commands::cmdWriteLinerThickness, {0x05, 0x0A}},
        {Commands::cmdSetStopMode, {0x05, 0x0B}},
        {Commands::cmdReadLinerThickness, {0x05, 0x0B}},
        {Commands::cmdGetStopMode, {0x05, 0x0C}},
        {Commands::cmdWriteFluidType, {0x05, 0x0C}},
        {Commands::cmdStartDatalogger, {0x05, 0x0D}},
        {Commands::cmdReadFluidType, {0x05, 0x0D}},
        {Commands::cmdStopDatalogger, {0x05, 0x0E}},
        {Commands::cmdWriteTransducerType, {0x05, 0x0E}},
        {Commands::cmdGetDataloggerStatus, {0x05, 0x0F}},
        {Commands::cmdReadTransducerType, {0x05, 0x0F}},
        {Commands::cmdWriteMeasurementMethod, {0x05, 0x10}},
        {Commands::cmdReadMeasurementMethod, {0x05, 0x11}},
        {Commands::cmdWriteThermocoupleType, {0x05, 0x12}},
        {Commands::cmdReadThermocoupleType, {0x05, 0x13}},
        {Commands::cmdWriteTemperatureChannelOffset, {0x05, 0x14}},
        {Commands::cmdReadTemperatureChannelOffset, {0x05, 0x15}},
        {Commands::cmdWriteManualCompensationTemp, {0x05, 0x16}},
        {Commands::cmdReadManualCompensationTemp, {0x05, 0x17}},
        {Commands::cmdWriteUnitFlowVelocity, {0x05, 0x18}},
        {Commands::cmdReadUnitFlowVelocity, {0x05, 0x19}},
        {Commands::cmdWriteUnitFlowRate, {0x05, 0x1A}},
        {Commands::cmdReadUnitFlowRate, {0x05, 0x1B}},
        {Commands::cmdWriteUnitVolume, {0x05, 0x1C}},
        {Commands::cmdReadUnitVolume, {0x05, 0x1D}},
        {Commands::cmdWriteUnitTemperature, {0x05, 0x1E}},
        {Commands::cmdReadUnitTemperature, {0x05, 0x1F}},
        {Commands::cmdWriteUnitQuantityOfHeat, {0x05, 0x20}},
        {Commands::cmdReadUnitQuantityOfHeat, {0x05, 0x21}},
        {Commands::cmdWriteUnitPower, {0x05, 0x22}},
        {Commands::cmdReadUnitPower, {0x05, 0x23}},
        {Commands::cmdWriteAlarmMode, {0x05, 0x24}},
        {Commands::cmdReadAlarmMode, {0x05, 0x25}},
        {Commands::cmdWriteAlarmLowerLimit, {0x05, 0x26}},
        {Commands::cmdReadAlarmLowerLimit, {0x05, 0x27}},
        {Commands::cmdWriteAlarmUpperLimit, {0x05, 0x28}},
        {Commands::cmdReadAlarmUpperLimit, {0x05, 0x29}},
        {Commands::cmdWriteAlarmMeasurand, {0x05, 0x2A}},
        {Commands::cmdReadAlarmMeasurand, {0x05, 0x2B}},
        {Commands::cmdWriteDampingTime, {0x05, 0x2C}},
        {Commands::cmdReadDampingTime, {0x05, 0x2D}},
        {Commands::cmdWriteCurrencyUnit, {0x05, 0x2E}},
        {Commands::cmdReadCurrencyUnit, {0x05, 0x2F}},
        {Commands::cmdWriteCostsPerUnit, {0x05, 0x30}},
        {Commands::cmdReadCostsPerUnit, {0x05, 0x31}},
        {Commands::cmdWriteFlowVelocityThreshold, {0x05, 0x32}},
        {Commands::cmdReadFlowVelocityThreshold, {0x05, 0x33}},
        {Commands::cmdWriteDistanceUnit, {0x05, 0x34}},
        {Commands::cmdReadDistanceUnit, {0x05, 0x35}},
        {Commands::cmdReadCurrentResults, {0x05, 0x40}},
        {Commands::cmdSetStartTimeRiva, {0x08, 0x01}},
        {Commands::cmdGetStartTimeRiva, {0x08, 0x02}},
        {Commands::cmdSetStopTimeRiva, {0x08, 0x03}},
        {Commands::cmdGetStopTimeRiva, {0x08, 0x04}},
        {Commands::cmdSetSamplingIntervalRiva, {0x08, 0x05}},
        {Commands::cmdGetSamplingIntervalRiva, {0x08, 0x06}},
        {Commands::cmdSetTimeIntervalRiva, {0x08, 0x07}},
        {Commands::cmdGetTimeIntervalRiva, {0x08, 0x08}},
        {Commands::cmdSetStartModeRiva, {0x08, 0x09}},
        {Commands::cmdGetStartModeRiva, {0x08, 0x0A}},
        {Commands::cmdSetStopModeRiva, {0x08, 0x0B}},
        {Commands::cmdGetStopModeRiva, {0x08, 0x0C}},
        {Commands::cmdStartDataloggerRiva, {0x08, 0x0D}},
        {Commands::cmdStopDataloggerRiva, {0x08, 0x0E}},
        {Commands::cmdGetDataloggerStatusRiva, {0x08, 0x0F}},
        {Commands::cmdSetWeightUnitBrioQv1, {0x10, 0x01}},
        {Commands::cmdReadDeviceFrequency, {0x10, 0x01}},
        {Commands::cmdSetAreaUnitBrioQv1, {0x10, 0x02}},
        {Commands::cmdWriteDeviceFrequency, {0x10, 0x02}},
        {Commands::cmdSetAreaValueBrioQv1, {0x10, 0x03}},
        {Commands::cmdReadDeviceFPMValue, {0x10, 0x03}},
        {Commands::cmdSetGravityValueBrioQv1, {0x10, 0x04}},
        {Commands::cmdWriteDeviceFPMValue, {0x10, 0x04}},
        {Commands::cmdSetZerosThresholdBrioQv1, {0x10, 0x05}},
        {Commands::cmdReadFrequencyUnits, {0x10, 0x05}},
        {Commands::cmdSetMeasuringDirectionBrioQv1, {0x10, 0x06}},
        {Commands::cmdWriteFrequencyUnits, {0x10, 0x06}},
        {Commands::cmdSetAlarmModeBrioQv1, {0x10, 0x07}},
        {Commands::cmdReadDutyCycleValue, {0x10, 0x07}},
        {Commands::cmdSetAlarmLimitsBrioQv1, {0x10, 0x08}},
        {Commands::cmdWriteDutyCycleValue, {0x10, 0x08}},
        {Commands::cmdSetDataLoggingSamplingRateBrioQv1, {0x10, 0x09}},
        {Commands::cmdReadDutyCycleUnits, {0x10, 0x09}},
        {Commands::cmdSetDataLoggingStartConditionBrioQv1, {0x10, 0x0A}},
        {Commands::cmdReadPhaseShiftValue, {0x10, 0x0A}},
        {Commands::cmdSetDataLoggingStopConditionBrioQv1, {0x10, 0x0B}},
        {Commands::cmdWritePhaseShiftValue, {0x10, 0x0B}},
        {Commands::cmdReadPhaseShiftUnits, {0x10, 0x0C}},
        {Commands::cmdReadSlowMotionEnabledFlag, {0x10, 0x0D}},
        {Commands::cmdGetRadiationUnit, {0x10, 0x0D}},
        {Commands::cmdWriteSlowMotionEnabledFlag, {0x10, 0x0E}},
        {Commands::cmdGetPulseUnit, {0x10, 0x0E}},
        {Commands::cmdReadSlowMotionActiveFlag, {0x10, 0x0F}},
        {Commands::cmdGetRadiation, {0x10, 0x0F}},
        {Commands::cmdWriteSlowMotionActiveFlag, {0x10, 0x10}},
        {Commands::cmdGetAccumulatedRadiation, {0x10, 0x10}},
        {Commands::cmdGetWeightUnitBrioQv1, {0x10, 0x11}},
        {Commands::cmdReadSlowMotionValue, {0x10, 0x11}},
        {Commands::cmdGetAreaUnitBrioQv1, {0x10, 0x12}},
        {Commands::cmdWriteSlowMotionValue, {0x10, 0x12}},
        {Commands::cmdGetAreaValueBrioQv1, {0x10, 0x13}},
        {Commands::cmdReadInputTriggerStatusFlag, {0x10, 0x13}},
        {Commands::cmdGetGravityValueBrioQv1, {0x10, 0x14}},
        {Commands::cmdWriteInputTriggerStatusFlag, {0x10, 0x14}},
        {Commands::cmdGetZerosThresholdBrioQv1, {0x10, 0x15}},
        {Commands::cmdReadInputTriggerEdge, {0x10, 0x15}},
        {Commands::cmdGetPulseCounts, {0x10, 0x15}},
        {Commands::cmdGetMeasuringDirectionBrioQv1, {0x10, 0x16}},
        {Commands::cmdWriteInputTriggerEdge, {0x10, 0x16}},
        {Commands::cmdGetAlarmModeBrioQv1, {0x10, 0x17}},
        {Commands::cmdReadOutputTriggerMode, {0x10, 0x17}},
        {Commands::cmdGetAlarmLimitsBrioQv1, {0x10, 0x18}},
        {Commands::cmdWriteOutputTriggerMode, {0x10, 0x18}},
        {Commands::cmdGetDataLoggingSamplingRateBrioQv1, {0x10, 0x19}},
        {Commands::cmdReadOutputTriggerPolarity, {0x10, 0x19}},
        {Commands::cmdGetDataLoggingStartConditionBrioQv1, {0x10, 0x1A}},
        {Commands::cmdWriteOutputTriggerPolarity, {0x10, 0x1A}},
        {Commands::cmdGetDataLoggingStopConditionBrioQv1, {0x10, 0x1B}},
        {Commands::cmdReadInputTriggerFrequency, {0x10, 0x1B}},
        {Commands::cmdReadInputTriggerFPM, {0x10, 0x1C}},
        {Commands::cmdGetMeasurementBrioQv1, {0x10, 0x1D}},
        {Commands::cmdReadGainFactor, {0x10, 0x1D}},
        {Commands::cmdWriteGainFactor, {0x10, 0x1E}},
        {Commands::cmdReadFPMDecimalsFlag, {0x10, 0x1F}},
        {Commands::cmdWriteFPMDecimalFlag, {0x10, 0x20}},
        {Commands::cmdSwitchLEDsONorETOOutputON, {0x10, 0x21}},
        {Commands::cmdSwitchLEDsOFForETOOutputOFF, {0x10, 0x22}},
        {Commands::cmdResetMeasurementSettings, {0x10, 0x23}},
        {Commands::cmdSetWeightUnitBrioQv2, {0x80, 0x01}},
        {Commands::cmdSetAreaUnitBrioQv2, {0x80, 0x02}},
        {Commands::cmdSetAreaValueBrioQv2, {0x80, 0x03}},
        {Commands::cmdSetGravityValueBrioQv2, {0x80, 0x04}},
        {Commands::cmdSetZerosThresholdBrioQv2, {0x80, 0x05}},
        {Commands::cmdSetMeasuringDirectionBrioQv2, {0x80, 0x06}},
        {Commands::cmdSetAlarmModeBrioQv2, {0x80, 0x07}},
        {Commands::cmdSetAlarmLimitsBrioQv2, {0x80, 0x08}},
        {Commands::cmdSetDataLoggingSamplingRateBrioQv2, {0x80, 0x09}},
        {Commands::cmdSetDataLoggingStartConditionBrioQv2, {0x80, 0x0A}},
        {Commands::cmdSetDataLoggingStopConditionBrioQv2, {0x80, 0x0B}},
        {Commands::cmdGetWeightUnitBrioQv2, {0x80, 0x11}},
        {Commands::cmdGetAreaUnitBrioQv2, {0x80, 0x12}},
        {Commands::cmdGetAreaValueBrioQv2, {0x80, 0x13}},
        {Commands::cmdGetGravityValueBrioQv2, {0x80, 0x14}},
        {Commands::cmdGetZerosThresholdBrioQv2, {0x80, 0x15}},
        {Commands::cmdGetMeasuringDirectionBrioQv2, {0x80, 0x16}},
        {Commands::cmdGetAlarmModeBrioQv2, {0x80, 0x17}},
        {Commands::cmdGetAlarmLimitsBrioQv2, {0x80, 0x18}},
        {Commands::cmdGetDataLoggingSamplingRateBrioQv2, {0x80, 0x19}},
        {Commands::cmdGetDataLoggingStartConditionBrioQv2, {0x80, 0x1A}},
        {Commands::cmdGetDataLoggingStopConditionBrioQv2, {0x80, 0x1B}},
        {Commands::cmdGetMeasurementBrioQv2, {0x80, 0x1D}},
    };
    // clang-format on
}

} // namespace

// Takes over the map and then checks it. Because a failed check throws from the constructor, no
// table with an invalid width or code can come into being. An empty map is accepted; every lookup
// in such a table fails, and `resolveCommand` falls back to the shared table.
CommandTable::CommandTable(std::map<Commands, CommandCode> codes, int lengthFieldWidth)
    : m_codes(std::move(codes)), m_lengthFieldWidth(lengthFieldWidth) {
    // Only these two widths are accepted, so code that writes the length field has two cases to
    // handle. The width applies to the whole table, not to single commands.
    if (lengthFieldWidth != 1 && lengthFieldWidth != 4) {
        throw ArgumentError("A length field is 1 or 4 bytes wide, not " + std::to_string(lengthFieldWidth));
    }
    // Goes through the member, not the parameter, whose contents were moved away in the
    // initialiser list. The first bad code in key order ends the construction.
    for (const auto& [command, code] : m_codes) {
        // Two bytes are a group and a function byte, as in every shared row; one byte is allowed
        // for tables whose codes have no group. An empty code is refused here, so a lookup that
        // succeeds always yields at least one byte to send.
        if (code.empty() || code.size() > 2) {
            throw ArgumentError("The code of " + textForm(command) + " must be one or two bytes long");
        }
    }
}

// Gives a reference into the table's own map, valid only while the table lives: don't keep one
// taken from a temporary table. A missing command is treated as a caller's mistake and throws, so
// ask `supports` first where absence is a normal case.
const CommandCode& CommandTable::codeOf(Commands command) const {
    // `find` leaves the map untouched, whereas `operator[]` would add an empty code for a missing
    // command and could not be used in a const method.
    auto it = m_codes.find(command);
    if (it == m_codes.end()) {
        throw ArgumentError("The table does not hold " + textForm(command));
    }
    return it->second;
}

// Passes through the same checks as a family table, so a wrong row added to the shared codes shows
// up as an exception when the table is first built. The width of 4 given here is repeated as a
// literal in `resolveCommand`; change both together.
SharedCommandTable::SharedCommandTable() : CommandTable(sharedCodes(), 4) {}

const SharedCommandTable& SharedCommandTable::instance() {
    // Built on the first call, and the language guarantees that this happens once even when
    // several threads arrive together. Being const and never destroyed before the program ends, it
    // can hand out references to its codes. If construction throws, the next call tries again.
    static const SharedCommandTable table;
    return table;
}

// Builds a separate table with its own copy of the codes on each call. Lookups through
// `resolveCommand` don't use it; they go to the single shared instance, which avoids filling the
// map again for every command.
SharedCommandTable buildCommandTable() {
    return SharedCommandTable();
}

// Suppose a family table has a width of 1 and holds `cmdReadDeviceInfo` as the single byte 0x03:
// the result is that byte with width 1. If the table lacks the command, the shared row 0x01 0x03
// is used with width 4, although the family's own width is 1.
ResolvedCommand resolveCommand(const CommandTable& familyTable, Commands command) {
    // Asking the family first lets it override a shared code with its own. The check also keeps
    // `codeOf` from throwing for a command that may still be found in the shared table.
    if (familyTable.supports(command)) {
        return {familyTable.codeOf(command), familyTable.lengthFieldWidth()};
    }
    const auto& shared = SharedCommandTable::instance();
    if (shared.supports(command)) {
        // The width belongs to the shared table's format, so the family's width must not be used
        // with a shared code: the length field would then not match the code it goes with.
        return {shared.codeOf(command), 4};
    }
    // Reached only when neither table holds the command. It is an `AppException`, unlike the
    // `ArgumentError` of a direct `codeOf` call, so a handler for one does not necessarily cover
    // the other.
    throw AppException("Cannot find " + textForm(command) + " in supported classes");
}

} // namespace hc
