#include "platform/registry/RegistryStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <system_error>

#include "platform/registry/RegistryChangeWatch.h"
#include "platform/registry/RegistryDatabase.h"
#include "platform/registry/RegistryPath.h"
#include "platform/system/DamagedFile.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"

namespace fs = std::filesystem;

namespace korvane::platform {

namespace {

constexpr int kSchemaVersion = 1;

// The writer checkpoints the write-ahead log after this many commits (SQLite's own default
// is about a thousand pages).
constexpr std::uint64_t kCommitsPerCheckpoint = 200;

// Keys are rows with their folded full path (unique within a hive), so opening a key is one
// index lookup and a subtree is one range of that index: every path below "A\B" sorts between
// "A\B\" and "A\B]" (']' follows '\'). Ids are never reused, so an opened key can tell that
// it was deleted even when its path exists again.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    hive INTEGER NOT NULL,
    parent INTEGER,
    folded TEXT NOT NULL,
    name TEXT NOT NULL,
    volatile INTEGER NOT NULL DEFAULT 0,
    key_stamp INTEGER NOT NULL DEFAULT 0,
    tree_stamp INTEGER NOT NULL DEFAULT 0,
    UNIQUE(hive, folded));
CREATE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, folded);
CREATE TABLE IF NOT EXISTS key_values(
    key INTEGER NOT NULL,
    folded TEXT NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, folded));
CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT OR IGNORE INTO keys(hive, parent, folded, name) VALUES(0, NULL, '', ''), (1, NULL, '', '');
)sql";

std::int64_t hiveCode(Hive hive) { return hive == Hive::CurrentUser ? 0 : 1; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    return RegistryPath::fold(a) == RegistryPath::fold(b);
}

std::string randomId() {
    std::random_device device;
    std::string id;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        const unsigned word = device();
        for (int nibble = 0; nibble < 4; ++nibble) id.push_back(kHex[(word >> (4 * nibble)) & 0xF]);
    }
    return id;
}

// The id of this run of the suite, made by the first process that asks. The marker is written
// in full under a private name and then linked into place, so no process reads a half-written
// marker and two processes starting together agree on one id.
std::string runId(const fs::path& runDirectory) {
    const fs::path marker = runDirectory / RegistryStore::kRunMarkerName;
    for (int attempt = 0; attempt < 3; ++attempt) {
        {
            std::ifstream in(marker);
            std::string id;
            if (in && std::getline(in, id) && !id.empty()) return id;
        }
        const std::string id = randomId();
        const fs::path temp = runDirectory / (std::string(RegistryStore::kRunMarkerName) + "." + id);
        {
            std::ofstream out(temp);
            out << id << '\n';
            if (!out.flush()) throw std::system_error(errno, std::generic_category(), "write " + temp.string());
        }
        const int rc = ::link(temp.c_str(), marker.c_str());
        const int error = errno;
        ::unlink(temp.c_str());
        if (rc == 0) return id;
        if (error != EEXIST) throw std::system_error(error, std::generic_category(), "link " + marker.string());
    }
    throw std::runtime_error("the run marker " + marker.string() + " keeps vanishing");
}

