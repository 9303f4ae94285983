#pragma once
// The family-neutral base of every instrument driver (serial or Bluetooth LE): connection and
// transaction state, identification, the live read, and live polling that feeds a broadcast stream of
// samples. Drivers are used on the event loop only.
#include <QCoro/QCoroTask>
#include <QObject>
#include <exception>
#include <memory>
#include <string>

#include "app/base/scheduler.h"
#include "app/protocol/channel.h"
#include "app/protocol/device_info.h"

namespace hc {

// The broadcast stream of one driver's live samples. Subscribers connect to its signals; cancelling a
// subscription is disconnecting it.
class MeasurementStream : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void add(const MeasurementValues& values) { Q_EMIT valueAdded(values); }
    void addError(const std::exception_ptr& error) { Q_EMIT errorAdded(error); }

Q_SIGNALS:
    void valueAdded(const hc::MeasurementValues& values);
    void errorAdded(const std::exception_ptr& error);
};

// Owned through a shared pointer where it polls, so a tick in flight keeps its driver alive.
class DeviceDriver : public std::enable_shared_from_this<DeviceDriver> {
public:
    DeviceDriver();
    virtual ~DeviceDriver();
    DeviceDriver(const DeviceDriver&) = delete;
    DeviceDriver& operator=(const DeviceDriver&) = delete;

    // Set by a successful connect, cleared by eject.
    virtual bool connected() const = 0;
    // True while one named transaction of the instrument runs.
    virtual bool transactionActive() const = 0;

    virtual QCoro::Task<bool> connect() = 0;
    virtual QCoro::Task<bool> eject() = 0;

    // Model name, serial number and firmware; read once, then answered from the cache.
    virtual QCoro::Task<DeviceInfo> getDeviceInfo();
    // The family's live read (the data logger's `displayAllDataReq`).
    virtual QCoro::Task<MeasurementValues> getMeasurementValues();
    // Sends the instrument into its bootloader; failures are only logged.
    virtual QCoro::Task<> switchToDfu();
    // The number of channels the search records for an instrument that answered this model name.
    virtual int channelCountForModel(const std::string& modelName) const;

    // Live polling.
    bool liveEnabled() const { return m_liveEnabled; }
    void enableLive() { m_liveEnabled = true; }
    // A periodic timer; its first tick comes one period after the start. Replaces a running one.
    void startPolling(int periodMs);
    // Cancels the timer, then clears the live flag.
    void stopPolling();
    bool isPolling() const { return m_pollingTimer != nullptr; }
    MeasurementStream& valuesStream() { return *m_valuesStream; }

    // One polling step: reads only while live and no transaction is open, and adds the sample to the
    // stream; connects first when another operation has ejected the instrument. A failed connect or
    // read goes into the stream as an error, stops polling and is passed on.
    QCoro::Task<> pollTick();

private:
    QCoro::Task<> tickKeeping(std::shared_ptr<DeviceDriver> keep);

    bool m_liveEnabled = false;
    std::unique_ptr<TimerHandle> m_pollingTimer;
    std::unique_ptr<MeasurementStream> m_valuesStream;
};

} // namespace hc
