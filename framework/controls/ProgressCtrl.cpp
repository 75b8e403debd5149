/*
 * Runs a progress bar through window messages: the control's methods pack their arguments into
 * PBM_ messages, and the behaviour's DefProc answers them. Range, position, step and colours are
 * kept in the behaviour, and a change of range or position is then copied to the Qt bar, which
 * serves as output only. Because the values are held outside Qt, an empty or reversed range can
 * still be stored and read back.
 */
#include "framework/controls/ProgressCtrl.h"
#include "framework/controls/ControlBehaviours.h"

#include <QProgressBar>

#include <algorithm>

#include "framework/drawing/DC.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

struct PBRANGE {
    int iLow;
    int iHigh;
};

class ProgressBehaviour final : public WindowBehaviour {
public:
    bool QtPaints() const override { return true; }

    QWidget* CreateWidget(WindowData& wd, QWidget* parent) override {
        auto* bar = new WndHost<QProgressBar>(parent);
        bar->setTextVisible(false);
        bar->setOrientation((wd.style & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
        // Has to be set before Apply, which does nothing without it and would leave Qt's own
        // defaults showing.
        m_bar = bar;
        Apply();
        return bar;
    }

    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case PBM_SETRANGE: {
                const LRESULT old = MAKELRESULT(static_cast<DWORD>(m_low), static_cast<DWORD>(m_high));
                // The casts restore the sign: -5 arrives as the word 65531 and becomes -5 again.
                m_low = static_cast<std::int16_t>(LOWORD(lp));
                m_high = static_cast<std::int16_t>(HIWORD(lp));
                Apply();
                return old;
            }
            case PBM_SETRANGE32: {
                // The old limits are packed into 16 bits each; PBM_GETRANGE returns them in full.
                const LRESULT old = MAKELRESULT(static_cast<DWORD>(m_low), static_cast<DWORD>(m_high));
                m_low = static_cast<int>(static_cast<std::int32_t>(wp));
                m_high = static_cast<int>(static_cast<std::int32_t>(lp));
                Apply();
                return old;
            }
            case PBM_GETRANGE:
                // The structure is optional; the result carries one limit either way, the low one
                // when wp is nonzero.
                if (lp != 0) *reinterpret_cast<PBRANGE*>(lp) = PBRANGE{m_low, m_high};
                return wp ? m_low : m_high;
            case PBM_SETPOS: return Move(static_cast<int>(static_cast<std::int32_t>(wp)));
            // Going through 32 bits brings back a negative delta that OffsetPos passed as an
            // unsigned WPARAM.
            case PBM_DELTAPOS: return Move(m_pos + static_cast<int>(static_cast<std::int32_t>(wp)));
            case PBM_GETPOS: return m_pos;
            case PBM_SETSTEP: return std::exchange(m_step, static_cast<int>(static_cast<std::int32_t>(wp)));
            case PBM_STEPIT: {
                // With range 0 to 100 and step 10, 95 gives 105 and wraps to 5, while 90 stops at
                // exactly 100. With step -10, 5 gives -5 and wraps to 95. An overshoot longer than
                // the range is still outside after wrapping, and Move clamps it.
                int next = m_pos + m_step;
                // Past the end the bar starts again from the beginning.
                if (next > m_high) next = m_low + (next - m_high);
                if (next < m_low) next = m_high - (m_low - next);
                return Move(next);
            }
            case PBM_SETBARCOLOR: {
                // The first call returns CLR_INVALID, as no colour has been set yet.
                const COLORREF old = std::exchange(m_barColour, static_cast<COLORREF>(lp));
                QPalette palette = m_bar->palette();
                palette.setColor(QPalette::Highlight, ToQColor(m_barColour));
                m_bar->setPalette(palette);
                return static_cast<LRESULT>(old);
            }
            case PBM_SETBKCOLOR: {
                const COLORREF old = std::exchange(m_backColour, static_cast<COLORREF>(lp));
                QPalette palette = m_bar->palette();
                palette.setColor(QPalette::Base, ToQColor(m_backColour));
                palette.setColor(QPalette::Window, ToQColor(m_backColour));
                m_bar->setPalette(palette);
                return static_cast<LRESULT>(old);
            }
            default: return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }

private:
    int Move(int position) {
        const int old = m_pos;
        // std::clamp needs its lower bound first, so a reversed range has its limits swapped.
        m_pos = m_high >= m_low ? std::clamp(position, m_low, m_high) : std::clamp(position, m_high, m_low);
        Apply();
        return old;
    }

    void Apply() {
        if (m_bar == nullptr) return;
        if (m_high > m_low) {
            m_bar->setRange(m_low, m_high);
            // Clamped again because a range message calls Apply without moving m_pos: position 80
            // in a new range of 0 to 50 shows as 50.
            m_bar->setValue(std::clamp(m_pos, m_low, m_high));
        } else {
            // An empty range shows an empty bar (Qt would show a busy bar).
            m_bar->setRange(0, 1);
            m_bar->setValue(0);
        }
    }

    QProgressBar* m_bar = nullptr;
    int m_low = 0;
    int m_high = 100;
    int m_pos = 0;
    int m_step = 10;
    COLORREF m_barColour = CLR_INVALID;
    COLORREF m_backColour = CLR_INVALID;
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeProgressBehaviour() { return std::make_unique<ProgressBehaviour>(); }

}  // namespace detail

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(PROGRESS_CLASS, "", style, rect, parent, id);
}

void CProgressCtrl::SetRange(short lower, short upper) {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(lower), static_cast<WORD>(upper)));
}
void CProgressCtrl::SetRange32(int lower, int upper) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
void CProgressCtrl::GetRange(int& lower, int& upper) const {
    // TRUE asks for the low limit and FALSE for the high one; each comes back as a full int, so
    // wide limits from SetRange32 survive.
    lower = static_cast<int>(SendMessage(PBM_GETRANGE, TRUE));
    upper = static_cast<int>(SendMessage(PBM_GETRANGE, FALSE));
}
int CProgressCtrl::SetPos(int position) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position))); }
int CProgressCtrl::GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
int CProgressCtrl::OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
int CProgressCtrl::SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
int CProgressCtrl::StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
COLORREF CProgressCtrl::SetBarColor(COLORREF colour) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, colour)); }
COLORREF CProgressCtrl::SetBkColor(COLORREF colour) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, colour)); }

}  // namespace korvane
