// Value equality, text forms and names of the device manager's values and of the enumerations whose
// positions are stored or searched in order.
#include <gtest/gtest.h>

#include "app/base/company_config.h"
#include "app/drivers/thermometer_types.h"
#include "app/link/ble_connection_service.h"
#include "app/link/device_merge.h"
#include "app/link/device_state.h"
#include "app/protocol/channel.h"
#include "app/protocol/commands.h"
#include "tests/link/device_fixtures.h"

namespace hc {

namespace {

using namespace test_devices;

// Pins down the value semantics that the device manager's states, errors and events rely on,
// together with their text forms and the names and positions of several enumerations. States are
// compared by changing one field of a copy at a time, errors by building them from exceptions, and
// enumerations by checking selected positions, whole name lists or counts. The tests share no
// changing state, so they can run in any order.
TEST(DeviceStateValue, EqualityAndHashFollowEveryFieldByValue) {
    DeviceState a;
    a.devices = {kadoA};
    a.foundDevices = {kadoA, rivaB};
    DeviceState b = a;
    b.foundDevices = DeviceList(a.foundDevices); // a copied list compares by content
    EXPECT_EQ(a, b);
    // Equal states must hash alike. The reverse is not checked, since different values may
    // legitimately collide.
    EXPECT_EQ(hashValue(a), hashValue(b));

    // Applies one change to a fresh copy of the state, so each expectation below depends on a
    // single field and a field left out of operator== makes its own line fail.
    const auto differs = [&](auto change) {
        DeviceState c = a;
        change(c);
        return !(c == a);
    };
    EXPECT_TRUE(differs([](DeviceState& s) { s.selectedDevices = {kadoA}; }));
    EXPECT_TRUE(differs([](DeviceState& s) { s.bluetoothMode = true; }));
    EXPECT_TRUE(differs([](DeviceState& s) { s.loadingLastUsed = true; }));
    // The list keeps its length and its instrument; only the record differs, which must be enough
    // to make the states unequal.
    EXPECT_TRUE(differs([](DeviceState& s) { s.devices = {kadoAOtherPort}; }));
    // The same text with another serial failure kind is another error.
    const auto withError = [&](std::optional<SerialPortFailure> kind) {
        DeviceState c = a;
        c.error = DeviceError{"x", kind};
        return c;
    };
    const DeviceState busy = withError(SerialPortFailure::busy);
    EXPECT_NE(busy, a);
    EXPECT_NE(busy, withError(SerialPortFailure::other));
    // No failure kind at all is different from the kind "other", so the two must not be folded
    // together.
    EXPECT_NE(busy, withError(std::nullopt));
}

TEST(DeviceStateValue, TextFormListsDevicesLastUsedProgressAndError) {
    DeviceState state;
    EXPECT_EQ(state.textForm(),
              "DeviceState{devices: [], lastUsedDevices: [], showProgress: false, error: null}");
    state.devices = {kadoAStored};
    state.showProgress = true;
    state.error = DeviceError{kNoAvailableDevicesText, std::nullopt};
    // The error appears as its bare text, without quotes or its failure kind, and takes the place
    // of the "null" printed above.
    EXPECT_EQ(state.textForm(),
              "DeviceState{devices: [" + textForm(kadoAStored) +
                  "], lastUsedDevices: [], showProgress: true, error: No Available Devices.}");
}

TEST(DeviceStateValue, ErrorKeepsTheSerialFailureKind) {
    const auto busy =
        DeviceError::fromException(SerialPortError("Device or resource busy", 16, SerialPortFailure::busy));
    EXPECT_EQ(busy.serialFailure, SerialPortFailure::busy);
    EXPECT_EQ(busy.textForm(), "Device or resource busy, errno = 16");
    // An exception that is not a serial port error leaves the kind empty, and StateError's own
    // "Bad state: " prefix becomes part of the stored text.
    const auto state = DeviceError::fromException(StateError("No devices are connected to any ports."));
    EXPECT_EQ(state, (DeviceError{"Bad state: No devices are connected to any ports.", std::nullopt}));
}

TEST(DeviceEvents, CompareByTheirRecordOrAreAllEqual) {
    EXPECT_EQ(DevicesSearchRequested{}, DevicesSearchRequested{});
    EXPECT_EQ(DeviceSelectionToggled{kadoA}, DeviceSelectionToggled{kadoA});
    // Events compare the complete record, so another port makes another event, although toggling
    // treats both records as one instrument.
    EXPECT_NE(DeviceSelectionToggled{kadoA}, DeviceSelectionToggled{kadoAOtherPort});
    EXPECT_EQ(hashValue(DeviceDisconnectRequested{kadoA}), hashValue(DeviceDisconnectRequested{kadoA}));
    EXPECT_EQ(textForm(ConnectionType::serial), "ConnectionType.serial");
}

TEST(EnumerationNames, StoredAndSearchedPositionsFollowTheDeclaredOrder) {
    // Stored documents keep a channel's type as its position; searches walk models and couples in order.
    EXPECT_EQ(position(ChannelType::flowRate), 0);
    EXPECT_EQ(position(ChannelType::totalPolarMatter), 28);
    EXPECT_EQ(position(ChannelType::noSensor), 30);
    // With 31 names the positions run from 0 to 30, which makes noSensor the last one. Inserting a
    // type before it would shift the later positions and change the meaning of documents already
    // stored.
    EXPECT_EQ(enumNames<ChannelType>().names().size(), 31u);
    EXPECT_EQ(position(Device::norvellRiva5Plus), 0);
    EXPECT_EQ(position(Device::haldenCalder), 15);
    // Directly follows haldenCalder at 15, so a model slipped in between or earlier shows up here.
    EXPECT_EQ(position(Device::norvellPavo1), 16);
    EXPECT_EQ(position(SupportedCompany::halden), 1);
    // Comparing the whole list checks order as well as spelling; swapping two couples would change
    // the order in which they are tried.
    EXPECT_EQ(enumNames<ThermometerCouple>().names(),
              (std::vector<std::string>{"B", "K", "S", "E", "N", "T", "J", "R"}));
    EXPECT_EQ(enumNames<SampleError>().names(),
              (std::vector<std::string>{"ok", "underVoltage", "sensorDisconnected", "outOfRange", "unknown",
                                        "sensorNotPresent"}));
    EXPECT_EQ(textForm(Commands::cmdEstablishDeviceConnection), "Commands.cmdEstablishDeviceConnection");
    EXPECT_EQ(enumNames<Commands>().names().size(), 286u);
}

TEST(EnumerationNames, BluetoothStatusNamesAreCapitalised) {
    EXPECT_EQ(textForm(BluetoothStatus::discoveringServices), "BluetoothStatus.DiscoveringServices");
    // Lookup takes the capitalised name, not the spelling of the enumerator.
    EXPECT_EQ(enumFromName<BluetoothStatus>("Disconnected"), BluetoothStatus::disconnected);
}

} // namespace
} // namespace hc
