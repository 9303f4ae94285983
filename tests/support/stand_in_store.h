#pragma once
// The document-store part of the cloud stand-in: the vendor's document-store REST API v1 (GET, PATCH
// with update masks, DELETE, POST on a collection, listings with page tokens, :runQuery with an equality
// or null filter, orders and a limit, :commit with server-time transforms) over documents kept in
// memory in the API's own typed JSON form. Its rules: users/<uid>/... only for the bearer of an id token
// of that uid (checked with the account part), public reads of update/... and firmware_update/...,
// nothing else; a document larger than 1 MiB is refused. Values are checked and kept as the API gives
// them back (integers as decimal texts, timestamps with 0, 3 or 6 fraction digits, empty maps and arrays
// without members), written from the API's description rather than from the client.
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/stand_in_accounts.h"
#include "tests/support/stand_in_server.h"

namespace hc::test {

class StandInStore {
public:
    StandInStore(StandInServer& server, const StandInAccounts& accounts, std::string projectId);

    // The console's access, past the rules, with fields in the API's form
    // ({"build": {"integerValue": "7"}}).
    void putDocument(const std::string& path, const nlohmann::json& fields);
    std::optional<nlohmann::json> documentFields(const std::string& path) const;
    std::size_t documentCount() const { return m_documents.size(); }
    // The paths of the document and of every document below it, in path order.
    std::vector<std::string> documentPathsUnder(const std::string& path) const;

    // At most this many documents on one page of a listing.
    void setMaxPageSize(int size) { m_maxPageSize = size; }

    // The store's requests in the server's log, as "<method> <document path>[:<verb>]" with the path
    // decoded ("GET users/u1/user profile/profile settings", "POST update/halden:runQuery").
    std::vector<std::string> requestLog() const;

    // The time of the last write, as the store put it into server timestamps (RFC 3339).
    const std::string& lastWriteTime() const { return m_lastWriteTime; }

private:
    struct Document {
        nlohmann::json fields = nlohmann::json::object();
        std::string createTime;
        std::string updateTime;
    };
    struct Caller {
        std::optional<std::string> uid;
    };

    StandInResponse handle(const StandInRequest& request);
    StandInResponse get(const std::vector<std::string>& path, const Caller& caller);
    StandInResponse list(const std::vector<std::string>& path, const StandInRequest& request,
                         const Caller& caller);
    StandInResponse patch(const std::vector<std::string>& path, const StandInRequest& request,
                          const Caller& caller);
    StandInResponse remove(const std::vector<std::string>& path, const Caller& caller);
    StandInResponse create(const std::vector<std::string>& path, const StandInRequest& request,
                           const Caller& caller);
    StandInResponse runQuery(const std::vector<std::string>& parent, const StandInRequest& request,
                             const Caller& caller);
    StandInResponse commit(const StandInRequest& request, const Caller& caller);

    std::string name(const std::string& path) const;
    nlohmann::json resource(const std::string& path, const Document& document) const;

    const StandInAccounts& m_accounts;
    std::string m_projectId;
    const StandInServer& m_server;
    std::map<std::string, Document> m_documents;
    int m_maxPageSize = 300;
    std::string m_lastWriteTime;
};

} // namespace hc::test