// A file SQLite cannot read as a database, or one whose pages do not hold together.
bool isDamage(const std::system_error& error) {
    if (error.code().category() != sqliteCategory()) return false;
    const int primary = error.code().value() & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The file's inode, 0 when there is none.
ino_t inodeOf(const fs::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

EventLog programLog() { return EventLog(program_invocation_short_name); }

// The path of the key above; "" (the hive root) for a key at the top.
std::string parentOf(const std::string& folded) {
    const std::size_t slash = folded.rfind('\\');
    return slash == std::string::npos ? std::string() : folded.substr(0, slash);
}

// Whether the tree at the folded path holds the key at folded.
bool covers(const std::string& tree, const std::string& folded) {
    return folded == tree || (folded.size() > tree.size() && folded.starts_with(tree) && folded[tree.size()] == '\\');
}

// Every store of the process, for flushAll. Never destroyed: the exit flush runs after statics
// may have gone.
std::mutex& liveStoresMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::set<RegistryStore*>& liveStores() {
    static auto* stores = new std::set<RegistryStore*>;
    return *stores;
}

// The changes of every store of the process made and not yet written (or failed and logged).
std::atomic<std::uint64_t>& uncommittedChanges() {
    static auto* count = new std::atomic<std::uint64_t>(0);
    return *count;
}

void flushAtExit() {
    RegistryStore::flushAll(RegistryStore::kFlushBound);
    // The writer's last failures, if any, are in the log's queue.
    EventLog::flush(EventLog::kExitFlushBound);
}

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

}  // namespace

const char* toString(RegistryStatus status) {
    switch (status) {
        case RegistryStatus::Ok: return "ok";
        case RegistryStatus::NotFound: return "not found";
        case RegistryStatus::HasSubkeys: return "the key has subkeys";
        case RegistryStatus::InvalidName: return "invalid name";
        case RegistryStatus::KeyDeleted: return "the key has been deleted";
        case RegistryStatus::ChildMustBeVolatile: return "a key under a volatile key must be volatile";
        case RegistryStatus::AccessDenied: return "access denied";
        case RegistryStatus::MachineUnreachable: return "another machine's registry is not reachable";
    }
    return "unknown";
}

RegistryStore& RegistryStore::instance() {
    static std::mutex mutex;
    // Never destroyed: keys and watches of other static objects may outlive main.
    static auto* stores = new std::map<fs::path, std::unique_ptr<RegistryStore>>();
    const fs::path root = SuiteRoot::path();
    std::lock_guard guard(mutex);
    auto& store = (*stores)[root];
    if (!store) store = std::make_unique<RegistryStore>(root / kFileName, SuiteRoot::runDirectory());
    return *store;
}

RegistryStore::RegistryStore(const fs::path& file, const fs::path& runDirectory) : m_file(file) {
    try {
        // Named by the file, so that stores of other files in the same suite root count apart.
        const std::size_t named = std::hash<std::string>{}(fs::absolute(file).lexically_normal().string());
        m_changes = SharedMemory::create("registry-changes-" + std::to_string(named), sizeof(std::uint64_t));
    } catch (const std::system_error&) {
        // Without it every read goes to the file, as reads always may.
    }
    fs::create_directories(file.parent_path());
    fs::create_directories(runDirectory);
    const ino_t opened = inodeOf(file);
    std::error_code ignored;
    if (opened != 0 && fs::file_size(file, ignored) == 0) {
        programLog().warning("The settings database " + file.string() +
                             " is empty: every setting starts from its default");
    }
    try {
        open();
    } catch (const std::system_error& error) {
        if (!isDamage(error)) throw;
        m_db.reset();
        // Another process may have set it aside and made a new one meanwhile: only the file this
        // process found damaged goes.
        if (inodeOf(file) == opened) keepDamaged(error.what());
        open();
    }
    clearVolatileKeys(runDirectory);
    if (!m_bReadOnly) {
        // The connection that wrote the schema becomes the writer's; reads get one of their own,
        // so that a write waiting for another program's lock holds up no read.
        m_writeDb = std::move(m_db);
        m_writeDb->execute("PRAGMA wal_autocheckpoint=0");
        m_db = std::make_unique<RegistryDatabase>(m_file);
        m_writer = std::thread([this] { writeChanges(); });
    }
    static std::once_flag exitFlush;
    std::call_once(exitFlush, [] { std::atexit(flushAtExit); });
    std::lock_guard guard(liveStoresMutex());
    liveStores().insert(this);
}

void RegistryStore::open() {
    // A damaged file is never written into: it is checked before the first write.
    const auto check = [this] {
        auto query = m_db->query("PRAGMA quick_check");
        const std::string verdict = query.step() ? query.text(0) : "no answer";
        if (verdict != "ok") throw std::system_error(SQLITE_CORRUPT, sqliteCategory(), "quick_check: " + verdict);
    };
    try {
        m_db = std::make_unique<RegistryDatabase>(m_file);
        try {
            check();
        } catch (const std::system_error& error) {
            // A file that cannot be written, in a folder where its journal cannot be made either:
            // it is read as it stands.
            if (error.code().category() != sqliteCategory() || error.code().value() != SQLITE_READONLY_DIRECTORY) throw;
            m_db.reset();
            m_db = std::make_unique<RegistryDatabase>(m_file, true);
            check();
        }
    } catch (const std::system_error& error) {
        // A file SQLite cannot take up at all (a format it does not read, say).
        if (error.code().category() != sqliteCategory() || (error.code().value() & 0xFF) != SQLITE_ERROR) throw;
        throw std::system_error(SQLITE_NOTADB, sqliteCategory(),
                                std::string("not a database this store reads (") + error.what() + ")");
    }
    {
        // Another program's database under the store's name is not the store's to write into:
        // a file with tables holds the store's schema version, or it is set aside as damaged is.
        // One statement, so that both are seen as of one moment: another process may be
        // writing the schema of a new file meanwhile.
        auto found = m_db->query(
            "SELECT (SELECT count(*) FROM sqlite_master), (SELECT user_version FROM pragma_user_version)");
        const bool read = found.step();
        const std::int64_t count = read ? found.integer(0) : 0;
        const std::int64_t held = read ? found.integer(1) : 0;
        if (count > 0 && held != kSchemaVersion) {
            throw std::system_error(SQLITE_NOTADB, sqliteCategory(),
                                    "not the settings store's database (schema version " + std::to_string(held) + ")");
        }
        if (count > 0) checkLayout();
    }
    m_bReadOnly = m_db->isReadOnly();
    if (m_bReadOnly) {
        // Its settings are the operator's: they are read as they stand, and nothing is written.
        programLog().error("The settings database " + m_file.string() +
                           " cannot be written (this program may only read it): its settings are read, "
                           "but changes to them are not kept");
        return;
    }
    try {
        m_db->write([&] {
            m_db->execute(kSchema);
            m_db->execute(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        });
    } catch (const std::system_error& error) {
        // Tables of the store's names laid out otherwise: no store's file either.
        if (error.code().category() != sqliteCategory() || (error.code().value() & 0xFF) != SQLITE_ERROR) throw;
        throw std::system_error(SQLITE_NOTADB, sqliteCategory(),
                                "not the settings store's database (its tables are laid out otherwise)");
    }
}

void RegistryStore::checkLayout() {
    const auto foreign = [](const std::string& what) {
        return std::system_error(SQLITE_NOTADB, sqliteCategory(), "not the settings store's database (" + what + ")");
    };
    try {
        // Each statement is prepared against the file's tables: a column missing fails here.
        for (const char* probe : {"SELECT id, hive, parent, folded, name, volatile, key_stamp, tree_stamp FROM keys LIMIT 0",
                                  "SELECT key, folded, name, type, data FROM key_values LIMIT 0",
                                  "SELECT name, value FROM meta LIMIT 0"}) {
            m_db->query(probe).step();
        }
    } catch (const std::system_error& error) {
        if (error.code().category() != sqliteCategory() || (error.code().value() & 0xFF) != SQLITE_ERROR) throw;
        throw foreign("its tables are laid out otherwise");
    }
    auto others = m_db->query(
        "SELECT count(*) FROM sqlite_master WHERE type IN ('view', 'trigger') OR "
        "(type = 'table' AND name NOT IN ('keys', 'key_values', 'meta', 'sqlite_sequence'))");
    if (others.step() && others.integer(0) != 0) throw foreign("it holds tables, views or triggers of its own");
}

void RegistryStore::keepDamaged(const std::string& reason) {
    std::error_code error;
    const std::optional<fs::path> aside = DamagedFile::setAside(m_file, error);
    // The journal belongs to the damaged file; beside a new database it would be replayed into it.
    for (const char* companion : {"-wal", "-shm"}) {
        const fs::path part = m_file.string() + companion;
        std::error_code partError;
        if (aside && fs::exists(part, partError)) fs::rename(part, aside->string() + companion, partError);
    }
    if (aside) {
        programLog().error("The settings database " + m_file.string() + " cannot be read (" + reason +
                           "): it is kept as " + aside->filename().string() +
                           " and every setting starts from its default");
    } else {
        programLog().error("The settings database " + m_file.string() + " cannot be read (" + reason +
                           ") nor set aside (" + error.message() + ")");
        throw std::system_error(error, "set aside " + m_file.string());
    }
}

RegistryStore::~RegistryStore() {
    {
        std::lock_guard guard(liveStoresMutex());
        liveStores().erase(this);
    }
    if (!m_writer.joinable()) return;
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
    }
    m_changeMade.notify_all();
    // The writer commits what is pending before it ends.
    m_writer.join();
}

void RegistryStore::clearVolatileKeys(const fs::path& runDirectory) {
    // A file that cannot be written keeps the volatile keys of its last run.
    if (m_bReadOnly) return;
    const std::string run = runId(runDirectory);
    bool cleared = false;
    m_db->write([&] {
        {
            auto q = m_db->query("SELECT value FROM meta WHERE name = 'run'");
            if (q.step() && q.text(0) == run) return;
        }
        struct Doomed {
            Hive hive;
            std::string folded;
            std::int64_t parent;
        };
        std::vector<Doomed> doomed;
        {
            auto q = m_db->query("SELECT hive, folded, parent FROM keys WHERE volatile = 1");
            while (q.step()) {
                doomed.push_back({q.integer(0) == 0 ? Hive::CurrentUser : Hive::LocalMachine, q.text(1),
                                  q.integer(2)});
            }
        }
        for (const Doomed& key : doomed) {
            removeSubtree(*m_db, key.hive, key.folded);
            touch(*m_db, key.parent);
        }
        m_db->query("INSERT INTO meta(name, value) VALUES('run', ?1) "
                    "ON CONFLICT(name) DO UPDATE SET value = excluded.value")
            .bind(1, run)
            .run();
        cleared = !doomed.empty();
    });
    if (cleared) committed();
}

void RegistryStore::committed() {
    if (m_changes) {
        std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(m_changes->data()))
            .fetch_add(1, std::memory_order_release);
    }
    RegistryChangeWatch::announceChange();
}

