#pragma once
// A DC on a window's client area. It draws while that window paints; at any other time it
// measures text and fonts but its drawing goes nowhere (the window repaints from OnPaint).

#include "framework/drawing/DC.h"

namespace korvane {

class CWnd;

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* wnd);
    ~CClientDC() override;

protected:
    HWND m_hWnd = nullptr;
};

}  // namespace korvane
