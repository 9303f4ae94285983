/*
 * Runs a document store on one SQLite connection that belongs to a worker thread. Each public
 * operation packs its arguments into a job; submit wraps the job with a promise, post queues it,
 * and run executes the queue in order, while the caller awaits the future. The queue and the stop
 * flag are shared under the mutex, whereas the connection is used on the worker alone and so needs
 * no lock. The open job must succeed before the others have a connection to work with, and the
 * destructor drains the queue before it joins the thread.
 */
#include "plugins/embedded_database/sqlite_document_database.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <sqlite3.h>

#include "app/base/errors.h"

namespace hc {
namespace {

// With a connection, the text is that of its latest error, so call this before anything else uses
// the connection. Without one, the code's general text is used: code 7 gives "what: out of memory
// (code 7)".
[[noreturn]] void fail(sqlite3* db, const std::string& what, int code) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw AppException(what + ": " + (message != nullptr ? message : "unknown error") + " (code " +
                       std::to_string(code) + ")");
}

// A prepared statement, finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        // When preparing fails, SQLite leaves the statement null. The constructor then throws and
        // the destructor does not run, but there is nothing to finalise.
        const int rc = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
        if (rc != SQLITE_OK) {
            fail(db, "Failed to prepare a database statement", rc);
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds a text without copying it; the text must outlive the statement's steps.
    void bind(int index, const std::string& text) {
        check(sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
    }
    // Binds bytes without copying them, or null when there are none.
    void bindBytesOrNull(int index, const std::string& bytes) {
        // Storing null lets findByType skip the attachment read. An empty attachment and a missing
        // one therefore read back the same.
        check(bytes.empty()
                  ? sqlite3_bind_null(m_statement, index)
                  : sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(), SQLITE_STATIC));
    }
    // True while a row is available.
    bool step() {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            fail(m_db, "Database statement failed", rc);
        }
        return false;
    }
    std::int64_t int64(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string text(int column) const {
        // The text must be fetched before its size, since fetching may convert the value and the
        // size refers to the converted form. A null column becomes an empty string.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        const int size = sqlite3_column_bytes(m_statement, column);
        return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) {
            fail(m_db, "Failed to bind a database value", rc);
        }
    }

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // SQLite allocated this message, so it is copied before being freed.
        std::string message = error != nullptr ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw AppException("Database statement failed: " + message + " (code " + std::to_string(rc) + ")");
    }
}

// A value read straight into its string: selecting a large one would hold it twice, once in the
// database library's buffer and once in the copy.
std::string readValue(sqlite3* db, const char* column, std::int64_t rowid) {
    sqlite3_blob* blob = nullptr;
    // The zero after the rowid opens the value read-only. This call works on text and blob values
    // but fails on null, so callers must check a nullable column first.
    int rc = sqlite3_blob_open(db, "main", "documents", column, rowid, 0, &blob);
    if (rc != SQLITE_OK) {
        sqlite3_blob_close(blob);
        fail(db, "Failed to read a document", rc);
    }
    std::string body(static_cast<std::size_t>(sqlite3_blob_bytes(blob)), '\0');
    rc = sqlite3_blob_read(blob, body.data(), static_cast<int>(body.size()), 0);
    sqlite3_blob_close(blob);
    if (rc != SQLITE_OK) {
        fail(db, "Failed to read a document", rc);
    }
    return body;
}

// The primary key is what the upsert in save conflicts on, and the index serves findByType. The
// table keeps its implicit rowid, which findByType sorts by and readValue uses to locate a row.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS documents (
    collection TEXT NOT NULL,
    id TEXT NOT NULL,
    type TEXT,
    body TEXT NOT NULL,
    attachment BLOB,
    PRIMARY KEY (collection, id)
);
CREATE INDEX IF NOT EXISTS documents_by_type ON documents (collection, type);
)sql";

bool hasColumn(sqlite3* db, const char* column) {
    Statement statement(db, "SELECT 1 FROM pragma_table_info('documents') WHERE name = ?1");
    // Binding does not copy, so the name needs a local string that lives until the step is done.
    const std::string name = column;
    statement.bind(1, name);
    return statement.step();
}

