#pragma once
// The connection service for instruments on USB serial ports: finds them by probing each port with the
// allowed model names, keeps one driver per port and routes every operation on an instrument record to
// the driver of the record's port.
#include <memory>

#include "app/link/connection_service.h"

namespace hc {

class SerialConnectionService : public ConnectionService {
public:
    SerialConnectionService();
    ~SerialConnectionService() override;
};

// The registry of serial services: one per record kind, created on the first request and kept for the
// whole run (only serial records ask for one).
std::shared_ptr<SerialConnectionService> connectionServiceFor(DeviceModelKind kind);

} // namespace hc
