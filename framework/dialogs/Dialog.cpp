/*
 * Builds a window and its controls from a template, runs it modally or modeless, and gives it
 * default message handling. DoModal and Create both go through CreateDialogWindow, which makes the
 * frame, sets the font, adds the controls and then sends WM_INITDIALOG, which the message map
 * routes to OnInitDialog. The IDOK and IDCANCEL commands lead by default to EndDialog, which
 * records the result, quits DoModal's event loop and hides the window. Handlers may end or destroy
 * the dialog at almost any step, so m_ended and IsWindow are tested again after calls that can run
 * them.
 */
#include "framework/dialogs/Dialog.h"
#include "framework/controls/ControlBehaviours.h"

#include <QPointer>

#include <cstring>

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/DC.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/MessageRouter.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

class DialogBehaviour final : public WindowBehaviour {
public:
    bool IsDialog() const override { return true; }

    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case WM_CLOSE:
                // Closing becomes the IDCANCEL command, so the close box takes the same route as a
                // Cancel button and an overridden OnCancel can keep the dialog open. Nothing is
                // destroyed here.
                MessageRouter::Call(wd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                                    reinterpret_cast<LPARAM>(GetDlgItem(wd.hwnd, IDCANCEL)));
                return 0;
            case WM_ERASEBKGND: {
                auto* dc = reinterpret_cast<CDC*>(wp);
                // The dialog is asked for its own brush, so a WM_CTLCOLORDLG handler can change
                // the background. With a null or hollow brush nothing is painted, yet the answer
                // is still 1, meaning the erase was dealt with.
                auto brush = reinterpret_cast<HBRUSH>(
                    MessageRouter::Call(wd, WM_CTLCOLORDLG, wp, reinterpret_cast<LPARAM>(wd.hwnd)));
                if (brush == nullptr || brush->hollow) return 1;
                const QRect r = WindowGeometry::ClientRect(wd);
                const RECT rect{0, 0, r.width(), r.height()};
                dc->FillRect(&rect, CBrush::FromHandle(brush));
                return 1;
            }
            case WM_INITDIALOG: return TRUE;
            default: return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeDialogBehaviour() { return std::make_unique<DialogBehaviour>(); }

}  // namespace detail

namespace {
// Inner empty lines are kept, but a final newline adds no entry: "A\n\nB\n" gives "A", "" and "B".
// Null text gives an empty list.
std::vector<std::string> SplitLines(const char* text) {
    std::vector<std::string> lines;
    if (text == nullptr) return lines;
    std::string current;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
}
}  // namespace

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), m_templateId(templateId) {}

// Virtual calls made while the window is destroyed here reach CDialog's versions, because the
// derived part of the object is already gone. A derived class that needs its own handlers to run
// must destroy the window earlier.
CDialog::~CDialog() {
    if (m_hWnd != nullptr) DestroyWindow();
}

