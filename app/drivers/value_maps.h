#pragma once
// Constant code maps between the one-byte setting codes the instruments send and the texts, numbers
// and enum values the application shows and stores, grouped by instrument family, together with the
// float routines the settings commands share.
//
// The texts are instrument keys, not display names: they are stored and sent, so their spelling
// (including the odd ones such as "willoTree") must never be corrected.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/base/byte_io.h"
#include "app/base/enum_names.h"
#include "app/base/errors.h"
#include "app/drivers/setting_types.h"

namespace hc {

// The quantity a flow-meter alarm watches; unknown stands for a code the instrument map lacks.
HC_ENUM(AlarmMeasurand, flowRate, flowVelocity, power, quantityOfHeat, temperatureCH1, temperatureCH2,
        temperatureDif, unknown, volume)

namespace valuemaps {

// What a text read gives for a code without an entry in most families (the drivers' default text).
inline constexpr std::string_view kNotAvailable = "N/A";
// What the general settings' text reads give for a code without an entry.
inline constexpr std::string_view kUnknown = "Unknown";

// An ordered constant map from device code to value. Decoding a code without an entry gives the
// map's fallback; encoding takes the first entry in listed order whose value equals the argument.
template <class V> class CodeMap {
public:
    struct Entry {
        int code;
        V value;
    };

    CodeMap(std::vector<Entry> entries, V fallback)
        : m_entries(std::move(entries)), m_fallback(std::move(fallback)) {}
    CodeMap(std::initializer_list<Entry> entries, V fallback)
        : m_entries(entries), m_fallback(std::move(fallback)) {}

    const std::vector<Entry>& entries() const { return m_entries; }
    // The value of a code without an entry.
    const V& fallback() const { return m_fallback; }

    std::optional<V> find(int code) const {
        for (const auto& entry : m_entries) {
            if (entry.code == code) {
                return entry.value;
            }
        }
        return std::nullopt;
    }

    V decode(int code) const { return find(code).value_or(m_fallback); }

    // Code of the first entry with that value; 0 when none matches (exact comparison).
    int encode(const V& value) const {
        for (const auto& entry : m_entries) {
            if (entry.value == value) {
                return entry.code;
            }
        }
        return 0;
    }

    // Like encode, but a value without an entry fails with "Bad state: No element" instead of
    // silently sending code 0; for the writes that must refuse an unknown value.
    int codeOf(const V& value) const {
        for (const auto& entry : m_entries) {
            if (entry.value == value) {
                return entry.code;
            }
        }
        throw StateError("No element");
    }

private:
    std::vector<Entry> m_entries;
    V m_fallback;
};

using TextCodeMap = CodeMap<std::string>;
using NumberCodeMap = CodeMap<int>;
using MeasurandCodeMap = CodeMap<AlarmMeasurand>;

template <class V> int codeForValue(const CodeMap<V>& map, const V& value) {
    return map.encode(value);
}

inline int codeForValue(const TextCodeMap& map, std::string_view value) {
    return map.encode(std::string(value));
}

// Flow meters.
namespace flow {
const TextCodeMap& fluidType();
const TextCodeMap& pipeMaterial();
const TextCodeMap& linerMaterial();
const TextCodeMap& transducerType();
const TextCodeMap& measurementMethod();
const TextCodeMap& flowVelocityUnit();
// Also the numerator of the flow-rate unit.
const TextCodeMap& volumeUnit();
// The denominator of the flow-rate unit.
const TextCodeMap& timeUnit();
const TextCodeMap& temperatureUnit();
const TextCodeMap& quantityOfHeatUnit();
const TextCodeMap& powerUnit();
const TextCodeMap& currency();
const TextCodeMap& distanceUnit();
const TextCodeMap& alarmMode();
const MeasurandCodeMap& alarmMeasurand();

// "<volume>/<time>", each part decoded on its own (a code without an entry gives "N/A" for that part).
std::string flowRateUnitText(int volumeCode, int timeCode);
// The two codes of a flow-rate unit text: the first "/" piece through the volume map, the last
// piece through the time map (a text without "/" is both pieces).
std::pair<int, int> flowRateUnitCodes(std::string_view text);
// True when the first piece is a volume unit and the last a time unit of the maps.
bool hasFlowRateUnitCodes(std::string_view text);
} // namespace flow

// Force gauges.
namespace force {
const TextCodeMap& forceUnit();
// Area unit of firmware major version below 2 (codes 11-13).
const TextCodeMap& areaUnitFirstGeneration();
// Area unit of firmware major version 2 and above (codes 0-2).
const TextCodeMap& areaUnitSecondGeneration();
const TextCodeMap& areaUnit(int firmwareMajor);
// The same map as the flow meter's.
const TextCodeMap& alarmMode();
} // namespace force

// Moisture meter.
namespace moisture {
const TextCodeMap& moistureType();
const TextCodeMap& temperatureCompensationMode();
const TextCodeMap& temperatureUnit();
const TextCodeMap& saveSingleMeasurementMode();
const TextCodeMap& softwoods();
const TextCodeMap& hardwoods();
const TextCodeMap& buildingMaterials();
// Hardwoods, softwoods and building materials joined in that order (the code ranges are disjoint).
const TextCodeMap& materials();
} // namespace moisture

// General on-device settings shared by the serial families.
namespace general {
// Code without an entry: "Unknown".
const TextCodeMap& language();
// Minutes; 0 means off, and also stands for a code without an entry.
const NumberCodeMap& autoPowerOffTimer();
const NumberCodeMap& screensaverTimer();
// Code without an entry: "Unknown".
const TextCodeMap& dateFormat();
const TextCodeMap& timeFormat();
const TextCodeMap& decimalSeparator();
} // namespace general

// Multi-channel thermometers: the instrument's temperature unit (code without an entry: "Unknown").
namespace thermometer {
const TextCodeMap& temperatureUnit();
} // namespace thermometer

// Radiation meter.
namespace radiation {
const TextCodeMap& radiationUnit();
const TextCodeMap& pulseUnit();
} // namespace radiation

// pH meter.
namespace ph {
const TextCodeMap& temperatureUnit();
} // namespace ph

// Data-logger start and stop modes, duration units and the force gauge's logging rates.
namespace logger {
// Common and flow-meter start and stop modes: manual 0, dateAndTime 1, duration 2 (no limit).
const CodeMap<DataLoggerMode>& commonMode();
// Force-gauge conditions: the first command generation codes limit 2 and duration 3, the second
// duration 2 and limit 3.
const CodeMap<DataLoggerMode>& forceGaugeMode(bool firstGeneration);
// "s", "min", "h", "d".
const TextCodeMap& durationUnit();
// Logging rate in Hz by code; 5 Hz for a code without an entry. The first generation has no code 0.
const NumberCodeMap& samplingRate(bool firstGeneration);
} // namespace logger

} // namespace valuemaps

// The single-precision float stored little-endian at offset; fails with RangeError when fewer than
// four bytes are there.
double readFloat32LE(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
// As readFloat32LE, but a reply too short for the float reads as 0.0.
double readFloat32LEOrZero(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
// The float at `offset`; none when the bytes end before it (a short reply is no value).
std::optional<double> readFloat32LEIfPresent(std::span<const std::uint8_t> bytes, std::size_t offset = 0);
// The value rounded to single precision as four little-endian bytes (a write command's float payload).
Bytes float32LEBytes(double value);
// The same bytes as the int list the drivers' write commands take.
std::vector<int> float32LEData(double value);

} // namespace hc
