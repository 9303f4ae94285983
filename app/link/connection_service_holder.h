#pragma once
// Which connection service is active. Each switch makes the new service active at once and announces it
// on `services` from the event loop, after the handler that switched has returned; nothing is announced
// at creation. Listeners connect first, then take `activeService()`.
#include <QObject>
#include <memory>

#include "app/link/connection_service.h"

namespace hc {

class ConnectionServiceHolder : public QObject {
    Q_OBJECT
public:
    // Starts with the serial service of the registry.
    explicit ConnectionServiceHolder(QObject* parent = nullptr);
    explicit ConnectionServiceHolder(std::shared_ptr<ConnectionService> initial, QObject* parent = nullptr);

    // The application's holder, created on first use.
    static ConnectionServiceHolder& instance();

    const std::shared_ptr<ConnectionService>& activeService() const { return m_activeService; }

    // Activates the registry's serial service and announces it.
    void switchToSerial();
    // Activates the given service and announces it; the one active before is left as it is.
    void switchTo(std::shared_ptr<ConnectionService> service);

Q_SIGNALS:
    void services(std::shared_ptr<hc::ConnectionService> service);

private:
    std::shared_ptr<ConnectionService> m_activeService;
};

} // namespace hc
