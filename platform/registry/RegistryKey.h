#pragma once
// An opened key of the registry store: a cheap handle naming one key. It stays bound to that key: once the key is deleted its reads find
// nothing and its writes answer KeyDeleted, even when a key of the same path is made again.
// The store must outlive its keys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegistryValue.h"

namespace korvane::platform {

class RegistryStore;

enum class Hive { CurrentUser, LocalMachine };

// Accepted wherever a key is opened. Every program of the suite is one native build, so the
// views share one set of keys (see docs/platform.md).
enum class RegistryView { Default = 0, Bits64 = 1, Bits32 = 2 };

enum class KeyKind {
    Persistent,
    Volatile,  // cleared with its subtree when the suite's run directory is new
};

// Expected outcomes of the store's operations.
enum class RegistryStatus {
    Ok,
    NotFound,             // no such key or value
    HasSubkeys,           // a plain key delete of a key that has subkeys
    InvalidName,          // a name too long or holding a zero byte
    KeyDeleted,           // the opened key has been deleted meanwhile
    ChildMustBeVolatile,  // a persistent key asked for under a volatile one
    AccessDenied,         // the hive root itself cannot be deleted
    MachineUnreachable,   // another machine's hive
};

const char* toString(RegistryStatus status);

class RegistryKey {
public:
    Hive hive() const { return m_hive; }
    // The path as the caller spelled it, without empty components.
    const std::string& path() const { return m_path; }

    // nullopt when the value (or the key) does not exist.
    std::optional<RegistryValue> value(std::string_view name) const;
    // Ok, KeyDeleted or InvalidName. An existing value keeps the spelling of its name and its
    // place in the enumeration.
    RegistryStatus setValue(std::string_view name, const RegistryValue& value) const;
    // Ok, NotFound or KeyDeleted.
    RegistryStatus deleteValue(std::string_view name) const;

    // Subkeys are listed in the order of their names ignoring case, values in the order they
    // were first set. An index past the end gives nullopt.
    std::optional<std::string> subkeyName(std::size_t index) const;
    std::optional<NamedValue> valueAt(std::size_t index) const;
    std::vector<std::string> subkeyNames() const;
    std::vector<std::string> valueNames() const;
    std::vector<NamedValue> values() const;

    // false once the key has been deleted.
    bool exists() const;

private:
    friend class RegistryStore;
    friend class RegistryChangeWatch;
    RegistryKey(RegistryStore& store, Hive hive, std::int64_t id, std::string path, std::string folded)
        : m_store(&store), m_hive(hive), m_id(id), m_path(std::move(path)), m_folded(std::move(folded)) {}

    RegistryStore* m_store;
    Hive m_hive;
    // The key's row; below zero while the store's writer has yet to make it (the store maps it).
    std::int64_t m_id;
    std::string m_path;
    std::string m_folded;  // RegistryPath::foldedPath of the path: how pending changes name the key
};

}  // namespace korvane::platform