std::optional<std::uint64_t> RegistryStore::changeCount() const {
    if (!m_changes) return std::nullopt;
    std::uint64_t made;
    {
        std::lock_guard guard(m_mutex);
        made = m_made;
    }
    return made + std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(m_changes->data()))
                      .load(std::memory_order_acquire);
}

void RegistryStore::flush() {
    std::unique_lock lock(m_mutex);
    if (std::this_thread::get_id() == m_writer.get_id()) return;
    const std::uint64_t target = m_made;
    m_changeWritten.wait(lock, [&] { return m_written >= target; });
}

bool RegistryStore::flush(std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    if (std::this_thread::get_id() == m_writer.get_id()) return m_written >= m_made;
    const std::uint64_t target = m_made;
    return m_changeWritten.wait_for(lock, bound, [&] { return m_written >= target; });
}

bool RegistryStore::anyUncommitted() { return uncommittedChanges().load(std::memory_order_acquire) != 0; }

bool RegistryStore::flushAll(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    std::lock_guard guard(liveStoresMutex());
    bool all = true;
    for (RegistryStore* store : liveStores()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        all = store->flush(std::max(left, std::chrono::milliseconds(0))) && all;
    }
    return all;
}

RegistryStatus RegistryStore::connect(std::string_view machineName) {
    std::string_view name = machineName;
    if (name.starts_with("\\\\")) name.remove_prefix(2);
    if (name.empty() || name == "." || equalsNoCase(name, "localhost")) return RegistryStatus::Ok;
    const std::string host = hostName();
    if (!host.empty() && (equalsNoCase(name, host) || equalsNoCase(name, host.substr(0, host.find('.'))))) {
        return RegistryStatus::Ok;
    }
    return RegistryStatus::MachineUnreachable;
}

