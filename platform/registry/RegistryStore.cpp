#include "platform/registry/RegistryStore.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <random>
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

RegistryStore::~RegistryStore() = default;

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
            removeSubtree(key.hive, key.folded);
            touch(key.parent);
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
    return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(m_changes->data()))
        .load(std::memory_order_acquire);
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

// --- keys ---------------------------------------------------------------------------------

std::optional<RegistryStore::KeyRow> RegistryStore::findKey(Hive hive, const std::string& foldedPath) {
    auto q = m_db->query("SELECT id, parent FROM keys WHERE hive = ?1 AND folded = ?2");
    q.bind(1, hiveCode(hive)).bind(2, foldedPath);
    if (!q.step()) return std::nullopt;
    return KeyRow{q.integer(0), q.isNull(1) ? std::nullopt : std::optional(q.integer(1))};
}

bool RegistryStore::keyRowExists(std::int64_t id) {
    return m_db->query("SELECT 1 FROM keys WHERE id = ?1").bind(1, id).step();
}

void RegistryStore::touch(std::int64_t id) {
    m_db->query("UPDATE keys SET key_stamp = key_stamp + 1 WHERE id = ?1").bind(1, id).run();
    m_db->query("WITH RECURSIVE up(id) AS (SELECT ?1 UNION ALL "
                "SELECT keys.parent FROM keys JOIN up ON keys.id = up.id WHERE keys.parent IS NOT NULL) "
                "UPDATE keys SET tree_stamp = tree_stamp + 1 WHERE id IN (SELECT id FROM up)")
        .bind(1, id)
        .run();
}

void RegistryStore::removeSubtree(Hive hive, const std::string& foldedPath) {
    const std::string below = foldedPath + "\\";
    const std::string beyond = foldedPath + "]";
    m_db->query("DELETE FROM key_values WHERE key IN (SELECT id FROM keys WHERE hive = ?1 AND "
                "(folded = ?2 OR (folded >= ?3 AND folded < ?4)))")
        .bind(1, hiveCode(hive))
        .bind(2, foldedPath)
        .bind(3, below)
        .bind(4, beyond)
        .run();
    m_db->query("DELETE FROM keys WHERE hive = ?1 AND (folded = ?2 OR (folded >= ?3 AND folded < ?4))")
        .bind(1, hiveCode(hive))
        .bind(2, foldedPath)
        .bind(3, below)
        .bind(4, beyond)
        .run();
}

std::optional<RegistryKey> RegistryStore::openKey(Hive hive, std::string_view path, RegistryView) {
    const auto components = RegistryPath::split(path);
    if (!components) return std::nullopt;
    std::lock_guard guard(m_mutex);
    const auto row = findKey(hive, RegistryPath::foldedPath(*components));
    if (!row) return std::nullopt;
    return RegistryKey(*this, hive, row->id, RegistryPath::join(*components));
}

bool RegistryStore::keyExists(Hive hive, std::string_view path, RegistryView view) {
    return openKey(hive, path, view).has_value();
}

