#pragma once
// The suite's registry: the two hives HKCU and HKLM in one SQLite file in the suite root,
// shared by every process of the suite. Each operation is one transaction, so writers in
// several processes at once lose nothing. Safe to use from any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryValue.h"
#include "platform/sync/SharedMemory.h"

namespace korvane::platform {

class RegistryDatabase;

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

    // How many changes every process of the suite has committed to this store's file. It moves
    // once a change is there to read, so while it stands a read gives what it gave after the
    // count was last looked at. nullopt when the count cannot be shared (the system refused its
    // block): then only a read tells.
    std::optional<std::uint64_t> changeCount() const;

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

    std::optional<KeyRow> findKey(Hive hive, const std::string& foldedPath);
    bool keyRowExists(std::int64_t id);
    void touch(std::int64_t id);
    void removeSubtree(Hive hive, const std::string& foldedPath);
    void clearVolatileKeys(const std::filesystem::path& runDirectory);
    // Opens the file and checks that it holds together before the schema is written.
    void open();
    // A file that holds tables is the store's only with the store's tables and columns and
    // nothing else of that kind: otherwise it throws, as for a file that is no database.
    void checkLayout();
    // Renames the damaged file (and its journal) aside with a time stamp and says so in the log.
    void keepDamaged(const std::string& reason);

    std::optional<RegistryValue> value(std::int64_t key, std::string_view name);
    RegistryStatus setValue(std::int64_t key, std::string_view name, const RegistryValue& value);
    RegistryStatus deleteValue(std::int64_t key, std::string_view name);
    std::vector<std::string> subkeyNames(std::int64_t key, std::optional<std::size_t> index);
    std::vector<NamedValue> values(std::int64_t key, std::optional<std::size_t> index);
    std::optional<Stamps> stamps(std::int64_t key);

    // After a change has been committed: counted for every process, and this process's change
    // watches woken.
    void committed();

    std::filesystem::path m_file;
    std::optional<SharedMemory> m_changes;  // the suite-wide change count of m_file
    std::mutex m_mutex;  // guards m_db
    std::unique_ptr<RegistryDatabase> m_db;
    bool m_bReadOnly = false;
};

}  // namespace korvane::platform
