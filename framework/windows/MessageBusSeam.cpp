#include "framework/windows/MessageBusSeam.h"

#include <mutex>

#include "framework/windows/GuiThread.h"
#include "framework/windows/MessageBusLink.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {
std::mutex g_hooksMutex;
MessageBusHooks& TheHooks() {
    static MessageBusHooks hooks;
    return hooks;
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

LRESULT CMessageBusSeam::Deliver(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND h = HwndFromNumber(hwnd);
    if (!detail::WindowRegistry::MayExist(h)) return 0;
    return CGuiThread::Call([&] {
        return detail::WindowRegistry::Exists(h) ? detail::MessageRouter::Call(h, msg, wp, lp) : 0;
    });
}

bool CMessageBusSeam::DeliverSent(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp, std::vector<std::uint8_t> data,
                                  std::function<void(LRESULT)> answer) {
    const HWND h = HwndFromNumber(hwnd);
    if (!detail::WindowRegistry::MayExist(h)) return false;
    CGuiThread::Post([h, msg, wp, lp, data = std::move(data), answer = std::move(answer)] {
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
    return true;
}

bool CMessageBusSeam::DeliverPosted(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND h = HwndFromNumber(hwnd);
    if (!detail::WindowRegistry::MayExist(h)) return false;
    // Queued as PostMessage queues for a window of this program; whether the window lives is
    // known on the GUI thread, once a window being made there has been entered.
    CGuiThread::Post([=] {
        if (detail::WindowRegistry::Exists(h)) detail::MessageRouter::Deliver(h, msg, wp, lp);
    });
    return true;
}

void CMessageBusSeam::DeliverBroadcast(UINT msg, WPARAM wp, LPARAM lp) {
    for (HWND h : detail::WindowRegistry::TopLevels()) PostMessage(h, msg, wp, lp);
}

}  // namespace korvane