CreatedKey RegistryStore::createKey(Hive hive, std::string_view path, KeyKind kind, RegistryView) {
    const auto components = RegistryPath::split(path);
    if (!components) return {RegistryStatus::InvalidName, std::nullopt, false};
    CreatedKey result;
    std::int64_t id = 0;
    if (m_bReadOnly) {
        std::lock_guard guard(m_mutex);
        const auto row = findKey(hive, RegistryPath::foldedPath(*components));
        if (!row) return {RegistryStatus::AccessDenied, std::nullopt, false};
        return {RegistryStatus::Ok, RegistryKey(*this, hive, row->id, RegistryPath::join(*components)), false};
    }
    {
        std::lock_guard guard(m_mutex);
        m_db->write([&] {
            result = {};
            if (const auto row = findKey(hive, RegistryPath::foldedPath(*components))) {
                id = row->id;
                return;
            }
            // The deepest key on the way that exists; the hive root always does.
            std::int64_t parent = 0;
            bool parentVolatile = false;
            std::size_t depth = 0;
            for (std::size_t n = 0; n < components->size(); ++n) {
                const std::vector<std::string> prefix(components->begin(),
                                                      components->begin() + static_cast<std::ptrdiff_t>(n));
                auto q = m_db->query("SELECT id, volatile FROM keys WHERE hive = ?1 AND folded = ?2");
                q.bind(1, hiveCode(hive)).bind(2, RegistryPath::foldedPath(prefix));
                if (!q.step()) break;
                parent = q.integer(0);
                parentVolatile = q.integer(1) != 0;
                depth = n;
            }
            // Keys made on the way to the named one are persistent, unless they are under a
            // volatile key already: a volatile leaf must not turn "Software" volatile.
            if (parentVolatile && kind == KeyKind::Persistent) {
                result.status = RegistryStatus::ChildMustBeVolatile;
                return;
            }
            const std::int64_t firstParent = parent;
            for (std::size_t n = depth; n < components->size(); ++n) {
                const std::vector<std::string> prefix(components->begin(),
                                                      components->begin() + static_cast<std::ptrdiff_t>(n + 1));
                auto q = m_db->query("INSERT INTO keys(hive, parent, folded, name, volatile) "
                                     "VALUES(?1, ?2, ?3, ?4, ?5) RETURNING id");
                q.bind(1, hiveCode(hive))
                    .bind(2, parent)
                    .bind(3, RegistryPath::foldedPath(prefix))
                    .bind(4, (*components)[n])
                    .bind(5, std::int64_t{n + 1 == components->size() ? kind == KeyKind::Volatile
                                                                        : parentVolatile});
                q.step();
                parent = q.integer(0);
            }
            touch(firstParent);
            id = parent;
            result.created = true;
        });
    }
    if (result.status != RegistryStatus::Ok) return result;
    if (result.created) committed();
    result.key = RegistryKey(*this, hive, id, RegistryPath::join(*components));
    return result;
}

RegistryStatus RegistryStore::deleteKey(Hive hive, std::string_view path, RegistryView) {
    const auto components = RegistryPath::split(path);
    if (!components) return RegistryStatus::InvalidName;
    if (m_bReadOnly) return RegistryStatus::AccessDenied;
    RegistryStatus status = RegistryStatus::Ok;
    {
        std::lock_guard guard(m_mutex);
        m_db->write([&] {
            const auto row = findKey(hive, RegistryPath::foldedPath(*components));
            if (!row) {
                status = RegistryStatus::NotFound;
            } else if (!row->parent) {
                status = RegistryStatus::AccessDenied;
            } else if (m_db->query("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1").bind(1, row->id).step()) {
                status = RegistryStatus::HasSubkeys;
            } else {
                m_db->query("DELETE FROM key_values WHERE key = ?1").bind(1, row->id).run();
                m_db->query("DELETE FROM keys WHERE id = ?1").bind(1, row->id).run();
                touch(*row->parent);
                status = RegistryStatus::Ok;
            }
        });
    }
    if (status == RegistryStatus::Ok) committed();
    return status;
}

RegistryStatus RegistryStore::deleteTree(Hive hive, std::string_view path, RegistryView) {
    const auto components = RegistryPath::split(path);
    if (!components) return RegistryStatus::InvalidName;
    if (m_bReadOnly) return RegistryStatus::AccessDenied;
    RegistryStatus status = RegistryStatus::Ok;
    {
        std::lock_guard guard(m_mutex);
        m_db->write([&] {
            const std::string folded = RegistryPath::foldedPath(*components);
            const auto row = findKey(hive, folded);
            if (!row) {
                status = RegistryStatus::NotFound;
            } else if (!row->parent) {
                status = RegistryStatus::AccessDenied;
            } else {
                removeSubtree(hive, folded);
                touch(*row->parent);
                status = RegistryStatus::Ok;
            }
        });
    }
    if (status == RegistryStatus::Ok) committed();
    return status;
}

// --- values -------------------------------------------------------------------------------

