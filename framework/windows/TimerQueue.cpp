#include "framework/windows/TimerQueue.h"

#include <QBasicTimer>
#include <QCoreApplication>
#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "framework/windows/GuiThread.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr UINT kMinimumPeriodMs = 10;

using Key = std::pair<HwndNumber, UINT_PTR>;

struct Entry {
    UINT period = 0;
    std::uint64_t due = 0;
};

// How late a timer may fire so that it shares a wake-up with another: none for the shortest
// periods, a twentieth of the period for longer ones, never more than the shortest period. A
// screen's blinks and watches then fire on the wake-up of its 10 ms service timer instead of
// waking the program on their own.
std::uint64_t Slack(UINT period) { return std::min<UINT>(kMinimumPeriodMs, period / 20); }

class WakeUp;

// The timers by window and id, the same timers in the order they are due, and in the order of
// the latest time each may fire (its due time and its slack). A tick moves its timer's nodes
// within the orders (extract and insert again), so it allocates nothing and finds the next due
// timer and the next wake-up without walking the table.
struct Queue {
    std::mutex mutex;
    std::map<Key, Entry> timers;
    std::set<std::pair<std::uint64_t, Key>> order;
    std::set<std::pair<std::uint64_t, Key>> latest;
    WakeUp* wakeUp = nullptr;
    // The clock time the wake-up fires next, while it is armed.
    std::optional<std::uint64_t> armedFor;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

void Order(Queue& q, const Key& key, const Entry& entry) {
    q.order.emplace(entry.due, key);
    q.latest.emplace(entry.due + Slack(entry.period), key);
}

// Takes the timer out of the orders (under the lock).
void Unorder(Queue& q, const Key& key, const Entry& entry) {
    q.order.erase({entry.due, key});
    q.latest.erase({entry.due + Slack(entry.period), key});
}

// Moves a set timer to a new due time and period in the orders, reusing their nodes (under
// the lock).
void Reorder(Queue& q, const Key& key, Entry& entry, std::uint64_t due, UINT period) {
    auto node = q.order.extract({entry.due, key});
    auto latestNode = q.latest.extract({entry.due + Slack(entry.period), key});
    entry.due = due;
    entry.period = period;
    node.value().first = due;
    latestNode.value().first = due + Slack(period);
    q.order.insert(std::move(node));
    q.latest.insert(std::move(latestNode));
}

std::optional<std::uint64_t> EarliestLocked(const Queue& q) {
    if (q.order.empty()) return std::nullopt;
    return q.order.begin()->first;
}

// The event loop's wake-up for the timers: one repeating Qt timer event, delivered to this
// object alone. It is the program's most frequent wake-up (the 10 ms service timer), so it takes
// the shortest road Qt has: a timer event, no signal and no slot.
class WakeUp final : public QObject {
public:
    WakeUp() : QObject(QCoreApplication::instance()) {}
    ~WakeUp() override;
    WakeUp(const WakeUp&) = delete;
    WakeUp& operator=(const WakeUp&) = delete;

    void start(int ms) {
        m_timer.start(ms, Qt::PreciseTimer, this);
        m_interval = ms;
    }
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }

protected:
    void timerEvent(QTimerEvent* event) override {
        if (event->timerId() != m_timer.timerId()) return QObject::timerEvent(event);
        // The wake-up is already due again one wait later.
        Queue& q = TheQueue();
        if (q.armedFor) *q.armedFor += static_cast<std::uint64_t>(m_interval);
        CTimerQueue::RunDue();
    }

private:
    QBasicTimer m_timer;
    int m_interval = 0;
};

WakeUp::~WakeUp() {
    Queue& q = TheQueue();
    q.wakeUp = nullptr;
    q.armedFor.reset();
}