// Creates the table, or brings a file of the first layout (without the attachment column) up to date.
void prepareSchema(sqlite3* db) {
    // IMMEDIATE takes the write lock up front, so no other connection can change the layout
    // between the column check and the ALTER. Schema changes are transactional in SQLite, so a
    // failure leaves the file as it was.
    execute(db, "BEGIN IMMEDIATE");
    try {
        execute(db, kSchema);
        // CREATE TABLE IF NOT EXISTS leaves an existing table untouched, so an older one still
        // lacks the column here. A table just created already has it.
        if (!hasColumn(db, "attachment")) {
            execute(db, "ALTER TABLE documents ADD COLUMN attachment BLOB");
        }
        execute(db, "COMMIT");
    } catch (...) {
        // The result of the rollback is ignored so that the original exception is the one that
        // propagates.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace

// The worker may start running at once, so m_thread must stay the last member declared: the mutex,
// queue and flag it uses are then already constructed.
SqliteDocumentDatabase::SqliteDocumentDatabase() : m_thread([this] { run(); }) {}

SqliteDocumentDatabase::~SqliteDocumentDatabase() {
    // Closing is queued as the last job, so it runs on the worker after all earlier operations.
    // After a failed open the connection is null and there is nothing to close.
    post([this] {
        if (m_db != nullptr) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    });
    {
        // Setting the flag under the mutex keeps the worker from missing it between testing its
        // wait condition and falling asleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SqliteDocumentDatabase::post(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SqliteDocumentDatabase::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // An empty queue after the wait means the database is stopping. Testing the queue
            // rather than the flag lets jobs queued before the stop still run.
            if (m_jobs.empty()) {
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // The job runs with the mutex released, so callers can queue more work meanwhile.
        job();
    }
}

// Turns a typed job into a queued one without a result. The promise is shared because
// std::function needs a copyable callable and QPromise can only be moved. m_db is read when the
// job runs, not when it is submitted, so a job queued behind open sees the connection that open
// stored.
template <class T>
QFuture<std::shared_ptr<T>> SqliteDocumentDatabase::submit(std::function<T(sqlite3*)> job) {
    // The result travels behind a pointer: the future hands out copies, and a found list can be large.
    auto promise = std::make_shared<QPromise<std::shared_ptr<T>>>();
    QFuture<std::shared_ptr<T>> future = promise->future();
    promise->start();
    post([this, promise, job = std::move(job)]() mutable {
        std::shared_ptr<T> result;
        std::exception_ptr error;
        try {
            result = std::make_shared<T>(job(m_db));
        } catch (...) {
            error = std::current_exception();
        }
        // The job's values (a body of hundreds of megabytes) are freed before the caller resumes.
        job = nullptr;
        if (error) {
            promise->setException(error);
        } else {
            promise->addResult(std::move(result));
        }
        promise->finish();
    });
    return future;
}

QCoro::Task<std::shared_ptr<DocumentDatabase>> SqliteDocumentDatabase::open(std::filesystem::path directory,
                                                                            std::string name) {
    // The constructor is private, so std::make_shared cannot reach it. The raw pointer captured
    // below stays valid while the job runs, because the destructor joins the worker before the
    // members go away.
    std::shared_ptr<SqliteDocumentDatabase> database(new SqliteDocumentDatabase());
    std::function<bool(sqlite3*)> job = [directory, name, self = database.get()](sqlite3*) {
        const int initialised = sqlite3_initialize();
        if (initialised != SQLITE_OK) {
            fail(nullptr, "Failed to initialise the database library", initialised);
        }
        std::error_code error;
        std::filesystem::create_directories(directory, error);
        if (error) {
            throw AppException("Failed to create the database directory " + directory.string() + ": " +
                               error.message());
        }
        const std::string path = (directory / (name + ".sqlite3")).string();
        sqlite3* db = nullptr;
        // NOMUTEX drops SQLite's own connection lock, which one worker thread does not need.
        // EXRESCODE gives finer error codes, for example 2067 for a unique constraint instead of
        // the plain 19.
        const int rc = sqlite3_open_v2(path.c_str(), &db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                                           SQLITE_OPEN_EXRESCODE,
                                       nullptr);
        if (rc != SQLITE_OK) {
            // A failed open can still return a handle; it holds the message and has to be closed,
            // in that order.
            std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            sqlite3_close_v2(db);
            throw AppException("Failed to open the database " + path + ": " + message);
        }
        try {
            // Waits up to five seconds for a lock held by another connection before reporting the
            // database as busy.
            sqlite3_busy_timeout(db, 5000);
            // Takes effect only for a new file (before its first write); an existing one keeps its pages.
            execute(db, "PRAGMA page_size=65536");
            {
                Statement journal(db, "PRAGMA journal_mode=WAL");
                if (!journal.step() || journal.text(0) != "wal") {
                    throw AppException("Failed to set up the database: the WAL journal is not available");
                }
            }
            execute(db, "PRAGMA synchronous=FULL");
            prepareSchema(db);
        } catch (...) {
            sqlite3_close_v2(db);
            throw;
        }
        // Stored only once the whole setup has succeeded; until then the catch block above owns
        // the handle and closes it.
        self->m_db = db;
        return true;
    };
    // Awaited through named values only: temporaries inside a co_await expression are not safe here.
    auto future = database->submit<bool>(std::move(job));
    // Rethrows a failure of the job; the unopened database is then destroyed, which also ends its
    // worker.
    co_await future;
    std::shared_ptr<DocumentDatabase> opened = std::move(database);
    co_return opened;
}

QCoro::Task<bool> SqliteDocumentDatabase::save(std::string collection, std::string id, std::string type,
                                               std::string body, std::string attachment) {
    std::function<bool(sqlite3*)> job = [collection = std::move(collection), id = std::move(id),
                                         type = std::move(type), body = std::move(body),
                                         attachment = std::move(attachment)](sqlite3* db) {
        // An update in place keeps the rowid, which a delete and reinsert would not. After saving
        // a, b and then a again, findByType still lists a before b.
        Statement statement(db, "INSERT INTO documents (collection, id, type, body, attachment) "
                                "VALUES (?1, ?2, ?3, ?4, ?5) "
                                "ON CONFLICT (collection, id) DO UPDATE SET type = excluded.type, "
                                "body = excluded.body, attachment = excluded.attachment");
        statement.bind(1, collection);
        statement.bind(2, id);
        statement.bind(3, type);
        statement.bind(4, body);
        statement.bindBytesOrNull(5, attachment);
        statement.step();
        return true;
    };
    auto future = submit<bool>(std::move(job));
    std::shared_ptr<bool> saved = co_await future;
    co_return *saved;
}

QCoro::Task<bool> SqliteDocumentDatabase::remove(std::string collection, std::string id) {
    std::function<bool(sqlite3*)> job = [collection = std::move(collection),
                                         id = std::move(id)](sqlite3* db) {
        Statement statement(db, "DELETE FROM documents WHERE collection = ?1 AND id = ?2");
        statement.bind(1, collection);
        statement.bind(2, id);
        statement.step();
        // The key is unique within a collection, so the count is 0 or 1.
        return sqlite3_changes(db) > 0;
    };
    auto future = submit<bool>(std::move(job));
    std::shared_ptr<bool> removed = co_await future;
    co_return *removed;
}

QCoro::Task<std::vector<StoredDocument>> SqliteDocumentDatabase::findByType(std::string collection,
                                                                            std::string type) {
    using Found = std::vector<StoredDocument>;
    std::function<Found(sqlite3*)> job = [collection = std::move(collection),
                                          type = std::move(type)](sqlite3* db) {
        // One read snapshot for the list and the values.
        execute(db, "BEGIN");
        try {
            // Lists only rowids, ids and a flag for the attachment; the large values are then read
            // one by one through readValue.
            Statement statement(db, "SELECT rowid, id, attachment IS NOT NULL FROM documents "
                                    "WHERE collection = ?1 AND type = ?2 ORDER BY rowid");
            statement.bind(1, collection);
            statement.bind(2, type);
            Found found;
            while (statement.step()) {
                const std::int64_t rowid = statement.int64(0);
                StoredDocument document{statement.text(1), readValue(db, "body", rowid), {}};
                // Reading a null attachment would fail, so the field just stays empty.
                if (statement.int64(2) != 0) {
                    document.attachment = readValue(db, "attachment", rowid);
                }
                found.push_back(std::move(document));
            }
            execute(db, "COMMIT");
            return found;
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    };
    auto future = submit<Found>(std::move(job));
    std::shared_ptr<Found> found = co_await future;
    // Moves the list out of the shared result, which saves copying every body.
    co_return std::move(*found);
}

} // namespace hc
