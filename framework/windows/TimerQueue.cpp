#include "framework/windows/TimerQueue.h"

#include <QCoreApplication>
#include <QTimer>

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

// The timers by window and id, and the same timers in the order they are due. A tick moves
// its timer's node within the order (extract and insert again), so it allocates nothing and
// finds the next due timer without walking the table.
struct Queue {
    std::mutex mutex;
    std::map<Key, Entry> timers;
    std::set<std::pair<std::uint64_t, Key>> order;
    QTimer* wakeUp = nullptr;
    // The clock time the wake-up is armed for, while it is armed.
    std::optional<std::uint64_t> armedFor;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

// Takes the timer out of the due order (under the lock).
void Unorder(Queue& q, const Key& key, const Entry& entry) { q.order.erase({entry.due, key}); }

// Moves a set timer to a new due time in the order, reusing its node (under the lock).
void Reorder(Queue& q, const Key& key, Entry& entry, std::uint64_t due) {
    auto node = q.order.extract({entry.due, key});
    entry.due = due;
    node.value().first = due;
    q.order.insert(std::move(node));
}

std::optional<std::uint64_t> EarliestLocked(const Queue& q) {
    if (q.order.empty()) return std::nullopt;
    return q.order.begin()->first;
}

// Arms the event-loop wake-up for the earliest timer (GUI thread). A wake-up already armed
// for that time is left as it is.
void Rearm() {
    auto& q = TheQueue();
    auto next = CTimerQueue::NextDue();
    if (q.wakeUp == nullptr) {
        if (!next) return;
        q.wakeUp = new QTimer(QCoreApplication::instance());
        q.wakeUp->setSingleShot(true);
        q.wakeUp->setTimerType(Qt::PreciseTimer);
        QObject::connect(q.wakeUp, &QTimer::timeout, [] {
            TheQueue().armedFor.reset();
            CTimerQueue::RunDue();
        });
        QObject::connect(q.wakeUp, &QObject::destroyed, [] {
            TheQueue().wakeUp = nullptr;
            TheQueue().armedFor.reset();
        });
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
    q.armedFor = next;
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
                q.order.emplace(due, key);
            } else {
                it->second.period = period;
                Reorder(q, key, it->second, due);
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
            // was not due before.
            std::lock_guard lock(q.mutex);
            if (q.order.empty() || q.order.begin()->first > now) break;
            key = q.order.begin()->second;
            Entry& entry = q.timers.at(key);
            Reorder(q, key, entry, now + entry.period);
        }
        ++fired;
        detail::MessageRouter::DeliverTimer(HwndFromNumber(key.first), key.second);
    }
    Rearm();
    return fired;
}

}  // namespace korvane
