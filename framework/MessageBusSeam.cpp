/*
 * Keeps one process-wide set of bus hooks under a mutex and turns messages arriving from the bus
 * into calls or posts on this program's own windows.
 */
#include "framework/MessageBusSeam.h"

#include <mutex>

#include "framework/GuiThread.h"
#include "framework/MessageRouter.h"
#include "framework/WinConstants.h"
#include "framework/WindowRegistry.h"
#include "framework/Wnd.h"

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

// Returns a copy, so the caller runs a hook without holding the lock and the hook may itself call
// Install.
MessageBusHooks CMessageBusSeam::Hooks() {
    std::lock_guard lock(g_hooksMutex);
    return TheHooks();
}

LRESULT CMessageBusSeam::Deliver(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND h = HwndFromNumber(hwnd);
    if (!detail::WindowRegistry::Exists(h)) return 0;
    // The window procedure runs on the GUI thread, and its result goes back to the caller.
    return CGuiThread::Call([&] { return detail::MessageRouter::Call(h, msg, wp, lp); });
}

bool CMessageBusSeam::DeliverPosted(HwndNumber hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const HWND h = HwndFromNumber(hwnd);
    if (!detail::WindowRegistry::Exists(h)) return false;
    return PostMessage(h, msg, wp, lp) != FALSE;
}

void CMessageBusSeam::DeliverBroadcast(UINT msg, WPARAM wp, LPARAM lp) {
    // TopLevels returns its own list, so no registry lock is held while posting.
    for (HWND h : detail::WindowRegistry::TopLevels()) PostMessage(h, msg, wp, lp);
}

}  // namespace korvane
