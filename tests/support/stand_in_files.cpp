#include "tests/support/stand_in_files.h"

#include <QCryptographicHash>
#include <algorithm>

namespace hc::test {

namespace {
const QString kPrefix = "/files/";
}

StandInFiles::StandInFiles(StandInServer& server) : m_server(server) {
    // The handler captures this object, which must therefore stay alive as long as the server may
    // answer requests.
    server.routePrefix("GET", kPrefix, [this](const StandInRequest& request) {
        const auto found = m_files.find(request.path.mid(kPrefix.size()));
        if (found == m_files.end()) {
            StandInResponse missing;
            missing.status = 404;
            missing.contentType = "text/plain";
            missing.body = "Not found";
            return missing;
        }
        StandInResponse response;
        response.contentType = "application/octet-stream";
        response.body = found->second.content;
        response.chunked = found->second.chunked;
        response.sentBytes = found->second.sentBytes;
        return response;
    });
}

void StandInFiles::put(const QString& name, QByteArray content, bool chunked) {
    m_files[name] = File{std::move(content), chunked, std::nullopt};
}

void StandInFiles::putStalling(const QString& name, QByteArray content, qsizetype sentBytes) {
    m_files[name] = File{std::move(content), false, sentBytes};
}

std::string StandInFiles::url(const QString& name) const {
    return "http://" + m_server.hostAndPort() + (kPrefix + name).toStdString();
}

int StandInFiles::downloads(const QString& name) const {
    const auto path = kPrefix + name;
    // Requests answered with 404 or hit by a fault count too, because the log takes a request
    // before it is answered.
    return int(std::count_if(m_server.requests().begin(), m_server.requests().end(),
                             [&](const StandInRequest& r) { return r.method == "GET" && r.path == path; }));
}

std::string sha256Hex(const QByteArray& content) {
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex().toStdString();
}

} // namespace hc::test
