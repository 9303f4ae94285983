/*
 * Plays the instruments of the two-frame families by registering, in the constructors, one handler
 * per command code. Plain readings are byte blocks in a map that tests replace and handlers look
 * up when a request arrives; settings, stored records and cables are kept the same way, so a
 * change shows in the next answer. The base class sets up connection, general settings, record
 * memory and identity, and a derived class then adds its own codes. Readings, records and cables
 * are guarded by separate mutexes, since tests may change them while requests are being answered.
 * Refused requests return an error code instead of data.
 */
#include "tests/support/simulators/two_frame_simulators.h"

#include <algorithm>

namespace hc::test {

// Derived constructors run after this one, so their handlers are registered on top of the shared
// ones. m_identificationCode has to be set first, as both setIdentity and the last registration
// use it.
TwoFrameFamilySimulator::TwoFrameFamilySimulator(SimulatedIdentity identity, Bytes identificationCode,
                                                 GeneralCodes settingCodes)
    : m_identificationCode(std::move(identificationCode)) {
    addSharedConnectionCommands();
    addGeneralSettings(settingCodes);
    if (settingCodes == GeneralCodes::cableTester) {
        // Its clock takes the list codes of the others: it only clears its memory.
        addRecordClearing({0x07, 0x04});
    } else {
        addRecordMemory();
    }
    setIdentity(std::move(identity));
    answerStoredData(m_identificationCode);
}

void TwoFrameFamilySimulator::setIdentity(SimulatedIdentity identity) {
    setData(m_identificationCode, identificationPayload(identity));
}

// The block is replaced whole under the lock, so a request gets either the old bytes or the new
// ones.
void TwoFrameFamilySimulator::setData(const Bytes& code, Bytes data) {
    std::lock_guard lock(m_dataMutex);
    m_data[code] = std::move(data);
}

// Returns a copy, so the caller holds no reference into the map once the lock is released. An
// unknown code gives empty bytes, the same as a code set to nothing.
Bytes TwoFrameFamilySimulator::dataOf(const Bytes& code) const {
    std::lock_guard lock(m_dataMutex);
    const auto found = m_data.find(code);
    return found == m_data.end() ? Bytes{} : found->second;
}

// The handler keeps its own copy of the code and looks the data up per request. The data can
// therefore be set after registering, as the constructors below do.
void TwoFrameFamilySimulator::answerStoredData(Bytes code) {
    onTwoFrame(code, [this, code](const Request&) { return dataOf(code); });
}

// No lengths or separators go in: with the usual three firmware and ten serial bytes the name
// starts at byte 13 and runs to the end. Other sizes would shift it.
Bytes TwoFrameFamilySimulator::identificationPayload(const SimulatedIdentity& identity) {
    Bytes payload = identity.firmware;
    payload.insert(payload.end(), identity.serial.begin(), identity.serial.end());
    payload.insert(payload.end(), identity.name.begin(), identity.name.end());
    return payload;
}

// Starts with a zero and a zero status byte for each channel, so a read made before a test sets
// anything still has the right length.
CommonReadSimulator::CommonReadSimulator(SimulatedIdentity identity, int channels, Bytes identificationCode,
                                         GeneralCodes settingCodes)
    : TwoFrameFamilySimulator(std::move(identity), std::move(identificationCode), settingCodes),
      m_channels(channels) {
    answerStoredData({0x04, 0x01});
    setSample(std::vector<double>(static_cast<std::size_t>(channels), 0.0),
              Bytes(static_cast<std::size_t>(channels), 0));
}

// Values, the second set and the status bytes follow one another: four channels give 16 + 16 + 4 =
// 36 bytes. The sizes are not checked against the channel count, so the caller must pass one value
// and one status per channel.
void CommonReadSimulator::setSample(const std::vector<double>& values, const Bytes& statusBytes) {
    Bytes data;
    appendFloats(data, values);
    // The instrument's second set of floats: filled with something that must not show up as values.
    appendFloats(data, std::vector<double>(values.size(), -777.0));
    data.insert(data.end(), statusBytes.begin(), statusBytes.end());
    setData({0x04, 0x01}, data);
}

ThermometerSimulator::ThermometerSimulator(SimulatedIdentity identity, int channels)
    : CommonReadSimulator(std::move(identity), channels) {
    // Per-channel blocks are sized from this count. For four channels the states are 01 01 01 01
    // 03 03 03 03: first the switches, then the thermocouple types.
    const auto n = static_cast<std::size_t>(channels);
    // Every channel on with a type K thermocouple (code 3); offsets and alarms off and zero.
    Bytes states(n, 0x01);
    states.insert(states.end(), n, 0x03);
    // The length of an initial value is the only size a StoredSetting carries, so 5 and 10 bytes
    // per channel also fix what a write must bring. The last two numbers are the read and write
    // frame types; only the unit's written value is counted in the length field.
    keepSettings({
        {kStatesRead, {0x04, 0x03}, states, 0xD0, 0x0D},
        {kOffsetsRead, {0x04, 0x05}, Bytes(5 * n, 0x00)},
        {kAlarmsRead, {0x04, 0x07}, Bytes(10 * n, 0x00), 0x0E, 0x0D},
        {kUnitRead, {0x01, 0x07}, {0x00}, 0x06, 0x07, true},
    });
    addDataLogger(0x05);
}

PhMeterSimulator::PhMeterSimulator(SimulatedIdentity identity) : CommonReadSimulator(std::move(identity), 3) {
    // The empty write code makes the unit read-only over the wire; a test changes it with
    // setSetting.
    keepSettings({{kUnitRead, {}, {0x00}}});
}

MoistureMeterSimulator::MoistureMeterSimulator(SimulatedIdentity identity)
    : CommonReadSimulator(std::move(identity), 4) {
    keepSettings({{kMaterialRead, {0x10, 0x02}, {0x07}},
                  {kCompensationRead, {0x10, 0x04}, {0x00, 0, 0, 0, 0}},
                  {kTemperatureUnitRead, {0x10, 0x06}, {0x00}},
                  {kMoistureTypeRead, {0x10, 0x0B}, {0x00}},
                  {kSelectedCustomRead, {0x10, 0x1B}, {0x00}}});
    // The set and the three material blocks are stored under codes of their own, so changing one
    // does not update the other.
    answerStoredData(kCustomMaterialsSet);
    setData(kCustomMaterialsSet, {0x00, 0x00, 0x00});
    for (std::uint8_t low : {0x15, 0x16, 0x17}) {
        answerStoredData({0x10, low});
        setData({0x10, low}, customMaterialBlock(false, 0, {}, {}, {}));
    }
    // Stored measurements: a 16-bit count and the 46-byte entries; removal by the position in the list
    // (16 bits and two zero bytes appended to the shared 02 03).
    onTwoFrame({0x10, 0x19}, [this](const Request&) {
        // Held for the whole list, so the count and the entries describe the same moment. The
        // count goes low byte first: 300 records give 2C 01.
        std::lock_guard lock(m_recordMutex);
        Bytes list = {static_cast<std::uint8_t>(m_records.size()),
                      static_cast<std::uint8_t>(m_records.size() >> 8)};
        for (const auto& record : m_records) {
            list.insert(list.end(), record.listEntry.begin(), record.listEntry.end());
        }
        return list;
    });
    // The base constructor has already registered 02 03 through addRecordMemory, with the position
    // as one counted byte. This meter sends it differently, so its handler is registered
    // afterwards.
    onTwoFrameAnswer({0x02, 0x03}, [this](const Request& request) {
        std::lock_guard lock(m_recordMutex);
        const Bytes& data = request.appended;
        if (request.type != 0x07 || data.size() != 4 || data[2] != 0 || data[3] != 0) {
            return Answer{{}, kGeneralError};
        }
        // Counted from 0, low byte first: 2C 01 00 00 removes position 300. A position at or past
        // the end is refused and changes nothing.
        const std::size_t position = data[0] | static_cast<std::size_t>(data[1]) << 8;
        if (position >= m_records.size()) {
            return Answer{{}, kGeneralError};
        }
        m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(position));
        return Answer{{0x00}, {}};
    });
    // Kept by hand and not through keepSettings, because the write answers the value just stored
    // where keepSettings would answer a status byte.
    setSetting(kSaveSingleRead, {0x00});
    onTwoFrame(kSaveSingleRead, [this](const Request&) { return setting(kSaveSingleRead); });
    onTwoFrameAnswer({0x10, 0x10}, [this](const Request& request) {
        if (request.type != 0x07 || request.appended.size() != 1) {
            return Answer{{}, kGeneralError};
        }
        setSetting(kSaveSingleRead, request.appended);
        return Answer{request.appended, {}};
    });
}

