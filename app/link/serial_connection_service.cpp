/*
 * Keeps one driver per USB serial port and runs searches, live measurements and ejections through
 * it. A search empties the device list, drops the idle drivers, tries the allowed names on the
 * listed ports and fills the driver map and the device list together. Operations on a device
 * record then find their driver by the record's port, which is why a search or setPortDriver has
 * to come first. A live measurement connects the driver, ties its stream to the caller's handlers
 * and starts polling last; stopping undoes this in reverse and ejects. The maps are shared by all
 * these coroutines without a lock, so whatever was looked up before a co_await may have changed
 * after it.
 */
#include "app/link/serial_connection_service.h"

#include <QCoroSignal>
#include <algorithm>

#include "app/base/errors.h"
#include "app/base/log.h"
#include "app/base/outcome.h"
#include "app/base/stack_trace.h"
#include "app/base/usage_events.h"
#include "app/drivers/driver_families.h"
#include "app/protocol/serial_transport.h"
#include "plugins/serial_port/serial_port_plugin.h"

namespace hc {

// One search in flight; later callers wait on `finished`.
class SerialSearchRun : public QObject {
    Q_OBJECT
public:
    explicit SerialSearchRun(ModelNameSet names) : allowedNames(std::move(names)) {}

    ModelNameSet allowedNames;
    // The found instruments or the search's failure, once the search has ended.
    std::optional<Outcome<std::vector<DeviceModel>>> outcome;

Q_SIGNALS:
    // Emitted once the outcome is set, so a resumed waiter can read it straight away.
    void finished();
};

SerialConnectionService::SerialConnectionService() = default;

// The error handlers capture this service, while a driver is shared and may outlive it, so the
// connections have to be cut before the members go.
SerialConnectionService::~SerialConnectionService() {
    for (auto& [port, subscription] : m_liveSubscriptions) {
        QObject::disconnect(subscription.values);
        QObject::disconnect(subscription.errors);
        // No tick may start once its subscriber is gone; one in flight ends with its read.
        if (const auto driver = driverForPort(port)) {
            driver->stopPolling();
        }
    }
}

// Looks up with find rather than operator[], so asking about an unknown port adds no empty entry
// to the map.
std::shared_ptr<DeviceDriver> SerialConnectionService::driverForPort(const std::string& port) const {
    auto it = m_portDrivers.find(port);
    return it == m_portDrivers.end() ? nullptr : it->second;
}

void SerialConnectionService::setPortDriver(const std::string& port, std::shared_ptr<DeviceDriver> driver) {
    m_portDrivers[port] = std::move(driver);
}

std::shared_ptr<DeviceDriver> SerialConnectionService::requireDriver(const DeviceModel& device) const {
    auto driver = driverForPort(device.port());
    if (!driver) {
        throw TypeError("No instrument driver for port \"" + device.port() + "\"");
    }
    return driver;
}

QCoro::Task<std::vector<DeviceModel>> SerialConnectionService::findDevices(ModelNameSet allowedNames) {
    // Probing the same ports from two searches at once would garble both.
    while (m_search) {
        // The local copy keeps the run and its outcome alive after the searching call has reset
        // m_search.
        std::shared_ptr<SerialSearchRun> running = m_search;
        if (!running->outcome) {
            auto finishing = qCoro(running.get(), &SerialSearchRun::finished);
            co_await std::move(finishing);
        }
        // With a search for {A} running, a second caller for {A} takes its result here, while a
        // caller for {B} goes round the loop again and starts its own search once no other is in
        // flight. If two callers wait for {B}, the first to resume starts the run and the second
        // then waits for that one.
        if (running->allowedNames == allowedNames) {
            co_return std::vector<DeviceModel>(running->outcome->value());
        }
    }
    auto run = std::make_shared<SerialSearchRun>(allowedNames);
    // Published before the first suspension, so a caller arriving during the search finds this run
    // instead of starting another.
    m_search = run;
    // A failed search is caught as an outcome, so the lines that clear m_search and wake the
    // waiters run in that case too; otherwise later callers would wait for a run that never
    // finishes.
    auto searching = awaitOutcome(search(std::move(allowedNames)));
    run->outcome = co_await std::move(searching);
    // Cleared before the signal: a waiter that wants other names checks m_search again on resuming
    // and must not meet this finished run.
    m_search.reset();
    Q_EMIT run->finished();
    co_return std::vector<DeviceModel>(run->outcome->value());
}

QCoro::Task<std::vector<DeviceModel>> SerialConnectionService::search(ModelNameSet allowedNames) {
    // Copied before the list is emptied, because busy instruments are identified from these
    // records further down.
    const std::vector<DeviceModel> previous = m_devices;
    m_devices.clear();
    // A driver that polls or runs an operation stays, and its port is not probed by a second driver:
    // two drivers on one port would garble each other's exchanges, and a later stop must reach the
    // driver that polls.
    std::erase_if(m_portDrivers, [](const auto& entry) {
        return !entry.second || !(entry.second->isPolling() || entry.second->transactionActive());
    });
    // A snapshot taken before the first suspension: a driver that was busy at the start is treated
    // as busy for the whole search, even if its work ends meanwhile.
    const std::map<std::string, std::shared_ptr<DeviceDriver>> busyDrivers = m_portDrivers;

    SerialTransport lister;
    auto listing = lister.listUsbSerialPorts();
    const std::vector<std::string> ports = co_await std::move(listing);
    if (ports.empty()) {
        throw StateError("No devices are connected to any ports.");
    }
    m_busyPortFailure = nullptr;

    for (const std::string& port : ports) {
        logInfo("Connecting on port " + port);
        std::shared_ptr<DeviceDriver> driver;
        const auto busy = busyDrivers.find(port);
        // A busy instrument is identified from the earlier search, so no exchange disturbs its work.
        std::optional<DeviceInfo> known;
        if (busy != busyDrivers.end()) {
            for (const DeviceModel& record : previous) {
                if (record.port() == port) {
                    known = DeviceInfo{record.firmware(), record.name(), record.serialNumber()};
                }
            }
        }
        // The first name that matches wins and ends the probing of this port, so the order of the
        // names matters when more than one could match.
        for (const std::string& modelName : allowedNames) {
            const std::optional<Device> device = deviceFromName(modelName);
            // The Bluetooth-only oil tester has nothing to answer on a serial port.
            if (device && !deviceFamily(*device).isSerial()) {
                continue;
            }
            if (known) {
                // The model name only has to occur within the reported name: an allowed "AB1"
                // matches an instrument that reports "AB1 Plus".
                if (device && known->name.find(modelName) != std::string::npos) {
                    driver = busy->second;
                }
            } else if (busy != busyDrivers.end()) {
                // There is no earlier record for this busy port, for instance after removeDevice,
                // so the instrument is asked through the driver it already has.
                if (device) {
                    auto probing = probe(busy->second, *device, modelName, port);
                    if (co_await std::move(probing)) {
                        driver = busy->second;
                    }
                }
            } else {
                auto creating = createDevice(port, modelName);
                driver = co_await std::move(creating);
            }
            if (driver) {
                break;
            }
            logDebug("findDevices failed to find " + modelName);
        }
        // A port where no name matched is passed over and does not end the search.
        if (!driver) {
            continue;
        }
        DeviceInfo info;
        if (known) {
            info = *known;
        } else {
            auto reading = driver->getDeviceInfo();
            info = co_await std::move(reading);
        }
        logDebug("findDevices getDeviceInfo " + info.textForm());
        // Has to precede numberOfChannels, which looks the driver up by port and throws a
        // TypeError when there is none.
        m_portDrivers[port] = driver;
        const int channels = numberOfChannels(info.name, port);
        m_devices.push_back(SerialDeviceModel(port, info.name, info.firmware, info.serialNumber, "protocol",
                                              false, channels, true));
        reportNamedUsageEvent("find_device");
    }
    // A busy port counts as a failure only when nothing was found: with one port held elsewhere
    // and one instrument found, the caller gets a list of one. The exchange empties the member
    // before the exception leaves.
    if (m_devices.empty() && m_busyPortFailure) {
        std::rethrow_exception(std::exchange(m_busyPortFailure, nullptr));
    }
    m_busyPortFailure = nullptr;
    co_return std::vector<DeviceModel>(m_devices);
}

QCoro::Task<std::shared_ptr<DeviceDriver>> SerialConnectionService::createDevice(std::string port,
                                                                                 std::string modelName) {
    const std::optional<Device> device = deviceFromName(modelName);
    if (!device) {
        co_return std::shared_ptr<DeviceDriver>();
    }
    const DeviceFamily& family = deviceFamily(*device);
    std::shared_ptr<DeviceDriver> driver = family.createDriver(port);
    // A family that is not serial gets its driver without a probe; search skips such names before
    // it calls this.
    if (!family.isSerial()) {
        co_return driver;
    }
    auto probing = probe(driver, *device, modelName, port);
    const bool answers = co_await std::move(probing);
    co_return answers ? driver : std::shared_ptr<DeviceDriver>();
}

QCoro::Task<bool> SerialConnectionService::probe(std::shared_ptr<DeviceDriver> driver, Device device,
                                                 std::string modelName, std::string port) {
    try {
        auto reading = driver->getDeviceInfo();
        const DeviceInfo info = co_await std::move(reading);
        co_return info.name.find(modelName) != std::string::npos;
    } catch (const SerialPortError& error) {
        if (error.kind() == SerialPortFailure::busy) {
            // Kept for the end of the search; a later busy port replaces an earlier one, so the
            // last is the one reported.
            m_busyPortFailure = std::current_exception();
        } else if (error.kind() == SerialPortFailure::permissionDenied) {
            logWarning("Serial port " + port +
                       " may not be opened by this user (permission denied; the user needs to be in the "
                       "group that owns the port): " +
                       describe(error));
        }
        logDebug(std::string(deviceFamily(device).probeLogWord) + " createDevice.error " + describe(error));
    } catch (...) {
        logDebug(std::string(deviceFamily(device).probeLogWord) + " createDevice.error " +
                 describe(std::current_exception()));
    }
    co_return false;
}

int SerialConnectionService::numberOfChannels(const std::string& modelName, const std::string& port) {
    auto driver = driverForPort(port);
    if (!driver) {
        logInfo(std::string(kLogPrefix) + "number of channels: null");
        throw TypeError("No instrument driver for port \"" + port + "\"");
    }
    const int count = driver->channelCountForModel(modelName);
    logInfo(std::string(kLogPrefix) + "number of channels: " + std::to_string(count));
    return count;
}

// Narrows the latest search's list to the ports still present. It probes nothing, adds no newly
// attached instrument and leaves the drivers assigned.
QCoro::Task<std::vector<DeviceModel>> SerialConnectionService::availableDevices() {
    SerialTransport lister;
    auto listing = lister.listUsbSerialPorts();
    const std::vector<std::string> ports = co_await std::move(listing);
    std::erase_if(m_devices, [&](const DeviceModel& device) {
        return std::find(ports.begin(), ports.end(), device.port()) == ports.end();
    });
    co_return std::vector<DeviceModel>(m_devices);
}

// Drops the record alone; the port's driver and any live subscription stay as they are.
QCoro::Task<> SerialConnectionService::removeDevice(DeviceModel device) {
    std::erase_if(m_devices, [&](const DeviceModel& listed) { return listed.port() == device.port(); });
    co_return;
}

QCoro::Task<bool> SerialConnectionService::connect(DeviceModel device) {
    std::shared_ptr<DeviceDriver> driver = requireDriver(device);
    auto connecting = driver->connect();
    co_return co_await std::move(connecting);
}

QCoro::Task<bool> SerialConnectionService::disconnect(DeviceModel device) {
    std::shared_ptr<DeviceDriver> driver = driverForPort(device.port());
    if (!driver) {
        logWarning("Disconnect response: null");
        throw TypeError("No instrument driver for port \"" + device.port() + "\"");
    }
    // The pending start must end first, or it could subscribe and begin polling after the steps
    // below. The subscription is cut before polling stops, so a late value no longer reaches the
    // handlers.
    auto ending = endPendingStart(device.port());
    co_await std::move(ending);
    cancelLiveSubscription(device.port());
    driver->stopPolling();
    auto ejecting = driver->eject();
    const bool result = co_await std::move(ejecting);
    logWarning(std::string("Disconnect response: ") + (result ? "true" : "false"));
    co_return result;
}

QCoro::Task<> SerialConnectionService::startLiveMeasurement(ValuesHandler onValues, FailureHandler onFailure,
                                                            DeviceModel device, int intervalMs) {
    std::shared_ptr<DeviceDriver> driver = requireDriver(device);
    const std::string port = device.port();
    auto superseding = endPendingStart(port);
    co_await std::move(superseding);
    // The controller does not wait for a start: a stop may come while it connects, and must find
    // nothing polling once it has ended.
    auto start = std::make_shared<PendingStart>();
    m_pendingStarts[port] = start;
    std::optional<Outcome<bool>> connected;
    if (!driver->connected()) {
        // Catching the failure as an outcome lets the pending entry be removed and its waiters
        // resumed before the failure is passed on.
        auto connecting = awaitOutcome(driver->connect());
        connected = co_await std::move(connecting);
    }
    const bool superseded = start->superseded;
    // Removes the entry only if it is still this start's own; one that a newer start has put there
    // stays.
    if (const auto pending = m_pendingStarts.find(port);
        pending != m_pendingStarts.end() && pending->second == start) {
        m_pendingStarts.erase(pending);
    }
    // Resumes a waiting stop, which then stops and ejects the instrument.
    start->ended.succeed();
    if (connected) {
        connected->rethrowFailure();
    }
    if (superseded) {
        co_return;
    }
    driver->enableLive();
    // Overwriting the map entry would not break the old Qt connections, and the earlier handlers
    // would go on receiving values beside the new ones.
    cancelLiveSubscription(port);
    LiveSubscription subscription;
    MeasurementStream* stream = &driver->valuesStream();
    subscription.values =
        QObject::connect(stream, &MeasurementStream::valueAdded, stream, std::move(onValues));
    // The handler holds the driver weakly, so the connection does not keep it alive; lock() gives
    // null once the driver is gone, and the error path checks for that.
    std::weak_ptr<DeviceDriver> weak = driver;
    subscription.errors = QObject::connect(
        stream, &MeasurementStream::errorAdded, stream,
        [this, port, weak, onFailure = std::move(onFailure)](const std::exception_ptr& error) {
            onLiveSubscriptionError(port, weak.lock(), error, onFailure);
        });
    m_liveSubscriptions[port] = subscription;
    // Comes last, so both handlers are attached and the subscription can be cancelled by port
    // before the first value or error arrives.
    driver->startPolling(intervalMs);
}

void SerialConnectionService::onLiveSubscriptionError(const std::string& port,
                                                      std::shared_ptr<DeviceDriver> driver,
                                                      const std::exception_ptr& error,
                                                      const FailureHandler& onFailure) {
    const FailureHandler handler = onFailure; // the subscription holding it goes away below
    logError(describe(error));
    cancelLiveSubscription(port);
    if (driver) {
        driver->stopPolling();
    }
    // The caller's handler runs after the clean-up, so it finds no subscription and may start a
    // new measurement. It is not given the error, which appears only in the log, and it may be
    // empty.
    if (handler) {
        handler();
    }
}

void SerialConnectionService::cancelLiveSubscription(const std::string& port) {
    auto it = m_liveSubscriptions.find(port);
    if (it == m_liveSubscriptions.end()) {
        return;
    }
    QObject::disconnect(it->second.values);
    QObject::disconnect(it->second.errors);
    m_liveSubscriptions.erase(it);
}

QCoro::Task<> SerialConnectionService::endPendingStart(std::string port) {
    const auto pending = m_pendingStarts.find(port);
    if (pending == m_pendingStarts.end()) {
        co_return;
    }
    // The pointer is held here because the start removes its map entry before it completes
    // `ended`. The flag is set before waiting, as the start reads it once its connecting is over.
    const std::shared_ptr<PendingStart> start = pending->second;
    start->superseded = true;
    const Completion<> ended = start->ended;
    co_await ended;
}

QCoro::Task<> SerialConnectionService::stopLiveMeasurement(DeviceModel device) {
    auto ending = endPendingStart(device.port());
    co_await std::move(ending);
    cancelLiveSubscription(device.port());
    // Looked up after the cancellation, so a port without a driver still loses its subscription
    // before the TypeError is thrown.
    std::shared_ptr<DeviceDriver> driver = requireDriver(device);
    driver->stopPolling();
    auto ejecting = driver->eject();
    co_await std::move(ejecting);
}

QCoro::Task<> SerialConnectionService::switchToDfu(DeviceModel device) {
    std::shared_ptr<DeviceDriver> driver = driverForPort(device.port());
    if (driver) {
        try {
            auto switching = driver->switchToDfu();
            co_await std::move(switching);
        } catch (...) {
            logDebug("Error switching to DFU mode for device: " + device.name() + ", " +
                     describe(std::current_exception()) + " \n " + stackTraceText());
        }
    }
    // Logged whether the switch succeeded, failed or had no driver to go to, so this line alone
    // does not show that the instrument switched.
    logInfo(std::string(kLogPrefix) + "switchToDfu");
}

std::shared_ptr<SerialConnectionService> connectionServiceFor(DeviceModelKind kind) {
    static std::map<DeviceModelKind, std::shared_ptr<SerialConnectionService>> services;
    // A reference into the map: a new kind starts as a null entry, and the assignment below fills
    // it in place, so later requests for that kind share one service with its drivers and
    // searches.
    auto& service = services[kind];
    if (!service) {
        service = std::make_shared<SerialConnectionService>();
    }
    return service;
}

} // namespace hc

#include "serial_connection_service.moc"
