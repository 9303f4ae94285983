#pragma once
// "Norvell-Moro", "Norvell-Moro 6", "Norvell-Moro 8": the multi-sensor data logger, which speaks
// packets (one-byte codes, a 1-byte length field, function-specific frame types). Its identification
// takes three exchanges (serial number, firmware, logger type) and the type decides the sensor set.
#include "app/drivers/serial_driver.h"

namespace hc {

class DataLoggerDriver : public SerialDriver {
public:
    // Frame types of its requests.
    static constexpr FrameType kTypeDeviceInfoRead{0x0D};
    static constexpr FrameType kTypeFirmwareRead{0x0B};
    static constexpr FrameType kTypeLoggerType{0x10};
    static constexpr FrameType kTypeDisplayAllData{0x8E};
    static constexpr FrameType kTypeClockRead{0x01};
    static constexpr FrameType kTypeClockWrite{0x02};
    static constexpr FrameType kTypeFileList{0x87};
    static constexpr FrameType kTypeFileRead{0x85};
    static constexpr FrameType kTypeFileDelete{0x86};

    explicit DataLoggerDriver(std::string portName);

    // True unless the logger type is 2 (the acceleration-only model); set by `getDeviceInfo`.
    bool fullSensorSet() const { return m_fullSensorSet; }

    // A step whose reply check or decoding fails leaves its field empty; an empty identification reply
    // or a transport failure fails the whole read.
    QCoro::Task<DeviceInfo> getDeviceInfo() override;
    // The live read of every sensor: seven values with the full sensor set, else three.
    QCoro::Task<MeasurementValues> displayAllDataReq();
    QCoro::Task<MeasurementValues> getMeasurementValues() override { return displayAllDataReq(); }

    // Its own clock, in its device-information block (years counted from 1900); no idle wait, connect
    // or eject. Both fail with "No response from device." when the instrument stays silent.
    QCoro::Task<std::string> getDateTime() override;
    QCoro::Task<> setDateTime(DateTime value) override;

    // The files on the logger (no idle wait, connect or eject), read until the line falls silent. An
    // empty reply fails with "No response from device."; a reply that fails its check gives an empty
    // list. Units and channels by the model.
    QCoro::Task<RecordList> getRecords() override;
    // The record's file: its header of sensors and its stream of blocks, decoded by the model's layout
    // (the channel count is the model's).
    QCoro::Task<std::vector<RecordData>> getRecordData(int numberOfChannels,
                                                       std::shared_ptr<Record> record) override;
    // The request of a record's file, named by its start time.
    Bytes buildGetFileRequest(const Record& record) const;
    // Deletes the file named by the record's start time.
    QCoro::Task<> removeRecord(std::shared_ptr<Record> record) override;

private:
    // Sends a packet request under its own transaction, complete at `replySize` bytes and the length
    // the packet declares.
    // A file request: the command with the record's start time (from 1900) as the file's name.
    Bytes fileRequest(Commands command, FrameType type, const Record& record) const;
    QCoro::Task<Bytes> exchangePacket(std::string transactionName, Bytes request, std::int64_t replySize,
                                      std::string replyLabel);

    bool m_fullSensorSet = false;
};

// The live payload: with the full sensor set four integer-plus-fraction values, then for every model
// three signed accelerations in 1/256 units.
std::vector<double> decodeDataLoggerValues(const Bytes& payload, bool fullSensorSet);

} // namespace hc
