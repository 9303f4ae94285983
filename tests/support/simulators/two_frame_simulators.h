#pragma once
// Simulators of the families that answer in two frames (acknowledgement, then data): identification,
// connect, eject and bootloader jump, the general settings they keep, each family's live read with values
// the test chooses, and the thermometer, pH and radiation settings.
#include "tests/support/simulators/family_simulator.h"

namespace hc::test {

// Identification, connection, the general settings and the record memory; each family adds its live
// reads.
class TwoFrameFamilySimulator : public FamilySimulator {
public:
    explicit TwoFrameFamilySimulator(SimulatedIdentity identity, Bytes identificationCode = {0x01, 0x03},
                                     GeneralCodes settingCodes = GeneralCodes::shared);

    void setIdentity(SimulatedIdentity identity);
    // Replaces the data a command answers with (for example a payload too short for its values).
    void setData(const Bytes& code, Bytes data);
    Bytes dataOf(const Bytes& code) const;

    // Firmware (3 bytes), serial number (10 bytes), then the name as UTF-8.
    static Bytes identificationPayload(const SimulatedIdentity& identity);

protected:
    // Answers a code with the data last set for it.
    void answerStoredData(Bytes code);

private:
    Bytes m_identificationCode;
    mutable std::mutex m_dataMutex;
    std::map<Bytes, Bytes> m_data;
};

// The families of the common live read (04 01): n values, n further floats, then one status byte each.
class CommonReadSimulator : public TwoFrameFamilySimulator {
public:
    CommonReadSimulator(SimulatedIdentity identity, int channels, Bytes identificationCode = {0x01, 0x03},
                        GeneralCodes settingCodes = GeneralCodes::shared);
    int channels() const { return m_channels; }
    // Status bytes are the codes the instrument sends; any byte may be given (also invalid ones).
    void setSample(const std::vector<double>& values, const Bytes& statusBytes);

private:
    int m_channels;
};

// "Norvell-Kado 2" (4 channels) and "Norvell-Kado 9" (12 channels). Keeps per channel its state and
// thermocouple code (read 04 02 type D0, written 04 03 type 0D), its offset state and float (04 04 /
// 04 05, type 07), its alarm states and limits (read 04 06 type 0E, written 04 07 type 0D), and the
// instrument's temperature unit (read 01 06 type 06, written 01 07 type 07 with the code counted).
// Its logger takes the shared group 05.
class ThermometerSimulator : public CommonReadSimulator {
public:
    static inline const Bytes kStatesRead = {0x04, 0x02};
    static inline const Bytes kOffsetsRead = {0x04, 0x04};
    static inline const Bytes kAlarmsRead = {0x04, 0x06};
    static inline const Bytes kUnitRead = {0x01, 0x06};

    ThermometerSimulator(SimulatedIdentity identity, int channels);
};

// "Norvell-Quil 4": pH, redox, temperature; its temperature unit under 04 06 with type 07.
class PhMeterSimulator : public CommonReadSimulator {
public:
    static inline const Bytes kUnitRead = {0x04, 0x06};
    explicit PhMeterSimulator(SimulatedIdentity identity);
};

// "Norvell-Elva 2": four values. Keeps its material (10 01 / 10 02), compensation mode and temperature
// (10 03 / 10 04, read back as written), temperature unit (10 05 / 10 06), moisture type (10 0A /
// 10 0B) and selected custom material (10 1C / 10 1B); answers the registration flags (10 14) and the
// three custom materials (10 15 to 10 17) with the data a test sets. Its records are stored
// measurements: listed under 10 19, removed by position.
class MoistureMeterSimulator : public CommonReadSimulator {
public:
    static inline const Bytes kMaterialRead = {0x10, 0x01};
    static inline const Bytes kCompensationRead = {0x10, 0x03};
    static inline const Bytes kTemperatureUnitRead = {0x10, 0x05};
    static inline const Bytes kMoistureTypeRead = {0x10, 0x0A};
    static inline const Bytes kCustomMaterialsSet = {0x10, 0x14};
    static inline const Bytes kCustomMaterial1 = {0x10, 0x15};
    static inline const Bytes kSelectedCustomRead = {0x10, 0x1C};
    // Save-single-measurement mode: written under 10 10 (answered with the mode), read under 10 11.
    static inline const Bytes kSaveSingleRead = {0x10, 0x11};

