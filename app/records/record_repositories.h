#pragma once
// Stand-ins for the record repositories until the records work lands: created on their sources as the root
// component does, with streams that can be closed.
#include <QMetaObject>
#include <QObject>

#include "app/records/export_service.h"
#include "app/records/measurement_repositories.h"

namespace hc {

class LocalDatabase;
class ConnectionServiceHolder;
class CloudUserRepository;
class PreferenceStore;

// A repository whose record stream the root closes when it goes away.
class StreamingRepository : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void closeStream() { m_closed = true; }
    bool isStreamClosed() const { return m_closed; }

private:
    bool m_closed = false;
};

class LocalRecordsRepository : public StreamingRepository {
    Q_OBJECT
public:
    explicit LocalRecordsRepository(LocalDatabase&, QObject* parent = nullptr)
        : StreamingRepository(parent) {}
};

// Follows the holder's active connection service from its creation.
class DeviceRecordsRepository : public StreamingRepository {
    Q_OBJECT
public:
    explicit DeviceRecordsRepository(ConnectionServiceHolder& holder, QObject* parent = nullptr);
    // Stops following the holder.
    void cancelSubscription();

private:
    QMetaObject::Connection m_holderConnection;
};

class CloudRecordsRepository : public QObject {
    Q_OBJECT
public:
    explicit CloudRecordsRepository(CloudUserRepository&, QObject* parent = nullptr) : QObject(parent) {}
};

} // namespace hc