// --- the file alone ---------------------------------------------------------------------

std::optional<RegistryStore::KeyRow> RegistryStore::findKey(RegistryDatabase& db, Hive hive,
                                                             const std::string& foldedPath) {
    auto q = db.query("SELECT id, parent FROM keys WHERE hive = ?1 AND folded = ?2");
    q.bind(1, hiveCode(hive)).bind(2, foldedPath);
    if (!q.step()) return std::nullopt;
    return KeyRow{q.integer(0), q.isNull(1) ? std::nullopt : std::optional(q.integer(1))};
}

bool RegistryStore::keyRowExists(RegistryDatabase& db, std::int64_t id) {
    return db.query("SELECT 1 FROM keys WHERE id = ?1").bind(1, id).step();
}

void RegistryStore::touch(RegistryDatabase& db, std::int64_t id) {
    db.query("UPDATE keys SET key_stamp = key_stamp + 1 WHERE id = ?1").bind(1, id).run();
    db.query("WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL "
             "SELECT keys.parent FROM keys JOIN up ON keys.id = up.id WHERE keys.parent IS NOT NULL) "
             "UPDATE keys SET tree_stamp = tree_stamp + 1 WHERE id IN (SELECT id FROM up)")
        .bind(1, id)
        .run();
}

void RegistryStore::removeSubtree(RegistryDatabase& db, Hive hive, const std::string& foldedPath) {
    const std::string below = foldedPath + "\\";
    const std::string beyond = foldedPath + "]";
    db.query("DELETE FROM key_values WHERE key IN (SELECT id FROM keys WHERE hive = ?1 AND "
             "(folded = ?2 OR (folded >= ?3 AND folded < ?4)))")
        .bind(1, hiveCode(hive))
        .bind(2, foldedPath)
        .bind(3, below)
        .bind(4, beyond)
        .run();
    db.query("DELETE FROM keys WHERE hive = ?1 AND (folded = ?2 OR (folded >= ?3 AND folded < ?4))")
        .bind(1, hiveCode(hive))
        .bind(2, foldedPath)
        .bind(3, below)
        .bind(4, beyond)
        .run();
}

// --- the process's view -----------------------------------------------------------------
// The pending changes are replayed over the file's rows. A change the writer has committed but
// not yet taken off the list is then applied twice; each change sets what it names to a fixed
// state, so applying a run of them again gives the same view.

std::int64_t RegistryStore::resolved(std::int64_t id) const {
    if (id >= 0) return id;
    const auto made = m_madeIds.find(id);
    return made != m_madeIds.end() ? made->second : id;
}

