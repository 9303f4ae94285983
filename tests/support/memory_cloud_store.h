#pragma once
// The cloud store in memory, for controller tests: documents by path with typed fields, the same path
// checks as the real client, merges map by map, server timestamps filled with `serverTime`, listings and
// queries as the store answers them, a log of the calls and failures on demand.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "plugins/cloud/cloud_store_plugin.h"

namespace hc::test {

class MemoryCloudStore : public CloudStorePlugin {
public:
    std::map<std::string, CloudFields> documents;
    // Every call that passed the checks, as "<operation> <path>": "get users/u1", "set users/u1",
    // "merge users/u1", "add users/u1/records/r/RecordData", "delete ...", "list ...", "query ...".
    std::vector<std::string> calls;
    // What the store writes for a server timestamp.
    CloudTimestamp serverTime{std::chrono::sys_days(std::chrono::year(2025) / 3 / 7) +
                              std::chrono::hours(12)};

    // From now on the calls of the operation ("get", "set", "merge", "add", "delete", "list", "query"; all
    // of them when empty) fail with a CloudError of the code.
    void failCalls(std::string code, std::string operation = {});
    void clearFailures() { m_failures.clear(); }

    // JSON conveniences for the tests' own documents.
    void putJson(const std::string& path, const nlohmann::json& fields);
    std::optional<nlohmann::json> json(const std::string& path) const;

    QCoro::Task<std::optional<CloudDocument>> getDocument(std::string path) override;
    QCoro::Task<> setDocument(std::string path, CloudFields fields, bool merge) override;
    QCoro::Task<std::string> addDocument(std::string collection, CloudFields fields) override;
    QCoro::Task<> deleteDocument(std::string path) override;
    QCoro::Task<std::vector<CloudDocument>> listDocuments(std::string collection) override;
    QCoro::Task<std::vector<CloudDocument>> listDocumentsWithMissing(std::string collection) override;
    QCoro::Task<std::vector<CloudDocument>> runQuery(CloudQuery query) override;

private:
    void call(const std::string& operation, const std::string& path);
    CloudFields stamped(CloudFields fields) const;
    std::vector<CloudDocument> collection(const std::string& path) const;

    std::map<std::string, std::string> m_failures; // operation ("" for all) -> code
    int m_nextId = 1;
};

} // namespace hc::test
