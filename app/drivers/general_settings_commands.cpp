// The general on-device settings every serial family offers: clock, formats, language, display and
// power timers, reset. Text reads answer their default without a reply, number reads none; writes go through
// the write form.
#include "app/drivers/driver_decoding.h"
#include "app/drivers/serial_driver.h"

namespace hc {
namespace {

namespace general = valuemaps::general;

// Idle wait, connect, eject.
constexpr CommandForm kGeneralForm{};
// The clock skips the idle wait.
constexpr CommandForm clockForm(std::string_view replyLabel) {
    // The values are positional: the leading false turns the idle wait off, while connect and
    // eject stay on. The label arrives as a view without a copy, so pass a literal, whose storage
    // outlasts the suspended exchange.
    return CommandForm{false, true, true, replyLabel};
}

} // namespace

// Unlike the text settings, the clock has no default to fall back on, so a missing reply becomes
// an exception that reaches the caller when it awaits the task.
QCoro::Task<std::string> SerialDriver::getDateTime() {
    // A QCoro task starts running when it is called, not when it is awaited. The exchange
    // therefore begins here, and the co_await below collects its result.
    auto reading =
        plainCommand("getDateTime", Commands::cmdReadDateTime, clockForm("getDateTimeReq received"));
    const std::optional<Bytes> reply = co_await std::move(reading);
    if (!reply) {
        throw AppException("getDateTime: Response is null");
    }
    co_return clockText(decodeDateTime2000(*reply));
}

// Being a coroutine, it stores a failed encoding in the returned task, so the caller sees the
// exception on awaiting and not at the call itself.
QCoro::Task<> SerialDriver::setDateTime(DateTime value) {
    // A year the block cannot hold fails here, before anything is sent.
    const Bytes block = encodeDateTime2000(value);
    // The payload is a list of ints, so each byte of the block is widened to one element, in the
    // same order.
    auto writing = plainWrite("setDateTime", Commands::cmdWriteDateTime, clockForm("setDateTime received"),
                              std::vector<int>(block.begin(), block.end()));
    co_await std::move(writing);
}

// Shared by both timer reads. The table is held by reference and used after the suspension, so it
// must outlive the whole exchange. An empty result can mean no reply or an unlisted code, and the
// caller cannot tell which.
QCoro::Task<std::optional<int>> SerialDriver::readTimer(std::string name, Commands command,
                                                        const valuemaps::CodeMap<int>& table) {
    auto reading = readSettingByte(std::move(name), command, kGeneralForm);
    const std::optional<int> code = co_await std::move(reading);
    // A code outside the table is no timer the page could show either.
    co_return code ? table.find(*code) : std::nullopt;
}

// Not a coroutine: it passes on the task of readMapped, which does the exchange and the decoding.
// Adding a co_await here would also mean changing the return to co_return.
QCoro::Task<std::string> SerialDriver::getDateFormat() {
    return readMapped("getDateFormat", Commands::cmdReadDateFormat, kGeneralForm, general::dateFormat());
}

// Read and write share one map, so a text that getDateFormat decoded from a listed code can be
// written back. The encoding happens while the arguments are built, before plainWrite is entered.
QCoro::Task<> SerialDriver::setDateFormat(std::string format) {
    auto writing = plainWrite("setDateFormat", Commands::cmdWriteDateFormat, kGeneralForm,
                              std::vector<int>{general::dateFormat().encode(format)});
    co_await std::move(writing);
}

QCoro::Task<std::string> SerialDriver::getTimeFormat() {
    return readMapped("getTimeFormat", Commands::cmdReadTimeFormat, kGeneralForm, general::timeFormat());
}

QCoro::Task<> SerialDriver::setTimeFormat(std::string format) {
    auto writing = plainWrite("setTimeFormat", Commands::cmdWriteTimeFormat, kGeneralForm,
                              std::vector<int>{general::timeFormat().encode(format)});
    co_await std::move(writing);
}

QCoro::Task<std::string> SerialDriver::getDecimalSeparator() {
    return readMapped("getDecimalSeparator", Commands::cmdReadDecimalSeparator, kGeneralForm,
                      general::decimalSeparator());
}

QCoro::Task<> SerialDriver::setDecimalSeparator(std::string separator) {
    auto writing = plainWrite("setDecimalSeparator", Commands::cmdWriteDecimalSeparator, kGeneralForm,
                              std::vector<int>{general::decimalSeparator().encode(separator)});
    co_await std::move(writing);
}

QCoro::Task<std::string> SerialDriver::getLanguage() {
    return readMapped("getLanguage", Commands::cmdReadLanguage, kGeneralForm, general::language());
}

QCoro::Task<> SerialDriver::setLanguage(std::string language) {
    auto writing = plainWrite("setLanguage", Commands::cmdWriteLanguage, kGeneralForm,
                              std::vector<int>{general::language().encode(language)});
    co_await std::move(writing);
}

// The byte is returned as a plain number without a table, so an empty result here means the read
// gave no value, not an unlisted code.
QCoro::Task<std::optional<int>> SerialDriver::readDisplayBrightness() {
    auto reading = readSettingByte("readDisplayBrightness", Commands::cmdReadDisplayBrightness, kGeneralForm);
    co_return co_await std::move(reading);
}

// The value goes into the payload as given, with no encoding step as the timers have.
QCoro::Task<> SerialDriver::writeDisplayBrightness(int value) {
    auto writing = plainWrite("writeDisplayBrightness", Commands::cmdWriteDisplayBrightness, kGeneralForm,
                              std::vector<int>{value});
    co_await std::move(writing);
}

QCoro::Task<std::optional<int>> SerialDriver::readScreensaverBrightness() {
    auto reading =
        readSettingByte("readScreensaverBrightness", Commands::cmdReadScreensaverBrightness, kGeneralForm);
    co_return co_await std::move(reading);
}

QCoro::Task<> SerialDriver::writeScreensaverBrightness(int value) {
    auto writing = plainWrite("writeScreensaverBrightness", Commands::cmdWriteScreensaverBrightness,
                              kGeneralForm, std::vector<int>{value});
    co_await std::move(writing);
}

QCoro::Task<std::optional<int>> SerialDriver::readScreensaverTimer() {
    return readTimer("readScreensaverTimer", Commands::cmdReadScreensaverTimer, general::screensaverTimer());
}

// What travels is the table's code for the duration, not the number of minutes. It must come from
// the same table as the read, or the two would disagree.
QCoro::Task<> SerialDriver::writeScreensaverTimer(int minutes) {
    auto writing = plainWrite("writeScreensaverTimer", Commands::cmdWriteScreensaverTimer, kGeneralForm,
                              std::vector<int>{general::screensaverTimer().encode(minutes)});
    co_await std::move(writing);
}

QCoro::Task<std::optional<int>> SerialDriver::readAutoPowerOffTimer() {
    return readTimer("readAutoPowerOffTimer", Commands::cmdReadAutoPowerOffTimer,
                     general::autoPowerOffTimer());
}

QCoro::Task<> SerialDriver::writeAutoPowerOffTimer(int minutes) {
    auto writing = plainWrite("writeAutoPowerOffTimer", Commands::cmdWriteAutoPowerOffTimer, kGeneralForm,
                              std::vector<int>{general::autoPowerOffTimer().encode(minutes)});
    co_await std::move(writing);
}

// The command goes out without a payload. Nothing is read again afterwards, so settings a caller
// fetched earlier may no longer match the device.
QCoro::Task<> SerialDriver::resetDeviceSettings() {
    auto writing = plainWrite("resetDeviceSettings", Commands::cmdResetSettings, kGeneralForm);
    co_await std::move(writing);
}

} // namespace hc
