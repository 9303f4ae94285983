#pragma once
// Release files served by the cloud stand-in under /files/<name>, as a download mirror does.
#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <string>

#include "tests/support/stand_in_server.h"

namespace hc::test {

class StandInFiles {
public:
    explicit StandInFiles(StandInServer& server);

    // Serves the content; `chunked` sends it without announcing its length.
    void put(const QString& name, QByteArray content, bool chunked = false);
    // Serves the headers and the first `sentBytes` of the content, then falls silent.
    void putStalling(const QString& name, QByteArray content, qsizetype sentBytes);
    // "http://127.0.0.1:<port>/files/<name>"
    std::string url(const QString& name) const;
    // GET requests for the file so far.
    int downloads(const QString& name) const;

private:
    struct File {
        QByteArray content;
        bool chunked = false;
        std::optional<qsizetype> sentBytes;
    };
    StandInServer& m_server;
    std::map<QString, File> m_files;
};

// The SHA-256 of the content in lower-case hexadecimal.
std::string sha256Hex(const QByteArray& content);

} // namespace hc::test
