/*
 * Checks the tables that turn instrument codes into texts, minutes or enum values and back,
 * together with the helpers for little-endian floats. One list of cases, built by textMapCases,
 * drives the first four tests: entry order, round trips, codes without an entry and texts without
 * one. The tests after them cover what such a list cannot express, such as duplicate values,
 * strict lookup, exact bytes of unit signs, joined maps, and maps chosen by firmware generation.
 * The tests only read the maps and share no state of their own, so they need no particular order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/base/errors.h"
#include "app/drivers/value_maps.h"

namespace hc {
namespace {

using namespace valuemaps;

using TextEntries = std::vector<std::pair<int, std::string>>;

// The map is held by reference, so it must outlive the case; a map built as a local of
// textMapCases could not be listed. The fallback is the text that decode gives for a code without
// an entry.
struct TextMapCase {
    const char* name;
    const TextCodeMap& map;
    TextEntries entries; // in listed order, copied from the instrument documentation
    std::vector<int> codesWithoutEntry;
    std::string fallback;
};

// Every map's entries, in order, as the instruments define them.
std::vector<TextMapCase> textMapCases() {
    // Flow, force, moisture, radiation and pH maps fall back to this text, while the general
    // settings and the thermometer unit use "Unknown". The codes listed as having no entry lie
    // just past the ends of a map or in a gap inside it, such as 3 in pipeMaterial and 17 in
    // hardwoods.
    const std::string na = "N/A";
    return {
        {"fluidType",
         flow::fluidType(),
         {{0, "Custom"},
          {1, "Water"},
          {2, "Seawater"},
          {3, "Oil"},
          {4, "Crude oil"},
          {5, "Methanol"},
          {6, "Ethanol"},
          {7, "Diesel"},
          {8, "Gas"},
          {9, "Petroleum"}},
         {10, 255, -1},
         na},
        {"pipeMaterial",
         flow::pipeMaterial(),
         {{0, "Custom"},         {1, "Copper"},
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
         {3, 35},
         na},
        {"linerMaterial",
         flow::linerMaterial(),
         {{0, "No liner"},
          {1, "Custom"},
          {2, "Epoxy resin"},
          {3, "Rubber"},
          {4, "Polystyrol"},
          {5, "Polyethylene"},
          {6, "Polytetrafluorethylen"},
          {7, "Polyurethane"},
          {8, "Polypropylene"},
          {9, "Add material"}},
         {10},
         na},
        {"transducerType",
         flow::transducerType(),
         {{0, "S"}, {1, "M"}, {2, "L"}, {3, "SR"}, {4, "MR"}},
         {5},
         na},
        {"measurementMethod", flow::measurementMethod(), {{0, "Z"}, {1, "V"}, {2, "N"}, {3, "W"}}, {4}, na},
        {"flowVelocityUnit", flow::flowVelocityUnit(), {{0, "m/s"}, {1, "ft/s"}}, {2}, na},
        {"volumeUnit",
         flow::volumeUnit(),
         {{0, "m³"},
          {1, "L"},
          {2, "gal"},
          {3, "igl"},
          {4, "mgl"},
          {5, "cf"},
          {6, "bal"},
          {7, "ib"},
          {8, "ob"}},
         {9, 12},
         na},
        {"timeUnit", flow::timeUnit(), {{0, "s"}, {1, "min"}, {2, "h"}, {3, "d"}}, {4}, na},
        {"flow temperatureUnit", flow::temperatureUnit(), {{0, "°C"}, {1, "°F"}}, {2}, na},
        {"quantityOfHeatUnit",
         flow::quantityOfHeatUnit(),
         {{0, "J"},
          {1, "kJ"},
          {2, "MJ"},
          {3, "Wh"},
          {4, "kWh"},
          {5, "MWh"},
          {6, "Btu"},
          {7, "kBtu"},
          {8, "Mbtu"}},
         {9},
         na},
        {"powerUnit",
         flow::powerUnit(),
         {{0, "W"},
          {1, "kW"},
          {2, "MW"},
          {3, "J/h"},
          {4, "kJ/h"},
          {5, "MJ/h"},
          {6, "Btu/h"},
          {7, "kBtu/h"},
          {8, "Mbtu/h"}},
         {9},
         na},
        {"currency",
         flow::currency(),
         {{0, "€"}, {1, "£"}, {2, "$"}, {3, "TL"}, {4, "zł"}, {5, "Yuan ¥"}, {6, "Yen ¥"}, {7, "dkr"}},
         {8},
         na},
        {"distanceUnit", flow::distanceUnit(), {{0, "mm"}, {1, "in"}}, {2}, na},
        {"flow alarmMode",
         flow::alarmMode(),
         {{0, "Off"}, {1, "Above"}, {2, "Below"}, {3, "Window"}, {4, "Inversed window"}},
         {5},
         na},
        {"forceUnit",
         force::forceUnit(),
         {{0, "g"},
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
         {11},
         na},
        {"areaUnit first generation",
         force::areaUnitFirstGeneration(),
         {{11, "m²"}, {12, "cm²"}, {13, "ft²"}},
         {0, 1, 14},
         na},
        {"areaUnit second generation",
         force::areaUnitSecondGeneration(),
         {{0, "m²"}, {1, "cm²"}, {2, "ft²"}},
         {3, 11},
         na},
        {"force alarmMode",
         force::alarmMode(),
         {{0, "Off"}, {1, "Above"}, {2, "Below"}, {3, "Window"}, {4, "Inversed window"}},
         {5},
         na},
        {"moistureType",
         moisture::moistureType(),
         {{0, "Material moisture"}, {1, "Material water content"}},
         {2},
         na},
        {"temperatureCompensationMode",
         moisture::temperatureCompensationMode(),
         {{0, "Automatic"}, {1, "Manual"}},
         {2},
         na},
        {"moisture temperatureUnit", moisture::temperatureUnit(), {{0, "°C"}, {1, "°F"}}, {2}, na},
        {"saveSingleMeasurementMode",
         moisture::saveSingleMeasurementMode(),
         {{0, "Manual"}, {1, "Automatic"}},
         {2},
         na},
        {"softwoods",
         moisture::softwoods(),
         {{1, "cypress"},
          {2, "larch"},
          {3, "fir"},
          {4, "europeanSpruce"},
          {5, "canadianSpruce"},
          {6, "commonSpruce"},
          {7, "douglasFir"},
          {8, "pine"}},
         {0, 9},
         na},
        {"hardwoods",
         moisture::hardwoods(),
         {{9, "willoTree"},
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
         {8, 17, 45},
         na},
        {"buildingMaterials",
         moisture::buildingMaterials(),
         {{45, "chipboard"}, {46, "woodFiberBoard"}, {47, "buildingMoisture"}},
         {44, 48},
         na},
        {"language",
         general::language(),
         {{0, "English"},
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
         {13},
         "Unknown"},
        {"radiationUnit", radiation::radiationUnit(), {{0, "µSv"}, {1, "mrem"}}, {2}, na},
        {"pulseUnit", radiation::pulseUnit(), {{0, "cps"}, {1, "cpm"}}, {2}, na},
        {"ph temperatureUnit", ph::temperatureUnit(), {{0, "°C"}, {1, "°F"}}, {2}, na},
        {"dateFormat",
         general::dateFormat(),
         {{0, "DDMMYYYY"}, {1, "MMDDYYYY"}, {2, "YYYYMMDD"}},
         {3, 5},
         "Unknown"},
        {"timeFormat", general::timeFormat(), {{0, "H24"}, {1, "H12"}}, {2}, "Unknown"},
        {"decimalSeparator", general::decimalSeparator(), {{0, "Comma [,]"}, {1, "Dot [.]"}}, {2}, "Unknown"},
        {"thermometer temperatureUnit",
         thermometer::temperatureUnit(),
         {{0, "°C"}, {1, "°F"}, {2, "K"}},
         {3},
         "Unknown"},
    };
}

// Whole lists are compared, so an extra, missing or moved entry fails. Order is part of the
// contract because encoding takes the first entry that matches.
TEST(ValueMapsTest, EveryTextMapHoldsExactlyItsEntriesInOrder) {
    for (const auto& c : textMapCases()) {
        SCOPED_TRACE(c.name);
        TextEntries actual;
        // Entries are copied into pairs so that the list can be compared with the expected one in
        // a single step.
        for (const auto& entry : c.map.entries()) {
            actual.emplace_back(entry.code, entry.value);
        }
        EXPECT_EQ(actual, c.entries);
    }
}

// This holds only while no text occurs twice within a map; a repeated text would come back with
// the code of its first entry.
TEST(ValueMapsTest, EveryTextMapRoundTripsEachEntry) {
    for (const auto& c : textMapCases()) {
        SCOPED_TRACE(c.name);
        for (const auto& [code, text] : c.entries) {
            EXPECT_EQ(c.map.decode(code), text) << "code " << code;
            // codeForValue and codeOf agree on known texts. They part on unknown ones, where the
            // first gives 0 and the second throws StateError.
            EXPECT_EQ(codeForValue(c.map, text), code) << text;
            EXPECT_EQ(c.map.codeOf(text), code) << text;
        }
    }
}

TEST(ValueMapsTest, CodesWithoutEntryDecodeToTheFamilyDefault) {
    for (const auto& c : textMapCases()) {
        SCOPED_TRACE(c.name);
        for (int code : c.codesWithoutEntry) {
            // find tells a missing entry apart from a present one, whereas decode hides the
            // difference behind the fallback text.
            EXPECT_EQ(c.map.find(code), std::nullopt) << "code " << code;
            EXPECT_EQ(c.map.decode(code), c.fallback) << "code " << code;
        }
    }
}

TEST(ValueMapsTest, TextsWithoutEntryEncodeAsZero) {
    for (const auto& c : textMapCases()) {
        SCOPED_TRACE(c.name);
        // The 0 returned here looks just like a real code 0. In most of these maps that is a valid
        // entry, so a caller who needs to notice an unknown text has to use codeOf.
        EXPECT_EQ(codeForValue(c.map, "no such value"), 0);
        EXPECT_EQ(codeForValue(c.map, ""), 0);
        // The fallback text is not an entry either, so decoding and encoding again does not
        // restore an unlisted code: pipe material 3 reads as "N/A" and goes back as 0.
        EXPECT_EQ(codeForValue(c.map, "N/A"), 0);
    }
    EXPECT_EQ(codeForValue(flow::pipeMaterial(), "Steel"), 2);
    // "Stainless" has no entry and becomes 0, and 0 is "Custom", so the unknown text turns into a
    // real material.
    EXPECT_EQ(flow::pipeMaterial().decode(codeForValue(flow::pipeMaterial(), "Stainless")), "Custom");
    EXPECT_EQ(codeForValue(force::forceUnit(), "lbft"), 10);
    // Comparison is exact: case, spelling and surrounding blanks count.
    EXPECT_EQ(codeForValue(force::forceUnit(), "LBFT"), 0);
    EXPECT_EQ(codeForValue(force::forceUnit(), "lbft "), 0);
    // The keys are the map's own spellings, "willoTree" and "sweetChesnut". Correcting them in the
    // map would stop stored or displayed texts with the present spelling from matching.
    EXPECT_EQ(codeForValue(moisture::hardwoods(), "willowTree"), 0);
    EXPECT_EQ(codeForValue(moisture::hardwoods(), "sweetChestnut"), 0);
    // The entry is "Polski" with code 8; the lower-case form gets 0, which is English.
    EXPECT_EQ(codeForValue(general::language(), "polski"), 0);
}

TEST(ValueMapsTest, StrictLookupRefusesAnUnknownText) {
    try {
        moisture::moistureType().codeOf("Material humidity");
        // FAIL records the failure and returns from the test. It throws no StateError, so the
        // handler below cannot swallow it.
        FAIL() << "no failure";
    } catch (const StateError& e) {
        EXPECT_EQ(describe(e), "Bad state: No element");
    }
    // The joined map has "americanMahogamy", but a part of a key or a near spelling does not
    // match.
    EXPECT_THROW(moisture::materials().codeOf("mahogany"), StateError);
}

TEST(ValueMapsTest, EncodeTakesTheFirstEntryWithTheValue) {
    // The repeated value has the higher code first, so the result 4 shows that position decides
    // and not the smallest code. The second entry can still be reached by decoding 2.
    const TextCodeMap map{{{4, "same"}, {2, "same"}, {0, "other"}}, "N/A"};
    EXPECT_EQ(map.encode("same"), 4);
    EXPECT_EQ(map.codeOf("same"), 4);
    EXPECT_EQ(map.decode(2), "same");
}

TEST(ValueMapsTest, UnitTextsUseTheExactCharacters) {
    // Visually similar characters (Greek mu, degree-like rings, digit 2/3) would not match the instrument
    // keys.
    EXPECT_EQ(radiation::radiationUnit().decode(0), "\xC2\xB5Sv");
    // The literal is split because a hex escape takes in all hex digits that follow it. Written in
    // one piece, the C of °C would become part of the escape.
    EXPECT_EQ(flow::temperatureUnit().decode(0), "\xC2\xB0"
                                                 "C");
    EXPECT_EQ(flow::volumeUnit().decode(0), "m\xC2\xB3");
    EXPECT_EQ(force::areaUnitSecondGeneration().decode(0), "m\xC2\xB2");
    // The euro sign takes three bytes in UTF-8, against two for the degree sign and the
    // superscripts.
    EXPECT_EQ(flow::currency().decode(0), "\xE2\x82\xAC");
    // The map holds the micro sign, C2 B5. The Greek letter CE BC looks the same on screen but has
    // different bytes, so it finds nothing and encodes as 0.
    EXPECT_EQ(codeForValue(radiation::radiationUnit(), "\xCE\xBCSv"), 0); // Greek small mu
}

TEST(ValueMapsTest, MoistureMaterialsJoinHardwoodsSoftwoodsAndBuildingMaterials) {
    const auto& joined = moisture::materials().entries();
    // Hardwoods run from 9 to 44 without 17, which makes 35; with 8 softwoods and 3 building
    // materials the joined map has 46 entries.
    ASSERT_EQ(joined.size(), 35u + 8u + 3u);
    EXPECT_EQ(joined.front().code, 9); // hardwoods come first
    // Index 35 is the first one after the hardwoods 0 to 34. The code ranges 1 to 8, 9 to 44 and
    // 45 to 47 do not overlap, so joining the maps leaves every code with one meaning.
    EXPECT_EQ(joined[35].code, 1);     // then softwoods
    EXPECT_EQ(joined.back().code, 47); // then building materials
    EXPECT_EQ(moisture::materials().decode(1), "cypress");
    EXPECT_EQ(moisture::materials().decode(25), "sweetChesnut");
    EXPECT_EQ(moisture::materials().decode(47), "buildingMoisture");
    // The gap at 17 stays a gap after joining, and 0 belongs to none of the three maps.
    EXPECT_EQ(moisture::materials().decode(17), "N/A");
    EXPECT_EQ(moisture::materials().decode(0), "N/A");
    EXPECT_EQ(moisture::materials().codeOf("willoTree"), 9);
    EXPECT_EQ(moisture::materials().codeOf("pine"), 8);
    EXPECT_EQ(moisture::materials().codeOf("chipboard"), 45);
}

// Generations 0 and 1 use the codes 11 to 13 and generations 2 and 3 use 0 to 2 for the same three
// texts. A code is therefore meaningless without its generation: 1 is cm² in the second map and
// has no entry in the first.
TEST(ValueMapsTest, AreaUnitMapFollowsTheFirmwareGeneration) {
    EXPECT_EQ(force::areaUnit(1).decode(12), "cm²");
    EXPECT_EQ(force::areaUnit(1).decode(1), "N/A");
    EXPECT_EQ(force::areaUnit(2).decode(1), "cm²");
    EXPECT_EQ(force::areaUnit(3).decode(1), "cm²");
    EXPECT_EQ(force::areaUnit(0).encode("ft²"), 13);
    EXPECT_EQ(force::areaUnit(2).encode("ft²"), 2);
    // In the first-generation map the 0 for an unknown text is no valid unit, whereas in the
    // second it would be m².
    EXPECT_EQ(force::areaUnit(1).encode("mm²"), 0);
}

TEST(ValueMapsTest, TimerMapsConvertBetweenCodesAndMinutes) {
    const std::vector<std::pair<int, int>> autoPowerOff{{0, 0}, {1, 1}, {2, 5}, {3, 15}};
    const std::vector<std::pair<int, int>> screensaver{{0, 0}, {1, 1}, {2, 3}, {3, 5}};
    // The maps are passed by address, which needs accessors that return a reference to a lasting
    // object. Both pairs must also have the same type for the list to compile, hence the identical
    // vector types above.
    for (const auto& [map, expected] : {std::pair{&general::autoPowerOffTimer(), autoPowerOff},
                                        std::pair{&general::screensaverTimer(), screensaver}}) {
        std::vector<std::pair<int, int>> actual;
        for (const auto& entry : map->entries()) {
            actual.emplace_back(entry.code, entry.value);
        }
        EXPECT_EQ(actual, expected);
        for (const auto& [code, minutes] : expected) {
            EXPECT_EQ(map->decode(code), minutes);
            EXPECT_EQ(codeForValue(*map, minutes), code);
        }
        // An unlisted code gives 0 minutes, the same as the listed code 0, so the two cannot be
        // told apart from the result.
        EXPECT_EQ(map->decode(4), 0);
        EXPECT_EQ(map->decode(7), 0);
        // Ten minutes is in neither map. It is not rounded to a neighbouring step but encoded as
        // 0, which decodes to 0 minutes.
        EXPECT_EQ(codeForValue(*map, 10), 0);
    }
    // The two timers must not share a map: 5 minutes is code 2 here but code 3 for the
    // screensaver, and code 2 there means 3 minutes.
    EXPECT_EQ(codeForValue(general::autoPowerOffTimer(), 5), 2);
    EXPECT_EQ(codeForValue(general::screensaverTimer(), 3), 2);
}

TEST(ValueMapsTest, AlarmMeasurandMapAndEnum) {
    const std::vector<std::pair<int, AlarmMeasurand>> expected{
        {0, AlarmMeasurand::flowVelocity},   {1, AlarmMeasurand::flowRate},
        {2, AlarmMeasurand::volume},         {3, AlarmMeasurand::quantityOfHeat},
        {4, AlarmMeasurand::power},          {5, AlarmMeasurand::temperatureCH1},
        {6, AlarmMeasurand::temperatureCH2}, {7, AlarmMeasurand::temperatureDif},
    };
    std::vector<std::pair<int, AlarmMeasurand>> actual;
    // The expected order is by instrument code, with flowVelocity at 0 and flowRate at 1.
    for (const auto& entry : flow::alarmMeasurand().entries()) {
        actual.emplace_back(entry.code, entry.value);
    }
    EXPECT_EQ(actual, expected);
    for (const auto& [code, measurand] : expected) {
        EXPECT_EQ(flow::alarmMeasurand().decode(code), measurand);
        EXPECT_EQ(codeForValue(flow::alarmMeasurand(), measurand), code);
    }
    EXPECT_EQ(flow::alarmMeasurand().decode(8), AlarmMeasurand::unknown);
    EXPECT_EQ(flow::alarmMeasurand().decode(9), AlarmMeasurand::unknown);
    // unknown has no entry of its own, so it encodes as 0, which is flowVelocity. Writing back a
    // measurand that was read as unknown would thus select another one.
    EXPECT_EQ(codeForValue(flow::alarmMeasurand(), AlarmMeasurand::unknown), 0);

    EXPECT_EQ(textForm(AlarmMeasurand::temperatureCH2), "AlarmMeasurand.temperatureCH2");
    EXPECT_EQ(name(AlarmMeasurand::quantityOfHeat), "quantityOfHeat");
    std::vector<std::string> names;
    // enumValues lists the names alphabetically, with unknown before volume. A position in this
    // list is not an instrument code: flowVelocity stands at index 1 but has code 0.
    for (auto value : enumValues<AlarmMeasurand>()) {
        names.push_back(name(value));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"flowRate", "flowVelocity", "power", "quantityOfHeat",
                                               "temperatureCH1", "temperatureCH2", "temperatureDif",
                                               "unknown", "volume"}));
}

TEST(ValueMapsTest, FlowRateUnitJoinsAndSplitsAtTheSlash) {
    EXPECT_EQ(flow::flowRateUnitText(1, 2), "L/h");
    EXPECT_EQ(flow::flowRateUnitText(0, 3), "m³/d");
    // Each half falls back on its own, so volume code 12 gives "N/A" before the slash while the
    // hour is kept. The result then has two slashes.
    EXPECT_EQ(flow::flowRateUnitText(0x0C, 2), "N/A/h");
    EXPECT_EQ(flow::flowRateUnitText(2, 9), "gal/N/A");

    // Each expected pair is the volume code, then the time code. The text is cut at every slash
    // and only the first and last pieces are looked up, with 0 for a piece that has no entry.
    // "N/A/h" falls into N, A and h, so its volume becomes 0 and its time 2: the text of an
    // unlisted volume code goes back as m³/h.
    const std::vector<std::pair<std::string, std::pair<int, int>>> writes{
        {"gal/min", {2, 1}}, {"m³/h", {0, 2}}, {"ob/d", {8, 3}},
        {"m³", {0, 0}},    // the single piece is both first and last, and no time unit
        {"min", {0, 1}},   // likewise: no volume unit, but a time unit
        {"L/x/s", {1, 0}}, // first and last pieces only
        {"N/A/h", {0, 2}},   {"", {0, 0}},     {"/", {0, 0}},
    };
    for (const auto& [text, codes] : writes) {
        EXPECT_EQ(flow::flowRateUnitCodes(text), codes) << text;
    }
}

TEST(FloatBytesTest, ReadsLittleEndianSinglePrecision) {
    const Bytes one{0x00, 0x00, 0x80, 0x3F};
    // The low byte comes first, so these bytes form 3F800000, which is 1.0 in single precision.
    EXPECT_EQ(readFloat32LE(one), 1.0);
    const Bytes gravity{0x00, 0xA6, 0x9B, 0x1C, 0x41};
    // Offset 1 skips the leading byte and uses exactly the last four of the five. The tolerance is
    // needed because 9.788 has no exact single-precision form.
    EXPECT_NEAR(readFloat32LE(gravity, 1), 9.788, 0.001);
    const Bytes half{0x00, 0x00, 0x00, 0x3F};
    EXPECT_EQ(readFloat32LE(half), 0.5);

    const Bytes shortReply{0x00, 0x00, 0x80};
    EXPECT_THROW(readFloat32LE(shortReply), RangeError);
    // Offset 2 leaves three of the five bytes, one too few.
    EXPECT_THROW(readFloat32LE(gravity, 2), RangeError);
    // Here the offset itself is past the end. A bounds check that subtracts it from the unsigned
    // size would wrap around, since 5 - 9 is not negative there, and would let the read through.
    EXPECT_THROW(readFloat32LE(gravity, 9), RangeError);
    // The lenient variant gives 0.0 in the cases where the strict one throws, so its caller cannot
    // tell a short reply from a true zero.
    EXPECT_EQ(readFloat32LEOrZero(shortReply), 0.0);
    EXPECT_EQ(readFloat32LEOrZero(Bytes{}), 0.0);
    EXPECT_EQ(readFloat32LEOrZero(gravity, 9), 0.0);
    EXPECT_NEAR(readFloat32LEOrZero(gravity, 1), 9.788, 0.001);
}

TEST(FloatBytesTest, WritesTheValueRoundedToSinglePrecision) {
    EXPECT_EQ(float32LEBytes(0.5), (Bytes{0x00, 0x00, 0x00, 0x3F}));
    EXPECT_EQ(float32LEBytes(1.0), (Bytes{0x00, 0x00, 0x80, 0x3F}));
    // This value shows rounding to nearest: the 23-bit fraction of 0.66 is about 2684354.56,
    // stored as 2684355 or 28F5C3. Cutting it off would give C2 in the first byte.
    EXPECT_EQ(float32LEBytes(0.66), (Bytes{0xC3, 0xF5, 0x28, 0x3F}));
    // The sign is the top bit of the last byte, so 2.0 would end in 40 where -2.0 ends in C0.
    EXPECT_EQ(float32LEBytes(-2.0), (Bytes{0x00, 0x00, 0x00, 0xC0}));
    // Round trip keeps the single-precision value, not the double.
    EXPECT_EQ(readFloat32LE(float32LEBytes(0.1)), static_cast<double>(0.1f));
}

} // namespace
} // namespace hc
