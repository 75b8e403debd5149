#include "platform/registry/RegistryChangeWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>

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
    // Never destroyed: the thread that notices other processes' writes may still use it as
    // the process ends.
    static auto* instance = new ChangeSignal;
    return *instance;
}

void wakeWaits() {
    ChangeSignal& s = signal();
    {
        std::lock_guard guard(s.mutex);
        ++s.generation;
    }
    s.cv.notify_all();
}

// Another process's commit writes the store's file or its write-ahead log: one thread of the
// process sleeps on the system's notice of such writes in the folders of the stores waited on,
// and wakes the waits, which then read their keys' counters. Where the notice cannot be had the
// waits look every kPollInterval instead.
class OtherProcessWrites {
public:
    // Makes sure the writes of the store's file are noticed; false when they cannot be.
    bool watch(const std::filesystem::path& file) {
        std::lock_guard guard(m_mutex);
        if (m_pid != ::getpid()) {
            // New in this process (or in a child forked from it, which has no thread): start over.
            if (m_fd >= 0) ::close(m_fd);
            m_fd = ::inotify_init1(IN_CLOEXEC);
            m_pid = ::getpid();
            m_folders.clear();
            if (m_fd < 0) return false;
            std::thread([fd = m_fd] { Listen(fd); }).detach();
        }
        if (m_fd < 0) return false;
        const std::string folder = file.parent_path().string();
        if (m_folders.contains(folder)) return true;
        constexpr std::uint32_t kWrites = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE;
        if (::inotify_add_watch(m_fd, folder.c_str(), kWrites) < 0) return false;
        m_folders.insert(folder);
        return true;
    }

private:
    static void Listen(int fd) {
        alignas(inotify_event) std::array<char, 4096> buffer;
        for (;;) {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            bool store = false;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                const bool lost = (event->mask & IN_Q_OVERFLOW) != 0;
                store = store || lost ||
                        (event->len > 0 && std::strncmp(event->name, RegistryStore::kFileName,
                                                        std::strlen(RegistryStore::kFileName)) == 0);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
            if (store) wakeWaits();
        }
    }

    std::mutex m_mutex;
    pid_t m_pid = 0;
    int m_fd = -1;
    std::set<std::string> m_folders;
};

OtherProcessWrites& otherProcessWrites() {
    // Never destroyed: its thread may still be reading when the process ends.
    static auto* instance = new OtherProcessWrites;
    return *instance;
}

}  // namespace

RegistryChangeWatch::RegistryChangeWatch(const RegistryKey& key, Scope scope)
    : m_key(key), m_scope(scope), m_seen(currentStamp()) {}

void RegistryChangeWatch::announceChange() { wakeWaits(); }

std::optional<std::int64_t> RegistryChangeWatch::currentStamp() const {
    const auto stamps = m_key.m_store->stamps(m_key);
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
    const bool noticed = otherProcessWrites().watch(m_key.m_store->file());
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
        const std::uint64_t pollAt = now + static_cast<std::uint64_t>((noticed ? kNoticedLookInterval : kPollInterval).count());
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
