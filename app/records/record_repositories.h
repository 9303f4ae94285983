#pragma once
// Stand-ins for the record and measurement repositories and the export service until the records
// issues land: created on their sources as the root component does, with streams that can be closed.
#include <QMetaObject>
#include <QObject>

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

class LocalMeasurementsRepository : public QObject {
    Q_OBJECT
public:
    explicit LocalMeasurementsRepository(LocalDatabase&, QObject* parent = nullptr) : QObject(parent) {}
};

class CloudMeasurementsRepository : public QObject {
    Q_OBJECT
public:
    explicit CloudMeasurementsRepository(CloudUserRepository&, QObject* parent = nullptr) : QObject(parent) {}
};

class CsvExporter {};
class PdfExporter {
public:
    explicit PdfExporter(PreferenceStore&) {}
};

class ExportService {
public:
    ExportService(PreferenceStore&, CsvExporter, PdfExporter) {}
};

} // namespace hc
