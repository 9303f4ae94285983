#pragma once
// Stand-in for the cloud user repository until the cloud profiles land: the process-wide instance with
// its data-saving flag (false) and its flag stream, which it can close.
#include <QObject>

namespace hc {

class CloudUserRepository : public QObject {
    Q_OBJECT
public:
    // The application's repository, created on first use.
    static CloudUserRepository& instance();

    bool dataSaving() const { return m_dataSaving; }
    void closeDataSavingStream() { m_streamClosed = true; }
    bool dataSavingStreamClosed() const { return m_streamClosed; }

Q_SIGNALS:
    void dataSavingChanged(bool saving);

private:
    bool m_dataSaving = false;
    bool m_streamClosed = false;
};

} // namespace hc