    explicit MoistureMeterSimulator(SimulatedIdentity identity);
    // A custom-material block: flag, count, the name in its 25-byte field (cut or zero-padded, with no
    // terminator added), then ten resistance and ten moisture floats.
    static Bytes customMaterialBlock(bool registered, int points, const Bytes& nameField,
                                     const std::vector<double>& resistances,
                                     const std::vector<double>& moistures);
};

// "Norvell-Yuna 1": identification under its own code 05 01, one value, general settings under its own
// codes. Keeps its length unit (08 02 / 08 03) and offset float (11 0D / 11 0C); lists its predefined
// cables (11 01, the whole catalogue) and its custom cables (11 03) in 21-byte slots; answers a cable's
// entry by index and type code (11 06), by custom index (11 07) and for the selected one (11 05); selects
// (11 02 by index and type, 11 04 by custom index), adds (11 09), deletes (11 0A) and clears (11 0B).
class CableTesterSimulator : public CommonReadSimulator {
public:
    static inline const Bytes kUnitRead = {0x08, 0x02};
    static inline const Bytes kOffsetRead = {0x11, 0x0D};
    static inline const Bytes kPredefinedList = {0x11, 0x01};
    static inline const Bytes kCustomList = {0x11, 0x03};

    struct Cable {
        std::string name;
        std::uint8_t typeCode = 0;
        double vop = 0.0;
    };

    explicit CableTesterSimulator(SimulatedIdentity identity);
    // The 46-byte entry of a cable: name, spare, type text, spare, float.
    static Bytes entry(const std::string& name, const std::string& type, double vop);
    std::vector<Cable> customCables() const;
    void setPredefinedCables(std::vector<Cable> cables);
    void setCustomCables(std::vector<Cable> cables);
    std::optional<Cable> selectedCable() const;

private:
    Bytes listOf(const std::vector<Cable>& cables) const;
    Bytes entryOf(const Cable& cable) const;

    mutable std::mutex m_cableMutex;
    std::vector<Cable> m_predefined;
    std::vector<Cable> m_custom;
    std::optional<Cable> m_selected;
};

// "Norvell-Nubo": identification and connection only.
class NuboSimulator : public TwoFrameFamilySimulator {
public:
    explicit NuboSimulator(SimulatedIdentity identity) : TwoFrameFamilySimulator(std::move(identity)) {}
};

// "Norvell-Riva" family: current results (05 40) as eight floats; keeps its measuring setup, each
// setting read under an odd 05 code and written (appended after the frame) under the code before it.
// The damping time is written as a float and read back as its whole seconds in one byte; the
// thermocouple type (05 13 / 05 12) and offset (05 15 / 05 14) are kept per channel 1 and 2, the
// channel appended to the read and leading the written bytes. Its logger takes group 08.
class FlowMeterSimulator : public TwoFrameFamilySimulator {
public:
    static constexpr std::uint8_t kGroup = 0x05;
    static inline const Bytes kDampingRead = {0x05, 0x2D};

    explicit FlowMeterSimulator(SimulatedIdentity identity);
    // What a channel's thermocouple code and offset bytes hold now.
    Bytes channelSetting(std::uint8_t readCode, std::uint8_t channel) const {
        return setting({kGroup, readCode, channel});
    }
    void setSample(const std::vector<double>& values);
};

// "Norvell-Brio Q" and "Halden Calder": one force float, under 10 1D (first generation) and 80 1D.
// Keeps in each generation's group its settings, read under 11 .. 17 and written under 01 .. 07: force
// unit, area unit, area value, gravity, zeros threshold, direction, alarm mode, alarm limits (lower and
// upper float in the base unit), the logging rate code (19 / 09) and, in the first generation, the start
// and stop conditions (1A / 0A, 1B / 0B: mode byte and data, read back padded to nine bytes). The
// second generation's limits (80 1F / 80 1E start, 80 21 / 80 20 stop, eight bytes) and the logger of
// group 05, whose modes are the second generation's conditions. The gravity read carries
// a zero byte; the written gravity is a zero byte and the float, which the second generation answers
// with its leading byte and the first without.
class ForceGaugeSimulator : public TwoFrameFamilySimulator {
public:
    static constexpr std::uint8_t kFirstGroup = 0x10;
    static constexpr std::uint8_t kSecondGroup = 0x80;
    static constexpr std::size_t kConditionSize = 9;

    explicit ForceGaugeSimulator(SimulatedIdentity identity);
    void setForce(double value);

private:
    void addConditions();
};

// "Norvell-Zeta 3": dose rate (10 0F), pulse count (10 15) and accumulated dose (10 10), a float each;
// its dose unit (10 0D) and pulse unit (10 0E).
class RadiationMeterSimulator : public TwoFrameFamilySimulator {
public:
    static inline const Bytes kRadiationUnitRead = {0x10, 0x0D};
    static inline const Bytes kPulseUnitRead = {0x10, 0x0E};

    explicit RadiationMeterSimulator(SimulatedIdentity identity);
    void setSample(double doseRate, double pulses, double accumulatedDose);
};

} // namespace hc::test
