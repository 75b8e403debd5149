/*
 * Draws static controls and handles their messages. CStatic sends its picture calls as STM_
 * messages to StaticBehaviour, which keeps the bitmap and icon handles and may resize the window
 * to fit a new picture. Painting branches on the type part of the style: owner-drawn, bitmap and
 * icon finish early, while rectangles, frames and text first ask the parent for colours. An
 * owner-drawn control sends WM_DRAWITEM to its parent, and CStatic::OnChildNotify passes that
 * message to DrawItem when it is handed back to the child.
 */
#include "framework/controls/Static.h"
#include "framework/controls/ControlBehaviours.h"

#include <QWidget>

#include "framework/drawing/Brush.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/windows/MessageRouter.h"
#include "framework/windows/WindowBehaviour.h"
#include "framework/windows/WindowGeometry.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WndHost.h"

namespace korvane {

namespace detail {
namespace {

class StaticBehaviour final : public WindowBehaviour {
public:
    // Gives up the hold that SetBitmapImage took. The icon has no such hold, so nothing is
    // released for it.
    ~StaticBehaviour() override { ReleaseGdi(m_bitmap); }

    QWidget* CreateWidget(WindowData&, QWidget* parent) override {
        auto* w = new WndHost<QWidget>(parent);
        w->setFocusPolicy(Qt::NoFocus);
        return w;
    }

    // Paint reads the style afresh each time, so a repaint is enough to show the change; the
    // control is not fitted to its picture again.
    void StyleChanged(WindowData& wd, DWORD, DWORD) override {
        if (wd.widget) wd.widget->update();
    }

    void SetText(WindowData& wd, const std::string& text) override {
        wd.text = text;
        if (wd.widget) wd.widget->update();
    }

