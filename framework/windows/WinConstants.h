/*
 * Gives the window code its Win32 numbers as typed constants, with a few helpers that pack and
 * unpack an IP address. The constants are inline, so each source file can include them and the
 * program still holds one definition. A number has a meaning only together with the message,
 * control class or structure field it is used with, because families reuse the same values. Some
 * families are bits to be combined, others are plain numbers inside a masked field, and the two
 * must be tested differently. Since the values are shared with other programs and stored settings,
 * an existing one must not be renumbered.
 */
#pragma once
// The numbers of the window system that the suite's window code uses: messages, notification
// codes, styles, flags and results, with their fixed values (programs exchange some of them
// with each other, and stored settings hold some).

#include "framework/windows/WinDefs.h"

namespace korvane {

// --- Window messages ------------------------------------------------------------------------
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETREDRAW = 0x000B;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
// Not meant for a window procedure: PeekMessage builds this message itself from a pending quit
// request, with the exit code in wParam.
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
// The older single form of the colour request, in which a CTLCOLOR_ code names the kind of
// control. The WM_CTLCOLORMSGBOX group further down has one message per kind.
inline constexpr UINT WM_CTLCOLOR = 0x0019;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_MEASUREITEM = 0x002C;
inline constexpr UINT WM_DELETEITEM = 0x002D;
inline constexpr UINT WM_VKEYTOITEM = 0x002E;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_QUERYDRAGICON = 0x0037;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr UINT WM_COPYDATA = 0x004A;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_SETICON = 0x0080;
// The last message of a window, after WM_DESTROY and after its children are gone; what belongs to
// the window may be released here but not earlier.
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
// Key messages while Alt is held, and for F10; a handler of WM_KEYDOWN alone does not see these
// keys.
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
// These seven follow the order of the CTLCOLOR_ codes, so code and message convert by adding:
// CTLCOLOR_STATIC is 6, and 0x0132 + 6 is 0x0138, WM_CTLCOLORSTATIC.
inline constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr UINT WM_NCHITTEST = 0x0084;
// What WM_NCHITTEST answers: the client area, an edge or corner that resizes the window, or
// "transparent": the mouse goes on to the parent window.
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTCLIENT = 1;
// The eight resizing answers run from 10 to 17 without a gap, so one range test from HTLEFT to
// HTBOTTOMRIGHT recognises an edge or corner.
inline constexpr LRESULT HTLEFT = 10;
inline constexpr LRESULT HTRIGHT = 11;
inline constexpr LRESULT HTTOP = 12;
inline constexpr LRESULT HTTOPLEFT = 13;
inline constexpr LRESULT HTTOPRIGHT = 14;
inline constexpr LRESULT HTBOTTOM = 15;
inline constexpr LRESULT HTBOTTOMLEFT = 16;
inline constexpr LRESULT HTBOTTOMRIGHT = 17;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
// Each button has three numbers in the order down, up, double click. The right button is the left
// one plus 3 and the middle one plus 6: 0x0201, 0x0204, 0x0207.
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
// Takes the place of the second button-down, so a double click reads down, up, double click, up.
// Windows sends it to classes registered with CS_DBLCLKS; others get two plain button-downs.
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// Hover and leave are sent on request (the TME_ flags), not by themselves.
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
// From here up the numbers belong to the window class. The progress bar, trackbar, up-down and IP
// address messages below all build on it and overlap: 0x0401 is PBM_SETRANGE to a progress bar and
// TBM_GETRANGEMIN to a trackbar.
inline constexpr UINT WM_USER = 0x0400;
// Start of the range for a program's own messages, clear of the numbers that control classes take
// from WM_USER.
inline constexpr UINT WM_APP = 0x8000;

inline constexpr UINT CTLCOLOR_MSGBOX = 0;
inline constexpr UINT CTLCOLOR_EDIT = 1;
inline constexpr UINT CTLCOLOR_LISTBOX = 2;
inline constexpr UINT CTLCOLOR_BTN = 3;
inline constexpr UINT CTLCOLOR_DLG = 4;
inline constexpr UINT CTLCOLOR_SCROLLBAR = 5;
inline constexpr UINT CTLCOLOR_STATIC = 6;

// Zero means the window loses activation and both other values mean it gains it, so a test for
// non-zero is enough. In WM_ACTIVATE the code is the low half of wParam; the high half tells
// whether the window is minimized.
inline constexpr UINT WA_INACTIVE = 0;
inline constexpr UINT WA_ACTIVE = 1;
inline constexpr UINT WA_CLICKACTIVE = 2;

// The wParam of WM_SIZE. With SIZE_MINIMIZED the reported client size is zero, so a layout
// computed from it would collapse the controls.
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;

// Bits in the wParam of mouse messages, to be tested one by one and not with ==: a drag with the
// left button and Ctrl held gives 0x0009.
inline constexpr UINT MK_LBUTTON = 0x0001;
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;

// The system uses the low four bits of the WM_SYSCOMMAND wParam for itself, so mask with 0xFFF0
// before comparing: 0xF063 becomes 0xF060, SC_CLOSE.
inline constexpr UINT SC_MINIMIZE = 0xF020;
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_KEYMENU = 0xF100;
inline constexpr UINT SC_RESTORE = 0xF120;

// Chooses between the two icons a window holds, in WM_SETICON and its reading counterpart: the
// small one for the caption, the big one for task switching.
inline constexpr UINT ICON_SMALL = 0;
inline constexpr UINT ICON_BIG = 1;

// --- Window styles --------------------------------------------------------------------------
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
// Excludes WS_POPUP: a window is either a child inside its parent or a popup of its own.
// WS_OVERLAPPED is zero and so means that neither bit is set.
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000). A test has to compare
// the masked value with WS_CAPTION, because a window with a plain border also gives a non-zero
// result.
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
// The same bits as WS_GROUP and WS_TABSTOP. On a control they steer keyboard navigation, on a
// framed window they add the caption buttons; look at the kind of window before reading them.
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// Adds up to 0x80880000. The caption is not part of it, and the system menu shows only once
// WS_CAPTION is added.
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