// The block is 107 bytes whatever is passed: 2 + 25 for the name + 40 + 40 for two sets of ten
// floats. Shorter input is filled with zeros and longer input cut. `points` is written as given
// and not compared with the lists.
Bytes MoistureMeterSimulator::customMaterialBlock(bool registered, int points, const Bytes& nameField,
                                                  const std::vector<double>& resistances,
                                                  const std::vector<double>& moistures) {
    Bytes block{static_cast<std::uint8_t>(registered ? 1 : 0), static_cast<std::uint8_t>(points)};
    Bytes name = nameField;
    name.resize(25, 0x00);
    block.insert(block.end(), name.begin(), name.end());
    std::vector<double> r = resistances;
    std::vector<double> m = moistures;
    r.resize(10, 0.0);
    m.resize(10, 0.0);
    appendFloats(block, r);
    appendFloats(block, m);
    return block;
}

// The handlers share three pieces of state under m_cableMutex: the predefined cables, the custom
// ones and the selection. They outlive this constructor, so the answers and lookup functions
// defined here are captured by copy.
CableTesterSimulator::CableTesterSimulator(SimulatedIdentity identity)
    : CommonReadSimulator(std::move(identity), 1, {0x05, 0x01}, GeneralCodes::cableTester),
      m_predefined({{"CAT5", 0, 0.70}, {"RG58", 1, 0.66}, {"RG6", 1, 0.85}, {"NYM 3x1.5", 2, 0.60}}) {
    keepSettings({{kUnitRead, {0x08, 0x03}, {0x00}}, {kOffsetRead, {0x11, 0x0C}, {0, 0, 0, 0}}});
    // The empty second member means no error; `refused` is the reverse, an error code without
    // data.
    const auto status = Answer{{0x00}, {}};
    const auto refused = Answer{{}, kGeneralError};
    // Lists and lookups return copies made under the lock. The lookup functions below do not lock
    // themselves: their callers already hold the mutex, and locking it twice would deadlock.
    onTwoFrame(kPredefinedList, [this](const Request&) {
        std::lock_guard lock(m_cableMutex);
        return listOf(m_predefined);
    });
    onTwoFrame(kCustomList, [this](const Request&) {
        std::lock_guard lock(m_cableMutex);
        return listOf(m_custom);
    });
    // The index-th predefined cable of a type code.
    const auto predefined = [this](const Bytes& args) -> std::optional<Cable> {
        if (args.size() != 2) {
            return std::nullopt;
        }
        std::size_t seen = 0;
        for (const auto& cable : m_predefined) {
            // The counter moves only on cables of the wanted type, because the type is compared
            // first. Arguments 01 01 skip RG58, the first of type 1, and find RG6.
            if (cable.typeCode == args[1] && seen++ == args[0]) {
                return cable;
            }
        }
        return std::nullopt;
    };
    const auto custom = [this](const Bytes& args) -> std::optional<Cable> {
        if (args.size() != 1 || args[0] >= m_custom.size()) {
            return std::nullopt;
        }
        return m_custom[args[0]];
    };
    onTwoFrameAnswer({0x11, 0x06}, [=, this](const Request& request) {
        std::lock_guard lock(m_cableMutex);
        const auto cable = predefined(request.appended);
        return cable ? Answer{entryOf(*cable), {}} : refused;
    });
    onTwoFrameAnswer({0x11, 0x07}, [=, this](const Request& request) {
        std::lock_guard lock(m_cableMutex);
        const auto cable = custom(request.appended);
        return cable ? Answer{entryOf(*cable), {}} : refused;
    });
    // Nothing is selected at the start, so this is refused until a selection has succeeded.
    onTwoFrameAnswer({0x11, 0x05}, [=, this](const Request&) {
        std::lock_guard lock(m_cableMutex);
        return m_selected ? Answer{entryOf(*m_selected), {}} : refused;
    });
    onTwoFrameAnswer({0x11, 0x02}, [=, this](const Request& request) {
        std::lock_guard lock(m_cableMutex);
        const auto cable = predefined(request.appended);
        if (!cable) {
            return refused;
        }
        // The selection is a copy of the cable. Removing or replacing list entries later leaves it
        // as it was, and a refused request keeps the previous one.
        m_selected = cable;
        return status;
    });
    onTwoFrameAnswer({0x11, 0x04}, [=, this](const Request& request) {
        std::lock_guard lock(m_cableMutex);
        const auto cable = custom(request.appended);
        if (!cable) {
            return refused;
        }
        m_selected = cable;
        return status;
    });
    // Adds a custom cable from 20 name bytes, a type code and a four-byte float. Names are not
    // compared, so adding the same cable twice gives two entries.
    onTwoFrameAnswer({0x11, 0x09}, [=, this](const Request& request) {
        const Bytes& block = request.appended;
        // Type codes stop at 2 because entryOf uses them as an index into three names.
        if (block.size() != 25 || block[20] > 2) {
            return refused;
        }
        Cable cable;
        // The name ends at the first zero or, when it fills the field, after 20 bytes.
        const auto nameEnd = std::find(block.begin(), block.begin() + 20, std::uint8_t{0});
        cable.name.assign(block.begin(), nameEnd);
        cable.typeCode = block[20];
        float vop = 0.0F;
        // Copied because the float starts at byte 21, which need not be aligned for a float.
        std::memcpy(&vop, block.data() + 21, sizeof vop);
        cable.vop = vop;
        std::lock_guard lock(m_cableMutex);
        m_custom.push_back(cable);
        return status;
    });
    onTwoFrameAnswer({0x11, 0x0A}, [=, this](const Request& request) {
        std::lock_guard lock(m_cableMutex);
        if (request.appended.size() != 1 || request.appended[0] >= m_custom.size()) {
            return refused;
        }
        // Later cables move up by one, so after removing index 0 the former index 1 answers under
        // 0.
        m_custom.erase(m_custom.begin() + request.appended[0]);
        return status;
    });
    // Answers the status byte even when the list is already empty. The selected cable stays
    // selected.
    onTwoFrame({0x11, 0x0B}, [this](const Request&) {
        std::lock_guard lock(m_cableMutex);
        m_custom.clear();
        return Bytes{0x00};
    });
}

