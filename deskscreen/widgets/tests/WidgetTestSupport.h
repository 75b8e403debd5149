#pragma once
// What the widget tests share: the program's pictures registered, a parent window that records
// the notifications its children send, mouse messages as the widgets get them, and pictures of
// windows to read pixels from.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <memory>
#include <vector>

#include "deskscreen/res/DeskScreenResources.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/windows/Wnd.h"
#include "framework/windows/tests/FrameworkTestSupport.h"

namespace korvane::test {

struct Sent {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// A plain popup that records every WM_USER-range message and scroll message it gets.
class Recorder : public CWnd {
public:
    explicit Recorder(CRect rect = CRect(0, 0, 400, 300), bool visible = true) {
        res::RegisterDeskScreenResources();
        CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "recorder", WS_POPUP | (visible ? WS_VISIBLE : 0), rect.left,
                 rect.top, rect.Width(), rect.Height(), nullptr, nullptr);
    }
    std::vector<Sent> sent;
    std::vector<Sent> Of(UINT msg) const {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.msg == msg) out.push_back(s);
        return out;
    }
    // Answers each WM_VSCROLL / WM_HSCROLL with this (an owner that sets positions).
    std::function<void(UINT code, int position)> onScroll;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg >= WM_USER || msg == WM_VSCROLL || msg == WM_HSCROLL || msg == WM_COMMAND) {
            sent.push_back({msg, wp, lp});
            if ((msg == WM_VSCROLL || msg == WM_HSCROLL) && onScroll)
                onScroll(LOWORD(wp), static_cast<std::int16_t>(HIWORD(wp)));
            if (msg >= WM_USER) return 0;
        }
        return CWnd::WindowProc(msg, wp, lp);
    }
};

inline LPARAM At(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

inline void Click(CWnd& wnd, int x, int y) {
    wnd.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    wnd.SendMessage(WM_LBUTTONUP, 0, At(x, y));
}

inline QImage Picture(const CWnd& wnd) {
    Pump();
    return WidgetOf(wnd)->grab().toImage();
}

inline COLORREF PixelOf(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

inline COLORREF PixelOfBitmap(HBITMAP bitmap, int x, int y) {
    const QRgb c = static_cast<detail::BitmapData*>(static_cast<detail::GdiObjectData*>(bitmap))->image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

inline QImage ImageOf(HBITMAP bitmap) {
    return static_cast<detail::BitmapData*>(static_cast<detail::GdiObjectData*>(bitmap))->image;
}

}  // namespace korvane::test
