/*
 * Runs window procedures and records which message each thread is handling. Posted messages and
 * input enter through Deliver, which offers them to PreTranslate and then joins the direct path in
 * Call. Windows are looked up by handle again after handlers have run, since a handler may destroy
 * any of them.
 */
#include "framework/windows/MessageRouter.h"

#include <QCursor>

#include <vector>

#include "framework/windows/InputState.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/Wnd.h"
#include "platform/system/Clock.h"

namespace korvane::detail {

namespace {
// A stack, because a handler can send another message before it returns; the back is the
// innermost. A pointer from Current() holds only until the next push or pop.
thread_local std::vector<MSG> t_current;

class CurrentScope {
public:
    explicit CurrentScope(const MSG& m) { t_current.push_back(m); }
    ~CurrentScope() { t_current.pop_back(); }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;
};
}  // namespace

namespace {
MSG Record(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, POINT cursor) {
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = platform::tickCount();
    m.pt = cursor;
    return m;
}
}  // namespace

MSG MessageRouter::Make(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    POINT cursor;
    GetCursorPos(&cursor);
    return Record(hwnd, msg, wp, lp, cursor);
}

LRESULT MessageRouter::Call(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) {
    HandlerScope handler;
    MSG m;
    m.hwnd = wd.hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    CurrentScope current(m);
    // A window without an object goes straight to its default handling.
    if (wd.wnd == nullptr) return wd.behaviour->DefProc(wd, msg, wp, lp);
    return wd.wnd->WindowProc(msg, wp, lp);
}

LRESULT MessageRouter::Call(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WindowData* wd = WindowRegistry::Find(hwnd);
    return wd == nullptr ? 0 : Call(*wd, msg, wp, lp);
}

bool MessageRouter::PreTranslate(MSG& msg) {
    HandlerScope handler;
    HWND h = msg.hwnd;
    while (h != nullptr) {
        WindowData* wd = WindowRegistry::Find(h);
        if (wd == nullptr) break;
        if (wd->wnd != nullptr && wd->wnd->PreTranslateMessage(&msg)) return true;
        // PreTranslateMessage may have destroyed the window, so the earlier pointer cannot be
        // reused.
        wd = WindowRegistry::Find(h);
        if (wd == nullptr || !(wd->style & WS_CHILD)) break;
        h = wd->parent;
    }
    return false;
}

bool MessageRouter::Deliver(const MSG& record) {
    MSG m = record;
    if (PreTranslate(m)) return false;
    // Passes the original record, not the copy PreTranslateMessage could change. If the window
    // died meanwhile, Call does nothing and Deliver still returns true.
    Call(record.hwnd, record.message, record.wParam, record.lParam);
    return true;
}

bool MessageRouter::Deliver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return Deliver(Make(hwnd, msg, wp, lp)); }

bool MessageRouter::DeliverTimer(HWND hwnd, UINT_PTR id) {
    return Deliver(Record(hwnd, WM_TIMER, id, 0, InputState::LastCursor()));
}

const MSG* MessageRouter::Current() { return t_current.empty() ? nullptr : &t_current.back(); }

}  // namespace korvane::detail
