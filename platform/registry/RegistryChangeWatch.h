#pragma once
// Waits for changes under a key of the registry store. The watch starts counting when it is
// made, so a change between making it and waiting is not missed. Changes by this process wake
// a wait at once; so do changes by other processes, through the system's notice of writes to
// the store's file (where that notice cannot be had, the key's change counters are read every
// kPollInterval of the clock).

#include <cstdint>
#include <optional>

#include "platform/system/Clock.h"
#include "platform/registry/RegistryKey.h"

namespace korvane::platform {

enum class ChangeWaitResult {
    Changed,     // a value was set or deleted, or a subkey made or deleted, in the watched scope
    TimedOut,
    Cancelled,
    KeyDeleted,  // the watched key itself is gone
};

class RegistryChangeWatch {
public:
    enum class Scope {
        Key,      // the key's values and its list of direct subkeys
        Subtree,  // anything at or below the key
    };

    static constexpr Clock::Millis kPollInterval{10};
    // With the notice of writes a wait still reads the counters this often, which bounds what
    // a notice lost to the system's limits would cost.
    static constexpr Clock::Millis kNoticedLookInterval{60000};

    RegistryChangeWatch(const RegistryKey& key, Scope scope);
    RegistryChangeWatch(const RegistryChangeWatch&) = delete;
    RegistryChangeWatch& operator=(const RegistryChangeWatch&) = delete;

    // Blocks until a change since the watch was made or since the last wait that reported
    // one, the time-out (nullopt: none), or cancel(). Ends at once when a change is pending.
    ChangeWaitResult wait(std::optional<Clock::Millis> timeout);

    // Ends the current wait and every later one with Cancelled; safe from any thread.
    void cancel();

private:
    friend class RegistryStore;
    // Wakes the waits of this process after the store committed a change.
    static void announceChange();

    // nullopt when the key is gone.
    std::optional<std::int64_t> currentStamp() const;

    RegistryKey m_key;
    Scope m_scope;
    std::optional<std::int64_t> m_seen;
    bool m_cancelled = false;  // guarded by the process-wide wait mutex
};

}  // namespace korvane::platform
