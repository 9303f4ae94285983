#pragma once
// The cloud store plug-in as a REST client of the vendor's document store (API v1): documents under
// <base>v1/projects/<projectId>/databases/(default)/documents/<path>, read with GET, replaced or merged
// with PATCH, added with POST on their collection, deleted with DELETE, listed page by page, queried
// with :runQuery, and written through :commit when a field asks for the server's time. <base> is the
// vendor's host, or http://<firestoreEmulatorHost>/ when the options name a local stand-in.
//
// It takes the default app's options from the cloud core when first used, like the account client, and
// answers "not-configured" while there are none (or no project id). The signed-in user's id token goes
// with every request; signed out, requests go without one, which serves the public release documents.
// A token the store refuses is renewed once. Paths are checked before any request.
#include <QByteArray>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/base/scheduler.h"
#include "plugins/cloud/cloud_auth_plugin.h"
#include "plugins/cloud/cloud_core_plugin.h"
#include "plugins/cloud/cloud_request.h"
#include "plugins/cloud/cloud_store_plugin.h"

class QNetworkAccessManager;

namespace hc {

// Limits of the answers, far above what real ones reach: one document is at most 1 MiB as the store
// counts it, which its JSON form on the wire (Base64 bytes, numbers and flags as typed objects) keeps
// within a few times that. A listing page asks for so few documents that a page of the largest ones
// stays below the limit of a listing; a query's answer (a record's chunks of 1,000,000 bytes) does so up
// to a compressed record of some 45 MB, which no instrument's record reaches.
inline constexpr int kListPageSize = 20;
inline constexpr qint64 kMaxDocumentReplyBytes = qint64(16) << 20;
inline constexpr qint64 kMaxListReplyBytes = qint64(64) << 20;
// A whole listing, page after page: 40,000 documents, and a quarter of a gigabyte on the wire, where the
// largest real listing (the chunks of a record of some 45 MB) takes some 60 MB. A store that keeps
// offering further pages past these gave a malformed answer.
inline constexpr int kMaxListPages = 2000;
inline constexpr qint64 kMaxListingBytes = qint64(256) << 20;

class DocStore : public CloudStorePlugin {
public:
    using CoreSource = std::function<std::shared_ptr<CloudCorePlugin>()>;
    using AuthSource = std::function<std::shared_ptr<CloudAuthPlugin>()>;

    // The registry's cloud core and cloud authentication.
    DocStore();
    DocStore(CoreSource core, AuthSource auth);
    ~DocStore() override;

    void setRequestTimeout(Millis timeout) { m_timeout = timeout; }
    void setListingLimits(int maxPages, qint64 maxBytes) {
        m_maxListPages = maxPages;
        m_maxListingBytes = maxBytes;
    }

    QCoro::Task<std::optional<CloudDocument>> getDocument(std::string path) override;
    QCoro::Task<> setDocument(std::string path, CloudFields fields, bool merge) override;
    QCoro::Task<std::string> addDocument(std::string collection, CloudFields fields) override;
    QCoro::Task<> deleteDocument(std::string path) override;
    QCoro::Task<std::vector<CloudDocument>> listDocuments(std::string collection) override;
    QCoro::Task<std::vector<CloudDocument>> listDocumentsWithMissing(std::string collection) override;
    QCoro::Task<std::vector<CloudDocument>> runQuery(CloudQuery query) override;

private:
    bool configure();
    void requireConfigured(const std::string& action, const std::string& path);

    // "projects/<id>/databases/(default)/documents", the prefix of every document name.
    std::string documentsName() const;
    QUrl url(const std::string& path, const std::string& suffix = {}, const std::string& query = {}) const;

    QCoro::Task<std::optional<std::string>> bearerToken(bool forceRefresh);
    QCoro::Task<CloudReply> send(QByteArray verb, QUrl url, QByteArray body, std::optional<std::string> token,
                                 qint64 maxReplyBytes);
    // One request, with the user's id token; a refused token is renewed and the request sent again. An
    // answer longer than `maxReplyBytes` is a malformed one.
    QCoro::Task<CloudReply> exchange(QByteArray verb, QUrl url, QByteArray body,
                                     qint64 maxReplyBytes = kMaxDocumentReplyBytes);
    QCoro::Task<> commit(std::string path, CloudFields fields, bool merge, bool mustNotExist);

    QCoro::Task<std::optional<CloudDocument>> doGet(std::string path);
    QCoro::Task<> doSet(std::string path, CloudFields fields, bool merge);
    QCoro::Task<std::string> doAdd(std::string collection, CloudFields fields);
    QCoro::Task<> doDelete(std::string path);
    QCoro::Task<std::vector<CloudDocument>> doList(std::string collection, bool showMissing);
    QCoro::Task<std::vector<CloudDocument>> doQuery(CloudQuery query);

    CoreSource m_coreSource;
    AuthSource m_authSource;
    std::unique_ptr<QNetworkAccessManager> m_network;
    Millis m_timeout;
    int m_maxListPages = kMaxListPages;
    qint64 m_maxListingBytes = kMaxListingBytes;
    bool m_configured = false;
    CloudOptions m_options;
};

} // namespace hc