std::optional<RegistryStore::PathRow> RegistryStore::lookup(Hive hive, const std::string& folded) {
    std::optional<PathRow> row;
    {
        auto q = m_db->query("SELECT id, volatile FROM keys WHERE hive = ?1 AND folded = ?2");
        q.bind(1, hiveCode(hive)).bind(2, folded);
        if (q.step()) row = PathRow{q.integer(0), q.integer(1) != 0};
    }
    for (const Change& change : m_pending) {
        if (change.hive != hive) continue;
        switch (change.kind) {
            case Change::Kind::DeleteKey:
                if (change.folded == folded) row.reset();
                break;
            case Change::Kind::DeleteTree:
                if (covers(change.folded, folded)) row.reset();
                break;
            case Change::Kind::MakeKeys:
                for (const MadeKey& made : change.made)
                    if (made.folded == folded) row = PathRow{made.id, made.isVolatile};
                break;
            case Change::Kind::SetValue:
            case Change::Kind::DeleteValue: break;
        }
    }
    return row;
}

RegistryStore::KeyView RegistryStore::view(const RegistryKey& key, bool withContents) {
    KeyView view;
    const std::int64_t id = resolved(key.m_id);
    if (id >= 0 && keyRowExists(*m_db, id)) {
        view.alive = true;
        if (withContents) {
            auto values = m_db->query("SELECT name, type, data FROM key_values WHERE key = ?1 ORDER BY rowid");
            values.bind(1, id);
            while (values.step()) {
                view.values.push_back({values.text(0), {static_cast<ValueType>(values.integer(1)), values.blob(2)}});
            }
            auto subkeys = m_db->query("SELECT folded, name FROM keys WHERE parent = ?1");
            subkeys.bind(1, id);
            while (subkeys.step()) view.subkeys.emplace(subkeys.text(0), subkeys.text(1));
        }
    }
    const auto named = [&](const std::string& name) {
        const std::string folded = RegistryPath::fold(name);
        return std::find_if(view.values.begin(), view.values.end(),
                            [&](const NamedValue& entry) { return RegistryPath::fold(entry.name) == folded; });
    };
    for (const Change& change : m_pending) {
        if (change.hive != key.m_hive) continue;
        switch (change.kind) {
            case Change::Kind::DeleteKey:
            case Change::Kind::DeleteTree:
                if (change.kind == Change::Kind::DeleteTree ? covers(change.folded, key.m_folded)
                                                             : change.folded == key.m_folded) {
                    view = {};
                } else if (parentOf(change.folded) == key.m_folded) {
                    view.subkeys.erase(change.folded);
                }
                break;
            case Change::Kind::MakeKeys:
                for (const MadeKey& made : change.made) {
                    if (made.folded == key.m_folded && resolved(made.id) == id) {
                        view.alive = true;
                    } else if (view.alive && withContents && parentOf(made.folded) == key.m_folded) {
                        view.subkeys.emplace(made.folded, made.name);
                    }
                }
                break;
            case Change::Kind::SetValue:
                if (view.alive && withContents && resolved(change.key) == id) {
                    const auto found = named(change.name);
                    if (found != view.values.end()) {
                        found->value = change.value;
                    } else {
                        view.values.push_back({change.name, change.value});
                    }
                }
                break;
            case Change::Kind::DeleteValue:
                if (view.alive && withContents && resolved(change.key) == id) {
                    const auto found = named(change.name);
                    if (found != view.values.end()) view.values.erase(found);
                }
                break;
        }
    }
    return view;
}

RegistryKey RegistryStore::keyOf(Hive hive, std::int64_t id, const std::vector<std::string>& components) {
    return RegistryKey(*this, hive, id, RegistryPath::join(components), RegistryPath::foldedPath(components));
}

void RegistryStore::enqueue(Change change) {
    m_pending.push_back(std::move(change));
    ++m_made;
    uncommittedChanges().fetch_add(1, std::memory_order_acq_rel);
    m_changeMade.notify_one();
}

// --- the writer -------------------------------------------------------------------------

