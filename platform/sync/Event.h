#pragma once
// An event between the threads of one program. An auto-reset event lets one wait through per
// set() and clears itself as it does; a manual-reset event stays set until reset(). A thread may
// wait on one event or on whichever of several is set first, each with a time-out.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/sync/WaitDeadline.h"

namespace korvane::platform {

enum class ResetMode { Auto, Manual };

class Event {
public:
    // The most events one wait may watch, as on the system the suite came from.
    static constexpr std::size_t kMaxWaitObjects = 64;

    explicit Event(ResetMode mode, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // Looks without taking: an auto-reset event stays set.
    bool isSet() const;

    // True when the event was set within the time-out (an auto-reset event is then cleared),
    // false on time-out. kForever waits without limit.
    bool wait(std::chrono::milliseconds timeout);

    // Waits until any of the events is set and returns its index; when several are set the
    // lowest index wins and only that event is taken. nullopt on time-out. Throws
    // std::invalid_argument for an empty list, a null entry or more than kMaxWaitObjects.
    static std::optional<std::size_t> waitAny(std::span<Event* const> events,
                                              std::chrono::milliseconds timeout);
    // The same up to a fixed deadline: a wait that must end at a point of the clock, however
    // late the thread gets to it.
    static std::optional<std::size_t> waitAny(std::span<Event* const> events, const WaitDeadline& deadline);

private:
    struct Waiter;

    // Under m_mutex: takes the event if it is set.
    bool takeLocked();
    static std::optional<std::size_t> takeFirst(std::span<Event* const> events, const std::shared_ptr<Waiter>& enrol);
    static void withdraw(std::span<Event* const> events, const std::shared_ptr<Waiter>& waiter);

    const ResetMode m_mode;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set;
    std::vector<std::shared_ptr<Waiter>> m_waiters;  // threads in waitAny that watch this event
};

}  // namespace korvane::platform
