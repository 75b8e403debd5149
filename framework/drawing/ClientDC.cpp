/*
 * Ties a DC to a window's client area for its lifetime; a null window gives a null handle.
 */
#include "framework/drawing/ClientDC.h"

#include "framework/windows/Wnd.h"

namespace korvane {

CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->GetSafeHwnd() : nullptr) { AttachWindow(m_hWnd); }

CClientDC::~CClientDC() { ReleaseSurface(); }

}  // namespace korvane