std::vector<CableTesterSimulator::Cable> CableTesterSimulator::customCables() const {
    std::lock_guard lock(m_cableMutex);
    return m_custom;
}

// Order matters among cables of one type, since the wire picks them by index within the type. Type
// codes must be 0 to 2 for entryOf; the same holds for setCustomCables.
void CableTesterSimulator::setPredefinedCables(std::vector<Cable> cables) {
    std::lock_guard lock(m_cableMutex);
    m_predefined = std::move(cables);
}

void CableTesterSimulator::setCustomCables(std::vector<Cable> cables) {
    std::lock_guard lock(m_cableMutex);
    m_custom = std::move(cables);
}

std::optional<CableTesterSimulator::Cable> CableTesterSimulator::selectedCable() const {
    std::lock_guard lock(m_cableMutex);
    return m_selected;
}

// There is no count: a reader gets it from the length, 21 bytes per cable. A name of up to 20
// characters keeps a closing zero, a longer one fills the slot or is cut. The caller holds
// m_cableMutex.
Bytes CableTesterSimulator::listOf(const std::vector<Cable>& cables) const {
    Bytes list;
    for (const auto& cable : cables) {
        Bytes slot(cable.name.begin(), cable.name.end());
        slot.resize(21, 0x00);
        list.insert(list.end(), slot.begin(), slot.end());
    }
    return list;
}

