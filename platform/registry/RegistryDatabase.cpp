/*
 * Keeps one SQLite connection, a cache of prepared statements keyed by their SQL text, and a write
 * transaction that starts over while the database is locked. A failing SQLite call becomes a
 * std::system_error in sqliteCategory(), and write() reads the code back from that exception to
 * choose between another try and giving up, so a transaction body has to let such errors through.
 * A Query only borrows its cached statement: two live ones with the same SQL would share one
 * cursor and one set of bindings, and none may outlive the database object.
 */
#include "platform/registry/RegistryDatabase.h"

#include <sqlite3.h>

#include <thread>

namespace korvane::platform {

namespace {

class SqliteCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "sqlite"; }
    std::string message(int code) const override { return sqlite3_errstr(code); }
};

// The connection reports extended codes, which carry the primary code in the low byte:
// SQLITE_BUSY_SNAPSHOT is 517 (0x205), and 0x205 & 0xFF gives 5, SQLITE_BUSY.
bool isBusy(int code) { return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED; }

// SQLite's own wait for a lock, inside one statement.
constexpr int kSqliteBusyTimeoutMs = 5000;

}  // namespace

// Error categories compare by address, so the check in write() depends on this being the one
// instance.
const std::error_category& sqliteCategory() {
    static const SqliteCategory category;
    return category;
}

