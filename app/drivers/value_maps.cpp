/*
 * Builds the constant tables that translate instrument setting codes to texts, numbers or enum
 * values and back, and converts floats to and from their four-byte form. A table is a
 * function-local static: the first call builds it, and later calls return a reference to the same
 * object. Decoding an unlisted code gives the table's fallback; encoding an unlisted value gives
 * 0, which in many tables is also a real code. The flow-rate functions split or join a unit text
 * over two tables, and some accessors hand out a table shared with another instrument family.
 */
#include "app/drivers/value_maps.h"

namespace hc {
namespace valuemaps {

namespace {

// The tables built with this text keep their own copy as fallback. It does not survive a round
// trip: fluidType decodes 42 to "N/A", and encoding "N/A" gives 0, which is "Custom".
const std::string kNa{kNotAvailable};

// °C / °F, listed alike by the flow meter, the moisture meter and the pH meter.
const TextCodeMap& celsiusFahrenheit() {
    // The three temperatureUnit accessors that call this return this one object, so an edit here
    // changes all three instruments. The thermometer has a table of its own because it also knows
    // kelvin.
    static const TextCodeMap map{{{0, "°C"}, {1, "°F"}}, kNa};
    return map;
}

} // namespace

namespace flow {

const TextCodeMap& fluidType() {
    static const TextCodeMap map{{{0, "Custom"},
                                  {1, "Water"},
                                  {2, "Seawater"},
                                  {3, "Oil"},
                                  {4, "Crude oil"},
                                  {5, "Methanol"},
                                  {6, "Ethanol"},
                                  {7, "Diesel"},
                                  {8, "Gas"},
                                  {9, "Petroleum"}},
                                 kNa};
    return map;
}

// The gap at code 3 means a code is not an index into entries(): code 4 is "Aluminum", but that
// entry sits at index 3. Look codes up with find or decode; decode(3) gives "N/A".
const TextCodeMap& pipeMaterial() {
    // Code 3 has no material on the instrument.
    static const TextCodeMap map{{{0, "Custom"},         {1, "Copper"},
                                  {2, "Steel"},          {4, "Aluminum"},
                                  {5, "Brass"},          {6, "Cast iron"},
                                  {7, "Iron"},           {8, "Nickel"},
                                  {9, "Titanium"},       {10, "Zinc"},
                                  {11, "Acrylic"},       {12, "Polyethylene"},
                                  {13, "Polypropylene"}, {14, "Polyvinylchloride"},
                                  {15, "Nylon"},         {16, "V2A"},
                                  {17, "V4A"},           {18, "1.4301"},
                                  {19, "1.4305"},        {20, "1.4307"},
                                  {21, "1.4310"},        {22, "1.4401"},
                                  {23, "1.4404"},        {24, "1.4541"},
                                  {25, "1.4550"},        {26, "1.4571"},
                                  {27, "AISI 302"},      {28, "AISI 303"},
                                  {29, "AISI 304"},      {30, "AISI 304L"},
                                  {31, "AISI 316"},      {32, "AISI 316TI"},
                                  {33, "AISI 321"},      {34, "AISI 347"}},
                                 kNa};
    return map;
}

// "Custom" is code 1 here but code 0 in fluidType and pipeMaterial, so codes cannot be carried
// from one table to another. An unlisted text encodes to 0, "No liner".
const TextCodeMap& linerMaterial() {
    static const TextCodeMap map{{{0, "No liner"},
                                  {1, "Custom"},
                                  {2, "Epoxy resin"},
                                  {3, "Rubber"},
                                  {4, "Polystyrol"},
                                  {5, "Polyethylene"},
                                  {6, "Polytetrafluorethylen"},
                                  {7, "Polyurethane"},
                                  {8, "Polypropylene"},
                                  {9, "Add material"}},
                                 kNa};
    return map;
}

// Matching is exact and case-sensitive: "SR" encodes to 3, while "sr" is not listed and gives 0,
// the code of "S".
const TextCodeMap& transducerType() {
    static const TextCodeMap map{{{0, "S"}, {1, "M"}, {2, "L"}, {3, "SR"}, {4, "MR"}}, kNa};
    return map;
}

const TextCodeMap& measurementMethod() {
    static const TextCodeMap map{{{0, "Z"}, {1, "V"}, {2, "N"}, {3, "W"}}, kNa};
    return map;
}

// These texts contain a slash of their own but are not flow-rate units: hasFlowRateUnitCodes
// rejects "m/s" because "m" is not a volume text.
const TextCodeMap& flowVelocityUnit() {
    static const TextCodeMap map{{{0, "m/s"}, {1, "ft/s"}}, kNa};
    return map;
}

// No text here may contain "/", because the flow-rate functions take everything before the first
// slash as the volume unit.
const TextCodeMap& volumeUnit() {
    static const TextCodeMap map{{{0, "m³"},
                                  {1, "L"},
                                  {2, "gal"},
                                  {3, "igl"},
                                  {4, "mgl"},
                                  {5, "cf"},
                                  {6, "bal"},
                                  {7, "ib"},
                                  {8, "ob"}},
                                 kNa};
    return map;
}

// These texts must stay free of "/" as well, since the flow-rate functions take only what follows
// the last slash as the time unit.
const TextCodeMap& timeUnit() {
    static const TextCodeMap map{{{0, "s"}, {1, "min"}, {2, "h"}, {3, "d"}}, kNa};
    return map;
}

const TextCodeMap& temperatureUnit() {
    return celsiusFahrenheit();
}

// The order differs from powerUnit, so a heat code does not select the matching power unit: "kWh"
// is 4, while "kW" is 1 and code 4 there is "kJ/h".
const TextCodeMap& quantityOfHeatUnit() {
    static const TextCodeMap map{{{0, "J"},
                                  {1, "kJ"},
                                  {2, "MJ"},
                                  {3, "Wh"},
                                  {4, "kWh"},
                                  {5, "MWh"},
                                  {6, "Btu"},
                                  {7, "kBtu"},
                                  {8, "Mbtu"}},
                                 kNa};
    return map;
}

// Codes 3 to 8 mix joule and Btu rates after the watt units, so the code alone says nothing about
// scale; decode it before comparing or converting values.
const TextCodeMap& powerUnit() {
    static const TextCodeMap map{{{0, "W"},
                                  {1, "kW"},
                                  {2, "MW"},
                                  {3, "J/h"},
                                  {4, "kJ/h"},
                                  {5, "MJ/h"},
                                  {6, "Btu/h"},
                                  {7, "kBtu/h"},
                                  {8, "Mbtu/h"}},
                                 kNa};
    return map;
}

// The words before the two yen signs keep the entries apart. Encoding returns the first equal
// text, so with a bare "¥" in both places code 6 could never be produced.
const TextCodeMap& currency() {
    static const TextCodeMap map{
        {{0, "€"}, {1, "£"}, {2, "$"}, {3, "TL"}, {4, "zł"}, {5, "Yuan ¥"}, {6, "Yen ¥"}, {7, "dkr"}}, kNa};
    return map;
}

const TextCodeMap& distanceUnit() {
    static const TextCodeMap map{{{0, "mm"}, {1, "in"}}, kNa};
    return map;
}

// The force gauges return this same object through force::alarmMode, so a change made for flow
// meters reaches them too.
const TextCodeMap& alarmMode() {
    static const TextCodeMap map{
        {{0, "Off"}, {1, "Above"}, {2, "Below"}, {3, "Window"}, {4, "Inversed window"}}, kNa};
    return map;
}

// The instrument's order is not the order in which the enum lists its names: code 0 is
// flowVelocity, while the enum lists flowRate first. Convert through this table, not by casting.
// The unknown fallback has no code, so encode turns it into 0 (flowVelocity) and codeOf throws.
const MeasurandCodeMap& alarmMeasurand() {
    static const MeasurandCodeMap map{{{0, AlarmMeasurand::flowVelocity},
                                       {1, AlarmMeasurand::flowRate},
                                       {2, AlarmMeasurand::volume},
                                       {3, AlarmMeasurand::quantityOfHeat},
                                       {4, AlarmMeasurand::power},
                                       {5, AlarmMeasurand::temperatureCH1},
                                       {6, AlarmMeasurand::temperatureCH2},
                                       {7, AlarmMeasurand::temperatureDif}},
                                      AlarmMeasurand::unknown};
    return map;
}

// Codes 0 and 2 give "m³/h". A fallback part brings its own slash: volume code 42 with time code 0
// gives "N/A/s", which the two functions below see as the pieces "N" and "s".
std::string flowRateUnitText(int volumeCode, int timeCode) {
    return volumeUnit().decode(volumeCode) + "/" + timeUnit().decode(timeCode);
}

// "L/min" gives {1, 1}. A piece that is not listed becomes 0, so the result cannot show whether a
// text was valid: "x/h" gives {0, 2}, the same as "m³/h". Ask hasFlowRateUnitCodes first where
// that matters.
std::pair<int, int> flowRateUnitCodes(std::string_view text) {
    // Without a slash find returns npos, and substr then yields the whole text.
    const auto first = text.substr(0, text.find('/'));
    const auto lastSlash = text.rfind('/');
    // The npos case needs its own branch, because npos + 1 wraps to 0. A plain "L" is tried as
    // both pieces and gives {1, 0}: litres from the volume table and a miss in the time table.
    const auto last = lastSlash == std::string_view::npos ? text : text.substr(lastSlash + 1);
    return {volumeUnit().encode(std::string(first)), timeUnit().encode(std::string(last))};
}

// Tells a listed unit from a miss, which encode cannot do because 0 is the real code of both "m³"
// and "s". Only the outer pieces are looked at, so a text with something between two slashes
// passes if its ends are listed.
bool hasFlowRateUnitCodes(std::string_view text) {
    // Compares against the entries directly, so a miss stays false instead of turning into code 0.
    const auto has = [](const TextCodeMap& map, std::string_view piece) {
        for (const auto& entry : map.entries()) {
            if (entry.value == piece) {
                return true;
            }
        }
        return false;
    };
    const auto lastSlash = text.rfind('/');
    // Stricter than flowRateUnitCodes: a text without a slash is refused here, although that
    // function would try it as both pieces.
    if (lastSlash == std::string_view::npos) {
        return false;
    }
    return has(volumeUnit(), text.substr(0, text.find('/'))) && has(timeUnit(), text.substr(lastSlash + 1));
}

} // namespace flow

namespace force {

// Codes end at 10, directly before the first-generation area codes 11 to 13, so those two tables
// never claim the same code.
const TextCodeMap& forceUnit() {
    static const TextCodeMap map{{{0, "g"},
                                  {1, "kg"},
                                  {2, "t"},
                                  {3, "lb"},
                                  {4, "N"},
                                  {5, "kN"},
                                  {6, "Pa"},
                                  {7, "kPa"},
                                  {8, "Nm"},
                                  {9, "Ncm"},
                                  {10, "lbft"}},
                                 kNa};
    return map;
}

const TextCodeMap& areaUnitFirstGeneration() {
    static const TextCodeMap map{{{11, "m²"}, {12, "cm²"}, {13, "ft²"}}, kNa};
    return map;
}

// These codes overlap forceUnit: 1 is "cm²" here and "kg" there. A second-generation code
// therefore has a meaning only together with the setting it was read from.
const TextCodeMap& areaUnitSecondGeneration() {
    static const TextCodeMap map{{{0, "m²"}, {1, "cm²"}, {2, "ft²"}}, kNa};
    return map;
}

// Choose by the firmware of the connected gauge for reading and writing alike. "cm²" is 12 for
// major version 1 and 1 for version 2; with the wrong table, code 12 decodes to "N/A".
const TextCodeMap& areaUnit(int firmwareMajor) {
    return firmwareMajor < 2 ? areaUnitFirstGeneration() : areaUnitSecondGeneration();
}

const TextCodeMap& alarmMode() {
    return flow::alarmMode();
}

} // namespace force

namespace moisture {

const TextCodeMap& moistureType() {
    static const TextCodeMap map{{{0, "Material moisture"}, {1, "Material water content"}}, kNa};
    return map;
}

// The codes run opposite to saveSingleMeasurementMode: "Manual" is 1 here and 0 there. The two
// tables cannot replace each other although their texts are the same.
const TextCodeMap& temperatureCompensationMode() {
    static const TextCodeMap map{{{0, "Automatic"}, {1, "Manual"}}, kNa};
    return map;
}

const TextCodeMap& temperatureUnit() {
    return celsiusFahrenheit();
}

const TextCodeMap& saveSingleMeasurementMode() {
    static const TextCodeMap map{{{0, "Manual"}, {1, "Automatic"}}, kNa};
    return map;
}

// Species codes start at 1, so a 0 from encode can only mean that the text is not a softwood. The
// same holds for hardwoods, buildingMaterials and the joined table.
const TextCodeMap& softwoods() {
    static const TextCodeMap map{{{1, "cypress"},
                                  {2, "larch"},
                                  {3, "fir"},
                                  {4, "europeanSpruce"},
                                  {5, "canadianSpruce"},
                                  {6, "commonSpruce"},
                                  {7, "douglasFir"},
                                  {8, "pine"}},
                                 kNa};
    return map;
}

const TextCodeMap& hardwoods() {
    // Code 17 has no species on the instrument.
    static const TextCodeMap map{{{9, "willoTree"},
                                  {10, "elm"},
                                  {11, "europeanPlane"},
                                  {12, "poplar"},
                                  {13, "americanMahogamy"},
                                  {14, "robina"},
                                  {15, "falseAcacia"},
                                  {16, "walnut"},
                                  {18, "cherry"},
                                  {19, "alder"},
                                  {20, "blackAlder"},
                                  {21, "plum"},
                                  {22, "damsonPlum"},
                                  {23, "blackBirch"},
                                  {24, "sweetBirch"},
                                  {25, "sweetChesnut"},
                                  {26, "birch"},
                                  {27, "silverBirch"},
                                  {28, "ash"},
                                  {29, "balsa"},
                                  {30, "europeanBeech"},
                                  {31, "beech"},
                                  {32, "goldenBirch"},
                                  {33, "yellowBirch"},
                                  {34, "teak"},
                                  {35, "hornBeam"},
                                  {36, "europeanHornbeam"},
                                  {37, "stoneBeech"},
                                  {38, "whiteBeech"},
                                  {39, "sipo"},
                                  {40, "europeanOak"},
                                  {41, "sessileOak"},
                                  {42, "maple"},
                                  {43, "greatMaple"},
                                  {44, "harewood"}},
                                 kNa};
    return map;
}

// Continues the numbering after the last hardwood, 44. The three groups must keep separate codes,
// because materials() looks them up in one list.
const TextCodeMap& buildingMaterials() {
    static const TextCodeMap map{{{45, "chipboard"}, {46, "woodFiberBoard"}, {47, "buildingMoisture"}}, kNa};
    return map;
}

// The lambda runs once, on the first call, and copies the entries of the three group tables. A
// species added to a group appears here without further work, and code 17 stays unlisted, so it
// decodes to "N/A".
const TextCodeMap& materials() {
    static const TextCodeMap map = [] {
        std::vector<TextCodeMap::Entry> joined;
        // The order fixes the sequence of entries(): codes 9 to 44, then 1 to 8, then 45 to 47. It
        // is not sorted by code, so a binary search over it would fail.
        for (const auto* part : {&hardwoods(), &softwoods(), &buildingMaterials()}) {
            joined.insert(joined.end(), part->entries().begin(), part->entries().end());
        }
        return TextCodeMap(std::move(joined), kNa);
    }();
    return map;
}

} // namespace moisture

namespace general {

// Falls back to "Unknown" instead of "N/A". That text has no code either, so encoding it gives 0,
// which is "English".
const TextCodeMap& language() {
    static const TextCodeMap map{{{0, "English"},
                                  {1, "Deutsch"},
                                  {2, "Français"},
                                  {3, "Español"},
                                  {4, "Italiano"},
                                  {5, "Nederlands"},
                                  {6, "Português"},
                                  {7, "Türkçe"},
                                  {8, "Polski"},
                                  {9, "Русский"},
                                  {10, "Chinese"},
                                  {11, "Dansk"},
                                  {12, "Japanese"}},
                                 std::string(kUnknown)};
    return map;
}

// Only the listed durations can be encoded: 5 minutes gives code 2, while 10 is not listed and
// gives 0, which switches the timer off.
const NumberCodeMap& autoPowerOffTimer() {
    static const NumberCodeMap map{{{0, 0}, {1, 1}, {2, 5}, {3, 15}}, 0};
    return map;
}

// Codes 2 and 3 differ from autoPowerOffTimer: 5 minutes is code 3 here and code 2 there, so each
// timer needs its own table.
const NumberCodeMap& screensaverTimer() {
    static const NumberCodeMap map{{{0, 0}, {1, 1}, {2, 3}, {3, 5}}, 0};
    return map;
}

const TextCodeMap& dateFormat() {
    static const TextCodeMap map{{{0, "DDMMYYYY"}, {1, "MMDDYYYY"}, {2, "YYYYMMDD"}}, std::string(kUnknown)};
    return map;
}

const TextCodeMap& timeFormat() {
    static const TextCodeMap map{{{0, "H24"}, {1, "H12"}}, std::string(kUnknown)};
    return map;
}

const TextCodeMap& decimalSeparator() {
    static const TextCodeMap map{{{0, "Comma [,]"}, {1, "Dot [.]"}}, std::string(kUnknown)};
    return map;
}

} // namespace general

namespace thermometer {

// Code 2 decodes to "K" here but to "N/A" in the table the other three families share, and an
// unlisted code gives "Unknown".
const TextCodeMap& temperatureUnit() {
    static const TextCodeMap map{{{0, "°C"}, {1, "°F"}, {2, "K"}}, std::string(kUnknown)};
    return map;
}

} // namespace thermometer

namespace radiation {

const TextCodeMap& radiationUnit() {
    static const TextCodeMap map{{{0, "µSv"}, {1, "mrem"}}, kNa};
    return map;
}

const TextCodeMap& pulseUnit() {
    static const TextCodeMap map{{{0, "cps"}, {1, "cpm"}}, kNa};
    return map;
}

} // namespace radiation

namespace ph {

const TextCodeMap& temperatureUnit() {
    return celsiusFahrenheit();
}

} // namespace ph

namespace logger {

// An unlisted code reads as manual. DataLoggerMode::limit has no entry, so encode turns it into 0,
// also manual, while codeOf throws.
const CodeMap<DataLoggerMode>& commonMode() {
    static const CodeMap<DataLoggerMode> map{
        {{0, DataLoggerMode::manual}, {1, DataLoggerMode::dateAndTime}, {2, DataLoggerMode::duration}},
        DataLoggerMode::manual};
    return map;
}

// Codes 2 and 3 swap between the generations, and both tables list both, so a wrong flag raises no
// error: limit written as 2 for the first generation means duration to the second.
const CodeMap<DataLoggerMode>& forceGaugeMode(bool firstGeneration) {
    static const CodeMap<DataLoggerMode> first{{{0, DataLoggerMode::manual},
                                                {1, DataLoggerMode::dateAndTime},
                                                {2, DataLoggerMode::limit},
                                                {3, DataLoggerMode::duration}},
                                               DataLoggerMode::manual};
    static const CodeMap<DataLoggerMode> second{{{0, DataLoggerMode::manual},
                                                 {1, DataLoggerMode::dateAndTime},
                                                 {2, DataLoggerMode::duration},
                                                 {3, DataLoggerMode::limit}},
                                                DataLoggerMode::manual};
    return firstGeneration ? first : second;
}

const TextCodeMap& durationUnit() {
    static const TextCodeMap map{{{0, "s"}, {1, "min"}, {2, "h"}, {3, "d"}}, kNa};
    return map;
}

// The same code means different rates: 7 is 100 Hz in the first generation and 1200 Hz in the
// second. The first has gaps at 3 and from 10 to 15, which decode to 5 Hz. An unlisted rate
// encodes to 0, which is 5 Hz in the second generation and no entry in the first.
const NumberCodeMap& samplingRate(bool firstGeneration) {
    static const NumberCodeMap first{{{1, 5},
                                      {2, 10},
                                      {4, 20},
                                      {5, 50},
                                      {6, 60},
                                      {7, 100},
                                      {8, 400},
                                      {9, 1200},
                                      {16, 2400},
                                      {17, 4800},
                                      {18, 7200}},
                                     5};
    static const NumberCodeMap second{{{0, 5},
                                       {1, 10},
                                       {2, 20},
                                       {3, 50},
                                       {4, 60},
                                       {5, 100},
                                       {6, 400},
                                       {7, 1200},
                                       {8, 2400},
                                       {9, 4800},
                                       {10, 7200}},
                                      5};
    return firstGeneration ? first : second;
}

} // namespace logger

} // namespace valuemaps

// The bytes 00 00 C0 3F give 1.5. The result is a single-precision value widened to double, so it
// carries about seven significant digits.
double readFloat32LE(std::span<const std::uint8_t> bytes, std::size_t offset) {
    ByteReader reader(bytes);
    reader.seek(offset);
    return reader.f32le();
}

// A returned 0.0 may be a stored zero or a missing float; use readFloat32LEIfPresent where the
// caller must tell them apart.
double readFloat32LEOrZero(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // The offset is compared first because the subtraction is unsigned: 2 bytes with offset 3
    // would wrap to a huge number and pass the length test. With 6 bytes, offset 2 is the last one
    // that can be read.
    if (offset > bytes.size() || bytes.size() - offset < 4) {
        return 0.0;
    }
    return readFloat32LE(bytes, offset);
}

std::optional<double> readFloat32LEIfPresent(std::span<const std::uint8_t> bytes, std::size_t offset) {
    // The same order of tests as in readFloat32LEOrZero, for the same reason: the subtraction must
    // not run with an offset past the end.
    if (offset > bytes.size() || bytes.size() - offset < 4) {
        return std::nullopt;
    }
    return readFloat32LE(bytes, offset);
}

// Rounding means a value may not read back equal: 1.5 does, but 0.1 returns as about
// 0.10000000149. Compare with a tolerance after a write.
Bytes float32LEBytes(double value) {
    return ByteWriter().f32le(static_cast<float>(value)).take();
}

// Each byte becomes one int from 0 to 255, not a packed number: 1.5 gives {0, 0, 192, 63}.
std::vector<int> float32LEData(double value) {
    // Held in a local so that begin and end belong to the same object; two separate calls would
    // give iterators of different temporaries.
    const Bytes bytes = float32LEBytes(value);
    return {bytes.begin(), bytes.end()};
}

} // namespace hc
