/*
 * Tests the device catalog and the device record that builds on it. The catalog finds a model in
 * free text by containment, and a process-wide set keeps the supported names parsed from JSON. A
 * record is of serial, Bluetooth or plain kind; writing it to JSON drops the kind, the port and
 * the availability, so it reads back as plain. Two comparisons exist side by side: equality looks
 * at the kind and the fields, while isSameDevice looks at the catalog model and the serial number.
 */
#include <gtest/gtest.h>

#include "app/base/errors.h"
#include "app/base/value.h"
#include "app/protocol/device_model.h"

namespace hc {
namespace {

// Builds a serial record whose defaults let a test change just the field it is about. The trailing
// false, 2, true are updateAvailableFM, numberOfChannels and isAvailable; connected starts out
// false, as the log text at the end shows.
SerialDeviceModel serial(std::string port = "/dev/ttyUSB0", std::string name = "Norvell-Riva 5+ v2",
                         std::string firmware = "1.2.3", std::string serialNumber = "RV-0042") {
    return SerialDeviceModel(std::move(port), std::move(name), std::move(firmware), std::move(serialNumber),
                             "protocol", false, 2, true);
}

// The rows stand in the enum's declared order, and that order carries meaning: the containment
// lookup takes the first match, so "Norvell-Riva 5+" has to precede "Norvell-Riva 5", and both
// have to precede "Norvell-Riva", or the longer names could not be found.
TEST(DeviceCatalogTest, EveryDisplayNameMapsBackToItsOwnModel) {
    const std::vector<std::pair<Device, std::string>> table{
        {Device::norvellRiva5Plus, "Norvell-Riva 5+"},
        {Device::norvellRiva5, "Norvell-Riva 5"},
        {Device::norvellRiva, "Norvell-Riva"},
        {Device::norvellKado2, "Norvell-Kado 2"},
        {Device::norvellMoro8, "Norvell-Moro 8"},
        {Device::norvellMoro6, "Norvell-Moro 6"},
        {Device::norvellMoro, "Norvell-Moro"},
        {Device::norvellSeno7X, "Norvell-Seno"},
        {Device::norvellBrioQ, "Norvell-Brio Q"},
        {Device::norvellNubo, "Norvell-Nubo"},
        {Device::norvellQuil4, "Norvell-Quil 4"},
        {Device::norvellZeta3, "Norvell-Zeta 3"},
        {Device::norvellKado9, "Norvell-Kado 9"},
        {Device::norvellElva2, "Norvell-Elva 2"},
        {Device::norvellYuna1, "Norvell-Yuna 1"},
        {Device::haldenCalder, "Halden Calder"},
        {Device::norvellPavo1, "Gora 3"},
    };
    // A model added to the enum without a row here stops the test at this point; the loop alone
    // would not notice it.
    ASSERT_EQ(enumValues<Device>().size(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& [device, text] = table[i];
        EXPECT_EQ(position(device), static_cast<int>(i));
        EXPECT_EQ(displayName(device), text);
        EXPECT_EQ(deviceFromName(text), device) << text;
        EXPECT_EQ(deviceFromDisplayName(text), device) << text;
    }
    EXPECT_EQ(textForm(Device::norvellPavo1), "Device.norvellPavo1");
}

// The text must contain a display name, not the other way round, and case and blanks count.
// "Norvell-Riva5" lacks the blank and falls through to "Norvell-Riva", "Norvell-Kado 92" contains
// "Norvell-Kado 9", and "Norvell-Kado 1" finds nothing because the catalog has no bare
// "Norvell-Kado".
TEST(DeviceCatalogTest, ContainmentTakesTheFirstModelInDeclaredOrder) {
    const std::vector<std::pair<std::string, std::optional<Device>>> cases{
        {"Norvell-Riva 5+ DN50", Device::norvellRiva5Plus},
        {"Norvell-Riva 5 DN50", Device::norvellRiva5},
        {"Norvell-Riva 52", Device::norvellRiva5}, // contains "Norvell-Riva 5"
        {"Norvell-Riva5", Device::norvellRiva},
        {"Norvell-Seno 71", Device::norvellSeno7X},
        {"Norvell-Seno 72", Device::norvellSeno7X},
        {"Norvell-Moro 8 Pro", Device::norvellMoro8},
        {"Norvell-Moro 4", Device::norvellMoro},
        {"ACME Halden Calder 200N", Device::haldenCalder},
        {"Gora 3 BLE", Device::norvellPavo1},
        {"Norvell-Kado 92", Device::norvellKado9},
        {"", std::nullopt},
        {"Brio Q", std::nullopt},
        {"norvell-riva", std::nullopt},
        {"Norvell-Kado 1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(deviceFromName(text), expected) << text;
    }
    // Exact lookup for the asset files: no containment, no trimming.
    EXPECT_EQ(deviceFromDisplayName("Norvell-Riva 5+ "), std::nullopt);
    EXPECT_EQ(deviceFromDisplayName("Norvell-Seno 72"), std::nullopt);
}

TEST(DeviceCatalogTest, BuiltInSearchNamesAreFamilyEntries) {
    const auto& names = builtInModelNames();
    ASSERT_EQ(names.size(), 13u);
    for (const auto& name : names) {
        auto device = deviceFromName(name);
        ASSERT_TRUE(device) << name;
        EXPECT_EQ(displayName(*device), name);
    }
    // These four names each contain a shorter built-in one ("Norvell-Riva" or "Norvell-Moro"). The
    // 17 models less these four give the 13 names counted above.
    for (auto larger :
         {Device::norvellRiva5Plus, Device::norvellRiva5, Device::norvellMoro8, Device::norvellMoro6}) {
        EXPECT_FALSE(isBuiltInModelName(displayName(larger)));
    }
}

// The set of supported names is shared by the whole process, so it is emptied before and after
// each test; otherwise the names of one test would appear in the next.
class SupportedNamesTest : public ::testing::Test {
protected:
    void SetUp() override { supportedModelNames().clear(); }
    void TearDown() override { supportedModelNames().clear(); }
};

TEST_F(SupportedNamesTest, KeepsOnlyBuiltInNamesInListOrder) {
    // Of seven entries three survive. The second "Norvell-Yuna 1" is a duplicate, "Norvell-Riva 5"
    // is a catalog model but not a built-in name, and the entries with no name or a number as name
    // are skipped without an error.
    parseSupportedDeviceNames(R"([{"name":"Norvell-Yuna 1"},{"name":"Norvell-Riva 5"},{"name":"Norvell-Riva"},
        {"name":"Norvell-Yuna 1"},{"other":1},{"name":7},{"name":"Gora 3"}])");
    EXPECT_EQ(supportedModelNames().values(),
              (std::vector<std::string>{"Norvell-Yuna 1", "Norvell-Riva", "Gora 3"}));
    // A second parse replaces the set.
    EXPECT_EQ(supportedDevicesAfterParse(R"([{"name":"Halden Calder"}])").values(),
              std::vector<std::string>{"Halden Calder"});
}

// The old names may be dropped only after the text has proved to be a JSON list. An object, broken
// JSON and empty text all fail before that point, so the name added here is still there.
TEST_F(SupportedNamesTest, NotAListFailsAndLeavesTheSetUnchanged) {
    supportedModelNames().add("Norvell-Nubo");
    for (const std::string text : {R"({"name":"Norvell-Riva"})", "[{", ""}) {
        try {
            parseSupportedDeviceNames(text);
            ADD_FAILURE() << text;
        } catch (const AppException& e) {
            EXPECT_TRUE(e.message().starts_with("Error parsing JSON: ")) << e.message();
        }
        EXPECT_EQ(supportedModelNames().values(), std::vector<std::string>{"Norvell-Nubo"});
    }
}

// Here the text is a list, so the old set has already been replaced when the second entry fails:
// "Norvell-Nubo" is gone, "Norvell-Riva" was added first, and "Gora 3" is not reached.
TEST_F(SupportedNamesTest, AnEntryThatIsNotAnObjectStopsButKeepsEarlierNames) {
    supportedModelNames().add("Norvell-Nubo");
    EXPECT_THROW(parseSupportedDeviceNames(R"([{"name":"Norvell-Riva"},"Norvell-Moro",{"name":"Gora 3"}])"),
                 TypeError);
    EXPECT_EQ(supportedModelNames().values(), std::vector<std::string>{"Norvell-Riva"});
}

TEST(DeviceModelJsonTest, EveryKindWritesTheSameSevenKeysAndReadsBackAsAPlainRecord) {
    const auto handle = std::make_shared<BleDeviceHandle>();
    const std::vector<DeviceModel> records{
        serial(),
        BluetoothDeviceModel(handle, "Gora 3", "", "", "", false, 2, true),
        DeviceModel("Norvell-Kado 9", "2.0.13", "K9-7", "protocol", true, 12, true),
    };
    for (const auto& record : records) {
        const auto json = deviceModelToJson(record);
        std::vector<std::string> keys;
        // ordered_json keeps the order of insertion, so this compares the sequence of the keys as
        // well as their names.
        for (const auto& item : json.items()) {
            keys.push_back(item.key());
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"name", "firmware", "serialNumber", "protocol",
                                                  "updateAvailableFM", "numberOfChannels", "connected"}));
        const auto back = deviceModelFromJson(nlohmann::ordered_json::parse(json.dump()));
        EXPECT_EQ(back.kind(), DeviceModelKind::plain);
        EXPECT_EQ(back.port(), "");
        EXPECT_FALSE(back.isAvailable());
        EXPECT_FALSE(back.connected());
        EXPECT_EQ(back.name(), record.name());
        EXPECT_EQ(back.firmware(), record.firmware());
        EXPECT_EQ(back.serialNumber(), record.serialNumber());
        EXPECT_EQ(back.protocol(), record.protocol());
        EXPECT_EQ(back.updateAvailableFM(), record.updateAvailableFM());
        EXPECT_EQ(back.numberOfChannels(), record.numberOfChannels());
        EXPECT_TRUE(isSameDevice(back, record));
        // Encoding again gives the same JSON because none of these records is connected; a true
        // connected flag would be lost on reading.
        EXPECT_EQ(deviceModelToJson(back), json);
    }
    EXPECT_EQ(
        deviceModelToJson(serial()).dump(),
        R"({"name":"Norvell-Riva 5+ v2","firmware":"1.2.3","serialNumber":"RV-0042","protocol":"protocol",)"
        R"("updateAvailableFM":false,"numberOfChannels":2,"connected":false})");
    // A record given to the encoder as a value is encoded the same way.
    nlohmann::ordered_json wrapped = {{"device", DeviceModel(serial())}};
    EXPECT_EQ(wrapped["device"], deviceModelToJson(serial()));
}

// Missing texts become empty, but the flag must be a real boolean and the channel count a real
// integer: "true", "4" and 4.5 are refused, not converted.
TEST(DeviceModelJsonTest, ReaderNeedsTheFlagAndTheChannelCountOnly) {
    const auto sparse = deviceModelFromJson(
        nlohmann::ordered_json::parse(R"({"updateAvailableFM":true,"numberOfChannels":4,"connected":true})"));
    EXPECT_EQ(sparse.name(), "");
    EXPECT_TRUE(sparse.updateAvailableFM());
    EXPECT_FALSE(sparse.connected()); // never read back
    for (const std::string bad :
         {R"({"numberOfChannels":4})", R"({"updateAvailableFM":"true","numberOfChannels":4})",
          R"({"updateAvailableFM":true})", R"({"updateAvailableFM":true,"numberOfChannels":4.5})",
          R"({"updateAvailableFM":true,"numberOfChannels":"4"})", R"([])"}) {
        EXPECT_THROW(deviceModelFromJson(nlohmann::ordered_json::parse(bad)), TypeError) << bad;
    }
}

TEST(DeviceModelEqualityTest, KindAndEveryComparedFieldCount) {
    const DeviceModel base = serial();
    EXPECT_EQ(base, DeviceModel(serial()));
    EXPECT_EQ(hashValue(base), hashValue(DeviceModel(serial())));

    // The field values match those of the serial record, so the kind alone makes the three
    // unequal, while isSameDevice ignores it.
    const DeviceModel plain("Norvell-Riva 5+ v2", "1.2.3", "RV-0042", "protocol", false, 2, true);
    const DeviceModel bluetooth =
        BluetoothDeviceModel(nullptr, "Norvell-Riva 5+ v2", "1.2.3", "RV-0042", "protocol", false, 2, true);
    EXPECT_NE(base, plain);
    EXPECT_NE(plain, bluetooth);
    EXPECT_NE(base, bluetooth);
    EXPECT_TRUE(isSameDevice(base, plain));
    EXPECT_TRUE(isSameDevice(plain, bluetooth));

    // The Bluetooth handle plays no part in equality.
    EXPECT_EQ(bluetooth,
              DeviceModel(BluetoothDeviceModel(std::make_shared<BleDeviceHandle>(), "Norvell-Riva 5+ v2",
                                               "1.2.3", "RV-0042", "protocol", false, 2, true)));

    // The first argument of copyWith replaces isAvailable, the second updateAvailableFM, and
    // nullopt keeps the old value. The base has true and false there, so each call changes exactly
    // one field.
    EXPECT_NE(base, base.copyWith(false));
    EXPECT_NE(base, base.copyWith(std::nullopt, true));
}

TEST(DeviceModelEqualityTest, IdentityIsModelPlusSerialNumber) {
    struct Case {
        DeviceModel a;
        DeviceModel b;
        bool same;
        bool equal;
    };
    // Names are compared by the model they resolve to: "Norvell-Riva 5+" and "Norvell-Riva 5+ rev
    // B" are one model, whatever their firmware or port. Names the catalog does not know all
    // resolve to no model, so two of them count as the same device when their serial numbers
    // agree.
    const std::vector<Case> cases{
        {serial("/dev/ttyUSB0"), serial("/dev/ttyUSB1"), true, false},
        {serial("p", "Norvell-Riva 5+", "1.0.0"), serial("p", "Norvell-Riva 5+ rev B", "2.0.0"), true, false},
        {serial("p", "Norvell-Riva 5+"), serial("p", "Norvell-Riva 5"), false, false},
        {serial("p", "Norvell-Riva 5+", "1", "A"), serial("p", "Norvell-Riva 5+", "1", "B"), false, false},
        {serial("p", "Unknown 1"), serial("p", "Other thing"), true, false}, // two unknown names match
        {serial("p", "Unknown 1"), serial("p", "Norvell-Nubo"), false, false},
        {serial(), serial(), true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSameDevice(c.a, c.b), c.same) << textForm(c.a) << " / " << textForm(c.b);
        EXPECT_EQ(c.a == c.b, c.equal) << textForm(c.a) << " / " << textForm(c.b);
    }
}

TEST(DeviceModelCopyTest, CopiesKeepKindPortAndHandle) {
    const DeviceModel original = serial();
    const auto copy = original.copyWith(std::nullopt, true);
    EXPECT_TRUE(copy.isSerial());
    EXPECT_EQ(copy.port(), "/dev/ttyUSB0");
    EXPECT_TRUE(copy.isAvailable()); // kept unless replaced
    EXPECT_TRUE(copy.updateAvailableFM());

    // The reset clears the availability alone. The pending update flag, set on the copy above, has
    // to survive it.
    const auto reset = resetDeviceFlags(copy);
    EXPECT_EQ(reset, copy.copyWith(false));
    EXPECT_FALSE(reset.isAvailable());
    EXPECT_TRUE(reset.updateAvailableFM());
    EXPECT_EQ(reset.port(), "/dev/ttyUSB0");

    const auto handle = std::make_shared<BleDeviceHandle>();
    const DeviceModel ble = BluetoothDeviceModel(handle, "Gora 3", "", "", "", false, 2, true);
    const auto bleReset = resetDeviceFlags(ble);
    EXPECT_TRUE(bleReset.isBluetooth());
    EXPECT_EQ(bleReset.bleDevice(), handle);
    EXPECT_EQ(bleReset.channel(), "");
}

TEST(DeviceModelTextTest, LogFormsListPortOrChannelFirst) {
    // The text is compared whole, so field order and separators are fixed; an empty value leaves
    // nothing between the colon and the comma.
    EXPECT_EQ(textForm(serial()), "SerialDeviceModel{port: /dev/ttyUSB0, name: Norvell-Riva 5+ v2, firmware: "
                                  "1.2.3, serialNumber: RV-0042, "
                                  "protocol: protocol, updateAvailableFM: false, numberOfChannels: 2, "
                                  "connected: false, isAvailable: true}");
    EXPECT_EQ(textForm(BluetoothDeviceModel(nullptr, "Gora 3", "", "", "", false, 2, true)),
              "BluetoothDeviceModel{channel: , name: Gora 3, firmware: , serialNumber: , protocol: , "
              "updateAvailableFM: false, numberOfChannels: 2, connected: false, isAvailable: true}");
}

} // namespace
} // namespace hc
