#pragma once
// The DC of a window's WM_PAINT handler. It draws while the window paints; made outside a
// paint (a handler called by hand) it draws nowhere and asks for a real paint instead.

#include "framework/drawing/DC.h"

namespace korvane {

class CWnd;

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* wnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

protected:
    HWND m_hWnd = nullptr;
};

}  // namespace korvane