// Extended styles live in a word of their own (GWL_EXSTYLE). Their values overlap the ordinary
// styles: 0x00020000 is WS_EX_STATICEDGE here and WS_GROUP there.
inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
// Keeps a window out of the taskbar, where WS_EX_APPWINDOW forces a visible one in.
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
// Lets Tab walk into this window's children, as a dialog page placed inside another dialog needs.
inline constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
inline constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// Dialog styles share one word with the WS_ styles: they take the low 16 bits and the window
// styles the high ones. In a dialog template this bit also announces that font data follows the
// header, so it changes how the template is read.
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
// Two bits, 0x0048. Compare the masked value with the whole constant, since DS_SETFONT alone also
// gives a non-zero result.
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
// Without this class style the double-click messages of the mouse do not arrive.
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;  // a device context of its own: painting needs no state kept

// Negative, because indexes from zero up address the extra bytes that a window class reserves for
// itself.
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_ID = -12;

// Show commands are plain numbers, not bits. Some have two names (SW_SHOWNORMAL and SW_NORMAL are
// 1, SW_SHOWMAXIMIZED and SW_MAXIMIZE are 3), so a switch can list only one name of each pair.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
// The commands with NOACTIVATE, NOACTIVE or NA leave the focus where it is; SW_SHOW takes it.
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// The NO flags switch parts of the call off, so zero means move, resize, reorder and activate all
// at once. To change just the stacking order, pass SWP_NOSIZE | SWP_NOMOVE, 0x0003, and
// SWP_NOACTIVATE if the focus must stay.
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
// Needed after a style change that affects the frame: without it the window keeps the frame it had
// computed before.
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// These are markers and not windows. The first four are places in the stacking order;
// HWND_BROADCAST is the destination for a message to all top-level windows. Do not look them up as
// real handles.
inline const HWND HWND_TOP = HwndFromNumber(0);
inline const HWND HWND_BOTTOM = HwndFromNumber(1);
// Puts a window above the ordinary ones for good, where HWND_TOP only raises it once.
// HWND_NOTOPMOST takes the property back.
inline const HWND HWND_TOPMOST = HwndFromNumber(static_cast<HwndNumber>(-1));
inline const HWND HWND_NOTOPMOST = HwndFromNumber(static_cast<HwndNumber>(-2));
inline const HWND HWND_BROADCAST = HwndFromNumber(0xFFFF);

inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
// The owner is not the parent: a popup has an owner, a child control has none.
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// Only marks the area; painting follows with a later WM_PAINT. RDW_UPDATENOW is what makes it
// happen before the call returns, and RDW_ERASE has an effect only along with this flag. All three
// together are 0x0105.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_VALIDATE = 0x0008;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ERASENOW = 0x0200;
inline constexpr UINT RDW_FRAME = 0x0400;

// --- Dialog results and message boxes -------------------------------------------------------
inline constexpr int IDOK = 1;
// Also what a dialog gets for Escape and for its close box, so a handler for this id runs even
// when the dialog has no Cancel button.
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
// The shared id of labels that the code does not address. Several controls of one dialog may carry
// it, so a lookup by it is meaningless; in a 16-bit id field it reads as 0xFFFF.
inline constexpr int IDC_STATIC = -1;
// Answers of the extended message box: "Yes to all" and the custom buttons, first to last.
inline constexpr int IDYESTOALL = 19;
// The four answers are consecutive, so the answer minus IDCUSTOM1 is the zero-based button: 25 -
// 23 = 2, the third.
inline constexpr int IDCUSTOM1 = 23;
inline constexpr int IDCUSTOM2 = 24;
inline constexpr int IDCUSTOM3 = 25;
inline constexpr int IDCUSTOM4 = 26;

// The flags are packed in groups of four bits: button set, icon, default button, then the modality
// bits. MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x0124, and the three masks take it apart
// into 0x0004, 0x0020 and 0x0100.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
// The button sets are numbers, so they need this mask and ==. Tested as bits, MB_YESNOCANCEL (3)
// would also pass for MB_OKCANCEL (1) and MB_ABORTRETRYIGNORE (2).
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
// Has the bits of both MB_ICONHAND and MB_ICONQUESTION (0x10 | 0x20), so compare icons through
// MB_ICONMASK.
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
// Shifted right by 8, the masked field is the zero-based default button: 0x0200 gives 2, the
// third.
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFBUTTON4 = 0x00000300;
inline constexpr UINT MB_DEFMASK = 0x00000F00;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;
// Extended message box: a "do not show again" tick box (its state comes back in
// MB_TICKBOX_CHECKED of the answer) and a "Yes to all" button beside Yes.
inline constexpr UINT MB_DONOTSHOWAGAIN = 0x04000000;
// Lies, like MB_DONOTSHOWAGAIN, well above the masks and modality bits, so the standard fields
// read the same with or without it.
inline constexpr UINT MB_YESTOALL = 0x08000000;
// A bit beside the button id, so take it off before comparing: 0x01000006 is IDYES with the box
// ticked and does not equal IDYES as it stands.
inline constexpr int MB_TICKBOX_CHECKED = 0x01000000;