Bytes CableTesterSimulator::entryOf(const Cable& cable) const {
    static const char* const kTypeNames[] = {"communication", "coax", "installation"};
    return entry(cable.name, kTypeNames[cable.typeCode], cable.vop);
}

// Two 21-byte text fields and a float, 46 bytes in all. The type goes out as a word here, although
// selecting and adding use its number.
Bytes CableTesterSimulator::entry(const std::string& name, const std::string& type, double vop) {
    Bytes block(name.begin(), name.end());
    block.resize(21, 0x00);
    Bytes typeField(type.begin(), type.end());
    typeField.resize(21, 0x00);
    block.insert(block.end(), typeField.begin(), typeField.end());
    appendFloats(block, {vop});
    return block;
}

FlowMeterSimulator::FlowMeterSimulator(SimulatedIdentity identity)
    : TwoFrameFamilySimulator(std::move(identity)) {
    answerStoredData({0x05, 0x40});
    setSample(std::vector<double>(8, 0.0));

    Bytes zero;
    appendFloats(zero, {0.0});
    // On this meter the write code is one below the read code, so read 0D pairs with write 0C.
    // Both frame types keep their defaults of 07.
    auto kept = [](std::uint8_t read, Bytes initial) {
        return StoredSetting{
            {kGroup, read}, {kGroup, static_cast<std::uint8_t>(read - 1)}, std::move(initial)};
    };
    std::vector<StoredSetting> settings;
    // One-byte codes: fluid, pipe, liner, transducer, method, volume, temperature unit, heat, power,
    // alarm mode, measurand, currency, distance.
    for (std::uint8_t read : {0x0D, 0x05, 0x09, 0x0F, 0x11, 0x1D, 0x1F, 0x21, 0x23, 0x25, 0x2B, 0x2F, 0x35}) {
        settings.push_back(kept(read, {0x00}));
    }
    settings.push_back(kept(0x19, {0x00, 0x00})); // flow velocity unit and a zero byte
    settings.push_back(kept(0x1B, {0x01, 0x02})); // flow rate: volume code, time code
    // Floats: inner and outer diameter, manual compensation temperature, wall and liner thickness,
    // alarm lower and upper limit, costs per unit, flow-velocity threshold.
    for (std::uint8_t read : {0x01, 0x03, 0x07, 0x0B, 0x17, 0x27, 0x29, 0x31, 0x33}) {
        settings.push_back(kept(read, zero));
    }
    keepSettings(settings);

    setSetting(kDampingRead, {0x00});
    // Damping is written as a four-byte float but read as one byte, a pair that StoredSetting
    // cannot describe. The fraction is dropped: 2.7 seconds reads back as 2.
    onTwoFrameAnswer({kGroup, 0x2C}, [this](const Request& request) {
        if (request.type != 0x07 || request.appended.size() != 4) {
            return Answer{{}, kGeneralError};
        }
        float seconds = 0;
        std::memcpy(&seconds, request.appended.data(), 4);
        setSetting(kDampingRead, {static_cast<std::uint8_t>(seconds)});
        return Answer{{0x00}, {}};
    });
    onTwoFrame(kDampingRead, [this](const Request&) { return setting(kDampingRead); });

    // The two temperature inputs are channels 0 and 1 on the wire.
    for (std::uint8_t channel : {0, 1}) {
        // The third byte belongs only to the key in the settings store; on the wire the code has
        // two bytes and the channel travels as data.
        setSetting({kGroup, 0x13, channel}, {0x03}); // K
        setSetting({kGroup, 0x15, channel}, zero);
    }
    // Per channel: the read carries the channel, the write the channel and then the value.
    auto perChannel = [this](std::uint8_t read, std::size_t valueSize) {
        onTwoFrameAnswer({kGroup, read}, [this, read](const Request& request) {
            // Empty bytes stand for both a malformed request and an unknown channel, since
            // existing channels always hold a value. Channel 2 is therefore answered with an
            // error.
            const Bytes held =
                request.appended.size() == 1 ? setting({kGroup, read, request.appended[0]}) : Bytes{};
            return held.empty() ? Answer{{}, kGeneralError} : Answer{held, {}};
        });
        onTwoFrameAnswer({kGroup, static_cast<std::uint8_t>(read - 1)},
                         [this, read, valueSize](const Request& request) {
                             const Bytes& data = request.appended;
                             // One channel byte plus the value: two bytes for read code 13, five
                             // for 15. The lookup keeps a write from creating a channel that does
                             // not exist.
                             if (data.size() != 1 + valueSize || setting({kGroup, read, data[0]}).empty()) {
                                 return Answer{{}, kGeneralError};
                             }
                             setSetting({kGroup, read, data[0]}, Bytes(data.begin() + 1, data.end()));
                             return Answer{{0x00}, {}};
                         });
    };
    perChannel(0x13, 1);
    perChannel(0x15, 4);
    addDataLogger(0x08);
}

