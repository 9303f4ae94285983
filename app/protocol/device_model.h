#pragma once
// The instrument catalog and the records that describe one listed instrument.
//
// `Device` lists the models in an order that matters: `deviceFromName` takes the first model whose
// display name the text contains, so the more specific names come first. A `DeviceModel` value holds
// the record of any kind (plain, serial or Bluetooth LE); `SerialDeviceModel` and
// `BluetoothDeviceModel` build the other two kinds, so records of every kind share lists by value.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/base/enum_names.h"

namespace hc {

HC_ENUM(Device, norvellRiva5Plus, norvellRiva5, norvellRiva, norvellKado2, norvellMoro8, norvellMoro6,
        norvellMoro, norvellSeno7X, norvellBrioQ, norvellNubo, norvellQuil4, norvellZeta3, norvellKado9,
        norvellElva2, norvellYuna1, haldenCalder, norvellPavo1)

// The text by which a model is recognised everywhere ("Norvell-Riva 5+", "Gora 3", ...).
const std::string& displayName(Device device);

// The first model, in declared order, whose display name the text contains (case-sensitive).
std::optional<Device> deviceFromName(std::string_view text);

// The first model whose display name equals the text exactly (asset files).
std::optional<Device> deviceFromDisplayName(std::string_view text);

// The 13 model names a search may look for.
const std::vector<std::string>& builtInModelNames();
bool isBuiltInModelName(std::string_view name);

// A set of model names that keeps insertion order (the serial search tries names in this order).
class ModelNameSet {
public:
    // Adds the name unless present; a name already present keeps its first position.
    void add(const std::string& name);
    void clear() { m_names.clear(); }
    bool contains(std::string_view name) const;
    bool empty() const { return m_names.empty(); }
    std::size_t size() const { return m_names.size(); }
    const std::vector<std::string>& values() const { return m_names; }
    auto begin() const { return m_names.begin(); }
    auto end() const { return m_names.end(); }

    bool operator==(const ModelNameSet&) const = default;

private:
    std::vector<std::string> m_names;
};

// The app-wide set of model names a search looks for; filled at start, may be replaced by a search.
ModelNameSet& supportedModelNames();

// Empties `supportedModelNames` and adds each listed "name" that is a built-in search name. A text that
// is not a JSON list fails with "Error parsing JSON: ..." and leaves the set unchanged; an entry that is
// not an object stops with an error, keeping the names added before it.
void parseSupportedDeviceNames(const std::string& jsonText);
const ModelNameSet& supportedDevicesAfterParse(const std::string& jsonText);

// The Bluetooth LE client's handle of a scanned device; the Bluetooth link derives what it needs.
class BleDeviceHandle {
public:
    virtual ~BleDeviceHandle() = default;
};

enum class DeviceModelKind { plain, serial, bluetooth };

// One listed instrument, immutable; every change makes a new record. Two records are equal when they
// are of the same kind and their compared fields are equal; `connected` is false in every record.
class DeviceModel {
public:
    DeviceModel() = default;
    DeviceModel(std::string name, std::string firmware, std::string serialNumber, std::string protocol,
                bool updateAvailableFM, int numberOfChannels, bool isAvailable = false);

    DeviceModelKind kind() const { return m_kind; }
    bool isSerial() const { return m_kind == DeviceModelKind::serial; }
    bool isBluetooth() const { return m_kind == DeviceModelKind::bluetooth; }

    const std::string& name() const { return m_name; }
    const std::string& firmware() const { return m_firmware; }
    const std::string& serialNumber() const { return m_serialNumber; }
    const std::string& protocol() const { return m_protocol; }
    bool updateAvailableFM() const { return m_updateAvailableFM; }
    int numberOfChannels() const { return m_numberOfChannels; }
    bool connected() const { return m_connected; }
    bool isAvailable() const { return m_isAvailable; }
    // Serial records: the port the instrument answered on; empty otherwise.
    const std::string& port() const { return m_port; }
    // Bluetooth LE records: always empty.
    const std::string& channel() const { return m_channel; }
    // Bluetooth LE records: the scanned device (never stored, compared or printed).
    const std::shared_ptr<BleDeviceHandle>& bleDevice() const { return m_bleDevice; }

    // The catalog model of the record's name, or none.
    std::optional<Device> device() const { return deviceFromName(m_name); }

    // A copy of the same kind with the given flags replaced; `connected` is false in every copy.
    DeviceModel copyWith(std::optional<bool> isAvailable = std::nullopt,
                         std::optional<bool> updateAvailableFM = std::nullopt) const;

    // Kind first; `port` is empty for the other kinds, so one list serves all three.
    auto fields() const {
        return std::tie(m_kind, m_name, m_firmware, m_serialNumber, m_protocol, m_updateAvailableFM,
                        m_numberOfChannels, m_connected, m_port, m_isAvailable);
    }
    bool operator==(const DeviceModel& other) const { return fields() == other.fields(); }

protected:
    DeviceModelKind m_kind = DeviceModelKind::plain;
    std::string m_name;
    std::string m_firmware;
    std::string m_serialNumber;
    std::string m_protocol;
    bool m_updateAvailableFM = false;
    int m_numberOfChannels = 0;
    bool m_connected = false;
    bool m_isAvailable = false;
    std::string m_port;
    std::string m_channel;
    std::shared_ptr<BleDeviceHandle> m_bleDevice;
};

// An instrument that answered on a serial port.
class SerialDeviceModel : public DeviceModel {
public:
    SerialDeviceModel(std::string port, std::string name, std::string firmware, std::string serialNumber,
                      std::string protocol, bool updateAvailableFM, int numberOfChannels, bool isAvailable);
};

// A Bluetooth LE instrument found by a scan.
class BluetoothDeviceModel : public DeviceModel {
public:
    BluetoothDeviceModel(std::shared_ptr<BleDeviceHandle> bleDevice, std::string name, std::string firmware,
                         std::string serialNumber, std::string protocol, bool updateAvailableFM,
                         int numberOfChannels, bool isAvailable);
};

// Same model (by `deviceFromName`, two unknown names count as the same) and same serial number.
bool isSameDevice(const DeviceModel& a, const DeviceModel& b);

// A copy of the same kind with `connected` and `isAvailable` false, everything else kept.
DeviceModel resetDeviceFlags(const DeviceModel& model);

// The stored form: the seven stored fields in their fixed key order.
nlohmann::ordered_json deviceModelToJson(const DeviceModel& model);
// A plain record with `isAvailable` false; a missing or mistyped "updateAvailableFM" or
// "numberOfChannels" is a TypeError.
DeviceModel deviceModelFromJson(const nlohmann::ordered_json& json);

void to_json(nlohmann::ordered_json& json, const DeviceModel& model);
void to_json(nlohmann::json& json, const DeviceModel& model);

// The log form, e.g. "SerialDeviceModel{port: COM3, name: ..., isAvailable: true}".
std::string textForm(const DeviceModel& model);

} // namespace hc
