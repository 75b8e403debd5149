#pragma once
// The behaviour of a window class: it makes the window's Qt widget and is the class's own
// window procedure, which CWnd::DefWindowProc (the "default handling") runs. Each control
// class (static, button, edit ...) has its behaviour beside its CWnd wrapper; windows of
// registered or unknown classes get the plain behaviour here.

#include <QWidget>

#include <memory>
#include <string>
#include <string_view>

#include "framework/windows/WinDefs.h"
#include "framework/windows/WindowData.h"

namespace korvane {
class CWnd;
}

namespace korvane::detail {

class WindowBehaviour {
public:
    virtual ~WindowBehaviour();

    // Makes the window's widget (a WndHost), a child of parent (null for a top-level window).
    virtual QWidget* CreateWidget(WindowData& wd, QWidget* parent);
    // The class's window procedure.
    virtual LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp);
    // Called after the window's style words changed.
    virtual void StyleChanged(WindowData& wd, DWORD oldStyle, DWORD oldExStyle);
    // The text the window shows (controls keep it in their widget).
    virtual std::string Text(WindowData& wd);
    virtual void SetText(WindowData& wd, const std::string& text);
    // Whether the class paints itself with Qt's own code (which then needs the paint event).
    virtual bool QtPaints() const { return false; }
    // Dialog windows (their Qt window is a dialog, they cancel on close).
    virtual bool IsDialog() const { return false; }
    // Before Qt paints a control: ask the parent for the control's colours (WM_CTLCOLOR...).
    virtual void BeforeQtPaint(WindowData&) {}

    // Class attributes of registered classes.
    UINT classStyle = 0;
    HBRUSH background = nullptr;
    HCURSOR cursor = nullptr;

protected:
    // Hands the Qt event behind msg (if one is being translated) to Qt's own handling.
    static bool ForwardToQt(WindowData& wd, UINT msg);
    // The brush and colours a parent gives for a control (WM_CTLCOLORxxx); the brush may be
    // null or hollow.
    struct CtlColours {
        HBRUSH brush = nullptr;
        COLORREF text = 0;
        COLORREF back = 0xFFFFFF;
        int bkMode = 2;
    };
    static CtlColours QueryCtlColours(WindowData& wd, UINT ctlColorMessage);
    // True while the window paints (a DC on it draws); otherwise asks for a paint and
    // answers false, for WM_PAINT sent by hand.
    static bool Painting(WindowData& wd);
    // Sends WM_COMMAND (notification code, control id) to the control's parent.
    static void NotifyParent(WindowData& wd, UINT code);
};

// The behaviour of a new window of the named class (control classes are matched without
// regard to case; any other name gets the plain behaviour, with the registered class's
// attributes when it was registered).
std::unique_ptr<WindowBehaviour> MakeBehaviour(std::string_view className, DWORD style);
// The object a dialog template makes for a control of the named class (CButton for buttons
// ...), a plain CWnd for other classes.
std::unique_ptr<CWnd> MakeControlObject(std::string_view className);
// The registered-class table (RegisterClass / AfxRegisterWndClass).
bool RegisterClassAttributes(const WNDCLASS& wc);

}  // namespace korvane::detail
