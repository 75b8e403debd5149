#include "framework/windows/TimerQueue.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "framework/windows/GuiThread.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr UINT kMinimumPeriodMs = 10;

struct Entry {
    UINT period = 0;
    std::uint64_t due = 0;
};

struct Queue {
    std::mutex mutex;
    std::map<std::pair<HwndNumber, UINT_PTR>, Entry> timers;
    QTimer* wakeUp = nullptr;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

// Arms the event-loop wake-up for the earliest timer (GUI thread).
void Rearm() {
    auto& q = TheQueue();
    auto next = CTimerQueue::NextDue();
    if (q.wakeUp == nullptr) {
        if (!next) return;
        q.wakeUp = new QTimer(QCoreApplication::instance());
        q.wakeUp->setSingleShot(true);
        q.wakeUp->setTimerType(Qt::PreciseTimer);
        QObject::connect(q.wakeUp, &QTimer::timeout, [] { CTimerQueue::RunDue(); });
        QObject::connect(q.wakeUp, &QObject::destroyed, [] { TheQueue().wakeUp = nullptr; });
    }
    if (!next) {
        q.wakeUp->stop();
        return;
    }
    const std::uint64_t now = platform::uptimeMs();
    const std::uint64_t wait = *next > now ? *next - now : 0;
    q.wakeUp->start(static_cast<int>(std::min<std::uint64_t>(wait, 1u << 30)));
}

}  // namespace

UINT_PTR CTimerQueue::Set(HWND hwnd, UINT_PTR id, UINT elapseMs) {
    return CGuiThread::Call([&]() -> UINT_PTR {
        if (!detail::WindowRegistry::Exists(hwnd)) return 0;
        auto& q = TheQueue();
        {
            std::lock_guard lock(q.mutex);
            const UINT period = std::max(elapseMs, kMinimumPeriodMs);
            q.timers[{HwndToNumber(hwnd), id}] = Entry{period, platform::uptimeMs() + period};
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
            removed = q.timers.erase({HwndToNumber(hwnd), id}) != 0;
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
            for (auto it = q.timers.begin(); it != q.timers.end();)
                it = it->first.first == n ? q.timers.erase(it) : std::next(it);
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
    std::optional<std::uint64_t> next;
    for (auto& [key, entry] : q.timers)
        if (!next || entry.due < *next) next = entry.due;
    return next;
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
    std::vector<std::pair<std::uint64_t, std::pair<HwndNumber, UINT_PTR>>> due;
    {
        std::lock_guard lock(q.mutex);
        for (auto& [key, entry] : q.timers)
            if (entry.due <= now) due.push_back({entry.due, key});
    }
    std::sort(due.begin(), due.end());
    int fired = 0;
    for (auto& [when, key] : due) {
        {
            // A handler may have killed or restarted this timer meanwhile.
            std::lock_guard lock(q.mutex);
            auto it = q.timers.find(key);
            if (it == q.timers.end() || it->second.due > now) continue;
            it->second.due = now + it->second.period;
        }
        ++fired;
        detail::MessageRouter::Deliver(HwndFromNumber(key.first), WM_TIMER, key.second, 0);
    }
    Rearm();
    return fired;
}

}  // namespace korvane