// --- Buttons ---------------------------------------------------------------------------------
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
// The kinds of button are numbers in the low four bits. Mask with BS_TYPEMASK first:
// BS_AUTOCHECKBOX is 3, which contains the bits of both BS_DEFPUSHBUTTON and BS_CHECKBOX.
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_CHECKBOX = 0x0002;
// The AUTO kinds change their own check mark on a click. With the plain kinds the parent must do
// it in its BN_CLICKED handler, or the mark stays as it was.
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD BS_RADIOBUTTON = 0x0004;
inline constexpr DWORD BS_3STATE = 0x0005;
inline constexpr DWORD BS_AUTO3STATE = 0x0006;
// A frame with a title. It is of the Button class but takes no clicks, so code that walks over
// buttons has to leave it out.
inline constexpr DWORD BS_GROUPBOX = 0x0007;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x0009;
inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD BS_TYPEMASK = 0x000F;
inline constexpr DWORD BS_LEFTTEXT = 0x0020;
inline constexpr DWORD BS_MULTILINE = 0x2000;
// Asks for the focus notifications BN_SETFOCUS and BN_KILLFOCUS; BN_CLICKED comes without it.
inline constexpr DWORD BS_NOTIFY = 0x4000;
inline constexpr DWORD BS_FLAT = 0x8000;

inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_GETSTATE = 0x00F2;
inline constexpr UINT BM_SETSTATE = 0x00F3;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
// Acts like a click by the user, so the parent receives BN_CLICKED. BM_SETCHECK changes the mark
// without telling the parent.
inline constexpr UINT BM_CLICK = 0x00F5;

// The first three are values of one two-bit field, the other two are separate bits. A state of
// 0x0009 is a checked button with the focus, so mask with 0x0003 before comparing the check.
inline constexpr int BST_UNCHECKED = 0x0000;
inline constexpr int BST_CHECKED = 0x0001;
inline constexpr int BST_INDETERMINATE = 0x0002;
inline constexpr int BST_PUSHED = 0x0004;
inline constexpr int BST_FOCUS = 0x0008;

// Notification codes travel in the high half of the WM_COMMAND wParam, above the control id. A
// menu choice has 0 there too; lParam, the control's handle, is zero for a menu and tells them
// apart.
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT BN_DOUBLECLICKED = 5;
inline constexpr UINT BN_SETFOCUS = 6;
inline constexpr UINT BN_KILLFOCUS = 7;

// --- Static controls -------------------------------------------------------------------------
inline constexpr DWORD SS_LEFT = 0x0000;
// The kinds of static control are numbers as well, but fill five bits: SS_ETCHEDHORZ is 0x0010 and
// would read as SS_LEFT under a four-bit mask. Use SS_TYPEMASK.
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_BLACKRECT = 0x0004;
inline constexpr DWORD SS_GRAYRECT = 0x0005;
inline constexpr DWORD SS_WHITERECT = 0x0006;
inline constexpr DWORD SS_BLACKFRAME = 0x0007;
inline constexpr DWORD SS_GRAYFRAME = 0x0008;
inline constexpr DWORD SS_WHITEFRAME = 0x0009;
inline constexpr DWORD SS_SIMPLE = 0x000B;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x000C;
inline constexpr DWORD SS_OWNERDRAW = 0x000D;
inline constexpr DWORD SS_BITMAP = 0x000E;
inline constexpr DWORD SS_ETCHEDHORZ = 0x0010;
inline constexpr DWORD SS_ETCHEDVERT = 0x0011;
inline constexpr DWORD SS_ETCHEDFRAME = 0x0012;
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_REALSIZECONTROL = 0x0040;
// Without it an ampersand disappears from the text and underlines the next letter, which spoils
// names and paths that contain one.
inline constexpr DWORD SS_NOPREFIX = 0x0080;
// A static control is otherwise transparent to the mouse: the click goes to what lies beneath, and
// STN_CLICKED is not sent.
inline constexpr DWORD SS_NOTIFY = 0x0100;
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
inline constexpr DWORD SS_REALSIZEIMAGE = 0x0800;
inline constexpr DWORD SS_SUNKEN = 0x1000;
inline constexpr DWORD SS_ENDELLIPSIS = 0x4000;

inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;
// Takes one of the IMAGE_ kinds in wParam, which has to match the control's own kind, SS_BITMAP or
// SS_ICON. STM_SETICON is for icons alone.
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr UINT STN_CLICKED = 0;
inline constexpr UINT STN_DBLCLK = 1;

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;

// --- Edit controls ---------------------------------------------------------------------------
inline constexpr DWORD ES_LEFT = 0x0000;
// Left alignment is zero, so it cannot be tested as a bit: it holds when neither this nor ES_RIGHT
// is set.
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;
inline constexpr DWORD ES_READONLY = 0x0800;
// In a multi-line field of a dialog, makes Enter start a new line; without it Enter presses the
// default button.
inline constexpr DWORD ES_WANTRETURN = 0x1000;
// Stops other characters from being typed, but not from arriving by paste or from the program, so
// the text still needs checking before it is converted.
inline constexpr DWORD ES_NUMBER = 0x2000;