std::optional<RegistryValue> RegistryStore::value(std::int64_t key, std::string_view name) {
    if (!RegistryPath::isValidValueName(name)) return std::nullopt;
    std::lock_guard guard(m_mutex);
    auto q = m_db->query("SELECT type, data FROM key_values WHERE key = ?1 AND folded = ?2");
    q.bind(1, key).bind(2, RegistryPath::fold(name));
    if (!q.step()) return std::nullopt;
    return RegistryValue{static_cast<ValueType>(q.integer(0)), q.blob(1)};
}

RegistryStatus RegistryStore::setValue(std::int64_t key, std::string_view name, const RegistryValue& value) {
    if (!RegistryPath::isValidValueName(name)) return RegistryStatus::InvalidName;
    if (m_bReadOnly) return RegistryStatus::AccessDenied;
    RegistryStatus status = RegistryStatus::Ok;
    {
        std::lock_guard guard(m_mutex);
        m_db->write([&] {
            if (!keyRowExists(key)) {
                status = RegistryStatus::KeyDeleted;
                return;
            }
            m_db->query("INSERT INTO key_values(key, folded, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
                        "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data")
                .bind(1, key)
                .bind(2, RegistryPath::fold(name))
                .bind(3, name)
                .bind(4, static_cast<std::int64_t>(value.type))
                .bindBlob(5, value.data)
                .run();
            touch(key);
            status = RegistryStatus::Ok;
        });
    }
    if (status == RegistryStatus::Ok) committed();
    return status;
}

RegistryStatus RegistryStore::deleteValue(std::int64_t key, std::string_view name) {
    if (!RegistryPath::isValidValueName(name)) return RegistryStatus::NotFound;
    if (m_bReadOnly) return RegistryStatus::AccessDenied;
    RegistryStatus status = RegistryStatus::Ok;
    {
        std::lock_guard guard(m_mutex);
        m_db->write([&] {
            if (!keyRowExists(key)) {
                status = RegistryStatus::KeyDeleted;
                return;
            }
            const int removed = m_db->query("DELETE FROM key_values WHERE key = ?1 AND folded = ?2")
                                    .bind(1, key)
                                    .bind(2, RegistryPath::fold(name))
                                    .run();
            if (removed == 0) {
                status = RegistryStatus::NotFound;
                return;
            }
            touch(key);
            status = RegistryStatus::Ok;
        });
    }
    if (status == RegistryStatus::Ok) committed();
    return status;
}

std::vector<std::string> RegistryStore::subkeyNames(std::int64_t key, std::optional<std::size_t> index) {
    std::lock_guard guard(m_mutex);
    auto q = m_db->query("SELECT name FROM keys WHERE parent = ?1 ORDER BY folded LIMIT ?2 OFFSET ?3");
    q.bind(1, key).bind(2, std::int64_t{index ? 1 : -1}).bind(3, static_cast<std::int64_t>(index.value_or(0)));
    std::vector<std::string> names;
    while (q.step()) names.push_back(q.text(0));
    return names;
}

std::vector<NamedValue> RegistryStore::values(std::int64_t key, std::optional<std::size_t> index) {
    std::lock_guard guard(m_mutex);
    auto q = m_db->query("SELECT name, type, data FROM key_values WHERE key = ?1 ORDER BY rowid LIMIT ?2 OFFSET ?3");
    q.bind(1, key).bind(2, std::int64_t{index ? 1 : -1}).bind(3, static_cast<std::int64_t>(index.value_or(0)));
    std::vector<NamedValue> values;
    while (q.step()) values.push_back({q.text(0), {static_cast<ValueType>(q.integer(1)), q.blob(2)}});
    return values;
}

std::optional<RegistryStore::Stamps> RegistryStore::stamps(std::int64_t key) {
    std::lock_guard guard(m_mutex);
    auto q = m_db->query("SELECT key_stamp, tree_stamp FROM keys WHERE id = ?1");
    if (!q.bind(1, key).step()) return std::nullopt;
    return Stamps{q.integer(0), q.integer(1)};
}

}  // namespace korvane::platform
