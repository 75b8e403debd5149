/*
 * Turns a list of handler macros into a static table of function pointers for each class, linked
 * to the table of its base class. BEGIN_MESSAGE_MAP opens the function that holds the table, each
 * ON_ macro adds one row, and END_MESSAGE_MAP ends the rows and returns the table. A row pairs the
 * values a message is matched on with a captureless lambda that unpacks wParam and lParam, casts
 * the CWnd to the class and calls the member. Dispatch starts at GetMessageMap(), follows base,
 * and reads the handler's bool to learn whether the message was taken.
 */
#pragma once
// The message tables of window classes. A class that handles messages declares
// DECLARE_MESSAGE_MAP() and lists its handlers between BEGIN_MESSAGE_MAP (class, base class)
// and END_MESSAGE_MAP(). A message goes to the first entry that matches it, searching the
// class's table and then its base classes' tables; a message no entry takes goes to the
// window's default handling (DefWindowProc). Handlers keep the original signatures
// (OnTimer(UINT_PTR), OnLButtonDown(UINT, CPoint), LRESULT OnMyMessage(WPARAM, LPARAM) ...).
//
// Reflection: a control's notification (WM_COMMAND, WM_NOTIFY, WM_CTLCOLOR..., owner-draw)
// is first offered to the control itself (ON_CONTROL_REFLECT, ON_NOTIFY_REFLECT,
// ON_WM_CTLCOLOR_REFLECT); the _EX forms return FALSE to let the parent handle it as well.

#include "framework/windows/WinConstants.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CWnd;

// Calls one handler; returns false when the handler declined the message (the _EX forms
// and a null brush from a reflected colour handler).
using MessageHandler = bool (*)(CWnd* wnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);

// A row fills only the fields it is matched on: a plain window message sets message and handler, a
// registered one sets registered and handler, and the rest stay 0 or null.
struct MessageMapEntry {
    UINT message;              // the message, or WM_REFLECT_BASE + message for reflected ones
    // Stored through a cast to UINT, so a negative notification code becomes a large unsigned
    // value and has to be compared as UINT.
    UINT code;                 // notification code of WM_COMMAND / WM_NOTIFY entries
    // Both ends belong to the range: a row for a single control stores its id twice.
    UINT firstId;              // control or command id range of WM_COMMAND / WM_NOTIFY entries
    UINT lastId;
    // Null except in ON_REGISTERED_MESSAGE rows, where message is 0 and the number is read through
    // this pointer.
    const UINT* registered;    // the variable holding a registered message's number
    // Null only in the row that ends a table.
    MessageHandler handler;
};

struct MessageMap {
    // A function instead of a table address: the base's table is built when this is first called,
    // so the order in which source files are initialised does not matter.
    const MessageMap* (*base)();
    // Carries no length; the closing row from END_MESSAGE_MAP stops the search, so a table without
    // handlers is valid too.
    const MessageMapEntry* entries;
};

// Lifts a reflected message clear of the original, so a class can handle both: with Windows'
// WM_COMMAND of 0x0111 the reflected row holds 0xBD11. Messages below WM_USER (0x0400) land in
// 0xBC00 to 0xBFFF, just under the registered messages, which start at 0xC000.
inline constexpr UINT WM_REFLECT_BASE = 0xBC00;

}  // namespace korvane

// Leaves the access at protected, so members declared after it need their own access label.
// GetMessageMap is virtual and finds the table of the object's real class; GetThisMessageMap is
// static, so a derived table can name exactly its base's table without an object.
#define DECLARE_MESSAGE_MAP()                                     \
protected:                                                        \
    static const ::korvane::MessageMap* GetThisMessageMap();      \
    const ::korvane::MessageMap* GetMessageMap() const override;

// Defines two non-inline members, so it belongs in one source file, not in a header. The rows sit
// inside a member function of the class, which lets their lambdas call protected and private
// handlers; ThisClass is the alias through which each row knows its class.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                     \
    const ::korvane::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); }  \
    const ::korvane::MessageMap* theClass::GetThisMessageMap() {                                  \
        using ThisClass = theClass;                                                                \
        using TheBaseClass = baseClass;                                                            \
        static const ::korvane::MessageMapEntry entries[] = {

// The closing row must be recognised by its null handler: a registered message's row also has
// message 0, and stopping there would hide every row after it. TheBaseClass::GetThisMessageMap is
// only stored here, not called, and it must be accessible, so the named base needs a message table
// of its own.
#define END_MESSAGE_MAP()                                                                          \
    { 0, 0, 0, 0, nullptr, nullptr }                                                              \
    }                                                                                              \
    ;                                                                                              \
    static_assert(sizeof(ThisClass) > 0);                                                          \
    static const ::korvane::MessageMap map = {&TheBaseClass::GetThisMessageMap, entries};         \
    return &map;                                                                                   \
    }

