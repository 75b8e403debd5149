/*
 * Puts a Qt slider behind the trackbar messages. Calls go in as TBM_ messages that DefProc maps
 * onto the slider, which itself holds range, position and step sizes. User actions come out the
 * other way: Qt signals become TB_ codes, sent to the parent as scroll messages, and a finished
 * action or drag closes with TB_ENDTRACK.
 */
#include "framework/controls/SliderCtrl.h"
#include "framework/controls/ControlBehaviours.h"

#include <QSlider>

#include "framework/windows/MessageRouter.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

class SliderBehaviour final : public WindowBehaviour {
public:
    bool QtPaints() const override { return true; }

    QWidget* CreateWidget(WindowData& wd, QWidget* parent) override {
        auto* slider = new WndHost<QSlider>(parent);
        const bool vertical = (wd.style & TBS_VERT) != 0;
        slider->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
        // Qt puts the minimum of a vertical slider at the bottom, a trackbar at the top. The
        // controls are inverted too, so that Page Up moves the thumb up, towards smaller values.
        slider->setInvertedAppearance(vertical);
        slider->setInvertedControls(vertical);
        slider->setRange(0, 100);
        slider->setSingleStep(1);
        slider->setPageStep(20);
        // TBS_NOTICKS is tested first and so wins over TBS_BOTH.
        slider->setTickPosition((wd.style & TBS_NOTICKS) ? QSlider::NoTicks
                                : (wd.style & TBS_BOTH)  ? QSlider::TicksBothSides
                                                         : QSlider::TicksBelow);
        m_slider = slider;
        // The signal handlers keep the handle rather than wd, and Notify looks it up again, so a
        // late signal finds no window instead of a dead reference.
        const HWND hwnd = wd.hwnd;
        QObject::connect(slider, &QSlider::actionTriggered, slider, [slider, hwnd](int action) {
            UINT code;
            switch (action) {
                case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
                case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
                case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
                case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
                case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
                case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
                // A drag arrives here too, as SliderMove; the sliderMoved handler reports it, so
                // it is dropped to avoid a second message.
                default: return;
            }
            // The slider moves after this signal: report once it has.
            QMetaObject::invokeMethod(slider, [hwnd, code] {
                // Sent as a pair: the move itself, then the end of the action. Should the slider
                // be destroyed first, Qt drops the queued call.
                Notify(hwnd, code);
                Notify(hwnd, TB_ENDTRACK);
            }, Qt::QueuedConnection);
        });
        QObject::connect(slider, &QSlider::sliderMoved, slider, [hwnd](int) { Notify(hwnd, TB_THUMBTRACK); });
        QObject::connect(slider, &QSlider::sliderReleased, slider, [hwnd] {
            Notify(hwnd, TB_THUMBPOSITION);
            Notify(hwnd, TB_ENDTRACK);
        });
        return slider;
    }

    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case TBM_GETPOS: return m_slider->value();
            case TBM_GETRANGEMIN: return m_slider->minimum();
            case TBM_GETRANGEMAX: return m_slider->maximum();
            // Qt keeps the value inside the range, so 150 in a range of 0 to 100 becomes 100.
            case TBM_SETPOS: m_slider->setValue(static_cast<int>(static_cast<std::int32_t>(lp))); return 0;
            case TBM_SETRANGE:
                // Here both limits share lp as signed 16-bit words; the two messages below take 32
                // bits each.
                m_slider->setRange(static_cast<std::int16_t>(LOWORD(lp)), static_cast<std::int16_t>(HIWORD(lp)));
                return 0;
            case TBM_SETRANGEMIN: m_slider->setMinimum(static_cast<int>(static_cast<std::int32_t>(lp))); return 0;
            case TBM_SETRANGEMAX: m_slider->setMaximum(static_cast<int>(static_cast<std::int32_t>(lp))); return 0;
            case TBM_SETPAGESIZE: {
                const int old = m_slider->pageStep();
                m_slider->setPageStep(static_cast<int>(static_cast<std::int32_t>(lp)));
                return old;
            }
            case TBM_GETPAGESIZE: return m_slider->pageStep();
            case TBM_SETLINESIZE: {
                const int old = m_slider->singleStep();
                m_slider->setSingleStep(static_cast<int>(static_cast<std::int32_t>(lp)));
                return old;
            }
            case TBM_GETLINESIZE: return m_slider->singleStep();
            // With 0, Qt picks the spacing itself from the line and page steps.
            case TBM_SETTICFREQ: m_slider->setTickInterval(static_cast<int>(wp)); return 0;
            default: return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }

private:
    static void Notify(HWND hwnd, UINT code) {
        WindowData* wd = WindowRegistry::Find(hwnd);
        if (wd == nullptr || wd->parent == nullptr) return;
        auto* slider = qobject_cast<QSlider*>(wd->widget.data());
        // During a drag Qt emits sliderMoved before value() has caught up, so the thumb's own
        // position is read.
        const int position = slider != nullptr ? slider->sliderPosition() : 0;
        const UINT message = (wd->style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        // Just the two thumb codes carry a position. It has the 16 bits of the high word: 70
        // arrives as 70, but 70000 as 4464.
        const WPARAM wp = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION)
                              ? MAKEWPARAM(code, static_cast<DWORD>(position))
                              : MAKEWPARAM(code, 0);
        // The slider's handle in lParam tells the parent which control the scroll message came
        // from.
        MessageRouter::Call(wd->parent, message, wp, reinterpret_cast<LPARAM>(hwnd));
    }

    // Set by CreateWidget, which must run before DefProc gets a TBM_ message, as the answers come
    // from the slider.
    QSlider* m_slider = nullptr;
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeSliderBehaviour() { return std::make_unique<SliderBehaviour>(); }

}  // namespace detail

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(TRACKBAR_CLASS, "", style, rect, parent, id);
}

void CSliderCtrl::SetRange(int minimum, int maximum, BOOL redraw) {
    // Two messages instead of TBM_SETRANGE, whose limits have 16 bits. Qt keeps the range valid in
    // between: going from 0..100 to 200..300, the first gives 200..200 and the second 200..300.
    // DefProc does not use the redraw flag.
    SendMessage(TBM_SETRANGEMIN, FALSE, minimum);
    SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum);
}
void CSliderCtrl::SetRangeMin(int minimum, BOOL redraw) { SendMessage(TBM_SETRANGEMIN, static_cast<WPARAM>(redraw), minimum); }
void CSliderCtrl::SetRangeMax(int maximum, BOOL redraw) { SendMessage(TBM_SETRANGEMAX, static_cast<WPARAM>(redraw), maximum); }
void CSliderCtrl::GetRange(int& minimum, int& maximum) const {
    minimum = GetRangeMin();
    maximum = GetRangeMax();
}
int CSliderCtrl::GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
int CSliderCtrl::GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
void CSliderCtrl::SetPos(int position) { SendMessage(TBM_SETPOS, TRUE, position); }
int CSliderCtrl::GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
int CSliderCtrl::SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
int CSliderCtrl::GetPageSize() const { return static_cast<int>(SendMessage(TBM_GETPAGESIZE)); }
int CSliderCtrl::SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
int CSliderCtrl::GetLineSize() const { return static_cast<int>(SendMessage(TBM_GETLINESIZE)); }
void CSliderCtrl::SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }

}  // namespace korvane