// The selection is a start and an end just past the last character, so equal values mean a bare
// caret. Setting 0 and -1 selects everything.
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;
inline constexpr UINT EM_GETMODIFY = 0x00B8;
inline constexpr UINT EM_SETMODIFY = 0x00B9;
inline constexpr UINT EM_GETLINECOUNT = 0x00BA;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
// Limits what the user can enter. Text the program sets may be longer, so a reader must not size
// its buffer by this limit.
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;

inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
// Comes after the new text is shown, where EN_UPDATE comes just before. A handler that writes into
// the same field can trigger itself again and needs a guard.
inline constexpr UINT EN_CHANGE = 0x0300;
inline constexpr UINT EN_UPDATE = 0x0400;
inline constexpr UINT EN_MAXTEXT = 0x0501;

// --- List boxes ------------------------------------------------------------------------------
inline constexpr DWORD LBS_NOTIFY = 0x0001;
// LB_ADDSTRING then puts an item in sorted position, so use the index it returns and do not assume
// the end. LB_INSERTSTRING does not sort and can break the order.
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOREDRAW = 0x0004;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
// All rows have one height, measured once; with LBS_OWNERDRAWVARIABLE the parent is asked with
// WM_MEASUREITEM for each row.
inline constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
inline constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
// An owner-drawn list keeps just a data value per item unless this is set; LB_GETTEXT and the
// string searches rely on stored text.
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_USETABSTOPS = 0x0080;
// Without it the box shrinks to a whole number of rows and may end up lower than the layout asked
// for.
inline constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
inline constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
inline constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
inline constexpr DWORD LBS_NOSEL = 0x4000;
// Mixes list box bits with window style bits: 0x0001 | 0x0002 | 0x00200000 | 0x00800000 is
// 0x00A00003. It includes sorting, so it does not suit a list whose order matters.
inline constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_INSERTSTRING = 0x0181;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_SELITEMRANGEEX = 0x0183;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
// For lists with multiple selection; LB_SETCURSEL and LB_GETCURSEL belong to single-selection
// lists. Sending the wrong one of the pair fails or gives a misleading index.
inline constexpr UINT LB_SETSEL = 0x0185;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETSEL = 0x0187;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_SELECTSTRING = 0x018C;
inline constexpr UINT LB_GETTOPINDEX = 0x018E;
inline constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
inline constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
// Matches the beginning of an item without regard to case, starting after the given index and
// wrapping round; -1 searches from the top. LB_FINDSTRINGEXACT wants the whole text.
inline constexpr UINT LB_FINDSTRING = 0x018F;
inline constexpr UINT LB_GETSELCOUNT = 0x0190;
inline constexpr UINT LB_GETSELITEMS = 0x0191;
inline constexpr UINT LB_SETTOPINDEX = 0x0197;
inline constexpr UINT LB_GETITEMRECT = 0x0198;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
// The value stays with its item when sorting or deleting shifts the indexes, so it is the way to
// tie a row to a record.
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_SELITEMRANGE = 0x019B;
inline constexpr UINT LB_SETANCHORINDEX = 0x019C;
inline constexpr UINT LB_GETANCHORINDEX = 0x019D;
inline constexpr UINT LB_SETCARETINDEX = 0x019E;
inline constexpr UINT LB_GETCARETINDEX = 0x019F;
inline constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
inline constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
// The answer packs two things: the nearest index in the low half, and in the high half whether the
// point lay outside the client area.
inline constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
inline constexpr int LB_OKAY = 0;
// Also the normal answer of LB_GETCURSEL when nothing is selected, so check for it before using
// the result as an index. An item whose stored data is -1 cannot be told from a failure.
inline constexpr int LB_ERR = -1;

// Sent for the user's choices when the list has LBS_NOTIFY. A selection made with LB_SETCURSEL is
// silent, so the program has to update dependent controls itself.
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;
inline constexpr UINT LBN_SELCANCEL = 3;
inline constexpr UINT LBN_SETFOCUS = 4;
inline constexpr UINT LBN_KILLFOCUS = 5;

// --- Combo boxes -----------------------------------------------------------------------------
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
// The three kinds are numbers in the low two bits, and 3 contains the bits of both others. Mask
// with 0x0003 and compare, or a fixed list passes for an editable one.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD CBS_HASSTRINGS = 0x0200;
inline constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;

inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
// Gives the text of a list item; what stands in the edit part is read with WM_GETTEXT.
// CB_GETLBTEXTLEN does not count the closing zero, so the buffer needs one more.
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_INSERTSTRING = 0x014A;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_FINDSTRING = 0x014C;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
// Index -1 means the closed field itself and not a row of the list.
inline constexpr UINT CB_SETITEMHEIGHT = 0x0153;
inline constexpr UINT CB_GETITEMHEIGHT = 0x0154;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
inline constexpr int CB_OKAY = 0;
// As with list boxes, the answer of CB_GETCURSEL when no item is chosen, which is usual while the
// user types free text.
inline constexpr int CB_ERR = -1;

// Not numbered like the list box codes: 3 is CBN_SETFOCUS here but LBN_SELCANCEL there. A shared
// handler has to know which kind of control sent the code.
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_DBLCLK = 2;
inline constexpr UINT CBN_SETFOCUS = 3;
inline constexpr UINT CBN_KILLFOCUS = 4;
// Comes only from kinds with an edit part. A choice from the list is reported as CBN_SELCHANGE, so
// a handler that follows the text needs both.
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_EDITUPDATE = 6;
inline constexpr UINT CBN_DROPDOWN = 7;
inline constexpr UINT CBN_CLOSEUP = 8;
// Tells that the user accepted a choice; CBN_SELENDCANCEL tells that the list was left without
// one. CBN_CLOSEUP alone does not say which happened.
inline constexpr UINT CBN_SELENDOK = 9;
inline constexpr UINT CBN_SELENDCANCEL = 10;

