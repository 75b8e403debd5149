#pragma once
// What the framework keeps for one window (one handle): its Qt widget, its class behaviour,
// the object that receives its messages and its window-system attributes. GUI thread only.

#include <QPointer>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "framework/windows/WinDefs.h"

namespace korvane {
class CWnd;
class CMenu;
}

namespace korvane::detail {

class WindowBehaviour;
class WndHostBase;

struct WindowData {
    WindowData();
    ~WindowData();
    WindowData(const WindowData&) = delete;
    WindowData& operator=(const WindowData&) = delete;

    HWND hwnd = nullptr;
    QPointer<QWidget> widget;
    WndHostBase* host = nullptr;
    std::unique_ptr<WindowBehaviour> behaviour;
    std::string className;

    // The object that receives the window's messages (the last one to subclass it).
    CWnd* wnd = nullptr;
    // Every object whose m_hWnd is this window; they all lose it when the window goes.
    std::vector<CWnd*> attached;
    // The object the framework made for a control of a dialog template (owned here).
    std::unique_ptr<CWnd> internal;

    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
    // Child windows: the parent. Top-level windows: the owner (or null).
    HWND parent = nullptr;
    // The child windows in z-order, top first: the order of creation (a dialog template's order),
    // changed only by SetWindowPos. The tab order, GW_HWNDNEXT and GetDlgItem follow it; which
    // child paints over which is the widgets' stacking (a new child lies over the ones before it).
    std::vector<HWND> zOrder;
    std::string text;
    HFONT font = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    std::unique_ptr<CMenu> systemMenu;

    bool destroying = false;
    // The position and size last reported with WM_MOVE / WM_SIZE (parent client or screen).
    QRect reportedGeometry;
    bool geometryReported = false;
    // The frame margins of a shown top-level window when it was last kept on its monitor: a new
    // frame from the window manager keeps it there again.
    QMargins keptFrame;

    // TrackMouseEvent requests.
    DWORD trackFlags = 0;
    DWORD hoverTime = 0;
    bool hoverScheduled = false;
    QPoint lastMouse;
};

}  // namespace korvane::detail
