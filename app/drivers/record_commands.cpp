// The records on the instrument as most families keep them: the list, downloads of time-stamped float
// groups, removal by position and clearing the record memory.
#include "app/base/log.h"
#include "app/drivers/serial_driver.h"

namespace hc {
namespace {

// Idle wait, connect and eject.
constexpr CommandForm kRecordForm{};
// Removal keeps the instrument connected.
constexpr CommandForm kRemoveForm{true, true, false, "received:"};

} // namespace

// Every download and removal of a single record builds its frame here, before the idle wait or any
// sending. In the coroutines that call it, the error reaches the caller at co_await.
Bytes SerialDriver::recordRequest(Commands command, FrameType type, const Record& record) const {
    // Refused rather than sent as its low byte: index 256 would download or delete record 0.
    if (record.recordIndex < 0 || record.recordIndex > 0xFF) {
        throw ArgumentError("The record index " + std::to_string(record.recordIndex) +
                            " does not fit one byte");
    }
    // Built with one data byte, which is the last of the frame and is overwritten with the index.
    Bytes request = buildRequest(command, type, 1);
    request.back() = static_cast<std::uint8_t>(record.recordIndex);
    return request;
}

// Payload bytes the download should bring: six of time and four per channel for each point. 100
// points on 3 channels give 600 + 1200 = 1800.
std::int64_t SerialDriver::recordReplySize(const Record& record, int channels) {
    return record.numberOfPoints * 6 + static_cast<std::int64_t>(channels) * record.numberOfPoints * 4;
}

// Prepares and exchanges but does not eject; that is left to the callers, which differ in when and
// whether they do it. A failure is returned as an outcome instead of thrown, so a caller can still
// eject before opening it.
QCoro::Task<Outcome<Bytes>> SerialDriver::recordExchange(std::string name, CommandForm form, Bytes request,
                                                         ExpectedReply expected) {
    auto preparing = beforeCommand(form);
    co_await std::move(preparing);
    std::optional<Outcome<Bytes>> outcome;
    {
        // The transaction covers the exchange alone: the preparing steps are over, and it ends
        // with this block, ahead of the caller's eject.
        Transaction transaction(*this, name);
        auto pending = awaitOutcome(exchange(std::move(request), expected));
        outcome = co_await std::move(pending);
    }
    co_return std::move(*outcome);
}

QCoro::Task<RecordList> SerialDriver::getRecords() {
    Bytes request = buildRequest(Commands::cmdGetListOfRecords, kTypeRecords);
    const ExpectedReply expected{ReplyKind::twoFrame, 2 * static_cast<std::int64_t>(request.size()), true};
    auto exchanging = recordExchange("getRecords", kRecordForm, std::move(request), expected);
    const Outcome<Bytes> outcome = co_await std::move(exchanging);
    // Ejects before the outcome is opened, so a failed listing does not skip the step.
    auto ejecting = eject();
    co_await std::move(ejecting);
    const Bytes& reply = outcome.value();
    logDebug(hexDump(reply, "received"));
    co_return decodeCommonRecordList(checkReply(reply));
}

QCoro::Task<std::vector<RecordData>> SerialDriver::getRecordData(int numberOfChannels,
                                                                 std::shared_ptr<Record> record) {
    Bytes request = recordRequest(Commands::cmdGetRecordData, kTypeRecords, *record);
    const ExpectedReply expected{ReplyKind::twoFrame, recordReplySize(*record, numberOfChannels), true};
    auto exchanging = recordExchange("getRecordData", kRecordForm, std::move(request), expected);
    const Outcome<Bytes> outcome = co_await std::move(exchanging);
    const Bytes& reply = outcome.value();
    // An empty reply means no channels, not an error, and returns without the eject step.
    if (reply.empty()) {
        co_return std::vector<RecordData>{};
    }
    std::vector<RecordData> channels = decodeCommonRecordData(checkReply(reply), numberOfChannels);
    // Only a record that decoded ends with the eject step.
    auto ejecting = eject();
    co_await std::move(ejecting);
    co_return channels;
}

// The variant for drivers whose groups have a fixed width. Unlike getRecordData, it ejects before
// opening the outcome, so after a failed exchange or an empty reply as well, and only if
// `ejectStep` asks for it.
QCoro::Task<std::vector<RecordData>> SerialDriver::downloadFixedGroups(std::shared_ptr<Record> record,
                                                                       int channels, FixedGroupRule rule,
                                                                       bool ejectStep) {
    Bytes request = recordRequest(Commands::cmdGetRecordData, kTypeRecords, *record);
    const ExpectedReply expected{ReplyKind::twoFrame, recordReplySize(*record, channels), true};
    auto exchanging = recordExchange("getRecordData", kRecordForm, std::move(request), expected);
    const Outcome<Bytes> outcome = co_await std::move(exchanging);
    if (ejectStep) {
        auto ejecting = eject();
        co_await std::move(ejecting);
    }
    const Bytes& reply = outcome.value();
    if (reply.empty()) {
        co_return std::vector<RecordData>{};
    }
    co_return decodeFixedRecordData(checkReply(reply), channels, rule);
}

// Sends the position as the record header holds it. Later records move up on the instrument, and
// renumbering their headers is left to the caller; a stale index would remove another record.
QCoro::Task<> SerialDriver::removeRecord(std::shared_ptr<Record> record) {
    Bytes request = recordRequest(Commands::cmdDeleteSingleRecord, kTypeLiveRead, *record);
    // The expected reply is twice the length of the request frame, the same rule as in getRecords.
    const auto replySize = 2 * static_cast<std::int64_t>(request.size());
    auto removing = ownFrameCommand("removeRecord", kRemoveForm, std::move(request), replySize);
    co_await std::move(removing);
}

QCoro::Task<> SerialDriver::deleteAllRecords() {
    auto deleting = plainWrite("deleteAllRecords", Commands::cmdDeleteAllRecords, kRecordForm);
    co_await std::move(deleting);
}

} // namespace hc
