/*
 * Backs the spin control with two classes: CSpinButtonCtrl turns each call into a UDM_ message,
 * and SpinBehaviour answers those messages along with mouse, timer and paint messages. The range,
 * position, number base, buddy handle and held arrow live in the behaviour. A press or timer tick
 * goes through Step, which asks the parent, then SetPosition, which clamps and may write the
 * buddy's text, then Report. Reading runs the other way: ReadPosition parses the buddy's text and
 * stores the result. The parent can destroy the window while it is being called, so Step and
 * Report look the handle up again before using it.
 */
#include "framework/controls/SpinButtonCtrl.h"
#include "framework/controls/ControlBehaviours.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/drawing/DC.h"
#include "framework/windows/InputState.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/TimerQueue.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

constexpr UINT_PTR kRepeatTimer = 0x7E57;
// WM_LBUTTONDOWN sets the timer with the long delay, so a short click steps once; WM_TIMER sets
// the same id again with the short one for as long as the arrow is held.
constexpr UINT kFirstRepeatMs = 500;
constexpr UINT kRepeatMs = 100;

class SpinBehaviour final : public WindowBehaviour {
public:
    QWidget* CreateWidget(WindowData& wd, QWidget* parent) override {
        auto* w = new WndHost<QWidget>(parent);
        w->setFocusPolicy(Qt::NoFocus);
        // The direction is read once, here, while UDS_WRAP and UDS_SETBUDDYINT are read from the
        // style at each use.
        m_horizontal = (wd.style & UDS_HORZ) != 0;
        return w;
    }

    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            // The low word is the upper limit and the high word the lower, each a signed 16-bit
            // number. A new range leaves m_pos alone until the next set, step or successful read
            // of the buddy clamps it.
            case UDM_SETRANGE:
                m_upper = static_cast<std::int16_t>(LOWORD(lp));
                m_lower = static_cast<std::int16_t>(HIWORD(lp));
                return 0;
            // Only the low 16 bits of each limit fit: an upper limit of 70000 set with
            // UDM_SETRANGE32 comes back as 4464. UDM_GETRANGE32 gives it whole.
            case UDM_GETRANGE: return MAKELRESULT(static_cast<DWORD>(m_upper), static_cast<DWORD>(m_lower));
            case UDM_SETRANGE32:
                m_lower = static_cast<int>(static_cast<std::int32_t>(wp));
                m_upper = static_cast<int>(static_cast<std::int32_t>(lp));
                return 0;
            case UDM_GETRANGE32:
                if (wp != 0) *reinterpret_cast<int*>(wp) = m_lower;
                if (lp != 0) *reinterpret_cast<int*>(lp) = m_upper;
                return 0;
            case UDM_SETPOS: return static_cast<std::int16_t>(SetPosition(wd, static_cast<std::int16_t>(LOWORD(lp))));
            case UDM_SETPOS32: return SetPosition(wd, static_cast<int>(static_cast<std::int32_t>(lp)));
            case UDM_GETPOS: {
                bool error = false;
                const int pos = ReadPosition(error);
                return MAKELRESULT(static_cast<DWORD>(pos), error ? 1 : 0);
            }
            case UDM_GETPOS32: {
                bool error = false;
                const int pos = ReadPosition(error);
                if (lp != 0) *reinterpret_cast<BOOL*>(lp) = error ? TRUE : FALSE;
                return pos;
            }
            case UDM_SETBUDDY: {
                // The old handle is returned so that the caller can put it back. With
                // UDS_SETBUDDYINT the new buddy shows the position at once instead of after the
                // next change.
                const HWND old = std::exchange(m_buddy, reinterpret_cast<HWND>(wp));
                if (wd.style & UDS_SETBUDDYINT) WriteBuddy();
                return reinterpret_cast<LRESULT>(old);
            }
            case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(m_buddy);
            case UDM_SETBASE: {
                // Another base is refused with 0 and the present one stays; otherwise the answer
                // is the previous base. The buddy's text is not rewritten until the position is
                // next set.
                if (wp != 10 && wp != 16) return 0;
                return std::exchange(m_base, static_cast<int>(wp));
            }
            case UDM_GETBASE: return m_base;
            case WM_PAINT:
                if (Painting(wd)) Paint(wd);
                return 0;
            case WM_ERASEBKGND: return 1;
            case WM_LBUTTONDOWN:
            // A double click counts as a second press, so quick clicking loses no steps.
            case WM_LBUTTONDBLCLK: {
                const QRect client = WindowGeometry::ClientRect(wd);
                const int x = GET_X_LPARAM(lp);
                const int y = GET_Y_LPARAM(lp);
                // The split matches the halves in Paint: at a width of 17, x from 0 to 7 is the
                // left arrow and from 8 on the right one. Step takes its direction from m_pressed,
                // so this must come first.
                m_pressed = m_horizontal ? (x >= client.width() / 2 ? 1 : -1) : (y < client.height() / 2 ? 1 : -1);
                // With the capture, the button's release reaches this window even when the pointer
                // has left it, and the repeat ends.
                SetCapture(wd.hwnd);
                if (wd.widget) wd.widget->update();
                Step(wd.hwnd);
                if (WindowRegistry::Exists(wd.hwnd)) CTimerQueue::Set(wd.hwnd, kRepeatTimer, kFirstRepeatMs);
                return 0;
            }
            case WM_TIMER:
                if (wp != kRepeatTimer) return 0;
                // A tick that arrives after the release finds no arrow held and must not step.
                if (m_pressed == 0) {
                    CTimerQueue::Kill(wd.hwnd, kRepeatTimer);
                    return 0;
                }
                // The timer is set before Step because the parent may destroy the window during
                // Step; nothing of the window is touched afterwards.
                CTimerQueue::Set(wd.hwnd, kRepeatTimer, kRepeatMs);
                Step(wd.hwnd);
                return 0;
            case WM_LBUTTONUP: {
                if (m_pressed == 0) return 0;
                // Cleared first, so that a tick handled from here on does nothing. Report comes
                // last because it calls the parent.
                m_pressed = 0;
                CTimerQueue::Kill(wd.hwnd, kRepeatTimer);
                if (GetCapture() == wd.hwnd) ReleaseCapture();
                if (wd.widget) wd.widget->update();
                Report(wd.hwnd, SB_ENDSCROLL);
                return 0;
            }
            case WM_MOUSEMOVE:
            case WM_RBUTTONDOWN:
            case WM_RBUTTONUP:
                return 0;
            default: return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }

