/*
 * Keeps up to seven pictures and shows the one for the button's state, turning mouse, focus and
 * enable messages into state changes and a message to the parent. The load methods fill the
 * picture slots, whose handles the button owns and deletes. WindowProc picks the next state,
 * SetState records it, StateBitmap finds its picture and ShowKeepingSize puts that on the control.
 * A foreign picture arriving through STM_SETIMAGE serves only as a size, to which TakePictureSize
 * redraws the button's own pictures.
 */
#include "deskscreen/widgets/StaticBitmapButton.h"

#include <QImage>

#include <array>
#include <utility>

#include "common/gui/DisplayScaler.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiHandles.h"
#include "framework/drawing/GdiObject.h"
#include "framework/windows/InputState.h"

namespace korvane {

// Works on a converted copy, so the source keeps its colours; the caller owns the result. The
// 32-bit format is what lets each pixel be read and written as one QRgb.
HBITMAP MakeDarkenedBitmap(HBITMAP bitmap) {
    if (bitmap == nullptr) return nullptr;
    QImage image = static_cast<detail::BitmapData*>(static_cast<detail::GdiObjectData*>(bitmap))
                       ->image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = row[x];
            // Integer division rounds down: 255 becomes 229, 100 becomes 90 and 5 becomes 4. Alpha
            // is copied unchanged, so transparent parts stay transparent.
            row[x] = qRgba(qRed(c) * 9 / 10, qGreen(c) * 9 / 10, qBlue(c) * 9 / 10, qAlpha(c));
        }
    }
    return CreateBitmapFromImage(image);
}

CStaticBitmapButton::~CStaticBitmapButton() {
    for (HBITMAP* slot : {&m_hOff, &m_hOffPressed, &m_hOn, &m_hOnPressed, &m_hDisabled, &m_hFocus, &m_hExtra}) {
        if (*slot != nullptr) DeleteObject(*slot);
        *slot = nullptr;
    }
}

// Loads before it deletes, so a picture that fails to load leaves the old one in its slot.
bool CStaticBitmapButton::Replace(HBITMAP& slot, UINT id) {
    HBITMAP loaded = LoadBitmap(id);
    if (loaded == nullptr) return false;
    if (slot != nullptr) DeleteObject(slot);
    slot = loaded;
    return true;
}

// An id of 0 leaves its slot as it was, except for disabled, which is then rebuilt. A failure
// stops the loading but does not undo the slots already replaced.
BOOL CStaticBitmapButton::LoadBitmaps(UINT off, UINT offPressed, UINT on, UINT onPressed, UINT disabled, UINT focus) {
    if (!Replace(m_hOffPressed, offPressed)) return FALSE;
    if (off != 0 && !Replace(m_hOff, off)) return FALSE;
    if (on != 0 && !Replace(m_hOn, on)) return FALSE;
    BOOL ok = TRUE;
    if (onPressed != 0 && !Replace(m_hOnPressed, onPressed)) ok = FALSE;
    if (ok) {
        if (disabled != 0) {
            if (!Replace(m_hDisabled, disabled)) ok = FALSE;
        } else {
            // The slot owns its picture, so the old one is deleted before a darkened copy of the
            // off-pressed picture takes its place.
            if (m_hDisabled != nullptr) DeleteObject(m_hDisabled);
            m_hDisabled = MakeDarkenedBitmap(m_hOffPressed);
        }
    }
    if (ok && focus != 0 && !Replace(m_hFocus, focus)) ok = FALSE;
    // Looks at the slots rather than the ids, so on pictures kept from an earlier load also make
    // the button latch.
    m_bToggle = ok && m_hOn != nullptr && m_hOnPressed != nullptr;
    if (ok && m_hWnd != nullptr) ShowKeepingSize(IsWindowEnabled() ? m_hOff : m_hDisabled);
    else if (ok) SetBitmap(m_hOff);
    return ok;
}

BOOL CStaticBitmapButton::LoadBitmapsEx(UINT off, UINT offPressed, UINT on, UINT onPressed, UINT disabled, UINT focus,
                                        UINT extra) {
    if (!LoadBitmaps(off, offPressed, on, onPressed, disabled, focus)) return FALSE;
    if (extra != 0 && !Replace(m_hExtra, extra)) return FALSE;
    return TRUE;
}

