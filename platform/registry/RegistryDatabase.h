#pragma once
// The SQLite file under the registry store: one connection, its prepared statements, and
// transactions that several processes may run at once. Not thread-safe: the store guards it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::platform {

// Error codes of SQLite, for the std::system_error that database failures throw.
const std::error_category& sqliteCategory();

class RegistryDatabase {
public:
    // How long a transaction keeps trying while other processes hold the database.
    static constexpr std::chrono::milliseconds kBusyDeadline{15000};

    // Opens (creating when missing) the file in WAL mode with a busy time-out. A file this
    // process may read but not write is opened for reading only, in the mode it has.
    // asUnchanging: opens it for reading only, as a file nobody changes while it is open (for a
    // file in a folder this process cannot write, where no journal beside it can be made).
    explicit RegistryDatabase(const std::filesystem::path& file, bool asUnchanging = false);
    // The connection can only read: the file (or its folder) refuses this process's writes.
    bool isReadOnly() const;
    ~RegistryDatabase();
    RegistryDatabase(const RegistryDatabase&) = delete;
    RegistryDatabase& operator=(const RegistryDatabase&) = delete;

    // A prepared statement, reset and unbound when the Query ends.
    class Query {
    public:
        Query(RegistryDatabase& db, sqlite3_stmt* statement);
        ~Query();
        Query(const Query&) = delete;
        Query& operator=(const Query&) = delete;

        Query& bind(int index, std::int64_t number);
        Query& bind(int index, std::string_view text);
        Query& bindBlob(int index, std::span<const std::uint8_t> bytes);

        // true while a row is there; false when done.
        bool step();
        // Runs to the end; the number of rows the statement changed.
        int run();

        std::int64_t integer(int column) const;
        bool isNull(int column) const;
        std::string text(int column) const;
        std::vector<std::uint8_t> blob(int column) const;

    private:
        RegistryDatabase& m_db;
        sqlite3_stmt* m_statement;
    };

    // The statement of this SQL text, prepared once per connection.
    Query query(std::string_view sql);

    // Runs body inside BEGIN IMMEDIATE ... COMMIT. When another process holds the database
    // past SQLite's own busy wait, the whole transaction is rolled back and run again until
    // kBusyDeadline; then std::system_error. Any exception from body rolls back.
    // aroundCommit, when given, is handed the COMMIT to run, so that its caller can make the
    // commit and its own bookkeeping one step for its readers (under a lock of its own).
    using CommitStep = std::function<void(const std::function<void()>& commit)>;
    void write(const std::function<void()>& body, const CommitStep& aroundCommit = {});

    void execute(const char* sql);

private:
    [[noreturn]] void fail(int code, std::string_view what) const;
    // WAL mode and the flush policy of a connection just opened.
    void configure();

    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;
};

}  // namespace korvane::platform
