#include "app/records/record_repositories.h"

#include "app/link/connection_service_holder.h"

namespace hc {

DeviceRecordsRepository::DeviceRecordsRepository(ConnectionServiceHolder& holder, QObject* parent)
    : StreamingRepository(parent) {
    m_holderConnection = connect(&holder, &ConnectionServiceHolder::services, this, [](auto) {});
}

void DeviceRecordsRepository::cancelSubscription() {
    disconnect(m_holderConnection);
}

} // namespace hc
