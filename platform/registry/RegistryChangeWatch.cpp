#include "platform/registry/RegistryChangeWatch.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "platform/registry/RegistryStore.h"

namespace korvane::platform {

namespace {

// One signal for every watch of the process: changes are rare and waits few, so waking all
// of them to look at their own counters costs less than keeping a list of them.
struct ChangeSignal {
    std::mutex mutex;
    std::condition_variable cv;
    std::uint64_t generation = 0;
};

ChangeSignal& signal() {
    static ChangeSignal instance;
    return instance;
}

}  // namespace

RegistryChangeWatch::RegistryChangeWatch(const RegistryKey& key, Scope scope)
    : m_key(key), m_scope(scope), m_seen(currentStamp()) {}

void RegistryChangeWatch::announceChange() {
    ChangeSignal& s = signal();
    {
        std::lock_guard guard(s.mutex);
        ++s.generation;
    }
    s.cv.notify_all();
}

std::optional<std::int64_t> RegistryChangeWatch::currentStamp() const {
    const auto stamps = m_key.m_store->stamps(m_key.m_id);
    if (!stamps) return std::nullopt;
    return m_scope == Scope::Key ? stamps->key : stamps->subtree;
}

ChangeWaitResult RegistryChangeWatch::wait(std::optional<Clock::Millis> timeout) {
    Clock& clock = Clock::instance();
    constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t deadline =
        timeout ? clock.uptimeMs() + static_cast<std::uint64_t>(std::max<std::int64_t>(timeout->count(), 0))
                : kNever;
    ChangeSignal& s = signal();
    for (;;) {
        std::uint64_t generation;
        {
            std::lock_guard guard(s.mutex);
            if (m_cancelled) return ChangeWaitResult::Cancelled;
            generation = s.generation;
        }
        // Read after taking the generation: a change committed after this read moves the
        // generation, so the wait below cannot sleep through it.
        const auto stamp = currentStamp();
        if (!stamp || !m_seen) return ChangeWaitResult::KeyDeleted;
        if (*stamp != *m_seen) {
            m_seen = stamp;
            return ChangeWaitResult::Changed;
        }
        std::unique_lock lock(s.mutex);
        const std::uint64_t now = clock.uptimeMs();
        if (now >= deadline) return ChangeWaitResult::TimedOut;
        const std::uint64_t pollAt = now + static_cast<std::uint64_t>(kPollInterval.count());
        clock.waitUntil(s.cv, lock, std::min(deadline, pollAt),
                        [&] { return m_cancelled || s.generation != generation; });
    }
}

void RegistryChangeWatch::cancel() {
    ChangeSignal& s = signal();
    {
        std::lock_guard guard(s.mutex);
        m_cancelled = true;
    }
    s.cv.notify_all();
}

}  // namespace korvane::platform