void FlowMeterSimulator::setSample(const std::vector<double>& values) {
    Bytes data;
    appendFloats(data, values);
    setData({0x05, 0x40}, data);
}

// Serves the same settings under two code groups, each with values of its own, so writing one
// group does not change the other. Only the force is common to both.
ForceGaugeSimulator::ForceGaugeSimulator(SimulatedIdentity identity)
    : TwoFrameFamilySimulator(std::move(identity)) {
    answerStoredData({0x10, 0x1D});
    answerStoredData({0x80, 0x1D});
    setForce(0.0);

    Bytes zero;
    appendFloats(zero, {0.0});
    Bytes gravity = {0x00};
    appendFloats(gravity, {9.81});
    for (std::uint8_t group : {kFirstGroup, kSecondGroup}) {
        // Write codes lie 0x10 below the read codes here, so read 11 pairs with write 01.
        auto kept = [group](std::uint8_t read, Bytes initial) {
            return StoredSetting{
                {group, read}, {group, static_cast<std::uint8_t>(read - 0x10)}, std::move(initial)};
        };
        keepSettings({kept(0x11, {0x04}),
                      kept(0x12, {group == kFirstGroup ? std::uint8_t{11} : std::uint8_t{0}}),
                      kept(0x13, zero), kept(0x15, zero), kept(0x16, {0x00}), kept(0x17, {0x00}),
                      kept(0x18, Bytes(8, 0)),
                      kept(0x19, {group == kFirstGroup ? std::uint8_t{1} : std::uint8_t{0}})});
        // Gravity needs handlers of its own: its read must carry a single zero byte, and the two
        // groups answer in different forms.
        const Bytes gravityCode = {group, 0x14};
        setSetting(gravityCode, gravity);
        onTwoFrameAnswer(gravityCode, [this, group, gravityCode](const Request& request) {
            if (request.type != 0x07 || request.appended != Bytes{0x00}) {
                return Answer{{}, kFunctionCodeInvalid};
            }
            Bytes held = setting(gravityCode);
            // The stored value is a lead byte and a float. The first group answers only the four
            // float bytes, the second all five, while a write brings five bytes in both.
            if (group == kFirstGroup && !held.empty()) {
                held.erase(held.begin());
            }
            return Answer{held, {}};
        });
        onTwoFrameAnswer({group, 0x04}, [this, gravityCode](const Request& request) {
            if (request.type != 0x07 || request.appended.size() != 5) {
                return Answer{{}, kGeneralError};
            }
            setSetting(gravityCode, request.appended);
            return Answer{{0x00}, {}};
        });
    }
    addConditions();
}

