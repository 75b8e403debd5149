#pragma once
// The suite's registry: the two hives HKCU and HKLM in one SQLite file in the suite root,
// shared by every process of the suite. Safe to use from any thread.
//
// A change (a key made or deleted, a value set or deleted) never waits for the file: it is
// checked against what the process sees, answered, and handed to the store's writer, a thread
// that owns the write connection and commits the changes one transaction each, in the order they
// were made. Until then every read of the process (values, enumerations, existence, change
// stamps' key) sees the change in an overlay of pending changes; other processes see it once it
// is committed, and their change watches fire then. A change the writer cannot commit (another
// program holding the file past RegistryDatabase::kBusyDeadline, a full disk, the key deleted by
// another program meanwhile) is written to the program's event log: its caller was answered
// already and cannot be told. Whoever needs a change in the file itself (before another program
// starts, before another connection reads the file, before the process ends) calls flush();
// starting a program and ending the process do so themselves (flushAll).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/registry/RegistryDatabase.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryValue.h"
#include "platform/sync/SharedMemory.h"

namespace korvane::platform {

struct CreatedKey {
    RegistryStatus status = RegistryStatus::Ok;
    std::optional<RegistryKey> key;  // set when status is Ok
    bool created = false;            // true when the call made the key, false when it existed
};

class RegistryStore {
public:
    static constexpr const char* kFileName = "registry.sqlite";
    // The file in the run directory that tells one run of the suite from the next.
    static constexpr const char* kRunMarkerName = "registry-run";

    // The store of the current suite (SuiteRoot::path() / kFileName), one per root per process.
    static RegistryStore& instance();

    // Opens or creates the file. The first store opened on a run directory without a marker
    // clears every volatile key and writes the marker. A file that is no database or does not
    // hold together is renamed "<name>.damaged-<time>" (kept, never written into), the program's
    // event log says so, and a new file is made.
    RegistryStore(const std::filesystem::path& file, const std::filesystem::path& runDirectory);
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Another machine's hive is not reachable: Ok for an empty name, ".", "localhost" or this
    // machine's host name (with or without a leading "\\", any case), MachineUnreachable for
    // any other.
    static RegistryStatus connect(std::string_view machineName);

    // nullopt when the key does not exist or the path is invalid. The path "" is the hive root.
    std::optional<RegistryKey> openKey(Hive hive, std::string_view path,
                                       RegistryView view = RegistryView::Default);
    // Opens the key, creating it with the given kind when missing. Missing keys on the way
    // are made persistent (volatile below a volatile key). An existing key keeps its kind.
    // A persistent key cannot be made below a volatile one: ChildMustBeVolatile.
    CreatedKey createKey(Hive hive, std::string_view path, KeyKind kind = KeyKind::Persistent,
                         RegistryView view = RegistryView::Default);
    bool keyExists(Hive hive, std::string_view path, RegistryView view = RegistryView::Default);

    // Deletes the key and its values; HasSubkeys when it has subkeys, AccessDenied for a root.
    RegistryStatus deleteKey(Hive hive, std::string_view path, RegistryView view = RegistryView::Default);
    // Deletes the key with all its subkeys and values.
    RegistryStatus deleteTree(Hive hive, std::string_view path, RegistryView view = RegistryView::Default);

    const std::filesystem::path& file() const { return m_file; }
    // The file can be read but not written (a read-only file or folder): its settings are read,
    // every change is refused with AccessDenied (a key that exists still opens through
    // createKey), and the program's event log said so when the store opened.
    bool isReadOnly() const { return m_bReadOnly; }

    // How many changes every process of the suite has committed to this store's file, plus the
    // changes this process has made through this store. It moves once a change is there to read
    // (for this process's own changes: when they are made, and again when committed), so while it
    // stands a read gives what it gave after the count was last looked at. nullopt when the count
    // cannot be shared (the system refused its block): then only a read tells.
    std::optional<std::uint64_t> changeCount() const;

    // Blocks until every change made through this store before the call is committed to the file
    // (or has failed there and been logged), so other processes and connections read it.
    void flush();
    // Likewise for at most bound; false when changes were still waiting.
    bool flush(std::chrono::milliseconds bound);
    // flush(bound) of every store of the process (bound for all of them together): before a
    // program is started, and at exit. False when changes were still waiting.
    static bool flushAll(std::chrono::milliseconds bound);
    // True while a change made through any store of the process waits for its writer: whoever
    // tells another process to read the settings flushes first (the message bus does so for
    // its posts and sends), so that the reader finds what it was told of. Never waits.
    static bool anyUncommitted();
    // How long the process's end, or the start of a program, waits for the process's changes to
    // reach the file: as long as one change may wait for another program's lock.
    static constexpr std::chrono::milliseconds kFlushBound{15000};

private:
    friend class RegistryKey;
    friend class RegistryChangeWatch;