// --- Progress bar, trackbar, up-down, scrolling ----------------------------------------------
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_DELTAPOS = WM_USER + 3;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
// Moves by the amount of PBM_SETSTEP and starts again from the low end on passing the top, so a
// bar that must stop when full needs PBM_SETPOS.
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
// Passes each limit in a parameter of its own. PBM_SETRANGE packs both into one, 16 bits each, so
// a limit of 70000 would be cut to 4464.
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETRANGE = WM_USER + 7;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;
inline constexpr UINT PBM_SETBARCOLOR = WM_USER + 9;
// Not counted from WM_USER like its neighbours: it lies in a range that the common controls share.
inline constexpr UINT PBM_SETBKCOLOR = 0x2001;
inline constexpr DWORD PBS_SMOOTH = 0x01;
inline constexpr DWORD PBS_VERTICAL = 0x04;

inline constexpr UINT TBM_GETPOS = WM_USER;
inline constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
// wParam says whether to redraw and lParam holds the position; swapped, the call still compiles.
inline constexpr UINT TBM_SETPOS = WM_USER + 5;
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;
inline constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
inline constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
// Has an effect only with TBS_AUTOTICKS, which lets the bar draw the marks itself.
inline constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
inline constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
inline constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
inline constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
inline constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
inline constexpr DWORD TBS_AUTOTICKS = 0x0001;
inline constexpr DWORD TBS_VERT = 0x0002;
// Zero, so it cannot be tested with &: a trackbar is horizontal when TBS_VERT is missing.
inline constexpr DWORD TBS_HORZ = 0x0000;
inline constexpr DWORD TBS_BOTH = 0x0008;
inline constexpr DWORD TBS_NOTICKS = 0x0010;

// Trackbars report through WM_HSCROLL and WM_VSCROLL with these codes, which equal the SB_ codes
// below. Telling a trackbar from a scroll bar takes the handle in lParam.
inline constexpr UINT TB_LINEUP = 0;
inline constexpr UINT TB_LINEDOWN = 1;
inline constexpr UINT TB_PAGEUP = 2;
inline constexpr UINT TB_PAGEDOWN = 3;
inline constexpr UINT TB_THUMBPOSITION = 4;
inline constexpr UINT TB_THUMBTRACK = 5;
inline constexpr UINT TB_TOP = 6;
inline constexpr UINT TB_BOTTOM = 7;
inline constexpr UINT TB_ENDTRACK = 8;

inline constexpr UINT SB_LINEUP = 0;
// Left and up share a number, as do right and down; the message, WM_HSCROLL or WM_VSCROLL, gives
// the direction.
inline constexpr UINT SB_LINELEFT = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_LINERIGHT = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGELEFT = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_PAGERIGHT = 3;
// Sent when the thumb is let go, SB_THUMBTRACK while it is dragged. These two carry a position in
// the message, and it has only 16 bits.
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_ENDSCROLL = 8;

inline constexpr UINT UDM_SETRANGE = WM_USER + 101;
inline constexpr UINT UDM_GETRANGE = WM_USER + 102;
inline constexpr UINT UDM_SETPOS = WM_USER + 103;
inline constexpr UINT UDM_GETPOS = WM_USER + 104;
inline constexpr UINT UDM_SETBUDDY = WM_USER + 105;
inline constexpr UINT UDM_GETBUDDY = WM_USER + 106;
inline constexpr UINT UDM_SETBASE = WM_USER + 109;
inline constexpr UINT UDM_GETBASE = WM_USER + 110;
// The forms ending in 32 carry full integers. The older ones pack their values into 16-bit halves
// and are bound by UD_MAXVAL.
inline constexpr UINT UDM_SETRANGE32 = WM_USER + 111;
inline constexpr UINT UDM_GETRANGE32 = WM_USER + 112;
inline constexpr UINT UDM_SETPOS32 = WM_USER + 113;
inline constexpr UINT UDM_GETPOS32 = WM_USER + 114;
inline constexpr DWORD UDS_WRAP = 0x0001;
// Makes the control write its number into the buddy's text, so the edit field needs no code of its
// own to follow the arrows.
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_ALIGNLEFT = 0x0008;
// Takes the window just before it in the stacking order as its buddy, so creation order matters:
// the edit field first, then the arrows.
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_HORZ = 0x0040;
// Without it numbers from 1000 up get a separator in the buddy's text, which a plain conversion
// back to an integer stops at.
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;
inline constexpr int UD_MAXVAL = 0x7FFF;
// The range is symmetric, -32767 to 32767; the lowest 16-bit value, -32768, is left out.
inline constexpr int UD_MINVAL = -UD_MAXVAL;

// --- Common notifications --------------------------------------------------------------------
inline constexpr UINT NM_CLICK = static_cast<UINT>(0 - 2);
// These codes are negative numbers stored unsigned: with a 32-bit UINT, 0 - 3 becomes 0xFFFFFFFD.
// They arrive in the header of WM_NOTIFY, so compare them as UINT and do not look for them in
// WM_COMMAND.
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(0 - 3);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(0 - 5);
// Sent before the position changes, so the handler can alter the step or refuse it with a non-zero
// answer.
inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(0 - 722);
// Comes for each item that changes, so moving the selection gives one for the row left and one for
// the row entered. Check that LVIS_SELECTED is newly set before acting.
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(0 - 101);

