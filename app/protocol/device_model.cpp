/*
 * Maps catalog models to their display names and back, keeps the process-wide set of names a
 * search looks for, and builds, copies, compares, stores and prints instrument records. Both name
 * lookups walk the models in declared order against one name table, and a record derives its model
 * from its name through the substring lookup. The search set is refilled from a JSON list filtered
 * by the built-in names. Records of every kind are plain values told apart by a kind tag, so
 * copying one as the base type loses nothing. The stored form leaves out kind, port and
 * availability, so a record read back is plain and unavailable.
 */
#include "app/protocol/device_model.h"

#include <algorithm>
#include <array>

#include "app/base/errors.h"
#include "app/base/json_read.h"

namespace hc {
namespace {

// Indexed by the enum position, so the order must match `Device` entry for entry: position 0 is
// "Norvell-Riva 5+", position 16 is "Gora 3". A text left out at the end would become an empty
// string, which the substring lookup finds in any text.
const std::array<std::string, 17>& displayNames() {
    static const std::array<std::string, 17> names{
        "Norvell-Riva 5+", "Norvell-Riva 5", "Norvell-Riva",   "Norvell-Kado 2", "Norvell-Moro 8",
        "Norvell-Moro 6",  "Norvell-Moro",   "Norvell-Seno",   "Norvell-Brio Q", "Norvell-Nubo",
        "Norvell-Quil 4",  "Norvell-Zeta 3", "Norvell-Kado 9", "Norvell-Elva 2", "Norvell-Yuna 1",
        "Halden Calder",   "Gora 3"};
    return names;
}

// Spelled out because std::to_string would print a bool as 1 or 0.
std::string boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

const std::string& displayName(Device device) {
    return displayNames().at(static_cast<std::size_t>(position(device)));
}

// "Norvell-Riva 5+" also contains the names at positions 1 and 2, but the loop returns at position
// 0. "Norvell-Moro 7" matches neither "Norvell-Moro 8" nor "Norvell-Moro 6" and falls through to
// "Norvell-Moro".
std::optional<Device> deviceFromName(std::string_view text) {
    for (auto device : enumValues<Device>()) {
        if (text.find(displayName(device)) != std::string_view::npos) {
            return device;
        }
    }
    return std::nullopt;
}

std::optional<Device> deviceFromDisplayName(std::string_view text) {
    for (auto device : enumValues<Device>()) {
        if (displayName(device) == text) {
            return device;
        }
    }
    return std::nullopt;
}

// Four of the 17 catalog names are absent: "Norvell-Riva 5+", "Norvell-Riva 5", "Norvell-Moro 8"
// and "Norvell-Moro 6". The membership test is exact, so a parsed list naming one of them adds
// nothing.
const std::vector<std::string>& builtInModelNames() {
    static const std::vector<std::string> names{
        "Norvell-Kado 9", "Norvell-Kado 2", "Norvell-Riva",   "Norvell-Moro",   "Norvell-Brio Q",
        "Norvell-Seno",   "Norvell-Nubo",   "Norvell-Quil 4", "Norvell-Zeta 3", "Norvell-Elva 2",
        "Norvell-Yuna 1", "Halden Calder",  "Gora 3"};
    return names;
}

bool isBuiltInModelName(std::string_view name) {
    const auto& names = builtInModelNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

void ModelNameSet::add(const std::string& name) {
    if (!contains(name)) {
        m_names.push_back(name);
    }
}

bool ModelNameSet::contains(std::string_view name) const {
    return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

// Created on first use and handed out by reference, so a later parse changes what every holder of
// the reference sees.
ModelNameSet& supportedModelNames() {
    static ModelNameSet names;
    return names;
}

void parseSupportedDeviceNames(const std::string& jsonText) {
    Json list;
    try {
        list = decodeJson(jsonText);
        // Thrown inside the try block so that valid JSON of the wrong shape is reported with the
        // same prefix as text that does not parse.
        if (!list.is_array()) {
            throw TypeError("Expected a JSON list");
        }
    } catch (const std::exception& e) {
        throw AppException("Error parsing JSON: " + describe(e));
    }
    auto& names = supportedModelNames();
    // Cleared only after the text has proved to be a list; an empty list therefore leaves an empty
    // set.
    names.clear();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& entry = list[i];
        if (!entry.is_object()) {
            throw TypeError("List entry " + std::to_string(i) + " is not an object");
        }
        auto it = entry.find("name");
        // The type test must precede get<std::string>(), which throws on a non-string. An entry
        // with a missing, non-text or unknown name is skipped silently, and a repeated name keeps
        // its first place.
        if (it != entry.end() && it->is_string() && isBuiltInModelName(it->get<std::string>())) {
            names.add(it->get<std::string>());
        }
    }
}

const ModelNameSet& supportedDevicesAfterParse(const std::string& jsonText) {
    parseSupportedDeviceNames(jsonText);
    return supportedModelNames();
}

DeviceModel::DeviceModel(std::string name, std::string firmware, std::string serialNumber,
                         std::string protocol, bool updateAvailableFM, int numberOfChannels, bool isAvailable)
    : m_name(std::move(name)), m_firmware(std::move(firmware)), m_serialNumber(std::move(serialNumber)),
      m_protocol(std::move(protocol)), m_updateAvailableFM(updateAvailableFM),
      m_numberOfChannels(numberOfChannels), m_isAvailable(isAvailable) {}

DeviceModel DeviceModel::copyWith(std::optional<bool> isAvailable,
                                  std::optional<bool> updateAvailableFM) const {
    // Copies the kind, port and Bluetooth handle along with the rest; the handle stays shared with
    // the source record. An omitted flag keeps its present value.
    DeviceModel copy = *this;
    copy.m_isAvailable = isAvailable.value_or(m_isAvailable);
    copy.m_updateAvailableFM = updateAvailableFM.value_or(m_updateAvailableFM);
    copy.m_connected = false;
    copy.m_channel.clear();
    return copy;
}

SerialDeviceModel::SerialDeviceModel(std::string port, std::string name, std::string firmware,
                                     std::string serialNumber, std::string protocol, bool updateAvailableFM,
                                     int numberOfChannels, bool isAvailable)
    : DeviceModel(std::move(name), std::move(firmware), std::move(serialNumber), std::move(protocol),
                  updateAvailableFM, numberOfChannels, isAvailable) {
    // Set in the body because a derived constructor cannot initialise base members in its own
    // initialiser list.
    m_kind = DeviceModelKind::serial;
    m_port = std::move(port);
}

BluetoothDeviceModel::BluetoothDeviceModel(std::shared_ptr<BleDeviceHandle> bleDevice, std::string name,
                                           std::string firmware, std::string serialNumber,
                                           std::string protocol, bool updateAvailableFM, int numberOfChannels,
                                           bool isAvailable)
    : DeviceModel(std::move(name), std::move(firmware), std::move(serialNumber), std::move(protocol),
                  updateAvailableFM, numberOfChannels, isAvailable) {
    m_kind = DeviceModelKind::bluetooth;
    m_bleDevice = std::move(bleDevice);
}

// Names are compared by model, not by text, so "Norvell-Kado 2" and "Norvell-Kado 2 B" match when
// the serial numbers do. Two empty serial numbers are equal too.
bool isSameDevice(const DeviceModel& a, const DeviceModel& b) {
    return a.device() == b.device() && a.serialNumber() == b.serialNumber();
}

// The argument clears availability; the copy itself clears `connected`.
DeviceModel resetDeviceFlags(const DeviceModel& model) {
    return model.copyWith(false);
}

nlohmann::ordered_json deviceModelToJson(const DeviceModel& model) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["name"] = model.name();
    json["firmware"] = model.firmware();
    json["serialNumber"] = model.serialNumber();
    json["protocol"] = model.protocol();
    json["updateAvailableFM"] = model.updateAvailableFM();
    json["numberOfChannels"] = model.numberOfChannels();
    json["connected"] = model.connected();
    return json;
}

DeviceModel deviceModelFromJson(const nlohmann::ordered_json& json) {
    auto name = optionalString(json, "name");
    auto firmware = optionalString(json, "firmware");
    auto serialNumber = optionalString(json, "serialNumber");
    auto protocol = optionalString(json, "protocol");
    const bool updateAvailableFM = requireBool(json, "updateAvailableFM");
    const auto channels = requireInt(json, "numberOfChannels");
    // Checked before the narrowing cast: 2147483648 is rejected here instead of turning into
    // another number.
    if (channels < INT32_MIN || channels > INT32_MAX) {
        throw TypeError("\"numberOfChannels\" is out of range");
    }
    return DeviceModel(std::move(name), std::move(firmware), std::move(serialNumber), std::move(protocol),
                       updateAvailableFM, static_cast<int>(channels), false);
}

void to_json(nlohmann::ordered_json& json, const DeviceModel& model) {
    json = deviceModelToJson(model);
}

void to_json(nlohmann::json& json, const DeviceModel& model) {
    // Goes through text to cross between the two JSON types. The default type sorts its keys, so
    // the fixed key order is lost here, and dump() throws on text that is not valid UTF-8.
    json = nlohmann::json::parse(deviceModelToJson(model).dump());
}

std::string textForm(const DeviceModel& model) {
    std::string text;
    // Each case writes only the opening and the kind's own field; the shared tail below closes the
    // brace.
    switch (model.kind()) {
    case DeviceModelKind::serial:
        text = "SerialDeviceModel{port: " + model.port() + ", ";
        break;
    case DeviceModelKind::bluetooth:
        text = "BluetoothDeviceModel{channel: " + model.channel() + ", ";
        break;
    case DeviceModelKind::plain:
        text = "DeviceModel{";
        break;
    }
    text += "name: " + model.name() + ", firmware: " + model.firmware() +
            ", serialNumber: " + model.serialNumber() + ", protocol: " + model.protocol() +
            ", updateAvailableFM: " + boolText(model.updateAvailableFM()) +
            ", numberOfChannels: " + std::to_string(model.numberOfChannels()) +
            ", connected: " + boolText(model.connected()) +
            ", isAvailable: " + boolText(model.isAvailable()) + "}";
    return text;
}

} // namespace hc
