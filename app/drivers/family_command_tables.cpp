/*
 * Supplies the byte codes that stand for each command on the wire, one table per instrument
 * family, together with the width of that family's length field. Each function builds its constant
 * table on the first call and returns a reference to the same object from then on; nothing is sent
 * from here and the tables do not depend on one another. A code has a meaning only inside its
 * family: {0x05, 0x01} reads the device information on the cable tester but sets the start time on
 * the force gauge, so a lookup has to begin with the right table.
 */
#include "app/drivers/family_command_tables.h"

namespace hc {

using C = Commands;

// The codes run from 0x80 to 0x99 with 0x89 left out, which gives 26 - 1 = 25 rows. Get and set
// have no fixed order: cmdGetSensor (0x82) precedes cmdSetSensor (0x83), but cmdSetStartStopType
// (0x93) precedes cmdGetStartStopType (0x94). Take a code from its own row; it cannot be worked
// out from its partner. This is the one table here with a 1-byte length field, which can count no
// higher than 255.
const CommandTable& dataLoggerCommandTable() {
    // A function-local static is built when control first reaches it, exactly once even if several
    // threads call together. It also removes any dependence on the order in which globals of
    // different source files are initialised, so another static object can ask for the table while
    // it is being constructed.
    static const CommandTable table(
        {
            {C::cmdDeviceInfoRead, {0x80}},
            {C::cmdDeviceInfoWrite, {0x81}},
            {C::cmdGetSensor, {0x82}},
            {C::cmdSetSensor, {0x83}},
            {C::cmdGetFileList, {0x84}},
            {C::cmdGetFile, {0x85}},
            {C::cmdDeleteFile, {0x86}},
            {C::cmdGetFileList2, {0x87}},
            {C::cmdGetInternalFirmwareVersion, {0x88}},
            {C::cmdGetRecordState, {0x8A}},
            {C::cmdGetFirmwareVersion, {0x8B}},
            {C::cmdGetFileVersion, {0x8C}},
            {C::cmdGetVolumeSN, {0x8D}},
            {C::cmdDisplayAllData, {0x8E}},
            {C::cmdDisplaySensorData, {0x8F}},
            {C::cmdGetMoroType, {0x90}},
            {C::cmdGetSensorCalibReference, {0x91}},
            {C::cmdSetSensorCalibReference, {0x92}},
            {C::cmdSetStartStopType, {0x93}},
            {C::cmdGetStartStopType, {0x94}},
            {C::cmdGetSDClusterInfo, {0x95}},
            {C::cmdGetLimitations, {0x96}},
            {C::cmdSetLimitations, {0x97}},
            {C::cmdGetTreshold, {0x98}},
            {C::cmdSetTreshold, {0x99}},
        },
        1);
    // The reference stays valid until static objects are destroyed at program exit, so a caller
    // can keep it instead of copying the table.
    return table;
}

// The width of the code says nothing about the width of the length field. 0x80 and 0x81 also
// appear in the data logger table, for other commands and with a 1-byte length; here the same
// bytes go with a 4-byte length. The code and the last constructor argument therefore have to be
// changed as a pair when a family is added by copying.
const CommandTable& vibrationMeterCommandTable() {
    static const CommandTable table(
        {
            {C::cmdEstablishConnectionSeno, {0x80}},
            {C::cmdReadDeviceInfoSeno, {0x81}},
            {C::cmdEjectSeno, {0x84}},
        },
        4);
    return table;
}

// The first byte is a group and the second a number within it. In group 0x08 the read and write
// codes are neighbours, with the write one higher: the language is read with 0x10 and written with
// 0x11. Group 0x11 has no such pattern, since cmdSetOffsetValueYuna (0x0C) comes before
// cmdGetOffsetValueYuna (0x0D). Several rows give a general command a code of this family's own,
// such as cmdReadDateTime with {0x02, 0x01}, where the force gauge uses {0x01, 0x0A}.
const CommandTable& cableTesterCommandTable() {
    static const CommandTable table(
        {
            {C::cmdReadDeviceInfo, {0x05, 0x01}},
            {C::cmdReadDateTime, {0x02, 0x01}},
            {C::cmdWriteDateTime, {0x02, 0x02}},
            {C::cmdDeleteAllRecords, {0x07, 0x04}},
            {C::cmdResetSettings, {0x08, 0x01}},
            {C::cmdReadUnitsYuna, {0x08, 0x02}},
            {C::cmdWriteUnitsYuna, {0x08, 0x03}},
            {C::cmdReadDecimalSeparator, {0x08, 0x04}},
            {C::cmdWriteDecimalSeparator, {0x08, 0x05}},
            {C::cmdReadDateFormat, {0x08, 0x06}},
            {C::cmdWriteDateFormat, {0x08, 0x07}},
            {C::cmdReadTimeFormat, {0x08, 0x08}},
            {C::cmdWriteTimeFormat, {0x08, 0x09}},
            {C::cmdReadDisplayBrightness, {0x08, 0x0A}},
            {C::cmdWriteDisplayBrightness, {0x08, 0x0B}},
            {C::cmdReadScreensaverBrightness, {0x08, 0x0C}},
            {C::cmdWriteScreensaverBrightness, {0x08, 0x0D}},
            {C::cmdReadScreensaverTimer, {0x08, 0x0E}},
            {C::cmdWriteScreensaverTimer, {0x08, 0x0F}},
            {C::cmdReadLanguage, {0x08, 0x10}},
            {C::cmdWriteLanguage, {0x08, 0x11}},
            {C::cmdReadAutoPowerOffTimer, {0x08, 0x12}},
            {C::cmdWriteAutoPowerOffTimer, {0x08, 0x13}},
            {C::cmdGetPredefinedCablesList, {0x11, 0x01}},
            {C::cmdSelectPredefinedCable, {0x11, 0x02}},
            {C::cmdGetCustomCablesList, {0x11, 0x03}},
            {C::cmdSelectCustomCable, {0x11, 0x04}},
            {C::cmdGetSelectedCableData, {0x11, 0x05}},
            {C::cmdGetPredefinedCableData, {0x11, 0x06}},
            {C::cmdGetCustomCableData, {0x11, 0x07}},
            {C::cmdGetCableTypesList, {0x11, 0x08}},
            {C::cmdAddCustomCable, {0x11, 0x09}},
            {C::cmdDeleteCustomCable, {0x11, 0x0A}},
            {C::cmdDeleteAllCustomCables, {0x11, 0x0B}},
            {C::cmdSetOffsetValueYuna, {0x11, 0x0C}},
            {C::cmdGetOffsetValueYuna, {0x11, 0x0D}},
        },
        4);
    return table;
}

// The numbering has gaps at 0x0D to 0x0F, 0x12, 0x13 and 0x18, so a row's position does not give
// its code. Get usually comes before set, but the pairs at 0x10/0x11 and 0x1B/0x1C are the other
// way round. The force gauge also uses group 0x10 with other meanings: {0x10, 0x01} is
// cmdGetMaterial here and cmdSetWeightUnitBrioQv1 there.
const CommandTable& moistureMeterCommandTable() {
    static const CommandTable table(
        {
            {C::cmdGetMaterial, {0x10, 0x01}},
            {C::cmdSetMaterial, {0x10, 0x02}},
            {C::cmdGetTemperatureCompensation, {0x10, 0x03}},
            {C::cmdSetTemperatureCompensation, {0x10, 0x04}},
            {C::cmdGetTemperatureUnits, {0x10, 0x05}},
            {C::cmdSetTemperatureUnits, {0x10, 0x06}},
            {C::cmdGetMeasurementTemperature, {0x10, 0x07}},
            {C::cmdGetMoistureValue, {0x10, 0x08}},
            {C::cmdGetWaterContentValue, {0x10, 0x09}},
            {C::cmdGetMoistureType, {0x10, 0x0A}},
            {C::cmdSetMoistureType, {0x10, 0x0B}},
            {C::cmdStartMeasuring, {0x10, 0x0C}},
            {C::cmdSetSaveSingleMeasurement, {0x10, 0x10}},
            {C::cmdGetSaveSingleMeasurement, {0x10, 0x11}},
            {C::cmdGetNumberCustomMaterialsSet, {0x10, 0x14}},
            {C::cmdReadCustomMaterial1, {0x10, 0x15}},
            {C::cmdReadCustomMaterial2, {0x10, 0x16}},
            {C::cmdReadCustomMaterial3, {0x10, 0x17}},
            {C::cmdGetLastStoredMeasurements, {0x10, 0x19}},
            {C::cmdGetRelativeHumidity, {0x10, 0x1A}},
            {C::cmdSetSelectedCustomMaterial, {0x10, 0x1B}},
            {C::cmdGetSelectedCustomMaterial, {0x10, 0x1C}},
        },
        4);
    return table;
}

// In groups 0x10 and 0x80 a getter's second byte is its setter's plus 0x10: the alarm limits are
// set with 0x08 and read with 0x18. The start and stop limits at the end of group 0x80 depart from
// this and use neighbours, 0x1E/0x1F and 0x20/0x21. Both generations are in one table under
// separate identifiers, so the table does not pick between them; the identifier passed in decides
// which group goes out.
const CommandTable& forceGaugeCommandTable() {
    // Rows lead from command to code, and the reverse is not unique. {0x05, 0x09} belongs to both
    // cmdSetStartMode and cmdSetDataLoggingStartConditionBrioQv2, and 0x0A, 0x0B and 0x0C in that
    // group are shared in the same way. Code that turned a received code back into a command would
    // have to settle these four cases by other means.
    static const CommandTable table(
        {
            // General commands, with the shared codes.
            {C::cmdEstablishDeviceConnection, {0x01, 0x01}},
            {C::cmdEjectDevice, {0x01, 0x02}},
            {C::cmdReadDeviceInfo, {0x01, 0x03}},
            {C::cmdReadSerialNumber, {0x01, 0x04}},
            {C::cmdWriteSerialNumber, {0x01, 0x05}},
            {C::cmdReadUnits, {0x01, 0x06}},
            {C::cmdWriteUnits, {0x01, 0x07}},
            {C::cmdReadDecimalSeparator, {0x01, 0x08}},
            {C::cmdWriteDecimalSeparator, {0x01, 0x09}},
            {C::cmdReadDateTime, {0x01, 0x0A}},
            {C::cmdWriteDateTime, {0x01, 0x0B}},
            {C::cmdReadDateFormat, {0x01, 0x0C}},
            {C::cmdWriteDateFormat, {0x01, 0x0D}},
            {C::cmdReadTimeFormat, {0x01, 0x0E}},
            {C::cmdWriteTimeFormat, {0x01, 0x0F}},
            {C::cmdReadDisplayBrightness, {0x01, 0x10}},
            {C::cmdWriteDisplayBrightness, {0x01, 0x11}},
            {C::cmdReadScreensaverBrightness, {0x01, 0x12}},
            {C::cmdWriteScreensaverBrightness, {0x01, 0x13}},
            {C::cmdReadScreensaverTimer, {0x01, 0x14}},
            {C::cmdWriteScreensaverTimer, {0x01, 0x15}},
            {C::cmdReadLanguage, {0x01, 0x16}},
            {C::cmdWriteLanguage, {0x01, 0x17}},
            {C::cmdReadAutoPowerOffTimer, {0x01, 0x18}},
            {C::cmdWriteAutoPowerOffTimer, {0x01, 0x19}},
            {C::cmdJumpToBootloader, {0x01, 0x1A}},
            {C::cmdFormatSDcard, {0x01, 0x1B}},
            {C::cmdFunctionalTest, {0x01, 0x1C}},
            {C::cmdResetSettings, {0x01, 0x1D}},
            {C::cmdResetCalibration, {0x01, 0x1E}},
            // Records.
            {C::cmdGetListOfRecords, {0x02, 0x01}},
            {C::cmdGetRecordData, {0x02, 0x02}},
            {C::cmdDeleteSingleRecord, {0x02, 0x03}},
            {C::cmdDeleteAllRecords, {0x02, 0x04}},
            // Data logger.
            {C::cmdSetStartTime, {0x05, 0x01}},
            {C::cmdGetStartTime, {0x05, 0x02}},
            {C::cmdSetStopTime, {0x05, 0x03}},
            {C::cmdGetStopTime, {0x05, 0x04}},
            {C::cmdSetSamplingInterval, {0x05, 0x05}},
            {C::cmdGetSamplingInterval, {0x05, 0x06}},
            {C::cmdSetTimeInterval, {0x05, 0x07}},
            {C::cmdGetTimeInterval, {0x05, 0x08}},
            {C::cmdSetStartMode, {0x05, 0x09}},
            {C::cmdGetStartMode, {0x05, 0x0A}},
            {C::cmdSetStopMode, {0x05, 0x0B}},
            {C::cmdGetStopMode, {0x05, 0x0C}},
            {C::cmdStartDatalogger, {0x05, 0x0D}},
            {C::cmdStopDatalogger, {0x05, 0x0E}},
            {C::cmdGetDataloggerStatus, {0x05, 0x0F}},
            // Gauge settings, firmware major version below 2.
            {C::cmdSetWeightUnitBrioQv1, {0x10, 0x01}},
            {C::cmdSetAreaUnitBrioQv1, {0x10, 0x02}},
            {C::cmdSetAreaValueBrioQv1, {0x10, 0x03}},
            {C::cmdSetGravityValueBrioQv1, {0x10, 0x04}},
            {C::cmdSetZerosThresholdBrioQv1, {0x10, 0x05}},
            {C::cmdSetMeasuringDirectionBrioQv1, {0x10, 0x06}},
            {C::cmdSetAlarmModeBrioQv1, {0x10, 0x07}},
            {C::cmdSetAlarmLimitsBrioQv1, {0x10, 0x08}},
            {C::cmdSetDataLoggingSamplingRateBrioQv1, {0x10, 0x09}},
            {C::cmdSetDataLoggingStartConditionBrioQv1, {0x10, 0x0A}},
            {C::cmdSetDataLoggingStopConditionBrioQv1, {0x10, 0x0B}},
            {C::cmdGetWeightUnitBrioQv1, {0x10, 0x11}},
            {C::cmdGetAreaUnitBrioQv1, {0x10, 0x12}},
            {C::cmdGetAreaValueBrioQv1, {0x10, 0x13}},
            {C::cmdGetGravityValueBrioQv1, {0x10, 0x14}},
            {C::cmdGetZerosThresholdBrioQv1, {0x10, 0x15}},
            {C::cmdGetMeasuringDirectionBrioQv1, {0x10, 0x16}},
            {C::cmdGetAlarmModeBrioQv1, {0x10, 0x17}},
            {C::cmdGetAlarmLimitsBrioQv1, {0x10, 0x18}},
            {C::cmdGetDataLoggingSamplingRateBrioQv1, {0x10, 0x19}},
            {C::cmdGetDataLoggingStartConditionBrioQv1, {0x10, 0x1A}},
            {C::cmdGetDataLoggingStopConditionBrioQv1, {0x10, 0x1B}},
            {C::cmdGetMeasurementBrioQv1, {0x10, 0x1D}},
            // Gauge settings, later firmware; its logging conditions share the start and stop mode codes.
            {C::cmdSetWeightUnitBrioQv2, {0x80, 0x01}},
            {C::cmdSetAreaUnitBrioQv2, {0x80, 0x02}},
            {C::cmdSetAreaValueBrioQv2, {0x80, 0x03}},
            {C::cmdSetGravityValueBrioQv2, {0x80, 0x04}},
            {C::cmdSetZerosThresholdBrioQv2, {0x80, 0x05}},
            {C::cmdSetMeasuringDirectionBrioQv2, {0x80, 0x06}},
            {C::cmdSetAlarmModeBrioQv2, {0x80, 0x07}},
            {C::cmdSetAlarmLimitsBrioQv2, {0x80, 0x08}},
            {C::cmdSetDataLoggingSamplingRateBrioQv2, {0x80, 0x09}},
            {C::cmdSetDataLoggingStartConditionBrioQv2, {0x05, 0x09}},
            {C::cmdSetDataLoggingStopConditionBrioQv2, {0x05, 0x0B}},
            {C::cmdGetWeightUnitBrioQv2, {0x80, 0x11}},
            {C::cmdGetAreaUnitBrioQv2, {0x80, 0x12}},
            {C::cmdGetAreaValueBrioQv2, {0x80, 0x13}},
            {C::cmdGetGravityValueBrioQv2, {0x80, 0x14}},
            {C::cmdGetZerosThresholdBrioQv2, {0x80, 0x15}},
            {C::cmdGetMeasuringDirectionBrioQv2, {0x80, 0x16}},
            {C::cmdGetAlarmModeBrioQv2, {0x80, 0x17}},
            {C::cmdGetAlarmLimitsBrioQv2, {0x80, 0x18}},
            {C::cmdGetDataLoggingSamplingRateBrioQv2, {0x80, 0x19}},
            {C::cmdGetDataLoggingStartConditionBrioQv2, {0x05, 0x0A}},
            {C::cmdGetDataLoggingStopConditionBrioQv2, {0x05, 0x0C}},
            {C::cmdGetMeasurementBrioQv2, {0x80, 0x1D}},
            {C::cmdSetDataLoggingStartLimitBrioQv2, {0x80, 0x1E}},
            {C::cmdGetDataLoggingStartLimitBrioQv2, {0x80, 0x1F}},
            {C::cmdSetDataLoggingStopLimitBrioQv2, {0x80, 0x20}},
            {C::cmdGetDataLoggingStopLimitBrioQv2, {0x80, 0x21}},
        },
        4);
    return table;
}

} // namespace hc