RegistryDatabase::RegistryDatabase(const std::filesystem::path& file, bool asUnchanging) {
    int rc = SQLITE_OK;
    if (asUnchanging) {
        // A URI, so every character that means something in one is escaped.
        std::string uri = "file:";
        for (const char c : file.string()) {
            if (c == '%' || c == '?' || c == '#') {
                static constexpr char kHex[] = "0123456789ABCDEF";
                uri += '%';
                // High half of the byte first, then the low: '#' is 0x23 and becomes "%23".
                uri += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
                uri += kHex[static_cast<unsigned char>(c) & 0xF];
            } else {
                uri += c;
            }
        }
        // With immutable set SQLite takes no locks and looks for no changes, so the file has to
        // stay as it is while this connection lives.
        uri += "?immutable=1";
        rc = sqlite3_open_v2(uri.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
        rc = sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    }
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle that holds the message, so the text is
        // copied before the close frees it.
        const std::string message = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::system_error(rc, sqliteCategory(), "open " + file.string() + ": " + message);
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kSqliteBusyTimeoutMs);
    try {
        configure();
    } catch (...) {
        // No destructor runs for a constructor that throws: a file that is no database
        // leaves no connection behind.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

// Asks the connection rather than the open flags, because SQLite falls back to reading only when a
// read-write open meets a write-protected file.
bool RegistryDatabase::isReadOnly() const { return sqlite3_db_readonly(m_db, "main") == 1; }

void RegistryDatabase::configure() {
    // A file that can only be read keeps its journal mode: a switch would be a write.
    if (isReadOnly()) return;
    // Switching to WAL needs the database to itself for a moment, so a second process opening
    // at the same time may see it busy beyond the busy handler; retry within the deadline.
    const auto deadline = std::chrono::steady_clock::now() + kBusyDeadline;
    for (;;) {
        // Called directly instead of through execute(), since the loop needs the code to tell a
        // lock from a real failure.
        const int walRc = sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        if (walRc == SQLITE_OK) break;
        if (!isBusy(walRc) || std::chrono::steady_clock::now() > deadline) {
            fail(walRc, "PRAGMA journal_mode=WAL");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Registry writes are flushed lazily, for speed: a power cut may lose the last moments'
    // changes, never the file's consistency.
    execute("PRAGMA synchronous=NORMAL");
}

RegistryDatabase::~RegistryDatabase() {
    // Statements go first: sqlite3_close refuses a connection that still has unfinalized ones and
    // would leave it open.
    for (auto& [sql, statement] : m_statements) sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

// The message is that of the connection's latest call, so call this before anything else touches
// m_db.
void RegistryDatabase::fail(int code, std::string_view what) const {
    throw std::system_error(code, sqliteCategory(),
                            std::string(what) + ": " + (m_db != nullptr ? sqlite3_errmsg(m_db) : ""));
}

void RegistryDatabase::execute(const char* sql) {
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc, sql);
}

// Entries stay until the connection closes, so changing values belong in bind() and not in the SQL
// text, where each would add a statement. A failed prepare caches nothing.
RegistryDatabase::Query RegistryDatabase::query(std::string_view sql) {
    auto it = m_statements.find(std::string(sql));
    if (it == m_statements.end()) {
        sqlite3_stmt* statement = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc != SQLITE_OK) fail(rc, sql);
        it = m_statements.emplace(std::string(sql), statement).first;
    }
    return Query(*this, it->second);
}

// The body may run several times, so whatever it changes outside the database must stand being
// repeated. Calls cannot nest: SQLite refuses a BEGIN inside an open transaction, and that error
// is not a busy one.
void RegistryDatabase::write(const std::function<void()>& body, const CommitStep& aroundCommit) {
    const auto deadline = std::chrono::steady_clock::now() + kBusyDeadline;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        try {
            // Takes the write lock before the body reads anything, so contention normally shows
            // here. It stands outside the inner try because a failed BEGIN leaves nothing to roll
            // back.
            execute("BEGIN IMMEDIATE");
            try {
                body();
                if (aroundCommit) {
                    // The step has to run the commit it is given and let its exception pass, as a
                    // busy COMMIT is retried with the whole body.
                    aroundCommit([this] { execute("COMMIT"); });
                } else {
                    execute("COMMIT");
                }
                return;
            } catch (...) {
                // SQLite may already have rolled back by itself, after a full disk for example,
                // and is then in autocommit mode again. The result is ignored so that the first
                // exception is the one that travels on.
                if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        } catch (const std::system_error& error) {
            if (error.code().category() != sqliteCategory() || !isBusy(error.code().value()) ||
                std::chrono::steady_clock::now() > deadline) {
                throw;
            }
        }
        // A lock wait, not a timed behaviour of the suite: real time, and short.
        std::this_thread::sleep_for(pause);
        // Waits grow 200, 400, 800 and so on up to 12800 microseconds, then stay at 20000.
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

// --- Query --------------------------------------------------------------------------------

RegistryDatabase::Query::Query(RegistryDatabase& db, sqlite3_stmt* statement)
    : m_db(db), m_statement(statement) {}

// The reset ends a read left before its last row and makes the cached statement ready for new
// bindings. Its code only repeats an error of the last step, so it is not checked.
RegistryDatabase::Query::~Query() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

RegistryDatabase::Query& RegistryDatabase::Query::bind(int index, std::int64_t number) {
    const int rc = sqlite3_bind_int64(m_statement, index, number);
    if (rc != SQLITE_OK) m_db.fail(rc, "bind");
    return *this;
}

RegistryDatabase::Query& RegistryDatabase::Query::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may be gone before
    // step().
    const int rc = sqlite3_bind_text64(m_statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
    if (rc != SQLITE_OK) m_db.fail(rc, "bind");
    return *this;
}

RegistryDatabase::Query& RegistryDatabase::Query::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    // A null pointer would bind NULL; an empty value is an empty blob.
    const int rc = bytes.empty() ? sqlite3_bind_zeroblob(m_statement, index, 0)
                                 : sqlite3_bind_blob64(m_statement, index, bytes.data(), bytes.size(),
                                                       SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) m_db.fail(rc, "bind");
    return *this;
}

// Stop at false: stepping a finished statement again would run it from the start.
bool RegistryDatabase::Query::step() {
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    m_db.fail(rc, sqlite3_sql(m_statement));
}

int RegistryDatabase::Query::run() {
    while (step()) {
    }
    // SQLite counts only inserts, updates and deletes, so after another kind of statement this is
    // still the number of an earlier one.
    return sqlite3_changes(m_db.m_db);
}

std::int64_t RegistryDatabase::Query::integer(int column) const {
    return sqlite3_column_int64(m_statement, column);
}

// A NULL reads as 0 or as empty through the other getters, so this tells them apart. Ask it first,
// since a converting read can leave the column's type undefined.
bool RegistryDatabase::Query::isNull(int column) const {
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::string RegistryDatabase::Query::text(int column) const {
    const auto* chars = sqlite3_column_text(m_statement, column);
    // The size is asked after the text because fetching it may convert the value and change its
    // length. Using it keeps zero bytes inside the text.
    const int size = sqlite3_column_bytes(m_statement, column);
    return chars != nullptr ? std::string(reinterpret_cast<const char*>(chars), static_cast<std::size_t>(size))
                            : std::string();
}

std::vector<std::uint8_t> RegistryDatabase::Query::blob(int column) const {
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // SQLite gives a null pointer for an empty blob as well as for NULL, so both come back as an
    // empty vector.
    return bytes != nullptr ? std::vector<std::uint8_t>(bytes, bytes + size) : std::vector<std::uint8_t>();
}

}  // namespace korvane::platform