// Returns FALSE when the template is unknown, the window cannot be made, or a handler destroys it
// on the way. A dialog that was merely ended during initialisation still returns TRUE, so callers
// must look at m_ended too.
BOOL CDialog::CreateDialogWindow(HWND owner) {
    const DialogTemplate* t = CResources::Dialog(m_templateId);
    if (t == nullptr) return FALSE;
    const DialogUnits units(t->fontFace, t->pointSize, t->fontWeight);
    m_baseX = units.BaseX();
    m_baseY = units.BaseY();
    const QRect area = units.ToPixels(t->x, t->y, t->cx, t->cy);
    // A pop-up's template position counts from its owner's client area and is turned into screen
    // coordinates. A child dialog keeps its position relative to the parent.
    POINT origin{0, 0};
    if (owner != nullptr && !(t->style & WS_CHILD))
        if (CWnd* o = CWnd::FromHandle(owner)) o->ClientToScreen(&origin);

    CREATESTRUCT cs;
    cs.lpszClass = WC_DIALOG;
    cs.lpszName = t->caption != nullptr ? t->caption : "";
    // WS_VISIBLE is held back so that the half-built dialog does not appear; DoModal and Create
    // show it once the controls exist.
    cs.style = static_cast<LONG>(t->style & ~WS_VISIBLE);
    cs.dwExStyle = t->exStyle;
    cs.x = origin.x + area.x();
    cs.y = origin.y + area.y();
    cs.cx = area.width();
    cs.cy = area.height();
    cs.hwndParent = owner;
    // Reset before the window exists, because a handler may call EndDialog during creation and
    // that must not be overwritten. The -1 remains as the result if the window goes away without
    // EndDialog.
    m_ended = false;
    m_modalResult = -1;
    if (!CreateWindowNow(cs, 0, t->className)) return FALSE;
    const HWND hwnd = m_hWnd;

    // The font is made once per object and kept for later runs. Its values repeat those in the
    // DialogUnits constructor and must change with them, or controls would be sized for one font
    // and drawn in another.
    if (m_font.m_hObject == nullptr) {
        LOGFONT lf;
        if (t->fontFace != nullptr) {
            lf.lfHeight = detail::PointsToLogicalHeight(t->pointSize * 10);
            lf.lfWeight = t->fontWeight;
            std::strncpy(lf.lfFaceName, t->fontFace, LF_FACESIZE - 1);
        } else {
            lf.lfHeight = 16;
            lf.lfWeight = FW_BOLD;
            std::strcpy(lf.lfFaceName, "System");
        }
        m_font.CreateFontIndirect(&lf);
    }
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.m_hObject), FALSE);
    for (const DialogItem& item : t->items) {
        if (!IsWindow(hwnd)) return FALSE;
        CreateControl(item, units);
    }
    if (!IsWindow(hwnd)) return FALSE;

    HWND firstTab = nullptr;
    for (CWnd* c = GetWindow(GW_CHILD); c != nullptr; c = c->GetWindow(GW_HWNDNEXT)) {
        const DWORD style = c->GetStyle();
        if ((style & WS_TABSTOP) && !(style & WS_DISABLED)) {
            firstTab = c->m_hWnd;
            break;
        }
    }
    // The watch covers just the WM_INITDIALOG call, so that a dialog which positions itself in
    // OnInitDialog is not centred automatically afterwards.
    detail::WindowGeometry::WatchPlacement(hwnd);
    const LRESULT focusFirst = detail::MessageRouter::Call(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), 0);
    const bool placedItself = detail::WindowGeometry::EndWatchPlacement(hwnd);
    if (!IsWindow(hwnd)) return FALSE;
    // A nonzero answer gives the focus to the first enabled tab stop. An OnInitDialog that set the
    // focus itself returns FALSE to keep it.
    if (focusFirst && firstTab != nullptr && IsWindow(firstTab))
        if (CWnd* f = CWnd::FromHandle(firstTab)) f->SetFocus();
    if ((t->style & DS_CENTER) || (!(t->style & WS_CHILD) && !placedItself && CheckAutoCenter())) CenterWindow();
    return TRUE;
}