// The unary plus turns the lambda into a plain function pointer, which works only while it
// captures nothing. The cast to ThisClass is unchecked and holds because the search starts from
// the object's own GetMessageMap(). The row always reports the message as taken, and a body that
// does not assign *res_ leaves the result as the caller set it, so the caller has to initialise
// it.
#define KORVANE_MSG_ENTRY(msg, body)                                                               \
    {(msg), 0, 0, 0, nullptr,                                                                      \
     +[](::korvane::CWnd* wnd_, ::korvane::UINT msg_, ::korvane::WPARAM wp_, ::korvane::LPARAM lp_, \
         ::korvane::LRESULT* res_) -> bool {                                                        \
         auto* self_ = static_cast<ThisClass*>(wnd_);                                              \
         (void)self_;                                                                              \
         (void)msg_;                                                                               \
         (void)wp_;                                                                                \
         (void)lp_;                                                                                \
         (void)res_;                                                                               \
         body;                                                                                     \
         return true;                                                                              \
     }},

// --- Window messages ------------------------------------------------------------------------
#define ON_WM_CREATE() \
    KORVANE_MSG_ENTRY(::korvane::WM_CREATE, *res_ = self_->OnCreate(reinterpret_cast<::korvane::LPCREATESTRUCT>(lp_)))
#define ON_WM_DESTROY() KORVANE_MSG_ENTRY(::korvane::WM_DESTROY, self_->OnDestroy())
#define ON_WM_PAINT() KORVANE_MSG_ENTRY(::korvane::WM_PAINT, self_->OnPaint())
// wParam is read as the address of a CDC object, not as a device context handle, so whoever sends
// the message must pass a live CDC.
#define ON_WM_ERASEBKGND() \
    KORVANE_MSG_ENTRY(::korvane::WM_ERASEBKGND, *res_ = self_->OnEraseBkgnd(reinterpret_cast<::korvane::CDC*>(wp_)))
#define ON_WM_TIMER() KORVANE_MSG_ENTRY(::korvane::WM_TIMER, self_->OnTimer(static_cast<::korvane::UINT_PTR>(wp_)))
// lParam packs the width in the low word and the height in the high word: 0x01E00280 gives OnSize
// 640 and 480.
#define ON_WM_SIZE()                                                                              \
    KORVANE_MSG_ENTRY(::korvane::WM_SIZE,                                                          \
                      self_->OnSize(static_cast<::korvane::UINT>(wp_), ::korvane::LOWORD(lp_), ::korvane::HIWORD(lp_)))
// Positions are taken as signed words, unlike the sizes above: a window at x = -8 sends the low
// word 0xFFF8, which LOWORD would turn into 65528.
#define ON_WM_MOVE() \
    KORVANE_MSG_ENTRY(::korvane::WM_MOVE, self_->OnMove(::korvane::GET_X_LPARAM(lp_), ::korvane::GET_Y_LPARAM(lp_)))
#define ON_WM_WINDOWPOSCHANGED() \
    KORVANE_MSG_ENTRY(::korvane::WM_WINDOWPOSCHANGED, self_->OnWindowPosChanged(reinterpret_cast<::korvane::WINDOWPOS*>(lp_)))
// The row counts as handled once OnClose returns, so the default handling runs only if the handler
// passes the message on itself.
#define ON_WM_CLOSE() KORVANE_MSG_ENTRY(::korvane::WM_CLOSE, self_->OnClose())
#define ON_WM_SHOWWINDOW() \
    KORVANE_MSG_ENTRY(::korvane::WM_SHOWWINDOW, self_->OnShowWindow(static_cast<::korvane::BOOL>(wp_), static_cast<::korvane::UINT>(lp_)))
#define ON_WM_ENABLE() KORVANE_MSG_ENTRY(::korvane::WM_ENABLE, self_->OnEnable(static_cast<::korvane::BOOL>(wp_)))
#define ON_WM_ACTIVATE()                                                                          \
    KORVANE_MSG_ENTRY(::korvane::WM_ACTIVATE,                                                      \
                      self_->OnActivate(::korvane::LOWORD(wp_), ::korvane::CWnd::FromHandle(reinterpret_cast<::korvane::HWND>(lp_)), \
                                        ::korvane::HIWORD(wp_)))