    LRESULT DefProc(WindowData& wd, UINT msg, WPARAM wp, LPARAM lp) override {
        switch (msg) {
            case STM_SETIMAGE:
                // Any image type other than IMAGE_ICON is taken as a bitmap, both here and in
                // STM_GETIMAGE.
                return wp == IMAGE_ICON ? reinterpret_cast<LRESULT>(SetIconImage(wd, reinterpret_cast<HICON>(lp)))
                                        : reinterpret_cast<LRESULT>(SetBitmapImage(wd, reinterpret_cast<HBITMAP>(lp)));
            case STM_GETIMAGE:
                return wp == IMAGE_ICON ? reinterpret_cast<LRESULT>(m_icon) : reinterpret_cast<LRESULT>(m_bitmap);
            case STM_SETICON: return reinterpret_cast<LRESULT>(SetIconImage(wd, reinterpret_cast<HICON>(wp)));
            case STM_GETICON: return reinterpret_cast<LRESULT>(m_icon);
            case WM_ERASEBKGND: return 0;
            // Without SS_NOTIFY the mouse goes through the static to its parent; its own child
            // windows still get theirs.
            case WM_NCHITTEST: return (wd.style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
            case WM_PAINT:
                if (Painting(wd)) Paint(wd);
                return 0;
            // A disabled text is drawn grey, so the look changes with the state.
            case WM_ENABLE:
                if (wd.widget) wd.widget->update();
                return 0;
            // The click is reported on the press, not the release, which is swallowed below.
            case WM_LBUTTONDOWN:
                if (wd.style & SS_NOTIFY) NotifyParent(wd, STN_CLICKED);
                return 0;
            case WM_LBUTTONDBLCLK:
                if (wd.style & SS_NOTIFY) NotifyParent(wd, STN_DBLCLK);
                return 0;
            case WM_LBUTTONUP:
            case WM_MOUSEMOVE:
            case WM_RBUTTONDOWN:
                return 0;
            default: return WindowBehaviour::DefProc(wd, msg, wp, lp);
        }
    }

private:
    // The type is a number and not a set of flags: SS_ICON is 3, which has the bits of both
    // SS_CENTER (1) and SS_RIGHT (2). Compare it with ==, never with &.
    DWORD Type(const WindowData& wd) const { return wd.style & SS_TYPEMASK; }

    // Keeps the top left corner and changes just the size: a 100 x 20 control given a 64 x 48
    // picture becomes 64 x 48 in the same place. An empty picture or an equal size changes
    // nothing.
    void FitToImage(WindowData& wd, QSize size) {
        if ((wd.style & (SS_REALSIZECONTROL | SS_CENTERIMAGE)) || !wd.widget || size.isEmpty()) return;
        const QRect r = WindowGeometry::WindowRect(wd);
        if (r.size() == size) return;
        WindowGeometry::Place(wd, QRect(r.topLeft(), size));
        WindowGeometry::Report(wd);
    }

    HBITMAP SetBitmapImage(WindowData& wd, HBITMAP bitmap) {
        HBITMAP old = m_bitmap;
        // The new bitmap is retained before the old one is released, so setting the same bitmap
        // again cannot drop its last hold in between.
        RetainGdi(bitmap);
        m_bitmap = bitmap;
        // The handle is kept whatever the type, but a control that is not SS_BITMAP neither
        // resizes for it nor draws it.
        if (bitmap != nullptr && Type(wd) == SS_BITMAP) {
            FlushPainting(&bitmap->image);
            FitToImage(wd, bitmap->image.size());
        }
        if (wd.widget) wd.widget->update();
        // The caller gets the old handle back; the control lets go of it.
        ReleaseGdi(old);
        return old;
    }

    HICON SetIconImage(WindowData& wd, HICON icon) {
        // The icon is not retained, so the caller must keep it alive while the control shows it.
        HICON old = std::exchange(m_icon, icon);
        if (icon != nullptr && Type(wd) == SS_ICON) FitToImage(wd, icon->image.size());
        if (wd.widget) wd.widget->update();
        return old;
    }

    void Paint(WindowData& wd) {
        // Copied so that the check after the colour query need not read wd, which may be gone by
        // then.
        const HWND hwnd = wd.hwnd;
        const QRect client = WindowGeometry::ClientRect(wd);
        const RECT rc{0, 0, client.width(), client.height()};
        auto dc = MakeWindowDC(hwnd);
        const DWORD type = Type(wd);
        if (type == SS_OWNERDRAW) {
            DRAWITEMSTRUCT dis;
            dis.CtlType = ODT_STATIC;
            dis.CtlID = wd.id;
            dis.itemAction = ODA_DRAWENTIRE;
            dis.itemState = (wd.style & WS_DISABLED) ? ODS_DISABLED : 0;
            dis.hwndItem = hwnd;
            // The DC and the structure last only for this call, so the handler must finish drawing
            // before it returns.
            dis.hDC = dc.get();
            dis.rcItem = rc;
            if (wd.parent != nullptr) MessageRouter::Call(wd.parent, WM_DRAWITEM, wd.id, reinterpret_cast<LPARAM>(&dis));
            return;
        }
        if (type == SS_BITMAP) {
            if (m_bitmap == nullptr) return;
            FlushPainting(&m_bitmap->image);
            QPainter* p = dc->GetPainter();
            if (p == nullptr) return;
            const QImage& image = m_bitmap->image;
            if (wd.style & SS_REALSIZECONTROL)
                p->drawImage(client, image);
            else if (wd.style & SS_CENTERIMAGE)
                p->drawImage(QPoint((client.width() - image.width()) / 2, (client.height() - image.height()) / 2), image);
            else
                p->drawImage(QPoint(0, 0), image);
            return;
        }
        if (type == SS_ICON) {
            if (m_icon != nullptr) dc->DrawIcon(0, 0, m_icon);
            return;
        }
        const CtlColours colours = QueryCtlColours(wd, WM_CTLCOLORSTATIC);
        // Asking for colours calls the parent, which may destroy this window; from here on wd is
        // used again.
        if (WindowRegistry::Find(hwnd) == nullptr) return;
        switch (type) {
            case SS_BLACKRECT: dc->FillSolidRect(&rc, GetSysColor(COLOR_3DDKSHADOW)); return;
            case SS_GRAYRECT: dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNSHADOW)); return;
            case SS_WHITERECT: dc->FillSolidRect(&rc, GetSysColor(COLOR_BTNHIGHLIGHT)); return;
            // The same colour on both pairs of edges gives a flat frame; the etched types below
            // use shadow at the top left and highlight at the bottom right.
            case SS_BLACKFRAME: dc->Draw3dRect(&rc, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DDKSHADOW)); return;
            case SS_GRAYFRAME: dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW)); return;
            case SS_WHITEFRAME: dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNHIGHLIGHT)); return;
            case SS_ETCHEDHORZ:
                // A rectangle 2 pixels high is all edge: a dark line with a light one under it.
                dc->Draw3dRect(0, 0, rc.right, 2, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
                return;
            case SS_ETCHEDVERT:
                dc->Draw3dRect(0, 0, 2, rc.bottom, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
                return;
            case SS_ETCHEDFRAME:
                dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
                return;
            default: break;
        }
        // Without a brush, or with a hollow one, what is already behind the text stays visible.
        if (colours.brush != nullptr && !colours.brush->hollow) {
            CBrush* brush = CBrush::FromHandle(colours.brush);
            dc->FillRect(&rc, brush);
        }
        dc->SelectObject(CFont::FromHandle(wd.font != nullptr ? wd.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT))));
        dc->SetTextColor((wd.style & WS_DISABLED) ? GetSysColor(COLOR_GRAYTEXT) : colours.text);
        dc->SetBkColor(colours.back);
        dc->SetBkMode(colours.bkMode);
        UINT format = DT_EXPANDTABS;
        switch (type) {
            case SS_CENTER: format |= DT_CENTER | DT_WORDBREAK; break;
            case SS_RIGHT: format |= DT_RIGHT | DT_WORDBREAK; break;
            case SS_SIMPLE: format |= DT_LEFT | DT_SINGLELINE; break;
            // Its lines as they are given, clipped at the right, never wrapped.
            case SS_LEFTNOWORDWRAP: format |= DT_LEFT; break;
            default: format |= DT_LEFT | DT_WORDBREAK; break;
        }
        if (wd.style & SS_NOPREFIX) format |= DT_NOPREFIX;
        // For a text SS_CENTERIMAGE means vertical centring, which DrawText does just for a single
        // line, so wrapping is switched off.
        if (wd.style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
        if (wd.style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS | DT_SINGLELINE;
        // A text that the installed face draws wider than the control (or, wrapped, taller) is
        // drawn in that face narrowed, down to three quarters of its width, until it fits: it
        // reads whole rather than lose a line or its end at the edge.
        CFont narrowed;
        // A text with an ellipsis is left out, because its end is meant to be cut.
        if (!(format & DT_END_ELLIPSIS) && !wd.text.empty()) {
            // DT_CALCRECT measures without drawing. A wrapped text keeps the width and grows in
            // height, a single line grows in width, so both edges are checked.
            const auto cut = [&] {
                RECT need{0, 0, rc.right, 0};
                dc->DrawText(wd.text, &need, format | DT_CALCRECT);
                return need.right > rc.right || need.bottom > rc.bottom;
            };
            LOGFONT lf{};
            TEXTMETRIC tm{};
            if (cut() && dc->GetCurrentFont() != nullptr && dc->GetCurrentFont()->GetLogFont(&lf) != 0 &&
                dc->GetTextMetrics(&tm)) {
                const int natural = static_cast<int>(tm.tmAveCharWidth);
                CFont* original = dc->GetCurrentFont();
                // The lower bound is three quarters rounded up: an average width of 8 gives (24 +
                // 3) / 4 = 6, so 7 and 6 are tried. At 3 or less no narrower width is tried. If
                // none fits, the last one stays selected.
                for (int width = natural - 1; width >= (3 * natural + 3) / 4 && width > 0; --width) {
                    lf.lfWidth = width;
                    // A font must not be deleted while it is selected in a DC, so the original
                    // goes back in before each new attempt.
                    dc->SelectObject(original);
                    narrowed.DeleteObject();
                    if (!narrowed.CreateFontIndirect(&lf)) break;
                    dc->SelectObject(&narrowed);
                    if (!cut()) break;
                }
            }
        }
        RECT textRect = rc;
        dc->DrawText(wd.text, &textRect, format);
        // narrowed is destroyed before dc, as it was declared later, so the DC has to let go of it
        // first.
        if (narrowed.m_hObject != nullptr)
            dc->SelectObject(CFont::FromHandle(wd.font != nullptr ? wd.font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT))));
        // Drawn last so that the text cannot cover the edge. The picture, rectangle and frame
        // types have returned before this.
        if (wd.style & SS_SUNKEN) dc->Draw3dRect(&rc, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    }

    HBITMAP m_bitmap = nullptr;
    HICON m_icon = nullptr;
};

}  // namespace

std::unique_ptr<WindowBehaviour> MakeStaticBehaviour() { return std::make_unique<StaticBehaviour>(); }

}  // namespace detail

BOOL CStatic::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_STATIC, text, style, rect, parent, id);
}

// Returns the bitmap shown before, or null if there was none.
HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
}

HBITMAP CStatic::GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP)); }

HICON CStatic::SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
}

HICON CStatic::GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETIMAGE, IMAGE_ICON)); }

// Draws nothing by default; a class used with SS_OWNERDRAW overrides it.
void CStatic::DrawItem(LPDRAWITEMSTRUCT) {}

// TRUE marks the message as handled. The structure comes from Paint and is valid only during the
// call.
BOOL CStatic::OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (msg == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lp));
        return TRUE;
    }
    return CWnd::OnChildNotify(msg, wp, lp, result);
}

}  // namespace korvane