// A null or empty path counts as loaded and leaves its slot alone; the first failure in the chain
// skips the pictures after it. Unlike LoadBitmaps, this neither shows a picture nor makes a
// darkened one.
BOOL CStaticBitmapButton::LoadBitmapsFromFiles(const char* off, const char* offPressed, const char* on,
                                               const char* onPressed, const char* disabled, const char* extra) {
    auto load = [](HBITMAP& slot, const char* path) {
        if (path == nullptr || *path == '\0') return true;
        HBITMAP loaded = LoadBitmapFromFile(path);
        if (loaded == nullptr) return false;
        if (slot != nullptr) DeleteObject(slot);
        slot = loaded;
        return true;
    };
    if (offPressed == nullptr || *offPressed == '\0' || !load(m_hOffPressed, offPressed)) return FALSE;
    BOOL ok = load(m_hOff, off) && load(m_hOn, on) && load(m_hOnPressed, onPressed) && load(m_hExtra, extra);
    load(m_hDisabled, disabled);
    m_bToggle = ok && m_hOn != nullptr && m_hOnPressed != nullptr;
    return ok;
}

// Compares handles, not contents. A null handle matches an empty slot, which is why WindowProc
// rules out null before asking.
bool CStaticBitmapButton::IsStatePicture(HBITMAP bitmap) const {
    for (const HBITMAP slot : {m_hOff, m_hOffPressed, m_hOn, m_hOnPressed, m_hDisabled, m_hFocus, m_hExtra})
        if (slot == bitmap) return true;
    return false;
}

// Only the dimensions of the given bitmap are read; its handle is not kept. If they can't be read
// or aren't positive, no picture changes.
LRESULT CStaticBitmapButton::TakePictureSize(HBITMAP given) {
    BITMAP info{};
    if (CBitmap::FromHandle(given)->GetBitmap(&info) == 0 || info.bmWidth <= 0 || info.bmHeight <= 0) return 0;
    const CDisplayScaler scaler(nullptr);
    // Each picture once, though two states may show the same one.
    std::array<std::pair<HBITMAP, HBITMAP>, 7> redrawn{};
    std::size_t count = 0;
    for (HBITMAP* slot : {&m_hOff, &m_hOffPressed, &m_hOn, &m_hOnPressed, &m_hDisabled, &m_hFocus, &m_hExtra}) {
        if (*slot == nullptr) continue;
        bool done = false;
        // If off and on share picture A, the off slot redraws it to B and records the pair, and
        // the on slot then finds A and takes B. Without this, the second slot would attach a
        // handle that has already been replaced.
        for (std::size_t i = 0; i < count && !done; ++i)
            if (redrawn[i].first == *slot) {
                *slot = redrawn[i].second;
                done = true;
            }
        if (done) continue;
        CBitmap picture;
        picture.Attach(*slot);
        // The old picture goes as the new one is taken (one still shown lives until the
        // control lets go of it).
        scaler.ResizeBitmap(&picture, 0, 0, info.bmWidth, info.bmHeight);
        // Detach keeps the destructor of picture from deleting the new bitmap. The slot still
        // holds the old handle here, which becomes the key for later slots.
        redrawn[count++] = {*slot, static_cast<HBITMAP>(picture.Detach())};
        *slot = redrawn[count - 1].second;
    }
    // A state outside the range, or one with an empty slot, falls back to the off picture; a
    // disabled window shows its disabled picture whatever the state.
    HBITMAP shown = m_nState >= Off && m_nState <= Disabled ? StateBitmap(m_nState) : nullptr;
    if (!IsWindowEnabled() && m_hDisabled != nullptr) shown = m_hDisabled;
    SetBitmap(shown != nullptr ? shown : m_hOff);
    // The picture shown before was one of the old ones, which are gone now.
    return 0;
}

// The focus picture stands in for Off alone; the other states look the same with or without focus.
HBITMAP CStaticBitmapButton::StateBitmap(int state) const {
    switch (state) {
        case Off: return (m_bFocusLook && m_hFocus != nullptr) ? m_hFocus : m_hOff;
        case OffPressed: return m_hOffPressed;
        case On: return m_hOn;
        case OnPressed: return m_hOnPressed;
        case Extra: return m_hExtra;
        case Disabled: return m_hDisabled;
        default: return nullptr;
    }
}

