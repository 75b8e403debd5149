#pragma once
// One paint of one window: while Qt paints a window's widget, the device contexts made for that
// window (the erase DC, CPaintDC, CClientDC, owner-draw DCs) draw through this session's
// painter. The painter is begun on first use and ended whenever the window's Qt class paints
// itself (the default handling of WM_PAINT), since a widget takes one painter at a time.

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <memory>

#include "framework/windows/WinDefs.h"

namespace korvane::detail {

class PaintSession {
public:
    PaintSession(HWND hwnd, QWidget* device, const QRegion& region);
    ~PaintSession();
    PaintSession(const PaintSession&) = delete;
    PaintSession& operator=(const PaintSession&) = delete;

    // The session of a window that is painting now, or null.
    static PaintSession* Active(HWND hwnd);

    QPainter* Painter();
    // Ends the painter so that the widget's own paint code can paint.
    void Suspend();
    const QRegion& Region() const { return m_region; }
    QWidget* Device() const { return m_device; }
    // The pixels painted so far under rect (widget coordinates); black where unreadable.
    QImage Read(const QRect& rect);

private:
    HWND m_hwnd;
    QWidget* m_device;
    QRegion m_region;
    std::unique_ptr<QPainter> m_painter;
    PaintSession* m_outer = nullptr;
};

}  // namespace korvane::detail
