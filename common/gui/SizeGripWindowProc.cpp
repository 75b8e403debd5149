#include "common/gui/SizeGripWindowProc.h"

#include <memory>
#include <unordered_map>
#include <utility>

#include "framework/drawing/Brush.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/Monitors.h"
#include "framework/drawing/PaintDC.h"
#include "framework/drawing/Pen.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace {

// The object that receives a subclassed window's messages: it hands every one to
// SizeGripWindowProc.
class SizeGripHook final : public CWnd {
public:
    ~SizeGripHook() override {
        // The hook never owns the window: let go of it rather than destroy it.
        if (m_hWnd != nullptr && CGuiThread::Available()) UnsubclassWindow();
        m_hWnd = nullptr;
    }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        return SizeGripWindowProc(m_hWnd, msg, wp, lp);
    }
};

struct SubclassedWindow {
    // The previous receiver of the window's messages; null when the window class's own
    // procedure answered them.
    CWnd* previous = nullptr;
    std::unique_ptr<SizeGripHook> hook;
};

std::unordered_map<HWND, SubclassedWindow> g_SubclassedWindows;

CRect GripSquare(const RECT& corner) {
    return CRect(corner.right - GetSystemMetrics(SM_CXVSCROLL), corner.bottom - GetSystemMetrics(SM_CYHSCROLL),
                 corner.right, corner.bottom);
}

// The grip as the system draws it: three raised diagonal ridges on the button face.
void DrawSizeGrip(CDC& dc, const CRect& square) {
    dc.FillSolidRect(&square, GetSysColor(COLOR_BTNFACE));
    CPen shadow(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    CPen highlight(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen* old = dc.SelectObject(&highlight);
    for (int ridge = 0; ridge < 3; ++ridge) {
        const int reach = 4 * ridge + 3;
        for (int line = 0; line < 3; ++line) {
            dc.SelectObject(line == 0 ? &highlight : &shadow);
            const int d = reach + line;
            if (d > square.Width() || d > square.Height()) continue;
            dc.MoveTo(square.right - d, square.bottom);
            dc.LineTo(square.right, square.bottom - d);
        }
    }
    dc.SelectObject(old);
}

LRESULT CallPrevious(const SubclassedWindow& entry, UINT message, WPARAM wParam, LPARAM lParam) {
    if (entry.previous != nullptr) return entry.previous->WindowProc(message, wParam, lParam);
    return entry.hook->CWnd::DefWindowProc(message, wParam, lParam);
}

}  // namespace

bool SubclassSizeGripWindow(HWND window) {
    return CGuiThread::Call([window] {
        if (!IsWindow(window) || g_SubclassedWindows.contains(window)) return false;
        SubclassedWindow entry;
        entry.previous = CWnd::FromHandlePermanent(window);
        entry.hook = std::make_unique<SizeGripHook>();
        if (!entry.hook->SubclassWindow(window)) return false;
        g_SubclassedWindows.emplace(window, std::move(entry));
        return true;
    });
}

bool HasSizeGrip(HWND window) {
    return CGuiThread::Call([window] { return g_SubclassedWindows.contains(window); });
}

LRESULT SizeGripWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto it = g_SubclassedWindows.find(window);
    if (it == g_SubclassedWindows.end()) {
        CWnd* receiver = CWnd::FromHandlePermanent(window);
        return receiver != nullptr ? receiver->CWnd::DefWindowProc(message, wParam, lParam) : 0;
    }
    const LRESULT result = CallPrevious(it->second, message, wParam, lParam);

    switch (message) {
        case WM_DESTROY: {
            // The hook goes with its entry; nothing of it is touched after this.
            const auto entry = g_SubclassedWindows.find(window);
            if (entry != g_SubclassedWindows.end()) {
                entry->second.hook->UnsubclassWindow();
                g_SubclassedWindows.erase(entry);
            }
            return result;
        }
        case WM_PAINT: {
            // The previous procedure has painted the window in this same paint; the grip goes
            // over it. (Invalidating first, as a system that validates on each paint needs,
            // would only start another paint here.)
            CWnd* wnd = CWnd::FromHandlePermanent(window);
            if (wnd == nullptr) return 0;
            CRect client;
            wnd->GetClientRect(&client);
            CPaintDC dc(wnd);
            DrawSizeGrip(dc, GripSquare(client));
            return 0;
        }
        case WM_NCHITTEST: {
            CRect outer;
            GetWindowRect(window, &outer);
            const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            return GripSquare(outer).PtInRect(point) ? HTBOTTOMRIGHT : result;
        }
        default: return result;
    }
}

}  // namespace korvane