// Conditions accept any length from one byte to kConditionSize, so they cannot go through
// keepSettings, which wants one exact size.
void ForceGaugeSimulator::addConditions() {
    for (std::uint8_t read : {0x1A, 0x1B}) {
        const Bytes readCode = {kFirstGroup, read};
        setSetting(readCode, Bytes(kConditionSize, 0x00));
        onTwoFrame(readCode, [this, readCode](const Request&) { return setting(readCode); });
        onTwoFrameAnswer({kFirstGroup, static_cast<std::uint8_t>(read - 0x10)},
                         [this, readCode](const Request& request) {
                             if (request.type != 0x07 || request.appended.empty() ||
                                 request.appended.size() > kConditionSize) {
                                 return Answer{{}, kGeneralError};
                             }
                             Bytes held = request.appended;
                             // Padded with zeros to full size, so a short write also clears what a
                             // longer one left behind, and reads keep one length.
                             held.resize(kConditionSize, 0x00);
                             setSetting(readCode, held);
                             return Answer{{0x00}, {}};
                         });
    }
    // These two pairs have a fixed size of eight bytes, and their write code is one below the read
    // code instead of 0x10 below.
    keepSettings({{{kSecondGroup, 0x1F}, {kSecondGroup, 0x1E}, Bytes(8, 0x00)},
                  {{kSecondGroup, 0x21}, {kSecondGroup, 0x20}, Bytes(8, 0x00)}});
    addDataLogger(0x05);
}

// Both codes get the same bytes, so the force reads alike whichever group the application asks.
void ForceGaugeSimulator::setForce(double value) {
    Bytes data;
    appendFloats(data, {value});
    setData({0x10, 0x1D}, data);
    setData({0x80, 0x1D}, data);
}

// Three readings answer under separate codes, each a single float. Both units are read-only,
// having no write code.
RadiationMeterSimulator::RadiationMeterSimulator(SimulatedIdentity identity)
    : TwoFrameFamilySimulator(std::move(identity)) {
    answerStoredData({0x10, 0x0F});
    answerStoredData({0x10, 0x15});
    answerStoredData({0x10, 0x10});
    setSample(0.0, 0.0, 0.0);
    keepSettings({{kRadiationUnitRead, {}, {0x00}}, {kPulseUnitRead, {}, {0x00}}});
}

// The three blocks are replaced one after another, not as a unit: the lock in setData covers one
// code at a time.
void RadiationMeterSimulator::setSample(double doseRate, double pulses, double accumulatedDose) {
    Bytes dose;
    appendFloats(dose, {doseRate});
    Bytes count;
    appendFloats(count, {pulses});
    Bytes total;
    appendFloats(total, {accumulatedDose});
    setData({0x10, 0x0F}, dose);
    setData({0x10, 0x15}, count);
    setData({0x10, 0x10}, total);
}

} // namespace hc::test
