#pragma once
// A document database in one SQLite file. One connection, owned by the database's own worker thread,
// which runs the operations one at a time in the order they were started; results come back to the
// caller's event loop. Every value reaches SQL as a bound parameter. WAL journal with synchronous=FULL:
// a save that returned survives a crash or power loss. A new file has 64 KiB pages, so a body of
// megabytes is a short chain of pages; a file of the first layout (no attachment column) gains the
// column when it is opened, and its documents read as before.
#include <QFuture>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "plugins/embedded_database/embedded_database_plugin.h"

struct sqlite3;

namespace hc {

class SqliteDocumentDatabase : public DocumentDatabase {
public:
    // The database file "<name>.sqlite3" in the directory; both are created when missing.
    static QCoro::Task<std::shared_ptr<DocumentDatabase>> open(std::filesystem::path directory,
                                                               std::string name);

    // Waits for the operations already started, then closes the connection.
    ~SqliteDocumentDatabase() override;

    QCoro::Task<bool> save(std::string collection, std::string id, std::string type, std::string body,
                           std::string attachment) override;
    QCoro::Task<bool> remove(std::string collection, std::string id) override;
    QCoro::Task<std::vector<StoredDocument>> findByType(std::string collection, std::string type) override;

private:
    SqliteDocumentDatabase();

    // Queues the job for the worker; the future completes on the worker with its result or failure.
    template <class T> QFuture<std::shared_ptr<T>> submit(std::function<T(sqlite3*)> job);

    void post(std::function<void()> job);
    void run();

    sqlite3* m_db = nullptr; // touched only by the worker thread
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace hc