void RegistryStore::writeChanges() {
    ::pthread_setname_np(::pthread_self(), "RegistryWriter");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changeMade.wait(lock, [&] { return m_stopping || !m_pending.empty(); });
        if (m_pending.empty()) return;
        // A copy: the change stays in the view until it is in the file.
        Change change = m_pending.front();
        // The keys it names were made by earlier changes, which are committed by now.
        change.key = resolved(change.key);
        lock.unlock();
        std::vector<std::pair<std::int64_t, std::int64_t>> made;
        bool changed = false;
        bool done = false;
        std::string failure;
        // The change leaves the overlay in the step that puts it in the file: no read of this
        // process sees it twice (its change stamps counted in the file and as pending) or not at all.
        const auto commitAndTakeOff = [&](const std::function<void()>& commitNow) {
            std::lock_guard guard(m_mutex);
            commitNow();
            for (const auto& [provisional, row] : made) m_madeIds[provisional] = row;
            m_pending.pop_front();
            ++m_written;
            uncommittedChanges().fetch_sub(1, std::memory_order_acq_rel);
            done = true;
        };
        try {
            changed = commit(change, made, commitAndTakeOff);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (!done) {
            std::lock_guard guard(m_mutex);
            m_pending.pop_front();
            ++m_written;
            uncommittedChanges().fetch_sub(1, std::memory_order_acq_rel);
        }
        m_changeWritten.notify_all();
        if (changed) committed();
        // Checkpoints happen here rather than inside a commit, which holds the readers' lock.
        if (++m_commits >= kCommitsPerCheckpoint) {
            m_commits = 0;
            try {
                m_writeDb->execute("PRAGMA wal_checkpoint(PASSIVE)");
            } catch (const std::system_error&) {
                // Another connection's checkpoint or a reader in the way: the next one catches up.
            }
        }
        if (!failure.empty()) {
            programLog().error("A change to the settings database " + m_file.string() + " was not kept: " + failure);
        }
        lock.lock();
    }
}

