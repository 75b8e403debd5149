#include "platform/sync/NamedEvent.h"

#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

namespace korvane::platform {

namespace {

// The shared block: the state word is what waiters sleep on (0 clear, 1 set).
struct EventBlock {
    std::uint32_t state;
    std::uint32_t manualReset;
};

std::atomic_ref<std::uint32_t> atomicWord(std::uint32_t* word) { return std::atomic_ref<std::uint32_t>(*word); }

#if defined(__SANITIZE_THREAD__)
extern "C" {
void __tsan_acquire(void* address);
void __tsan_release(void* address);
}

// Two views of one named event in a process (a program that holds both ends of a memory
// channel, as tests do) map its word at different addresses, so ThreadSanitizer cannot see that
// they order each other. Each name has one key per process that setting releases and taking
// (or seeing the event set) acquires, as the shared word does.
void* syncKey(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<char>> keys;
    std::lock_guard lock(mutex);
    std::unique_ptr<char>& key = keys[name];
    if (!key) key = std::make_unique<char>();
    return key.get();
}
void released(const std::string& name) { __tsan_release(syncKey(name)); }
void acquired(const std::string& name) { __tsan_acquire(syncKey(name)); }
#else
void released(const std::string&) {}
void acquired(const std::string&) {}
#endif

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

timespec toTimespec(std::chrono::milliseconds span) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(span.count() / 1000);
    ts.tv_nsec = static_cast<long>((span.count() % 1000) * 1000000);
    return ts;
}

// Returns when the word is no longer 0, on a wake, a signal or after block; the caller looks
// at the state again in every case.
void futexWaitWhileClear(std::uint32_t* word, std::optional<std::chrono::milliseconds> block) {
    timespec relative{};
    if (block) relative = toTimespec(*block);
    // Shared (not private) futex: the word is in memory mapped by several processes.
    const long rc = ::syscall(SYS_futex, word, FUTEX_WAIT, 0u, block ? &relative : nullptr, nullptr, 0);
    if (rc != 0 && errno != EAGAIN && errno != EINTR && errno != ETIMEDOUT) throwErrno("futex wait");
}

void futexWaitWhileAllClear(std::span<std::uint32_t* const> words,
                            std::optional<std::chrono::milliseconds> block) {
    std::array<futex_waitv, Event::kMaxWaitObjects> waiters{};
    for (std::size_t i = 0; i < words.size(); ++i) {
        waiters[i].val = 0;
        waiters[i].uaddr = reinterpret_cast<std::uintptr_t>(words[i]);
        waiters[i].flags = FUTEX_32;
    }
    timespec until{};
    if (block) {
        ::clock_gettime(CLOCK_MONOTONIC, &until);
        const timespec span = toTimespec(*block);
        until.tv_sec += span.tv_sec;
        until.tv_nsec += span.tv_nsec;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
    }
    const long rc = ::syscall(SYS_futex_waitv, waiters.data(), static_cast<unsigned>(words.size()), 0u,
                              block ? &until : nullptr, CLOCK_MONOTONIC);
    if (rc >= 0 || errno == EAGAIN || errno == EINTR || errno == ETIMEDOUT) return;
    if (errno == ENOSYS) {
        throw std::system_error(errno, std::generic_category(),
                                "waiting on several named events needs Linux 5.16 or later");
    }
    throwErrno("futex_waitv");
}

}  // namespace

NamedEvent::NamedEvent(SharedMemory block) : m_block(std::move(block)) {}

NamedEvent NamedEvent::create(std::string_view name, ResetMode mode, bool initiallySet) {
    const auto initialise = [mode, initiallySet](std::byte* data) {
        auto* block = reinterpret_cast<EventBlock*>(data);
        block->manualReset = mode == ResetMode::Manual ? 1 : 0;
        block->state = initiallySet ? 1 : 0;
    };
    return NamedEvent(*SharedMemory::attach(SharedMemory::Kind::Event, name, sizeof(EventBlock), true,
                                            initialise));
}

std::optional<NamedEvent> NamedEvent::open(std::string_view name) {
    std::optional<SharedMemory> block =
        SharedMemory::attach(SharedMemory::Kind::Event, name, sizeof(EventBlock), false, nullptr);
    if (!block) return std::nullopt;
    return NamedEvent(std::move(*block));
}

bool NamedEvent::remove(std::string_view name) {
    const std::string object = SharedMemory::objectName(SharedMemory::Kind::Event, name);
    if (::shm_unlink(object.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    throwErrno("shm_unlink");
}

std::uint32_t* NamedEvent::stateWord() const {
    return &reinterpret_cast<EventBlock*>(m_block.data())->state;
}

ResetMode NamedEvent::mode() const {
    return reinterpret_cast<const EventBlock*>(m_block.data())->manualReset != 0 ? ResetMode::Manual
                                                                                 : ResetMode::Auto;
}

void NamedEvent::set() {
    released(name());
    atomicWord(stateWord()).store(1, std::memory_order_release);
    // Every waiter wakes and looks: of an auto-reset event's waiters the first to take it wins
    // and the others sleep again, so a waiter that dies or times out swallows nothing.
    if (::syscall(SYS_futex, stateWord(), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0) < 0) {
        throwErrno("futex wake");
    }
}

void NamedEvent::reset() { atomicWord(stateWord()).store(0, std::memory_order_release); }

bool NamedEvent::isSet() const {
    const bool set = atomicWord(stateWord()).load(std::memory_order_acquire) != 0;
    if (set) acquired(name());
    return set;
}

bool NamedEvent::take() {
    if (mode() == ResetMode::Manual) return isSet();
    std::uint32_t expected = 1;
    const bool taken = atomicWord(stateWord()).compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    if (taken) acquired(name());
    return taken;
}

bool NamedEvent::wait(std::chrono::milliseconds timeout) {
    const WaitDeadline deadline(timeout);
    for (;;) {
        if (take()) return true;
        const std::optional<std::chrono::milliseconds> block = deadline.nextBlock();
        if (block && block->count() == 0) return take();
        futexWaitWhileClear(stateWord(), block);
    }
}

std::optional<std::size_t> NamedEvent::waitAny(std::span<NamedEvent* const> events,
                                               std::chrono::milliseconds timeout) {
    if (events.empty() || events.size() > Event::kMaxWaitObjects ||
        std::find(events.begin(), events.end(), nullptr) != events.end()) {
        throw std::invalid_argument("NamedEvent::waitAny needs 1 to 64 events");
    }
    std::array<std::uint32_t*, Event::kMaxWaitObjects> words{};
    for (std::size_t i = 0; i < events.size(); ++i) words[i] = events[i]->stateWord();
    const auto takeFirst = [&events]() -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i]->take()) return i;
        }
        return std::nullopt;
    };
    const WaitDeadline deadline(timeout);
    for (;;) {
        if (const auto taken = takeFirst()) return taken;
        const std::optional<std::chrono::milliseconds> block = deadline.nextBlock();
        if (block && block->count() == 0) return takeFirst();
        futexWaitWhileAllClear(std::span(words.data(), events.size()), block);
    }
}

}  // namespace korvane::platform
