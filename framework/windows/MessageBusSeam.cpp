#include "framework/windows/MessageBusSeam.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "framework/windows/GuiThread.h"
#include "framework/windows/MessageBusLink.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/Wnd.h"
#include "platform/system/EventLog.h"

namespace korvane {

namespace {
std::mutex g_hooksMutex;
MessageBusHooks& TheHooks() {
    static MessageBusHooks hooks;
    return hooks;
}

// The messages from the bus that wait for the GUI thread, against kMaxWaitingFromBus.
struct Waiting {
    std::atomic<std::size_t> count{0};
    std::atomic<std::uint64_t> dropped{0};
    // Between a drop that was logged and the GUI thread's catching up with half the bound.
    std::atomic<bool> over{false};
};

Waiting& TheWaiting() {
    static Waiting* const waiting = new Waiting;  // the bus's thread may deliver during the exit
    return *waiting;
}

// One message's place in the bound, held by its queued work until the GUI thread takes it or
// the queue is dropped unrun.
class WaitingPlace {
public:
    WaitingPlace() = default;
    WaitingPlace(const WaitingPlace&) = delete;
    WaitingPlace& operator=(const WaitingPlace&) = delete;
    ~WaitingPlace() { Leave(); }
    void Leave() {
        if (!m_held.exchange(false)) return;
        Waiting& waiting = TheWaiting();
        const std::size_t left = waiting.count.fetch_sub(1) - 1;
        if (left <= CMessageBusSeam::kMaxWaitingFromBus / 2) waiting.over.store(false);
    }

private:
    // Run on the GUI thread; the last copy of the work may go on another.
    std::atomic<bool> m_held{true};
};

// Queues work from the bus for the GUI thread, or drops it (and with it what it holds) when
// the bound is reached.
bool QueueFromBus(std::function<void()> work) {
    Waiting& waiting = TheWaiting();
    if (waiting.count.fetch_add(1) >= CMessageBusSeam::kMaxWaitingFromBus) {
        waiting.count.fetch_sub(1);
        const std::uint64_t dropped = waiting.dropped.fetch_add(1) + 1;
        if (!waiting.over.exchange(true)) {
            platform::EventLog(program_invocation_short_name)
                .warning("Messages from other programs are dropped: " +
                         std::to_string(CMessageBusSeam::kMaxWaitingFromBus) +
                         " wait for the window thread already (" + std::to_string(dropped) + " dropped so far).");
        }
        return false;
    }
    auto place = std::make_shared<WaitingPlace>();
    CGuiThread::Post([place, work = std::move(work)] {
        place->Leave();
        work();
    });
    return true;
}

// A posted message from the bus for one window of this program.
bool QueuePosted(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return QueueFromBus([=] {
        if (detail::WindowRegistry::Exists(h)) detail::MessageRouter::Deliver(h, msg, wp, lp);
    });
}
}  // namespace

void CMessageBusSeam::Install(MessageBusHooks hooks) {
    std::lock_guard lock(g_hooksMutex);
    TheHooks() = std::move(hooks);
}

void CMessageBusSeam::Uninstall() { Install(MessageBusHooks{}); }

MessageBusHooks CMessageBusSeam::Hooks() {
    std::lock_guard lock(g_hooksMutex);
    return TheHooks();
}

bool CMessageBusSeam::Connect() { return detail::MessageBusLink::Connect(); }

void CMessageBusSeam::Disconnect() { detail::MessageBusLink::Disconnect(); }

bool CMessageBusSeam::CrossesPrograms(UINT msg) { return msg == WM_COPYDATA || (msg >= WM_USER && msg <= 0xFFFF); }

bool CMessageBusSeam::DeliverSent(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp, std::vector<std::uint8_t> data,
                                  std::function<void(LRESULT)> answer) {
    const HWND h = HwndFromNumber(hwnd);
    if (!detail::WindowRegistry::MayExist(h)) return false;
    return QueueFromBus([h, msg, wp, lp, data = std::move(data), answer = std::move(answer)] {
        if (!detail::WindowRegistry::Exists(h)) return;
        LRESULT result = 0;
        if (msg == WM_COPYDATA) {
            COPYDATASTRUCT copy;
            copy.dwData = static_cast<ULONG_PTR>(lp);
            copy.cbData = static_cast<DWORD>(data.size());
            copy.lpData = data.empty() ? nullptr : const_cast<std::uint8_t*>(data.data());
            result = detail::MessageRouter::Call(h, msg, wp, reinterpret_cast<LPARAM>(&copy));
        } else {
            result = detail::MessageRouter::Call(h, msg, wp, lp);
        }
        if (answer) answer(result);
    });
}

bool CMessageBusSeam::DeliverPosted(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND h = HwndFromNumber(hwnd);
    if (!detail::WindowRegistry::MayExist(h)) return false;
    // Queued as PostMessage queues for a window of this program; whether the window lives is
    // known on the GUI thread, once a window being made there has been entered.
    return QueuePosted(h, msg, wp, lp);
}

void CMessageBusSeam::DeliverBroadcast(UINT msg, WPARAM wp, LPARAM lp) {
    for (HWND h : detail::WindowRegistry::TopLevels()) QueuePosted(h, msg, wp, lp);
}

std::uint64_t CMessageBusSeam::DroppedFromBus() { return TheWaiting().dropped.load(); }

}  // namespace korvane