bool RegistryStore::commit(const Change& change, std::vector<std::pair<std::int64_t, std::int64_t>>& made,
                           const RegistryDatabase::CommitStep& aroundCommit) {
    RegistryDatabase& db = *m_writeDb;
    bool changed = false;
    const auto hiveName = [&] { return std::string(change.hive == Hive::CurrentUser ? "HKCU\\" : "HKLM\\"); };
    db.write([&] {
        made.clear();
        changed = false;
        switch (change.kind) {
            case Change::Kind::MakeKeys: {
                // Another program may have made some of them meanwhile: those are opened.
                std::optional<std::int64_t> parent;
                std::optional<std::int64_t> firstParent;
                for (const MadeKey& key : change.made) {
                    if (const auto row = findKey(db, change.hive, key.folded)) {
                        made.emplace_back(key.id, row->id);
                        parent = row->id;
                        continue;
                    }
                    if (!parent) {
                        const auto above = findKey(db, change.hive, parentOf(key.folded));
                        if (!above) {
                            throw std::runtime_error("the key above " + hiveName() + key.name +
                                                     " was deleted by another program meanwhile");
                        }
                        parent = above->id;
                    }
                    if (!firstParent) firstParent = parent;
                    auto q = db.query("INSERT INTO keys(hive, parent, folded, name, volatile) "
                                      "VALUES(?1, ?2, ?3, ?4, ?5) RETURNING id");
                    q.bind(1, hiveCode(change.hive))
                        .bind(2, *parent)
                        .bind(3, key.folded)
                        .bind(4, key.name)
                        .bind(5, std::int64_t{key.isVolatile});
                    q.step();
                    parent = q.integer(0);
                    made.emplace_back(key.id, *parent);
                }
                if (firstParent) {
                    touch(db, *firstParent);
                    changed = true;
                }
                break;
            }
            case Change::Kind::DeleteKey: {
                // Gone already is what was asked for.
                const auto row = findKey(db, change.hive, change.folded);
                if (!row || !row->parent) return;
                if (db.query("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1").bind(1, row->id).step()) {
                    throw std::runtime_error("another program made a subkey of " + hiveName() + change.folded +
                                             " before it could be deleted");
                }
                db.query("DELETE FROM key_values WHERE key = ?1").bind(1, row->id).run();
                db.query("DELETE FROM keys WHERE id = ?1").bind(1, row->id).run();
                touch(db, *row->parent);
                changed = true;
                break;
            }
            case Change::Kind::DeleteTree: {
                const auto row = findKey(db, change.hive, change.folded);
                if (!row || !row->parent) return;
                removeSubtree(db, change.hive, change.folded);
                touch(db, *row->parent);
                changed = true;
                break;
            }
            case Change::Kind::SetValue: {
                if (change.key < 0 || !keyRowExists(db, change.key)) {
                    throw std::runtime_error("the value " + change.name + " of " + hiveName() + change.folded +
                                             " has no key: it was deleted by another program");
                }
                db.query("INSERT INTO key_values(key, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                         "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data")
                    .bind(1, change.key)
                    .bind(2, RegistryPath::fold(change.name))
                    .bind(3, change.name)
                    .bind(4, static_cast<std::int64_t>(change.value.type))
                    .bindBlob(5, change.value.data)
                    .run();
                touch(db, change.key);
                changed = true;
                break;
            }
            case Change::Kind::DeleteValue: {
                if (change.key < 0) return;
                const int removed = db.query("DELETE FROM key_values WHERE key = ?1 AND folded = ?2")
                                        .bind(1, change.key)
                                        .bind(2, RegistryPath::fold(change.name))
                                        .run();
                if (removed == 0) return;
                touch(db, change.key);
                changed = true;
                break;
            }
        }
    }, aroundCommit);
    return changed;
}

// --- keys ---------------------------------------------------------------------------------

std::optional<RegistryKey> RegistryStore::openKey(Hive hive, std::string_view path, RegistryView) {
    const auto components = RegistryPath::split(path);
    if (!components) return std::nullopt;
    std::lock_guard guard(m_mutex);
    const auto row = lookup(hive, RegistryPath::foldedPath(*components));
    if (!row) return std::nullopt;
    return keyOf(hive, row->id, *components);
}

bool RegistryStore::keyExists(Hive hive, std::string_view path, RegistryView view) {
    return openKey(hive, path, view).has_value();
}

CreatedKey RegistryStore::createKey(Hive hive, std::string_view path, KeyKind kind, RegistryView) {
    const auto components = RegistryPath::split(path);
    if (!components) return {RegistryStatus::InvalidName, std::nullopt, false};
    std::lock_guard guard(m_mutex);
    if (const auto row = lookup(hive, RegistryPath::foldedPath(*components))) {
        return {RegistryStatus::Ok, keyOf(hive, row->id, *components), false};
    }
    if (m_bReadOnly) return {RegistryStatus::AccessDenied, std::nullopt, false};
    // The deepest key on the way that exists; the hive root always does.
    bool parentVolatile = false;
    std::size_t depth = 0;
    std::vector<std::string> folded{""};  // folded[n]: the path of the first n components
    for (const std::string& component : *components) {
        folded.push_back(folded.back().empty() ? RegistryPath::fold(component)
                                               : folded.back() + "\\" + RegistryPath::fold(component));
    }
    for (std::size_t n = 0; n < components->size(); ++n) {
        const auto row = lookup(hive, folded[n]);
        if (!row) break;
        parentVolatile = row->isVolatile;
        depth = n;
    }
    // Keys made on the way to the named one are persistent, unless they are under a volatile
    // key already: a volatile leaf must not turn "Software" volatile.
    if (parentVolatile && kind == KeyKind::Persistent) return {RegistryStatus::ChildMustBeVolatile, std::nullopt, false};
    Change change{Change::Kind::MakeKeys, hive, {}, 0, {}, {}, {}};
    for (std::size_t n = depth; n < components->size(); ++n) {
        const bool last = n + 1 == components->size();
        change.made.push_back({folded[n + 1], (*components)[n], m_nextProvisional--,
                               last ? kind == KeyKind::Volatile : parentVolatile});
    }
    const std::int64_t id = change.made.back().id;
    enqueue(std::move(change));
    return {RegistryStatus::Ok, keyOf(hive, id, *components), true};
}

RegistryStatus RegistryStore::deleteKey(Hive hive, std::string_view path, RegistryView) {
    const auto components = RegistryPath::split(path);
    if (!components) return RegistryStatus::InvalidName;
    if (m_bReadOnly) return RegistryStatus::AccessDenied;
    std::lock_guard guard(m_mutex);
    const std::string folded = RegistryPath::foldedPath(*components);
    const auto row = lookup(hive, folded);
    if (!row) return RegistryStatus::NotFound;
    if (components->empty()) return RegistryStatus::AccessDenied;
    if (!view(keyOf(hive, row->id, *components), true).subkeys.empty()) return RegistryStatus::HasSubkeys;
    enqueue({Change::Kind::DeleteKey, hive, folded, 0, {}, {}, {}});
    return RegistryStatus::Ok;
}

RegistryStatus RegistryStore::deleteTree(Hive hive, std::string_view path, RegistryView) {
    const auto components = RegistryPath::split(path);
    if (!components) return RegistryStatus::InvalidName;
    if (m_bReadOnly) return RegistryStatus::AccessDenied;
    std::lock_guard guard(m_mutex);
    const std::string folded = RegistryPath::foldedPath(*components);
    if (!lookup(hive, folded)) return RegistryStatus::NotFound;
    if (components->empty()) return RegistryStatus::AccessDenied;
    enqueue({Change::Kind::DeleteTree, hive, folded, 0, {}, {}, {}});
    return RegistryStatus::Ok;
}

// --- values -------------------------------------------------------------------------------

std::optional<RegistryValue> RegistryStore::value(const RegistryKey& key, std::string_view name) {
    if (!RegistryPath::isValidValueName(name)) return std::nullopt;
    std::lock_guard guard(m_mutex);
    if (m_pending.empty()) {
        auto q = m_db->query("SELECT type, data FROM key_values WHERE key = ?1 AND folded = ?2");
        q.bind(1, resolved(key.m_id)).bind(2, RegistryPath::fold(name));
        if (!q.step()) return std::nullopt;
        return RegistryValue{static_cast<ValueType>(q.integer(0)), q.blob(1)};
    }
    const std::string folded = RegistryPath::fold(name);
    for (NamedValue& entry : view(key, true).values) {
        if (RegistryPath::fold(entry.name) == folded) return std::move(entry.value);
    }
    return std::nullopt;
}

RegistryStatus RegistryStore::setValue(const RegistryKey& key, std::string_view name, const RegistryValue& value) {
    if (!RegistryPath::isValidValueName(name)) return RegistryStatus::InvalidName;
    if (m_bReadOnly) return RegistryStatus::AccessDenied;
    std::lock_guard guard(m_mutex);
    if (!view(key, false).alive) return RegistryStatus::KeyDeleted;
    enqueue({Change::Kind::SetValue, key.m_hive, key.m_folded, key.m_id, {}, std::string(name), value});
    return RegistryStatus::Ok;
}

RegistryStatus RegistryStore::deleteValue(const RegistryKey& key, std::string_view name) {
    if (!RegistryPath::isValidValueName(name)) return RegistryStatus::NotFound;
    if (m_bReadOnly) return RegistryStatus::AccessDenied;
    std::lock_guard guard(m_mutex);
    const KeyView seen = view(key, true);
    if (!seen.alive) return RegistryStatus::KeyDeleted;
    const std::string folded = RegistryPath::fold(name);
    if (std::none_of(seen.values.begin(), seen.values.end(),
                     [&](const NamedValue& entry) { return RegistryPath::fold(entry.name) == folded; })) {
        return RegistryStatus::NotFound;
    }
    enqueue({Change::Kind::DeleteValue, key.m_hive, key.m_folded, key.m_id, {}, std::string(name), {}});
    return RegistryStatus::Ok;
}

std::vector<std::string> RegistryStore::subkeyNames(const RegistryKey& key, std::optional<std::size_t> index) {
    std::lock_guard guard(m_mutex);
    if (m_pending.empty()) {
        auto q = m_db->query("SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT ?2 OFFSET ?3");
        q.bind(1, resolved(key.m_id))
            .bind(2, std::int64_t{index ? 1 : -1})
            .bind(3, static_cast<std::int64_t>(index.value_or(0)));
        std::vector<std::string> names;
        while (q.step()) names.push_back(q.text(0));
        return names;
    }
    std::vector<std::string> names;
    for (auto& [folded, name] : view(key, true).subkeys) names.push_back(std::move(name));
    if (!index) return names;
    if (*index >= names.size()) return {};
    return {std::move(names[*index])};
}

std::vector<NamedValue> RegistryStore::values(const RegistryKey& key, std::optional<std::size_t> index) {
    std::lock_guard guard(m_mutex);
    if (m_pending.empty()) {
        auto q = m_db->query(
            "SELECT name, type, data FROM key_values WHERE key = ?1 ORDER BY rowid LIMIT ?2 OFFSET ?3");
        q.bind(1, resolved(key.m_id))
            .bind(2, std::int64_t{index ? 1 : -1})
            .bind(3, static_cast<std::int64_t>(index.value_or(0)));
        std::vector<NamedValue> values;
        while (q.step()) values.push_back({q.text(0), {static_cast<ValueType>(q.integer(1)), q.blob(2)}});
        return values;
    }
    std::vector<NamedValue> values = view(key, true).values;
    if (!index) return values;
    if (*index >= values.size()) return {};
    return {std::move(values[*index])};
}

std::optional<RegistryStore::Stamps> RegistryStore::stamps(const RegistryKey& key) {
    std::lock_guard guard(m_mutex);
    if (!m_pending.empty() && !view(key, false).alive) return std::nullopt;
    std::optional<Stamps> stamps;
    {
        auto q = m_db->query("SELECT key_stamp, tree_stamp FROM keys WHERE id = ?1");
        if (q.bind(1, resolved(key.m_id)).step()) stamps = Stamps{q.integer(0), q.integer(1)};
    }
    if (m_pending.empty()) return stamps;
    // A key the writer has yet to make starts as the writer makes it.
    if (!stamps) stamps = Stamps{0, 0};
    // Each pending change counts where the writer will count it, so this process's watches see
    // its own changes at once and the count stands when the change reaches the file.
    for (const Change& change : m_pending) {
        if (change.hive != key.m_hive) continue;
        const std::string touched = change.kind == Change::Kind::SetValue || change.kind == Change::Kind::DeleteValue
                                        ? change.folded
                                    : change.kind == Change::Kind::MakeKeys ? parentOf(change.made.front().folded)
                                                                            : parentOf(change.folded);
        if (touched == key.m_folded) ++stamps->key;
        if (key.m_folded.empty() || covers(key.m_folded, touched)) ++stamps->subtree;
    }
    return stamps;
}

}  // namespace korvane::platform