// A static control may resize itself to a newly set bitmap, so the size is measured around
// SetBitmap and put back if it changed. Without a window there is no size to keep.
void CStaticBitmapButton::ShowKeepingSize(HBITMAP bitmap) {
    if (m_hWnd == nullptr) {
        SetBitmap(bitmap);
        return;
    }
    CRect before;
    GetClientRect(&before);
    SetBitmap(bitmap);
    CRect after;
    GetClientRect(&after);
    if (after.Width() != before.Width() || after.Height() != before.Height())
        SetWindowPos(nullptr, 0, 0, before.Width(), before.Height(), SWP_NOMOVE | SWP_NOZORDER);
}

// A value outside the enum is recorded but leaves the shown picture as it is.
void CStaticBitmapButton::SetState(int state) {
    if (state == m_nState) return;
    m_nState = state;
    if (state < Off || state > Disabled) return;
    ShowKeepingSize(StateBitmap(state));
}

void CStaticBitmapButton::SetFocusLook(BOOL on) {
    if (on == m_bFocusLook || m_hFocus == nullptr) {
        m_bFocusLook = on;
        return;
    }
    // Set before SetFocus is called: the resulting WM_SETFOCUS calls this method again, and the
    // matching flag ends that inner call at the first test.
    m_bFocusLook = on;
    if (on) {
        ShowKeepingSize(m_hFocus);
        if (m_hWnd != nullptr && CWnd::GetFocus() != this) SetFocus();
    } else {
        ShowKeepingSize(m_hOff);
    }
}

BOOL CStaticBitmapButton::PreCreateWindow(CREATESTRUCT& cs) {
    // Without SS_NOTIFY a static control lets mouse input pass through to the window below, and no
    // click would reach WindowProc.
    cs.style |= SS_NOTIFY;
    return CDoubleBufferedStatic::PreCreateWindow(cs);
}

void CStaticBitmapButton::Notify(WPARAM wp) {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_BITMAPBUTTON, wp, reinterpret_cast<LPARAM>(this));
}

LRESULT CStaticBitmapButton::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        // A double click replaces the second button-down of a quick pair, so it is handled as a
        // press too; otherwise fast clicking would lose every other one.
        case WM_LBUTTONDBLCLK: {
            if (CWnd::GetFocus() != this) SetFocus();
            const CPoint point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            if (!m_rcHit.PtInRect(point)) break;
            SetCapture();
            SetState(m_nState == Off ? OffPressed : OnPressed);
            if (m_bNotifyOnPress) Notify(0);
            return 0;
        }
        case WM_LBUTTONUP: {
            const CPoint point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            ReleaseCapture();
            if (m_rcHit.PtInRect(point)) {
                // A latching button goes Off, OffPressed, On and sends 1, then on the next click
                // OnPressed, Off and sends 0. A plain button returns to Off and sends 1 each time.
                if (m_nState == OffPressed) SetState(m_bToggle ? On : Off);
                else if (m_nState == OnPressed) SetState(Off);
                Notify(m_bToggle ? (m_nState == On ? TRUE : FALSE) : TRUE);
                return 0;
            }
            // Releasing outside the button takes the press back: the earlier state returns and the
            // parent is not told.
            if (m_nState == OffPressed) SetState(Off);
            else if (m_nState == OnPressed) SetState(On);
            break;
        }
        case WM_SETFOCUS:
            if (m_hFocus != nullptr) SetFocusLook(TRUE);
            break;
        case WM_KILLFOCUS:
            if (m_bFocusLook) SetFocusLook(FALSE);
            break;
        case WM_CREATE:
        case WM_SIZE: {
            const LRESULT result = CDoubleBufferedStatic::WindowProc(msg, wp, lp);
            GetClientRect(&m_rcHit);
            return result;
        }
        case STM_SETIMAGE:
            if (wp == IMAGE_BITMAP && lp != 0 && !IsStatePicture(reinterpret_cast<HBITMAP>(lp)))
                return TakePictureSize(reinterpret_cast<HBITMAP>(lp));
            break;
        case WM_ENABLE: {
            const LRESULT result = CDoubleBufferedStatic::WindowProc(msg, wp, lp);
            if (!wp && m_hDisabled != nullptr) ShowKeepingSize(m_hDisabled);
            else ShowKeepingSize(m_nState == On ? m_hOn : m_hOff);
            return result;
        }
        default: break;
    }
    return CDoubleBufferedStatic::WindowProc(msg, wp, lp);
}

}  // namespace korvane
