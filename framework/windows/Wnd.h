#pragma once
// A window. The object that creates a window owns it (its destructor destroys the window);
// Qt parentage only places the window on screen. Every operation may be called from any
// thread: it runs on the GUI thread, and the caller waits for it, as for a cross-thread
// SendMessage.
//
// Messages reach WindowProc, which looks the message up in the class's message table
// (MessageMap.h) and otherwise runs DefWindowProc: the window class's own behaviour (for a
// control, the control; for a plain window, Qt's handling of the input or paint event behind
// the message). A handler calls the base class's handler (CWnd::OnXxx), or Default(), to get
// that default behaviour.

#include <string>
#include <string_view>

#include "framework/windows/MessageMap.h"
#include "framework/drawing/Point.h"
#include "framework/drawing/Rect.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CDC;
class CFont;
class CMenu;
class CWnd;
// The scroll bar a WM_HSCROLL / WM_VSCROLL handler gets is the notifying control's window.
using CScrollBar = CWnd;

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }

    // The places SetWindowPos can put a window in the z-order.
    static const CWnd wndTop;
    static const CWnd wndBottom;
    static const CWnd wndTopMost;
    static const CWnd wndNoTopMost;
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The object receiving the window's messages; for a window of another program a
    // stand-in through which messages can be sent and posted; null for null.
    static CWnd* FromHandle(HWND hwnd);
    static CWnd* FromHandlePermanent(HWND hwnd);
    // A top-level window by class name and title (null matches any), here or in another
    // program of the suite.
    static CWnd* FindWindow(const char* className, const char* windowName);

    // --- Creation ---------------------------------------------------------------------------
    virtual BOOL Create(const char* className, const char* windowName, DWORD style, const RECT& rect,
                        CWnd* parent, UINT id, void* context = nullptr);
    virtual BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style,
                          const RECT& rect, CWnd* parent, UINT id, LPVOID param = nullptr);
    // idOrMenu: a child window's control id, cast to HMENU.
    BOOL CreateEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                  int width, int height, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    virtual BOOL DestroyWindow();
    // Takes over a window made elsewhere (a dialog's control): its messages come here now.
    BOOL SubclassWindow(HWND hwnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();
    BOOL Attach(HWND hwnd);
    HWND Detach();

    // --- Messages ---------------------------------------------------------------------------
    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
    BOOL PostMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
    LRESULT SendDlgItemMessage(int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) const;
    virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);
    // The default handling of the message being handled now.
    LRESULT Default();
    virtual BOOL PreTranslateMessage(MSG* msg);
    virtual BOOL OnWndMsg(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wp, LPARAM lp);
    virtual BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result);
    // A notification of this control offered back to it before its parent handles it.
    virtual BOOL OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
    BOOL SendChildNotifyLastMsg(LRESULT* result = nullptr);
    static BOOL ReflectLastMsg(HWND child, LRESULT* result = nullptr);
    static const MSG* GetCurrentMessage();
    // Tab, Enter and Escape in a dialog-like window: moves the focus, presses the default
    // button or cancels. TRUE when the message was such a key.
    BOOL IsDialogMessage(LPMSG msg);

    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PreSubclassWindow();
    virtual void PostNcDestroy();

    // --- Text and children ------------------------------------------------------------------
    void SetWindowText(std::string_view text);
    int GetWindowText(std::string& text) const;
    int GetWindowText(char* buffer, int size) const;
    int GetWindowTextLength() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int id);
    void SetDlgItemText(int id, std::string_view text);
    int GetDlgItemText(int id, std::string& text) const;
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL* translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;

    CWnd* GetParent() const;
    CWnd* SetParent(CWnd* newParent);
    CWnd* GetOwner() const;
    CWnd* GetTopLevelParent() const;
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetNextWindow(UINT cmd = GW_HWNDNEXT) const;
    BOOL IsChild(const CWnd* wnd) const;

    // --- State ------------------------------------------------------------------------------
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    DWORD GetStyle() const;
    DWORD GetExStyle() const;
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

    // --- Geometry ---------------------------------------------------------------------------
    // Child windows are placed in their parent's client coordinates, top-level windows on
    // the screen.
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);
    BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
    void GetWindowRect(LPRECT rect) const;
    void GetClientRect(LPRECT rect) const;
    void ClientToScreen(LPPOINT point) const;
    void ClientToScreen(LPRECT rect) const;
    void ScreenToClient(LPPOINT point) const;
    void ScreenToClient(LPRECT rect) const;
    void MapWindowPoints(CWnd* to, LPRECT rect) const;
    void MapWindowPoints(CWnd* to, LPPOINT points, UINT count) const;
    // Centres a popup over its owner (or alternateOwner; without one over the program's main
    // window, else the screen's work area), a child window in its parent.
    void CenterWindow(CWnd* alternateOwner = nullptr);

    BOOL BringWindowToTop();
    BOOL SetForegroundWindow();
    CWnd* SetActiveWindow();
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetCapture();
    static CWnd* GetCapture();
    static CWnd* GetActiveWindow();
    static CWnd* GetForegroundWindow();

    // --- Painting ---------------------------------------------------------------------------
    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
    // Paints the pending invalid area now (on the GUI thread).
    void UpdateWindow();
    BOOL RedrawWindow(LPCRECT rect = nullptr, void* region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    void SetRedraw(BOOL redraw = TRUE);
    // A DC on the client area; give it back with ReleaseDC.
    CDC* GetDC();
    int ReleaseDC(CDC* dc);
    CFont* GetFont() const;
    void SetFont(CFont* font, BOOL redraw = TRUE);
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;

    // --- Timers, boxes, menus ---------------------------------------------------------------
    // WM_TIMER with wParam id every elapse ms (timers follow the suite's clock).
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
    BOOL KillTimer(UINT_PTR id);
    int MessageBox(std::string_view text, std::string_view caption = {}, UINT type = MB_OK);
    // The window's system menu (kept with the window; there is no system menu on screen).
    CMenu* GetSystemMenu(BOOL revert) const;

    // --- Default handlers -------------------------------------------------------------------
    // Each runs the default handling of its message; the suite's classes override them and
    // list them in their message tables.
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnTimer(UINT_PTR id);
    void OnSize(UINT type, int cx, int cy);
    void OnMove(int x, int y);
    void OnWindowPosChanged(WINDOWPOS* pos);
    void OnClose();
    void OnShowWindow(BOOL show, UINT status);
    void OnEnable(BOOL enable);
    void OnActivate(UINT state, CWnd* other, BOOL minimized);
    void OnSetFocus(CWnd* oldWnd);
    void OnKillFocus(CWnd* newWnd);
    void OnSysCommand(UINT id, LPARAM lp);
    HCURSOR OnQueryDragIcon();
    void OnContextMenu(CWnd* wnd, CPoint point);
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnMouseHover(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnKeyDown(UINT key, UINT repeat, UINT flags);
    void OnKeyUp(UINT key, UINT repeat, UINT flags);
    int OnVKeyToItem(UINT key, CWnd* listBox, UINT index);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;

    // Makes the window (GUI thread): the shared path of Create, CreateEx and dialogs. The
    // window behaves as cs.lpszClass says and goes by registeredClass when that is given.
    BOOL CreateWindowNow(CREATESTRUCT cs, UINT id, const char* registeredClass = nullptr);

private:
    friend class CDialog;
    explicit CWnd(HWND special) : m_hWnd(special) {}
    BOOL SearchMap(UINT lookup, UINT msg, UINT code, UINT id, WPARAM wp, LPARAM lp, LRESULT* result,
                   bool* found);
};

// --- The same operations by handle ---------------------------------------------------------
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0);
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp = 0, LPARAM lp = 0);
BOOL IsWindow(HWND hwnd);
BOOL IsWindowVisible(HWND hwnd);
BOOL DestroyWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL SetWindowText(HWND hwnd, std::string_view text);
int GetWindowText(HWND hwnd, char* buffer, int size);
HWND GetDlgItem(HWND dialog, int id);
HWND GetParent(HWND hwnd);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL InvalidateRect(HWND hwnd, LPCRECT rect, BOOL erase);
BOOL SetForegroundWindow(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
LONG GetWindowLong(HWND hwnd, int index);
LONG SetWindowLong(HWND hwnd, int index, LONG value);
HWND FindWindow(const char* className, const char* windowName);
// A message number (0xC000 to 0xFFFF) for a name: the same number for the same name, in any
// letter case, in every program of the suite (the current suite root's table). 0 for an empty
// name, one longer than 255 bytes, or when the table cannot be read or is full.
UINT RegisterWindowMessage(std::string_view name);
// Registers a window class's attributes (cursor, background brush, class style).
BOOL RegisterClass(const WNDCLASS* wc);
// A class name for windows with these attributes, registered on first use.
const char* AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                HICON icon = nullptr);

}  // namespace korvane