// wParam names the window that loses the focus; in WM_KILLFOCUS below it names the one that gains
// it.
#define ON_WM_SETFOCUS() \
    KORVANE_MSG_ENTRY(::korvane::WM_SETFOCUS, self_->OnSetFocus(::korvane::CWnd::FromHandle(reinterpret_cast<::korvane::HWND>(wp_))))
#define ON_WM_KILLFOCUS() \
    KORVANE_MSG_ENTRY(::korvane::WM_KILLFOCUS, self_->OnKillFocus(::korvane::CWnd::FromHandle(reinterpret_cast<::korvane::HWND>(wp_))))
// The command arrives unmasked. Windows uses its low four bits internally, so a handler compares
// nID & 0xFFF0 with the SC_ values.
#define ON_WM_SYSCOMMAND() \
    KORVANE_MSG_ENTRY(::korvane::WM_SYSCOMMAND, self_->OnSysCommand(static_cast<::korvane::UINT>(wp_), lp_))
#define ON_WM_QUERYDRAGICON() \
    KORVANE_MSG_ENTRY(::korvane::WM_QUERYDRAGICON, *res_ = reinterpret_cast<::korvane::LRESULT>(self_->OnQueryDragIcon()))
#define ON_WM_CONTEXTMENU()                                                                        \
    KORVANE_MSG_ENTRY(::korvane::WM_CONTEXTMENU,                                                    \
                      self_->OnContextMenu(::korvane::CWnd::FromHandle(reinterpret_cast<::korvane::HWND>(wp_)), ::korvane::CPoint(lp_)))
#define ON_WM_INITMENUPOPUP()                                                                      \
    KORVANE_MSG_ENTRY(::korvane::WM_INITMENUPOPUP,                                                  \
                      self_->OnInitMenuPopup(::korvane::CMenu::FromHandle(reinterpret_cast<::korvane::HMENU>(wp_)), \
                                             ::korvane::LOWORD(lp_), ::korvane::HIWORD(lp_)))
// The row is listed under WM_CTLCOLOR, but the control kind is the distance of msg_ from
// WM_CTLCOLORMSGBOX, so the dispatcher has to pass the specific message on. With Windows' numbers
// WM_CTLCOLORSTATIC gives 0x138 - 0x132 = 6, which is CTLCOLOR_STATIC.
#define ON_WM_CTLCOLOR()                                                                           \
    KORVANE_MSG_ENTRY(::korvane::WM_CTLCOLOR,                                                      \
                      *res_ = reinterpret_cast<::korvane::LRESULT>(self_->OnCtlColor(                \
                          reinterpret_cast<::korvane::CDC*>(wp_), ::korvane::CWnd::FromHandle(reinterpret_cast<::korvane::HWND>(lp_)), \
                          msg_ - ::korvane::WM_CTLCOLORMSGBOX)))
#define ON_WM_DRAWITEM() \
    KORVANE_MSG_ENTRY(::korvane::WM_DRAWITEM, self_->OnDrawItem(static_cast<int>(wp_), reinterpret_cast<::korvane::LPDRAWITEMSTRUCT>(lp_)))
// The answer is what the handler writes into the structure, not *res_, so lParam must point at the
// sender's own live structure.
#define ON_WM_MEASUREITEM()                                                                        \
    KORVANE_MSG_ENTRY(::korvane::WM_MEASUREITEM,                                                    \
                      self_->OnMeasureItem(static_cast<int>(wp_), reinterpret_cast<::korvane::LPMEASUREITEMSTRUCT>(lp_)))
// The thumb position has only the 16 bits of the high word: a position of 70000 would arrive as
// 4464. WM_VSCROLL is packed the same way.
#define ON_WM_HSCROLL()                                                                            \
    KORVANE_MSG_ENTRY(::korvane::WM_HSCROLL,                                                       \
                      self_->OnHScroll(::korvane::LOWORD(wp_), ::korvane::HIWORD(wp_),                \
                                       ::korvane::CWnd::FromHandle(reinterpret_cast<::korvane::HWND>(lp_))))
#define ON_WM_VSCROLL()                                                                            \
    KORVANE_MSG_ENTRY(::korvane::WM_VSCROLL,                                                       \
                      self_->OnVScroll(::korvane::LOWORD(wp_), ::korvane::HIWORD(wp_),                \
                                       ::korvane::CWnd::FromHandle(reinterpret_cast<::korvane::HWND>(lp_))))

// fn is a bare method name pasted after self_->, so these handlers are found by their fixed names,
// while ON_MESSAGE and the command macros take a member pointer.
#define KORVANE_MOUSE_ENTRY(msg, fn) \
    KORVANE_MSG_ENTRY(msg, self_->fn(static_cast<::korvane::UINT>(wp_), ::korvane::CPoint(lp_)))