private:
    // Returns the position from before the change. The limits may be given either way round, so
    // they are sorted first: std::clamp needs low <= high, and the starting range is 100 to 0.
    int SetPosition(WindowData& wd, int position) {
        const int old = m_pos;
        const int low = std::min(m_lower, m_upper);
        const int high = std::max(m_lower, m_upper);
        m_pos = std::clamp(position, low, high);
        if (wd.style & UDS_SETBUDDYINT) WriteBuddy();
        return old;
    }

    // Reading also updates m_pos: with a range of 0 to 100, a buddy text of "150" stores and
    // returns 100 without an error, and the text stays as it is. When the buddy is not a
    // registered window, the stored position is the answer.
    int ReadPosition(bool& error) {
        error = false;
        WindowData* wd = WindowRegistry::Find(m_buddy);
        if (wd == nullptr) return m_pos;
        const std::string text = wd->behaviour->Text(*wd);
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, m_base);
        // The whole text must be a number: an empty text, "12 " or "1,234" is an error and leaves
        // m_pos unchanged. Leading spaces pass, as strtol skips them.
        if (end == text.c_str() || (end != nullptr && *end != '\0')) {
            error = true;
            return m_pos;
        }
        const int low = std::min(m_lower, m_upper);
        const int high = std::max(m_lower, m_upper);
        m_pos = std::clamp(static_cast<int>(value), low, high);
        return m_pos;
    }

    void WriteBuddy() {
        if (m_buddy == nullptr) return;
        char buffer[32];
        // In base 16 a position of 31 becomes "0x001F", which ReadPosition can parse again because
        // strtol accepts the prefix in that base.
        std::snprintf(buffer, sizeof buffer, m_base == 16 ? "0x%04X" : "%d", m_pos);
        SetWindowText(m_buddy, buffer);
    }

    void Step(HWND hwnd) {
        WindowData* wd = WindowRegistry::Find(hwnd);
        if (wd == nullptr || m_pressed == 0) return;
        // The up (right) arrow moves towards the upper limit, whichever way round the range is.
        const int towardsUpper = m_upper >= m_lower ? 1 : -1;
        NMUPDOWN nm;
        nm.hdr.hwndFrom = hwnd;
        nm.hdr.idFrom = wd->id;
        nm.hdr.code = UDN_DELTAPOS;
        nm.iPos = m_pos;
        // With the starting range of 100 to 0, the up arrow gives 1 * -1 = -1, so the number falls
        // towards the upper limit 0. The parent gets the structure's address and can change
        // iDelta, which is read again below.
        nm.iDelta = m_pressed * towardsUpper;
        LRESULT refused = 0;
        if (wd->parent != nullptr)
            refused = MessageRouter::Call(wd->parent, WM_NOTIFY, wd->id, reinterpret_cast<LPARAM>(&nm));
        // The window is looked up before any member is used, since the behaviour may have gone
        // with it.
        if ((wd = WindowRegistry::Find(hwnd)) == nullptr || refused != 0) return;
        const int low = std::min(m_lower, m_upper);
        const int high = std::max(m_lower, m_upper);
        // Going past a limit stops there or, with UDS_WRAP, jumps to the other end without
        // carrying the excess: in 0 to 100, 98 + 5 gives 100 or 0.
        int next = m_pos + nm.iDelta;
        if (next > high) next = (wd->style & UDS_WRAP) ? low : high;
        if (next < low) next = (wd->style & UDS_WRAP) ? high : low;
        // At a limit without wrapping nothing changes, so the buddy is not rewritten and no scroll
        // message is sent.
        if (next == m_pos) return;
        SetPosition(*wd, next);
        Report(hwnd, SB_THUMBPOSITION);
    }

    // The position travels in the high word, so just its low 16 bits arrive; for a wider range the
    // parent has to ask with UDM_GETPOS32.
    void Report(HWND hwnd, UINT code) {
        WindowData* wd = WindowRegistry::Find(hwnd);
        if (wd == nullptr || wd->parent == nullptr) return;
        MessageRouter::Call(wd->parent, m_horizontal ? WM_HSCROLL : WM_VSCROLL,
                            MAKEWPARAM(code, static_cast<DWORD>(m_pos)), reinterpret_cast<LPARAM>(hwnd));
    }

    void Paint(WindowData& wd) {
        auto dc = MakeWindowDC(wd.hwnd);
        QPainter* p = dc->GetPainter();
        if (p == nullptr || !wd.widget) return;
        const QRect client = WindowGeometry::ClientRect(wd);
        const QRect first = m_horizontal ? QRect(0, 0, client.width() / 2, client.height())
                                         : QRect(0, 0, client.width(), client.height() / 2);
        // The second half takes the odd pixel: a height of 21 is split into 10 and 11, leaving no
        // gap.
        const QRect second = m_horizontal ? QRect(client.width() / 2, 0, client.width() - client.width() / 2, client.height())
                                          : QRect(0, client.height() / 2, client.width(), client.height() - client.height() / 2);
        QStyle* style = wd.widget->style();
        auto arrow = [&](const QRect& r, QStyle::PrimitiveElement element, bool down) {
            QStyleOption option;
            option.initFrom(wd.widget);
            option.rect = r;
            option.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
            style->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, p, wd.widget);
            option.rect = r.adjusted(2, 2, -2, -2);
            style->drawPrimitive(element, &option, p, wd.widget);
        };
        arrow(first, m_horizontal ? QStyle::PE_IndicatorArrowLeft : QStyle::PE_IndicatorArrowUp,
              m_pressed == (m_horizontal ? -1 : 1));
        arrow(second, m_horizontal ? QStyle::PE_IndicatorArrowRight : QStyle::PE_IndicatorArrowDown,
              m_pressed == (m_horizontal ? 1 : -1));
    }

    bool m_horizontal = false;
    int m_lower = 100;
    int m_upper = 0;
    int m_pos = 0;
    int m_base = 10;
    HWND m_buddy = nullptr;
    // +1 while the up (right) arrow is held, -1 for the down (left) arrow.
    int m_pressed = 0;
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeSpinBehaviour() { return std::make_unique<SpinBehaviour>(); }

}  // namespace detail

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(UPDOWN_CLASS, "", style, rect, parent, id);
}