// --- List views (report mode) ----------------------------------------------------------------
inline constexpr DWORD LVS_REPORT = 0x0001;
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
// Keeps the selected row visible while the focus is elsewhere; without it the list looks as if
// nothing were chosen.
inline constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
inline constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
inline constexpr DWORD LVS_NOSORTHEADER = 0x8000;
// A separate word from the styles above. It has the value of LVS_REPORT, so passing it as an
// ordinary style would set the view and draw no grid.
inline constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;
inline constexpr int LVNI_ALL = 0;
inline constexpr int LVNI_FOCUSED = 1;
// Search flags for the next matching item. Starting at -1 includes row 0, and passing each result
// back in walks through a multiple selection.
inline constexpr int LVNI_SELECTED = 2;
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
// Marks the state member of an item structure as filled in; members without their flag are
// ignored.
inline constexpr UINT LVIF_STATE = 0x0008;
// Negative widths are requests and not sizes: fit the longest item, or with
// LVSCW_AUTOSIZE_USEHEADER the heading as well.
inline constexpr int LVSCW_AUTOSIZE = -1;
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
inline constexpr int LVSIL_SMALL = 1;

// --- IP address field ------------------------------------------------------------------------
inline constexpr UINT IPM_CLEARADDRESS = WM_USER + 100;
// The same number as UDM_SETRANGE, so sent to an up-down control by mistake it would set a range
// and not fail.
inline constexpr UINT IPM_SETADDRESS = WM_USER + 101;
inline constexpr UINT IPM_GETADDRESS = WM_USER + 102;
// Needed because an empty field and one filled with zeros both read as address 0.
inline constexpr UINT IPM_ISBLANK = WM_USER + 105;
// The first part lands in the highest byte, so packed addresses compare in their written order:
// parts 1, 2, 3, 4 give 0x01020304. This is a number in host order, not bytes ready for a socket.
inline constexpr DWORD MAKEIPADDRESS(DWORD b1, DWORD b2, DWORD b3, DWORD b4) {
    // The masks keep a part that is too large out of its neighbour: unmasked, 0x101 as the second
    // part would also set the lowest bit of the first. Such a part is cut and not refused, so 256
    // becomes 0.
    return ((b1 & 0xFF) << 24) | ((b2 & 0xFF) << 16) | ((b3 & 0xFF) << 8) | (b4 & 0xFF);
}
// These four undo MAKEIPADDRESS, counting from the highest byte: for 0x01020304 this one gives 1
// and FOURTH_IPADDRESS gives 4.
inline constexpr BYTE FIRST_IPADDRESS(DWORD x) { return static_cast<BYTE>((x >> 24) & 0xFF); }
inline constexpr BYTE SECOND_IPADDRESS(DWORD x) { return static_cast<BYTE>((x >> 16) & 0xFF); }
inline constexpr BYTE THIRD_IPADDRESS(DWORD x) { return static_cast<BYTE>((x >> 8) & 0xFF); }
inline constexpr BYTE FOURTH_IPADDRESS(DWORD x) { return static_cast<BYTE>(x & 0xFF); }

// --- Window class names ----------------------------------------------------------------------
inline constexpr const char* WC_BUTTON = "Button";
// Class names are pointers to text, so compare the characters and not the pointers. Windows
// ignores case in them.
inline constexpr const char* WC_STATIC = "Static";
inline constexpr const char* WC_EDIT = "Edit";
inline constexpr const char* WC_LISTBOX = "ListBox";
inline constexpr const char* WC_COMBOBOX = "ComboBox";
inline constexpr const char* PROGRESS_CLASS = "msctls_progress32";
inline constexpr const char* TRACKBAR_CLASS = "msctls_trackbar32";
inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";
inline constexpr const char* WC_LISTVIEW = "SysListView32";
inline constexpr const char* WC_IPADDRESS = "SysIPAddress32";
// The system's dialog class has no word for a name; the text is a hash sign with the class number
// in decimal.
inline constexpr const char* WC_DIALOG = "#32770";

// --- Owner drawing ---------------------------------------------------------------------------
inline constexpr UINT ODT_MENU = 1;
// Tells the one handler of WM_DRAWITEM which kind of control asks. For a menu there is no control
// id, so check the kind before using the id.
inline constexpr UINT ODT_LISTBOX = 2;
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODT_STATIC = 5;
// The action says what has to be redrawn, the ODS_ bits how the item looks now. They are different
// fields with overlapping values: 0x0004 is ODA_FOCUS in one and ODS_DISABLED in the other.
inline constexpr UINT ODA_DRAWENTIRE = 0x0001;
inline constexpr UINT ODA_SELECT = 0x0002;
inline constexpr UINT ODA_FOCUS = 0x0004;
inline constexpr UINT ODS_SELECTED = 0x0001;
inline constexpr UINT ODS_GRAYED = 0x0002;
inline constexpr UINT ODS_DISABLED = 0x0004;
inline constexpr UINT ODS_CHECKED = 0x0008;
inline constexpr UINT ODS_FOCUS = 0x0010;
inline constexpr UINT ODS_DEFAULT = 0x0020;