#define ON_WM_MOUSEMOVE() KORVANE_MOUSE_ENTRY(::korvane::WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() KORVANE_MOUSE_ENTRY(::korvane::WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() KORVANE_MOUSE_ENTRY(::korvane::WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() KORVANE_MOUSE_ENTRY(::korvane::WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() KORVANE_MOUSE_ENTRY(::korvane::WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() KORVANE_MOUSE_ENTRY(::korvane::WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEHOVER() KORVANE_MOUSE_ENTRY(::korvane::WM_MOUSEHOVER, OnMouseHover)
#define ON_WM_MOUSELEAVE() KORVANE_MSG_ENTRY(::korvane::WM_MOUSELEAVE, self_->OnMouseLeave())
// The low word of lParam is the repeat count and the high word the key flags: 0x001E0001 gives a
// count of 1 and flags 0x001E.
#define ON_WM_KEYDOWN()                                                                             \
    KORVANE_MSG_ENTRY(::korvane::WM_KEYDOWN,                                                        \
                      self_->OnKeyDown(static_cast<::korvane::UINT>(wp_), ::korvane::LOWORD(lp_), ::korvane::HIWORD(lp_)))
#define ON_WM_KEYUP()                                                                               \
    KORVANE_MSG_ENTRY(::korvane::WM_KEYUP,                                                          \
                      self_->OnKeyUp(static_cast<::korvane::UINT>(wp_), ::korvane::LOWORD(lp_), ::korvane::HIWORD(lp_)))

// --- Own and registered messages --------------------------------------------------------------
#define ON_MESSAGE(msg, memberFxn) KORVANE_MSG_ENTRY((msg), *res_ = (self_->*(memberFxn))(wp_, lp_))
// Stores the variable's address because the number is known only at run time; a table built before
// the variable is set still matches later. The variable must therefore live as long as the table,
// and a local one would not.
#define ON_REGISTERED_MESSAGE(msgVariable, memberFxn)                                              \
    {0, 0, 0, 0, &(msgVariable),                                                                   \
     +[](::korvane::CWnd* wnd_, ::korvane::UINT, ::korvane::WPARAM wp_, ::korvane::LPARAM lp_,      \
         ::korvane::LRESULT* res_) -> bool {                                                        \
         *res_ = (static_cast<ThisClass*>(wnd_)->*(memberFxn))(wp_, lp_);                          \
         return true;                                                                              \
     }},

// --- Commands and notifications -------------------------------------------------------------
#define KORVANE_COMMAND_ENTRY(code, first, last, body)                                              \
    {::korvane::WM_COMMAND, static_cast<::korvane::UINT>(code), static_cast<::korvane::UINT>(first),   \
     static_cast<::korvane::UINT>(last), nullptr,                                                   \
     +[](::korvane::CWnd* wnd_, ::korvane::UINT, ::korvane::WPARAM wp_, ::korvane::LPARAM,           \
         ::korvane::LRESULT*) -> bool {                                                             \
         auto* self_ = static_cast<ThisClass*>(wnd_);                                              \
         (void)wp_;                                                                                \
         body;                                                                                     \
         return true;                                                                              \
     }},

// Code 0 is also the value of BN_CLICKED in Windows, so a click on a button with this id matches
// this row just as a menu command does.
#define ON_COMMAND(id, memberFxn) KORVANE_COMMAND_ENTRY(0, id, id, (self_->*(memberFxn))())
// One handler serves the whole range and learns which id fired from the low word of wParam: with
// ids 100 to 109, a low word of 0x67 passes 103.
#define ON_COMMAND_RANGE(firstId, lastId, memberFxn) \
    KORVANE_COMMAND_ENTRY(0, firstId, lastId, (self_->*(memberFxn))(::korvane::LOWORD(wp_)))