void CSpinButtonCtrl::SetRange(short lower, short upper) {
    SendMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(upper), static_cast<WORD>(lower)));
}
// A negative lower limit survives the trip through WPARAM because the handler casts it back to a
// signed 32-bit number.
void CSpinButtonCtrl::SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    const auto r = static_cast<DWORD>(SendMessage(UDM_GETRANGE));
    upper = static_cast<std::int16_t>(LOWORD(r));
    lower = static_cast<std::int16_t>(HIWORD(r));
}
void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
}
int CSpinButtonCtrl::SetPos(int position) {
    return static_cast<int>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(position), 0)));
}
// The result is the packed value, not a plain position: -5 comes back as 65531, and 7 with an
// unreadable buddy text as 65543. Take the low word as a signed 16-bit number, or use GetPos32.
int CSpinButtonCtrl::GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
int CSpinButtonCtrl::SetPos32(int position) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, position)); }
int CSpinButtonCtrl::GetPos32(BOOL* error) const {
    return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error)));
}
// A null buddy detaches the present one; the result is the window that was the buddy before.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(
        SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy != nullptr ? buddy->m_hWnd : nullptr))));
}
CWnd* CSpinButtonCtrl::GetBuddy() const { return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
int CSpinButtonCtrl::SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<WPARAM>(base))); }
UINT CSpinButtonCtrl::GetBase() const { return static_cast<UINT>(SendMessage(UDM_GETBASE)); }

}  // namespace korvane