// --- Menus -----------------------------------------------------------------------------------
inline constexpr UINT MF_INSERT = 0x0000;
// Zero, like MF_ENABLED, MF_UNCHECKED and MF_STRING: they name the default and cannot be tested
// with &. An item is addressed by command when MF_BYPOSITION is missing.
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
// Changes the meaning of the id parameter, which then holds the submenu and not a command.
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_DEFAULT = 0x1000;
// Marks the last item of a level in a menu table (MENUTEMPLATEITEM).
inline constexpr UINT MF_END = 0x0080;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
// The chosen command comes back as the result, and 0 means that nothing was picked, so no item of
// such a menu may use id 0. Add TPM_NONOTIFY if the owner should get no messages.
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// --- Keys ------------------------------------------------------------------------------------
inline constexpr int VK_LBUTTON = 0x01;
// Mouse buttons have key codes too, for asking their state. Letters and digits need no names here,
// since their codes are the characters '0' to '9' and 'A' to 'Z'.
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
// The Alt key. While it is down, keys arrive as WM_SYSKEYDOWN.
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
// Page Up, and VK_NEXT is Page Down.
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
// The keypad digits follow each other, so VK_NUMPAD0 + 7 is the 7, 0x67. With Num Lock off the
// same keys report arrows, Home, End and the like.
inline constexpr int VK_NUMPAD0 = 0x60;
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
// One number is skipped after VK_ADD (0x6C), so the operator keys cannot be handled as an unbroken
// range.
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
// The function keys are consecutive: key n is VK_F1 + n - 1, so F12 is 0x70 + 11 = 0x7B.
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F2 = 0x71;
inline constexpr int VK_F3 = 0x72;
inline constexpr int VK_F4 = 0x73;
inline constexpr int VK_F5 = 0x74;
inline constexpr int VK_F6 = 0x75;
inline constexpr int VK_F7 = 0x76;
inline constexpr int VK_F8 = 0x77;
inline constexpr int VK_F9 = 0x78;
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_F11 = 0x7A;
inline constexpr int VK_F12 = 0x7B;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;

// --- Drawing ---------------------------------------------------------------------------------
inline constexpr UINT DT_TOP = 0x00000000;
inline constexpr UINT DT_LEFT = 0x00000000;
inline constexpr UINT DT_CENTER = 0x00000001;
inline constexpr UINT DT_RIGHT = 0x00000002;
// Works only together with DT_SINGLELINE. Text centred both ways is DT_CENTER | DT_VCENTER |
// DT_SINGLELINE, 0x0025; wrapped text has to be measured and placed by hand.
inline constexpr UINT DT_VCENTER = 0x00000004;
inline constexpr UINT DT_BOTTOM = 0x00000008;
inline constexpr UINT DT_WORDBREAK = 0x00000010;
inline constexpr UINT DT_SINGLELINE = 0x00000020;
inline constexpr UINT DT_EXPANDTABS = 0x00000040;
inline constexpr UINT DT_NOCLIP = 0x00000100;
// Measures and does not draw: the rectangle passed in is resized to the text, so pass a copy if
// the original is still needed.
inline constexpr UINT DT_CALCRECT = 0x00000400;
inline constexpr UINT DT_NOPREFIX = 0x00000800;
inline constexpr UINT DT_END_ELLIPSIS = 0x00008000;

// Background modes for text: leave what is behind it, or fill it with the background colour first.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// The third byte from the right is a truth table over the pattern (0xF0), the source (0xCC) and
// the destination (0xAA). So copying the source is 0xCC, SRCPAINT is 0xCC | 0xAA = 0xEE, SRCAND is
// 0xCC & 0xAA = 0x88, and SRCINVERT is 0xCC ^ 0xAA = 0x66.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

inline constexpr int BLACKONWHITE = 1;
// Drops surplus rows and columns when shrinking, which is quick and adds no new colours. HALFTONE
// averages them, which looks smoother but costs more and blurs a mask.
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;

// Brushes, pens and fonts share a single row of numbers, so the number alone decides what kind of
// object comes back. Stock objects belong to the system and need no deletion.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int LTGRAY_BRUSH = 1;
inline constexpr int GRAY_BRUSH = 2;
inline constexpr int DKGRAY_BRUSH = 3;
inline constexpr int BLACK_BRUSH = 4;
// Fills nothing, so a shape drawn with it keeps its interior; NULL_PEN does the same for the
// outline.
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;

inline constexpr int PS_SOLID = 0;
// The broken line styles apply to pens one unit wide; a wider simple pen draws a solid line.
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_NULL = 5;
// Keeps a thick outline inside the shape's rectangle, where a solid pen spreads to both sides of
// the edge.
inline constexpr int PS_INSIDEFRAME = 6;

// Brush styles, which share their prefix with the button styles but not their meaning: BS_NULL is
// 1, and so is BS_DEFPUSHBUTTON.
inline constexpr UINT BS_SOLID = 0;
inline constexpr UINT BS_NULL = 1;
inline constexpr UINT BS_HOLLOW = BS_NULL;

// Leaves the weight to the font mapper. The real weights run from 100 to 900, and a font without
// the exact one is matched with a near one.
inline constexpr LONG FW_DONTCARE = 0;
inline constexpr LONG FW_THIN = 100;
inline constexpr LONG FW_LIGHT = 300;
inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_MEDIUM = 500;
inline constexpr LONG FW_SEMIBOLD = 600;
inline constexpr LONG FW_BOLD = 700;
inline constexpr LONG FW_HEAVY = 900;
inline constexpr BYTE ANSI_CHARSET = 0;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE OUT_DEFAULT_PRECIS = 0;
inline constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE NONANTIALIASED_QUALITY = 3;
inline constexpr BYTE ANTIALIASED_QUALITY = 4;
inline constexpr BYTE CLEARTYPE_QUALITY = 5;
inline constexpr BYTE CLEARTYPE_NATURAL_QUALITY = 6;
inline constexpr BYTE DEFAULT_PITCH = 0;
// Pitch sits in the low two bits and the family in the high four of the same byte, so the two are
// combined: FIXED_PITCH | FF_MODERN is 0x31.
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;