    struct KeyRow {
        std::int64_t id;
        std::optional<std::int64_t> parent;
    };
    struct Stamps {
        std::int64_t key;      // changes of the key's values and of its list of subkeys
        std::int64_t subtree;  // changes anywhere in the key's subtree, itself included
    };

    struct PathRow {
        std::int64_t id;
        bool isVolatile;
    };
    struct MadeKey {
        std::string folded;
        std::string name;
        std::int64_t id;  // provisional (below zero) until the writer made it
        bool isVolatile;
    };
    // One change waiting for the writer.
    struct Change {
        enum class Kind { MakeKeys, DeleteKey, DeleteTree, SetValue, DeleteValue } kind;
        Hive hive;
        std::string folded;         // DeleteKey, DeleteTree: the key; SetValue, DeleteValue: the key's path
        std::int64_t key = 0;       // SetValue, DeleteValue: the key's id, perhaps provisional
        std::vector<MadeKey> made;  // MakeKeys: the keys missing on the way, outermost first
        std::string name;           // SetValue, DeleteValue
        RegistryValue value;        // SetValue
    };
    // A key as this process sees it: the file with the pending changes over it.
    struct KeyView {
        bool alive = false;
        std::vector<NamedValue> values;            // in enumeration order
        std::map<std::string, std::string> subkeys;  // folded path -> name, in enumeration order
    };

    // On the given connection, the file alone.
    static std::optional<KeyRow> findKey(RegistryDatabase& db, Hive hive, const std::string& foldedPath);
    static bool keyRowExists(RegistryDatabase& db, std::int64_t id);
    static void touch(RegistryDatabase& db, std::int64_t id);
    static void removeSubtree(RegistryDatabase& db, Hive hive, const std::string& foldedPath);
    void clearVolatileKeys(const std::filesystem::path& runDirectory);
    // Opens the file and checks that it holds together before the schema is written.
    void open();
    // A file that holds tables is the store's only with the store's tables and columns and
    // nothing else of that kind: otherwise it throws, as for a file that is no database.
    void checkLayout();
    // Renames the damaged file (and its journal) aside with a time stamp and says so in the log.
    void keepDamaged(const std::string& reason);

    // With m_mutex held: the view of this process, the file's rows and the pending changes.
    std::int64_t resolved(std::int64_t id) const;
    std::optional<PathRow> lookup(Hive hive, const std::string& folded);
    KeyView view(const RegistryKey& key, bool withContents);
    RegistryKey keyOf(Hive hive, std::int64_t id, const std::vector<std::string>& components);
    void enqueue(Change change);

    std::optional<RegistryValue> value(const RegistryKey& key, std::string_view name);
    RegistryStatus setValue(const RegistryKey& key, std::string_view name, const RegistryValue& value);
    RegistryStatus deleteValue(const RegistryKey& key, std::string_view name);
    std::vector<std::string> subkeyNames(const RegistryKey& key, std::optional<std::size_t> index);
    std::vector<NamedValue> values(const RegistryKey& key, std::optional<std::size_t> index);
    std::optional<Stamps> stamps(const RegistryKey& key);

    // The writer thread's loop, and one change committed on m_writeDb: true when the file changed.
    // made receives the provisional ids of MakeKeys with the rows they name.
    void writeChanges();
    bool commit(const Change& change, std::vector<std::pair<std::int64_t, std::int64_t>>& made,
                const RegistryDatabase::CommitStep& aroundCommit);

    // After a change has been committed: counted for every process, and this process's change
    // watches woken.
    void committed();

    std::filesystem::path m_file;
    std::optional<SharedMemory> m_changes;  // the suite-wide change count of m_file
    mutable std::mutex m_mutex;  // guards m_db and the pending changes
    std::unique_ptr<RegistryDatabase> m_db;       // reads
    std::unique_ptr<RegistryDatabase> m_writeDb;  // the writer's; null for a file that cannot be written
    bool m_bReadOnly = false;
    std::deque<Change> m_pending;                    // made, not yet committed; the front is being written
    std::map<std::int64_t, std::int64_t> m_madeIds;  // provisional id -> the row the writer made
    std::int64_t m_nextProvisional = -1;
    std::uint64_t m_made = 0;     // changes handed to the writer
    std::uint64_t m_written = 0;  // of those, committed or failed
    std::uint64_t m_commits = 0;  // the writer's, since its last checkpoint
    bool m_stopping = false;
    std::condition_variable m_changeMade;
    std::condition_variable m_changeWritten;
    std::thread m_writer;
};

}  // namespace korvane::platform