#define ON_CONTROL(code, id, memberFxn) KORVANE_COMMAND_ENTRY(code, id, id, (self_->*(memberFxn))())
#define ON_CONTROL_RANGE(code, firstId, lastId, memberFxn) \
    KORVANE_COMMAND_ENTRY(code, firstId, lastId, (self_->*(memberFxn))(::korvane::LOWORD(wp_)))
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(::korvane::BN_CLICKED, id, memberFxn)
#define ON_BN_DOUBLECLICKED(id, memberFxn) ON_CONTROL(::korvane::BN_DOUBLECLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(::korvane::EN_CHANGE, id, memberFxn)
#define ON_EN_UPDATE(id, memberFxn) ON_CONTROL(::korvane::EN_UPDATE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(::korvane::EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(::korvane::EN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(::korvane::LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(::korvane::LBN_DBLCLK, id, memberFxn)
// Windows gives list box and combo box selection changes the same code, 1, so the id is what tells
// such rows apart.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(::korvane::CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(::korvane::CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(::korvane::CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(::korvane::CBN_CLOSEUP, id, memberFxn)
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(::korvane::CBN_SELENDOK, id, memberFxn)
#define ON_STN_CLICKED(id, memberFxn) ON_CONTROL(::korvane::STN_CLICKED, id, memberFxn)
#define ON_STN_DBLCLK(id, memberFxn) ON_CONTROL(::korvane::STN_DBLCLK, id, memberFxn)

// The cast lets negative codes fit: NM_CLICK, -2 in Windows, is stored as 0xFFFFFFFE in a 32-bit
// UINT. The handler writes its answer through res_ itself, and the notification counts as taken
// whatever it writes.
#define ON_NOTIFY(code, id, memberFxn)                                                              \
    {::korvane::WM_NOTIFY, static_cast<::korvane::UINT>(code), static_cast<::korvane::UINT>(id),       \
     static_cast<::korvane::UINT>(id), nullptr,                                                     \
     +[](::korvane::CWnd* wnd_, ::korvane::UINT, ::korvane::WPARAM, ::korvane::LPARAM lp_,          \
         ::korvane::LRESULT* res_) -> bool {                                                        \
         (static_cast<ThisClass*>(wnd_)->*(memberFxn))(reinterpret_cast<::korvane::NMHDR*>(lp_), res_); \
         return true;                                                                              \
     }},

// --- Reflected notifications -----------------------------------------------------------------
#define KORVANE_REFLECT_ENTRY(message, code, body)                                                  \
    {::korvane::WM_REFLECT_BASE + (message), static_cast<::korvane::UINT>(code), 0, 0xFFFF, nullptr,   \
     +[](::korvane::CWnd* wnd_, ::korvane::UINT msg_, ::korvane::WPARAM wp_, ::korvane::LPARAM lp_,  \
         ::korvane::LRESULT* res_) -> bool {                                                        \
         auto* self_ = static_cast<ThisClass*>(wnd_);                                              \
         (void)msg_;                                                                               \
         (void)wp_;                                                                                \
         (void)lp_;                                                                                \
         (void)res_;                                                                               \
         body                                                                                      \
     }},

// Reflected rows accept ids 0 to 0xFFFF, so a control class works under whatever id its parent
// gave it. This form always takes the notification, which keeps it from the parent.
#define ON_CONTROL_REFLECT(code, memberFxn) \
    KORVANE_REFLECT_ENTRY(::korvane::WM_COMMAND, code, (self_->*(memberFxn))(); return true;)
// The handler must return a value: nonzero keeps the notification here, 0 declines it.
#define ON_CONTROL_REFLECT_EX(code, memberFxn) \
    KORVANE_REFLECT_ENTRY(::korvane::WM_COMMAND, code, return (self_->*(memberFxn))() != 0;)
#define ON_NOTIFY_REFLECT(code, memberFxn)                                                          \
    KORVANE_REFLECT_ENTRY(::korvane::WM_NOTIFY, code,                                               \
                          (self_->*(memberFxn))(reinterpret_cast<::korvane::NMHDR*>(lp_), res_); return true;)
// The return value decides who handles the notification, while the answer goes through res_; a
// handler that declines may already have written to it.
#define ON_NOTIFY_REFLECT_EX(code, memberFxn)                                                       \
    KORVANE_REFLECT_ENTRY(::korvane::WM_NOTIFY, code,                                               \
                          return (self_->*(memberFxn))(reinterpret_cast<::korvane::NMHDR*>(lp_), res_) != 0;)
// A null brush returns before *res_ is touched, so the parent's choice of colour starts from a
// clean result. msg_ has to be the specific colour message without WM_REFLECT_BASE added, or the
// control kind computed from it would be off by that base.
#define ON_WM_CTLCOLOR_REFLECT()                                                                    \
    KORVANE_REFLECT_ENTRY(::korvane::WM_CTLCOLOR, 0,                                                \
                          ::korvane::HBRUSH brush_ = self_->CtlColor(reinterpret_cast<::korvane::CDC*>(wp_),  \
                                                                     msg_ - ::korvane::WM_CTLCOLORMSGBOX); \
                          if (brush_ == nullptr) return false;                                     \
                          *res_ = reinterpret_cast<::korvane::LRESULT>(brush_); return true;)