// Arms the event-loop wake-up for the latest time the earliest timer may fire (GUI thread).
// The wake-up repeats its last wait by itself: a timer that keeps its period (the service
// timer that wakes the program) leaves it as it is, and only a change re-arms it.
void Rearm() {
    auto& q = TheQueue();
    const auto next = CTimerQueue::NextWakeUp();
    if (q.wakeUp == nullptr) {
        if (!next || QCoreApplication::instance() == nullptr) return;
        q.wakeUp = new WakeUp;
    }
    if (!next) {
        q.wakeUp->stop();
        q.armedFor.reset();
        return;
    }
    if (q.armedFor == next && q.wakeUp->isActive()) return;
    const std::uint64_t now = platform::uptimeMs();
    const std::uint64_t wait = *next > now ? *next - now : 0;
    q.wakeUp->start(static_cast<int>(std::min<std::uint64_t>(wait, 1u << 30)));
    q.armedFor = now + wait;
}

}  // namespace

UINT_PTR CTimerQueue::Set(HWND hwnd, UINT_PTR id, UINT elapseMs) {
    return CGuiThread::Call([&]() -> UINT_PTR {
        if (!detail::WindowRegistry::Exists(hwnd)) return 0;
        auto& q = TheQueue();
        {
            std::lock_guard lock(q.mutex);
            const UINT period = std::max(elapseMs, kMinimumPeriodMs);
            const Key key{HwndToNumber(hwnd), id};
            const std::uint64_t due = platform::uptimeMs() + period;
            auto [it, added] = q.timers.try_emplace(key, Entry{period, due});
            if (added) {
                Order(q, key, it->second);
            } else {
                Reorder(q, key, it->second, due, period);
            }
        }
        Rearm();
        return id;
    });
}

BOOL CTimerQueue::Kill(HWND hwnd, UINT_PTR id) {
    return CGuiThread::Call([&]() -> BOOL {
        auto& q = TheQueue();
        bool removed = false;
        {
            std::lock_guard lock(q.mutex);
            const auto it = q.timers.find({HwndToNumber(hwnd), id});
            if (it != q.timers.end()) {
                Unorder(q, it->first, it->second);
                q.timers.erase(it);
                removed = true;
            }
        }
        Rearm();
        return removed ? TRUE : FALSE;
    });
}

void CTimerQueue::KillAll(HWND hwnd) {
    CGuiThread::Call([&] {
        auto& q = TheQueue();
        {
            std::lock_guard lock(q.mutex);
            const HwndNumber n = HwndToNumber(hwnd);
            for (auto it = q.timers.lower_bound({n, 0}); it != q.timers.end() && it->first.first == n;) {
                Unorder(q, it->first, it->second);
                it = q.timers.erase(it);
            }
        }
        Rearm();
    });
}

bool CTimerQueue::IsSet(HWND hwnd, UINT_PTR id) {
    auto& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return q.timers.count({HwndToNumber(hwnd), id}) != 0;
}

std::optional<std::uint64_t> CTimerQueue::NextDue() {
    auto& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return EarliestLocked(q);
}

std::optional<std::uint64_t> CTimerQueue::NextWakeUp() {
    auto& q = TheQueue();
    std::lock_guard lock(q.mutex);
    if (q.latest.empty()) return std::nullopt;
    return q.latest.begin()->first;
}

std::optional<std::uint64_t> CTimerQueue::DueOf(HWND hwnd, UINT_PTR id) {
    auto& q = TheQueue();
    std::lock_guard lock(q.mutex);
    const auto it = q.timers.find({HwndToNumber(hwnd), id});
    if (it == q.timers.end()) return std::nullopt;
    return it->second.due;
}

int CTimerQueue::RunDue() {
    auto& q = TheQueue();
    const std::uint64_t now = platform::uptimeMs();
    int fired = 0;
    for (;;) {
        Key key;
        {
            // The earliest timer, if it is due, moves on a period before its handler runs: a
            // handler that kills or restarts it, or sets another, leaves nothing due now that
            // was not due before. A timer late by less than a period keeps its times; one late
            // by more fires once and waits a full period from now.
            std::lock_guard lock(q.mutex);
            if (q.order.empty() || q.order.begin()->first > now) break;
            key = q.order.begin()->second;
            Entry& entry = q.timers.at(key);
            const std::uint64_t onTime = entry.due + entry.period;
            Reorder(q, key, entry, onTime > now ? onTime : now + entry.period, entry.period);
        }
        ++fired;
        detail::MessageRouter::DeliverTimer(HwndFromNumber(key.first), key.second);
    }
    Rearm();
    return fired;
}

}  // namespace korvane
