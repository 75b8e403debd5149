#include "platform/sync/Event.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

#include "platform/system/Clock.h"

namespace korvane::platform {

// A thread in waitAny enrols one of these with every event it watches; set() on any of them
// wakes it. Lock order: an event's mutex, then a waiter's. The events hold it shared, so that
// set() can wake it after letting go of the event's lock: a waiter woken under that lock would
// wake only to wait for it (its withdrawal takes every watched event's lock).
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
};

Event::Event(ResetMode mode, bool initiallySet) : m_mode(mode), m_set(initiallySet) {}

void Event::set() {
    // Most sets find one waiter or none: room for a few without allocating.
    std::array<std::shared_ptr<Waiter>, 4> few;
    std::vector<std::shared_ptr<Waiter>> more;
    {
        std::lock_guard guard(m_mutex);
        m_set = true;
        std::size_t count = 0;
        for (const std::shared_ptr<Waiter>& waiter : m_waiters) {
            {
                std::lock_guard waiterGuard(waiter->mutex);
                waiter->woken = true;
            }
            if (count < few.size()) few[count++] = waiter;
            else more.push_back(waiter);
        }
        // Every single waiter wakes: one whose wait ends by time-out at this moment must not
        // swallow the only notification of an auto-reset event. Told under the lock: a thread
        // in wait() may destroy the event as soon as it has seen it set.
        m_cv.notify_all();
    }
    // Each woken thread finds its lock and the events' free.
    for (const std::shared_ptr<Waiter>& waiter : few)
        if (waiter) waiter->cv.notify_one();
    for (const std::shared_ptr<Waiter>& waiter : more) waiter->cv.notify_one();
}

void Event::reset() {
    std::lock_guard guard(m_mutex);
    m_set = false;
}

bool Event::isSet() const {
    std::lock_guard guard(m_mutex);
    return m_set;
}

bool Event::takeLocked() {
    if (!m_set) return false;
    if (m_mode == ResetMode::Auto) m_set = false;
    return true;
}

bool Event::wait(std::chrono::milliseconds timeout) {
    const WaitDeadline deadline(timeout);
    std::unique_lock lock(m_mutex);
    const auto isSet = [this] { return m_set; };
    if (deadline.isForever()) {
        m_cv.wait(lock, isSet);
    } else if (!Clock::instance().waitUntil(m_cv, lock, deadline.atMs(), isSet)) {
        return false;
    }
    return takeLocked();
}

std::optional<std::size_t> Event::takeFirst(std::span<Event* const> events, const std::shared_ptr<Waiter>& enrol) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        Event& event = *events[i];
        std::lock_guard guard(event.m_mutex);
        if (event.takeLocked()) return i;
        // Enrolled under the same lock that found the event clear, so a set() from now on
        // wakes this waiter.
        if (enrol != nullptr) event.m_waiters.push_back(enrol);
    }
    return std::nullopt;
}

void Event::withdraw(std::span<Event* const> events, const std::shared_ptr<Waiter>& waiter) {
    for (Event* event : events) {
        std::lock_guard guard(event->m_mutex);
        std::erase(event->m_waiters, waiter);
    }
}

std::optional<std::size_t> Event::waitAny(std::span<Event* const> events,
                                          std::chrono::milliseconds timeout) {
    return waitAny(events, WaitDeadline(timeout));
}

std::optional<std::size_t> Event::waitAny(std::span<Event* const> events, const WaitDeadline& deadline) {
    if (events.empty() || events.size() > kMaxWaitObjects ||
        std::find(events.begin(), events.end(), nullptr) != events.end()) {
        throw std::invalid_argument("Event::waitAny needs 1 to 64 events");
    }
    const auto waiter = std::make_shared<Waiter>();
    for (;;) {
        const std::optional<std::size_t> taken = takeFirst(events, waiter);
        bool woken = true;
        if (!taken) {
            std::unique_lock lock(waiter->mutex);
            const auto isWoken = [&waiter] { return waiter->woken; };
            if (deadline.isForever()) {
                waiter->cv.wait(lock, isWoken);
            } else {
                woken = Clock::instance().waitUntil(waiter->cv, lock, deadline.atMs(), isWoken);
            }
            waiter->woken = false;
        }
        withdraw(events, waiter);
        if (taken) return taken;
        // A wake only says that some event was set; another thread may have taken it first,
        // so look again. At the deadline one last look decides.
        if (!woken) return takeFirst(events, nullptr);
    }
}

}  // namespace korvane::platform
