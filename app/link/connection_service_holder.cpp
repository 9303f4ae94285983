/*
 * Holds the active connection service and tells listeners about switches. Both switch methods end
 * in `switchTo`, which stores the service first and queues the signal afterwards.
 */
#include "app/link/connection_service_holder.h"

#include <QMetaObject>

#include "app/link/serial_connection_service.h"

namespace hc {

ConnectionServiceHolder::ConnectionServiceHolder(QObject* parent)
    : ConnectionServiceHolder(connectionServiceFor(DeviceModelKind::serial), parent) {}

ConnectionServiceHolder::ConnectionServiceHolder(std::shared_ptr<ConnectionService> initial, QObject* parent)
    : QObject(parent), m_activeService(std::move(initial)) {}

ConnectionServiceHolder& ConnectionServiceHolder::instance() {
    static ConnectionServiceHolder* holder = new ConnectionServiceHolder();
    return *holder;
}

void ConnectionServiceHolder::switchToSerial() {
    switchTo(connectionServiceFor(DeviceModelKind::serial));
}

void ConnectionServiceHolder::switchTo(std::shared_ptr<ConnectionService> service) {
    // Copied here because the lambda below takes the pointer over. Each queued call carries its
    // own service, so two quick switches are announced separately and in order.
    m_activeService = service;
    // Queued, so listeners never run inside the handler that switched.
    QMetaObject::invokeMethod(
        this, [this, service = std::move(service)] { Q_EMIT services(service); }, Qt::QueuedConnection);
}

} // namespace hc