// Indexes into the system colours, not colours. Where an index stands in for a class background
// brush it is passed plus 1, because this one is 0 and would read as no brush.
inline constexpr int COLOR_SCROLLBAR = 0;
inline constexpr int COLOR_BACKGROUND = 1;
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_INACTIVECAPTION = 3;
inline constexpr int COLOR_MENU = 4;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWFRAME = 6;
inline constexpr int COLOR_MENUTEXT = 7;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
// Use it with COLOR_HIGHLIGHTTEXT, as COLOR_WINDOW goes with COLOR_WINDOWTEXT: mixing pairs can
// make text unreadable under another colour scheme.
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
// The 3D names are second names of the button colours, so a switch may hold only one of each pair.
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;

// --- Screen ----------------------------------------------------------------------------------
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CYMENU = 15;
// The client area of a maximized window on the main screen, so smaller than SM_CXSCREEN and
// SM_CYSCREEN, which count the whole screen.
inline constexpr int SM_CXFULLSCREEN = 16;
inline constexpr int SM_CYFULLSCREEN = 17;
inline constexpr int SM_CYVSCROLL = 20;
inline constexpr int SM_CXHSCROLL = 21;
// The frame of a window that can be resized; SM_CXDLGFRAME is that of a fixed one.
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXEDGE = 45;
inline constexpr int SM_CYEDGE = 46;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;
inline constexpr int SM_CXMAXIMIZED = 61;
inline constexpr int SM_CYMAXIMIZED = 62;
// The left edge of all screens together, measured from the main one. It is negative when a screen
// stands to its left, for example -1920, so a check for x < 0 does not prove that a window is off
// screen.
inline constexpr int SM_XVIRTUALSCREEN = 76;
inline constexpr int SM_YVIRTUALSCREEN = 77;
inline constexpr int SM_CXVIRTUALSCREEN = 78;
inline constexpr int SM_CYVIRTUALSCREEN = 79;
inline constexpr int SM_CMONITORS = 80;

inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
// The main screen without the taskbar; other screens have to be asked for their own work area.
inline constexpr UINT SPI_GETWORKAREA = 0x0030;

// Chooses the answer when the window or point is on no monitor. With this value it may be null and
// must be checked; the other two give a monitor to fall back on.
inline constexpr DWORD MONITOR_DEFAULTTONULL = 0;
inline constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
inline constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
inline constexpr DWORD MONITORINFOF_PRIMARY = 1;

inline constexpr DWORD ABM_GETSTATE = 4;
inline constexpr DWORD ABM_GETTASKBARPOS = 5;
// State bits of the taskbar, which may both be set, whereas the ABE_ values are one edge at a
// time.
inline constexpr UINT ABS_AUTOHIDE = 1;
inline constexpr UINT ABS_ALWAYSONTOP = 2;
inline constexpr UINT ABE_LEFT = 0;
inline constexpr UINT ABE_TOP = 1;
inline constexpr UINT ABE_RIGHT = 2;
inline constexpr UINT ABE_BOTTOM = 3;

// A request is used up once its message has been sent, so ask again on the next mouse move.
// TME_CANCEL is combined with the kind it takes back.
inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// --- Notification area -----------------------------------------------------------------------
inline constexpr DWORD NIM_ADD = 0;
// Changing and removing find the icon by the window and id it was added with, so keep both until
// NIM_DELETE.
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
// Each flag declares one member of the structure as valid; all three together are 0x07. A change
// of the tip alone passes just NIF_TIP and leaves the icon as it is.
inline constexpr UINT NIF_MESSAGE = 0x01;
inline constexpr UINT NIF_ICON = 0x02;
inline constexpr UINT NIF_TIP = 0x04;

// --- Standard cursors and icons --------------------------------------------------------------
inline constexpr UINT IDC_ARROW = 32512;
// Cursor ids start at the same number as the IDI_ icon ids: 32513 is the text cursor here and
// IDI_HAND there. Which one is loaded depends on the call, LoadStandardCursor or LoadStandardIcon.
inline constexpr UINT IDC_IBEAM = 32513;
inline constexpr UINT IDC_WAIT = 32514;
inline constexpr UINT IDC_CROSS = 32515;
inline constexpr UINT IDC_SIZEALL = 32646;
inline constexpr UINT IDC_NO = 32648;
inline constexpr UINT IDC_HAND = 32649;
inline constexpr UINT IDC_APPSTARTING = 32650;
inline constexpr UINT IDI_APPLICATION = 32512;
inline constexpr UINT IDI_HAND = 32513;
inline constexpr UINT IDI_QUESTION = 32514;
inline constexpr UINT IDI_EXCLAMATION = 32515;
inline constexpr UINT IDI_ASTERISK = 32516;

// --- Image lists -----------------------------------------------------------------------------
inline constexpr UINT ILC_MASK = 0x0001;
// The colour depth is the number itself, 0x18 = 24 and 0x20 = 32, and ILC_MASK is added as the
// lowest bit: 24 bits with a mask is 0x0019.
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;
inline constexpr UINT ILD_NORMAL = 0x0000;
// Draws through the mask, so the background shows around the image; it has an effect only when the
// list was made with ILC_MASK.
inline constexpr UINT ILD_TRANSPARENT = 0x0001;

}  // namespace korvane