// Makes one control, fills it and hands its object over to the window's data. A control that
// cannot be created is skipped, and the dialog goes on without it.
void CDialog::CreateControl(const DialogItem& item, const DialogUnits& units) {
    const char* className = item.className != nullptr ? item.className : WC_STATIC;
    auto control = detail::MakeControlObject(className);
    const QRect r = units.ToPixels(item.x, item.y, item.cx, item.cy);
    CREATESTRUCT cs;
    cs.lpszClass = className;
    cs.lpszName = item.text != nullptr ? item.text : "";
    cs.style = static_cast<LONG>(item.style | WS_CHILD);
    cs.dwExStyle = item.exStyle;
    cs.x = r.x();
    cs.y = r.y();
    cs.cx = r.width();
    cs.cy = r.height();
    cs.hwndParent = m_hWnd;
    // Ids are cut to 16 bits, so an id of -1 becomes 65535.
    if (!control->CreateWindowNow(cs, static_cast<UINT>(item.id) & 0xFFFF)) return;
    const HWND hwnd = control->m_hWnd;
    // A template's first control lies on top, the later ones under it, so that a group box
    // listed after the controls it frames lies under them.
    if (auto* wd = detail::WindowRegistry::Find(hwnd); wd != nullptr && wd->widget) wd->widget->lower();
    korvane::SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.m_hObject), FALSE);
    const DWORD type = item.style & SS_TYPEMASK;
    const bool picture = std::string_view(className) == WC_STATIC && (type == SS_BITMAP || type == SS_ICON);
    // A picture control names its image in its text: "#130" loads resource 130.
    if (picture && item.text != nullptr && item.text[0] == '#') {
        const auto id = static_cast<UINT>(std::strtoul(item.text + 1, nullptr, 10));
        if (type == SS_BITMAP) {
            if (HBITMAP bitmap = LoadBitmap(id)) {
                korvane::SendMessage(hwnd, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
                DeleteObject(bitmap);
            }
        } else if (HICON icon = LoadIcon(id)) {
            korvane::SendMessage(hwnd, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
        }
    }
    const std::string_view cls(className);
    const UINT add = (cls == WC_LISTBOX || cls == "LISTBOX" || cls == "listbox") ? LB_ADDSTRING : CB_ADDSTRING;
    for (const auto& line : SplitLines(item.listItems))
        korvane::SendMessage(hwnd, add, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // The window is looked up again because the messages sent above may have destroyed it. From
    // here on its data owns the control object.
    if (auto* wd = detail::WindowRegistry::Find(hwnd)) wd->internal = std::move(control);
}

// Runs the dialog on the GUI thread and returns what EndDialog was given, or -1 if the dialog
// could not be made or was destroyed without EndDialog.
INT_PTR CDialog::DoModal() {
    return CGuiThread::Call([&]() -> INT_PTR {
        HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
        if (owner == nullptr)
            if (CWnd* main = AfxGetMainWnd(); main != nullptr && main != this) owner = main->m_hWnd;
        if (!IsWindow(owner)) owner = nullptr;
        // The owner of a popup is a top-level window.
        if (owner != nullptr)
            if (CWnd* top = CWnd::FromHandle(owner)->GetTopLevelParent()) owner = top->m_hWnd;
        if (!CreateDialogWindow(owner)) return -1;
        const HWND hwnd = m_hWnd;
        // The owner is re-enabled at the end only if this call disabled it, so an owner that was
        // already disabled, say by another modal dialog, stays that way.
        const bool disableOwner = owner != nullptr && IsWindow(owner) && CWnd::FromHandle(owner)->IsWindowEnabled();
        if (disableOwner) korvane::EnableWindow(owner, FALSE);
        // The dialog's widget is a child of its owner's, and Qt passes a disabled state on to
        // child windows too: the dialog itself stays usable unless it was made disabled.
        if (auto* wd = detail::WindowRegistry::Find(hwnd); wd != nullptr && wd->widget && !(wd->style & WS_DISABLED))
            wd->widget->setEnabled(true);
        if (!m_ended && IsWindow(hwnd)) {
            korvane::ShowWindow(hwnd, SW_SHOW);
            QEventLoop loop;
            m_loop = &loop;
            // If the widget is destroyed without EndDialog, this connection ends the loop, which
            // would otherwise keep the caller waiting.
            if (auto* wd = detail::WindowRegistry::Find(hwnd); wd != nullptr && wd->widget)
                QObject::connect(wd->widget, &QObject::destroyed, &loop, &QEventLoop::quit);
            // Tested again because showing the window runs handlers: a quit issued before exec
            // starts has no effect, and the loop would not end.
            if (!m_ended && IsWindow(hwnd)) loop.exec();
            m_loop = nullptr;
        }
        // The owner is enabled before the dialog is hidden, so that it can take the activation
        // back.
        if (disableOwner && IsWindow(owner)) korvane::EnableWindow(owner, TRUE);
        if (IsWindow(hwnd)) {
            korvane::ShowWindow(hwnd, SW_HIDE);
            korvane::DestroyWindow(hwnd);
        }
        return m_modalResult;
    });
}

// A null parent keeps the one given earlier. Unlike DoModal, there is no fallback to the main
// window, and the dialog is shown only if its template has WS_VISIBLE and initialisation did not
// end it.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_templateId = templateId;
    if (parent != nullptr) m_pParentWnd = parent;
    return CGuiThread::Call([&]() -> BOOL {
        HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
        if (!CreateDialogWindow(owner)) return FALSE;
        const DialogTemplate* t = CResources::Dialog(m_templateId);
        if (t != nullptr && (t->style & WS_VISIBLE) && !m_ended) ShowWindow(SW_SHOW);
        return TRUE;
    });
}

// Hides the window without destroying it: DoModal does that after its loop, while a modeless
// dialog's window remains until something else destroys it. During initialisation m_loop is still
// null, and m_ended alone tells DoModal to skip the loop.
void CDialog::EndDialog(int result) {
    CGuiThread::Call([&] {
        m_modalResult = result;
        m_ended = true;
        if (m_loop != nullptr) m_loop->quit();
        if (m_hWnd != nullptr) ShowWindow(SW_HIDE);
    });
}

BOOL CDialog::CheckAutoCenter() {
    const DialogTemplate* t = CResources::Dialog(m_templateId);
    return t != nullptr && !(t->style & DS_CENTER) && t->x == 0 && t->y == 0;
}

// An override that does not call this version must call UpdateData(FALSE) itself, or the controls
// do not receive the members' values.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

// A failed check arrives as an exception out of DoDataExchange. Members saved before the failing
// control keep their new values; nothing is rolled back.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    if (msg != nullptr && (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP)) return IsDialogMessage(msg);
    return FALSE;
}

// With base units 6 and 13, a left of 10 becomes 15 (10 * 6 / 4) and a top of 8 becomes 13. The
// base units are zero until CreateDialogWindow has set them, so an earlier call yields an empty
// rectangle.
void CDialog::MapDialogRect(LPRECT rect) const {
    if (rect == nullptr) return;
    rect->left = MulDiv(rect->left, m_baseX, 4);
    rect->right = MulDiv(rect->right, m_baseX, 4);
    rect->top = MulDiv(rect->top, m_baseY, 8);
    rect->bottom = MulDiv(rect->bottom, m_baseY, 8);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control != nullptr) control->SetFocus();
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) { return OnInitDialog(); }

// The entries point to virtual members, so a derived class's OnOK or OnCancel runs without map
// entries of its own.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_MESSAGE(WM_INITDIALOG, &CDialog::HandleInitDialog)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

}  // namespace korvane
