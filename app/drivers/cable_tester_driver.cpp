/*
 * Talks to a cable tester by turning each operation into one command with a list of data values
 * and decoding the reply. Reads go through plainCommand() or readSettingByte() and writes through
 * plainWrite(), with readList() and readCable() shared by the list and cable queries. Cables are
 * read and written in different layouts: cableModelFromBytes() takes an entry with the type as
 * text, customCableBlock() makes a shorter block with the type as a code.
 */
#include "app/drivers/cable_tester_driver.h"

#include <algorithm>

#include "app/base/enum_names.h"
#include "app/drivers/driver_decoding.h"

namespace hc {
namespace {

constexpr CommandForm kCableForm{true, true, true};
// The offset write goes out on the open connection and leaves it open.
constexpr CommandForm kOffsetWriteForm{true, false, false};

// The name fills bytes 0 to 19, the type 21 to 40 and the VoP float 42 to 45, which gives the
// entry length of 46.
constexpr std::size_t kFieldLength = 20;
constexpr std::size_t kTypeOffset = 21;
constexpr std::size_t kVoPOffset = 42;
constexpr std::size_t kEntryLength = 46;
// The predefined list runs far past the request's own reply size.
constexpr int kPredefinedListExtraBytes = 3000;

} // namespace

int cableTypeCode(CableType type) {
    return position(type);
}

std::optional<CableType> cableTypeFromText(std::string_view text) {
    for (const CableType type : enumValues<CableType>()) {
        // The type name may stand anywhere in the text, so words around it do no harm. If two
        // names occur, the type declared first wins, whichever comes first in the text.
        if (text.find(name(type)) != std::string_view::npos) {
            return type;
        }
    }
    return std::nullopt;
}

CableModel cableModelFromBytes(std::span<const std::uint8_t> block) {
    // This has to come before the subspan() calls, which are undefined beyond the end of the
    // block. A longer block is accepted and its extra bytes are ignored.
    if (block.size() < kEntryLength) {
        throw RangeError("Not enough bytes: a cable entry needs " + std::to_string(kEntryLength) + ", got " +
                         std::to_string(block.size()));
    }
    CableModel cable;
    cable.Name = decodeTextSlots(block.subspan(0, kFieldLength)).front();
    cable.Type = decodeTextSlots(block.subspan(kTypeOffset, kFieldLength)).front();
    cable.VoP = readFloat32LE(block, kVoPOffset);
    return cable;
}

Bytes customCableBlock(const CableModel& cable) {
    // size() counts bytes, not characters: 19 plain letters and one "é" make 21 and are refused.
    // The check also keeps the copy below inside the 20 bytes reserved for the name.
    if (cable.Name.size() > kFieldLength) {
        throw ArgumentError("Cable name longer than " + std::to_string(kFieldLength) +
                            " bytes: " + cable.Name);
    }
    const std::optional<CableType> type = cableTypeFromText(cable.Type);
    if (!type) {
        throw ArgumentError("No cable type in: " + cable.Type);
    }
    // A four-letter name fills bytes 0 to 3 and leaves zeros up to byte 19; the type code follows
    // at 20 and the float at 21 to 24.
    Bytes block(kFieldLength, 0x00);
    std::copy(cable.Name.begin(), cable.Name.end(), block.begin());
    block.push_back(static_cast<std::uint8_t>(cableTypeCode(*type)));
    const Bytes vop = float32LEBytes(cable.VoP);
    block.insert(block.end(), vop.begin(), vop.end());
    return block;
}

CableTesterDriver::CableTesterDriver(std::string portName)
    : SerialDriver(std::move(portName), Device::norvellYuna1, fixedChannelCount) {}

QCoro::Task<std::string> CableTesterDriver::readUnitYuna() {
    auto reading = readSettingByte("readUnitYuna", Commands::cmdReadUnitsYuna, kCableForm);
    const std::optional<int> code = co_await std::move(reading);
    // A missing reply equals neither 0 nor 1, so it gives "Unknown" just like an unexpected code.
    co_return code == 0 ? "m" : code == 1 ? "ft" : "Unknown";
}

QCoro::Task<> CableTesterDriver::writeUnitsYuna(std::string unit) {
    // Writing back the "Unknown" that readUnitYuna() can return therefore sends the code for
    // metres.
    const int code = unit == "ft" ? 1 : 0;
    auto writing =
        plainWrite("writeUnitsYuna", Commands::cmdWriteUnitsYuna, kCableForm, std::vector<int>{code});
    co_await std::move(writing);
}

QCoro::Task<std::optional<double>> CableTesterDriver::getOffsetValueYuna() {
    auto reading = plainCommand("getOffsetValueYuna", Commands::cmdGetOffsetValueYuna, kCableForm);
    const std::optional<Bytes> reply = co_await std::move(reading);
    // No reply gives an empty result, not 0, so a real offset of 0 can be told apart from it.
    if (!reply) {
        co_return std::nullopt;
    }
    co_return readFloat32LEIfPresent(*reply);
}

QCoro::Task<> CableTesterDriver::setOffsetValueYuna(double value) {
    const Bytes data = float32LEBytes(value);
    // The connection must already be open when this is called. Each byte of the float becomes one
    // int of the data list.
    auto writing = plainWrite("setOffsetValueYuna", Commands::cmdSetOffsetValueYuna, kOffsetWriteForm,
                              std::vector<int>(data.begin(), data.end()));
    co_await std::move(writing);
}

QCoro::Task<std::vector<std::string>> CableTesterDriver::readList(std::string name, Commands command,
                                                                  std::optional<int> extraReplyBytes) {
    auto reading = plainCommand(std::move(name), command, kCableForm, std::nullopt, extraReplyBytes);
    const std::optional<Bytes> reply = co_await std::move(reading);
    // The result alone does not tell a missing reply from a list without entries.
    co_return reply ? decodeTextSlots(*reply) : std::vector<std::string>{};
}

QCoro::Task<std::vector<std::string>> CableTesterDriver::getPredefinedCablesList() {
    return readList("getPredefinedCablesList", Commands::cmdGetPredefinedCablesList,
                    kPredefinedListExtraBytes);
}

QCoro::Task<std::vector<std::string>> CableTesterDriver::getCustomCablesList() {
    return readList("getCustomCablesList", Commands::cmdGetCustomCablesList, std::nullopt);
}

QCoro::Task<CableModel> CableTesterDriver::readCable(std::string name, Commands command,
                                                     std::optional<std::vector<int>> data) {
    auto reading = plainCommand(std::move(name), command, kCableForm, std::move(data));
    const std::optional<Bytes> reply = co_await std::move(reading);
    // A missing reply gives an empty model, but a reply shorter than one entry raises the
    // RangeError of cableModelFromBytes().
    co_return reply ? cableModelFromBytes(*reply) : CableModel{};
}

QCoro::Task<CableModel> CableTesterDriver::getPredefinedCableData(int index, CableType type) {
    // The data is the index followed by the type code; selectPredefinedCable() sends the same
    // pair, so what identifies a cable for reading also selects it.
    return readCable("getPredefinedCableData", Commands::cmdGetPredefinedCableData,
                     std::vector<int>{index, cableTypeCode(type)});
}

QCoro::Task<CableModel> CableTesterDriver::getCustomCableData(int index) {
    return readCable("getCustomCableData", Commands::cmdGetCustomCableData, std::vector<int>{index});
}

QCoro::Task<CableModel> CableTesterDriver::getSelectedCableData() {
    return readCable("getSelectedCableData", Commands::cmdGetSelectedCableData, std::nullopt);
}

QCoro::Task<> CableTesterDriver::selectPredefinedCable(int index, CableType type) {
    auto writing = plainWrite("selectPredefinedCable", Commands::cmdSelectPredefinedCable, kCableForm,
                              std::vector<int>{index, cableTypeCode(type)});
    co_await std::move(writing);
}

QCoro::Task<> CableTesterDriver::selectCustomCable(int index) {
    auto writing =
        plainWrite("selectCustomCable", Commands::cmdSelectCustomCable, kCableForm, std::vector<int>{index});
    co_await std::move(writing);
}

QCoro::Task<> CableTesterDriver::addCustomCable(CableModel cable) {
    // The block is built before the command is issued, so a name that is too long or an unknown
    // type fails without anything being sent.
    const Bytes block = customCableBlock(cable);
    auto writing = plainWrite("addCustomCable", Commands::cmdAddCustomCable, kCableForm,
                              std::vector<int>(block.begin(), block.end()));
    co_await std::move(writing);
}

QCoro::Task<> CableTesterDriver::deleteCustomCable(int index) {
    auto writing =
        plainWrite("deleteCustomCable", Commands::cmdDeleteCustomCable, kCableForm, std::vector<int>{index});
    co_await std::move(writing);
}

QCoro::Task<> CableTesterDriver::deleteAllCustomCables() {
    // Goes out without data, whereas deleting a single cable sends its index.
    auto writing = plainWrite("deleteAllCustomCables", Commands::cmdDeleteAllCustomCables, kCableForm);
    co_await std::move(writing);
}

} // namespace hc
