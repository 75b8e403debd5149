/*
 * Turns a knob position into one of a run of preloaded pictures. FrameId works out each frame's
 * picture number, LoadFamily loads them all during creation, and SetPosition shows one. The aux
 * and pan knobs change colour or style by switching the first numbers of both families and loading
 * again. The EQ knob maps a value onto its frames, changes it by horizontal drags and tells the
 * parent. Its frame count must be set before creation, because OnCreate sizes the frame vector
 * from it.
 */
#include "deskscreen/widgets/StaticKnob.h"

#include <algorithm>

#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/GdiObject.h"
#include "framework/windows/InputState.h"

namespace korvane {

// --- CStaticKnob ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CStaticKnob, CDoubleBufferedStatic)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CStaticKnob::CStaticKnob(int frames, UINT mainFirst, UINT altFirst, int defaultFrame)
    : m_nFrames(frames), m_nMainFirst(mainFirst), m_nAltFirst(altFirst & 0xFFFF), m_nDefault(defaultFrame) {}

CStaticKnob::~CStaticKnob() {
    for (HBITMAP& b : m_frames) {
        if (b != nullptr) DeleteObject(b);
        b = nullptr;
    }
}

BOOL CStaticKnob::Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, BOOL altFamily, UINT id) {
    // Set before the base call, because the window's creation runs OnCreate, which loads the
    // frames and reads this flag through FrameId.
    m_bAltFamily = altFamily;
    return CDoubleBufferedStatic::Create(text, style, rect, parent, id);
}

// A non-zero EmptyFrameId overrides frame 0 in both families. The alternative family ignores the
// offset and the strip's end.
UINT CStaticKnob::FrameId(int frame) const {
    if (frame == 0 && EmptyFrameId() != 0) return EmptyFrameId();
    if (m_bAltFamily) return m_nAltFirst + static_cast<UINT>(frame);
    int id = m_nOffset + static_cast<int>(m_nMainFirst) + frame;
    // Numbers past the strip's end wrap to its start. With a strip from 100 to 148, offset 10 and
    // frame 45, the sum 155 becomes 106. A last number of -1 means no wrapping.
    if (m_nStripLast >= 0 && id > m_nStripLast) id = id + static_cast<int>(m_nMainFirst) - m_nStripLast - 1;
    return static_cast<UINT>(id) & 0xFFFF;
}

HBITMAP CStaticKnob::FrameBitmap(int frame) const {
    if (frame < 0 || frame >= static_cast<int>(m_frames.size())) return nullptr;
    return m_frames[static_cast<std::size_t>(frame)];
}

// Before creation the vector is empty and this returns FALSE, so a look changed early only alters
// the numbers, which OnCreate then loads.
BOOL CStaticKnob::LoadFamily() {
    if (m_frames.empty()) return FALSE;
    for (int i = 0; i < m_nFrames; ++i) {
        HBITMAP loaded = LoadBitmap(FrameId(i));
        if (loaded == nullptr) return FALSE;
        HBITMAP& slot = m_frames[static_cast<std::size_t>(i)];
        if (slot != nullptr) DeleteObject(slot);
        slot = loaded;
    }
    // -1 means no frame has been chosen yet. The first full load starts at the default; later ones
    // keep the knob's position.
    if (m_nCurrent < 0) m_nCurrent = m_nDefault;
    SetBitmap(m_frames[static_cast<std::size_t>(m_nCurrent)]);
    return TRUE;
}

int CStaticKnob::OnCreate(LPCREATESTRUCT cs) {
    if (CDoubleBufferedStatic::OnCreate(cs) == -1) return -1;
    // The slots must exist before LoadFamily, which gives up on an empty vector. The max stops a
    // negative count from becoming a huge size. A failed load does not fail the window's creation.
    m_frames.assign(static_cast<std::size_t>(std::max(0, m_nFrames)), nullptr);
    LoadFamily();
    return 0;
}

BOOL CStaticKnob::SetPosition(int frame) {
    if (m_frames.empty() || frame < 0 || frame >= m_nFrames || frame == m_nCurrent) return FALSE;
    m_nCurrent = frame;
    SetBitmap(m_frames[static_cast<std::size_t>(frame)]);
    return TRUE;
}

// --- CStaticAuxKnob ------------------------------------------------------------------------

CStaticAuxKnob::CStaticAuxKnob() : CStaticKnob(10, res::IDB_AUX_GREEN, res::IDB_AUX_GREEN_ALT, 0) {}

// Names the green picture in either colour, so frame 0 does not follow the first numbers that
// SetAltLook switches.
UINT CStaticAuxKnob::EmptyFrameId() const { return m_bAltFamily ? res::IDB_AUX_GREEN_ALT : res::IDB_AUX_GREEN; }

void CStaticAuxKnob::SetAltLook(BOOL red) {
    if (red == m_bLook) return;
    m_bLook = red;
    m_nMainFirst = red ? res::IDB_AUX_RED : res::IDB_AUX_GREEN;
    m_nAltFirst = red ? res::IDB_AUX_RED_ALT : res::IDB_AUX_GREEN_ALT;
    LoadFamily();
}

// --- CStaticPanKnob ------------------------------------------------------------------------

CStaticPanKnob::CStaticPanKnob() : CStaticKnob(11, res::IDB_PAN_DOT_GREEN, res::IDB_PAN_DOT_GREEN_ALT, 5) {}

// In the dot style 0 lets frame 0 come from the current colour's own run; the arc style uses the
// green picture for both colours.
UINT CStaticPanKnob::EmptyFrameId() const {
    if (!m_bSideLook) return 0;
    return m_bAltFamily ? res::IDB_PAN_ARC_GREEN_ALT : res::IDB_PAN_ARC_GREEN;
}

// Both setters come here, so colour and style combine whichever was set first. Both families are
// updated because the one in use was fixed at creation.
void CStaticPanKnob::ApplyLook() {
    if (!m_bSideLook) {
        m_nMainFirst = m_bAltLook ? res::IDB_PAN_DOT_RED : res::IDB_PAN_DOT_GREEN;
        m_nAltFirst = m_bAltLook ? res::IDB_PAN_DOT_RED_ALT : res::IDB_PAN_DOT_GREEN_ALT;
    } else {
        m_nMainFirst = m_bAltLook ? res::IDB_PAN_ARC_RED : res::IDB_PAN_ARC_GREEN;
        m_nAltFirst = m_bAltLook ? res::IDB_PAN_ARC_RED_ALT : res::IDB_PAN_ARC_GREEN_ALT;
    }
    LoadFamily();
}

void CStaticPanKnob::SetAltLook(BOOL red) {
    if (red == m_bAltLook) return;
    m_bAltLook = red;
    ApplyLook();
}

void CStaticPanKnob::SetSideLook(BOOL arc) {
    if (arc == m_bSideLook) return;
    m_bSideLook = arc;
    ApplyLook();
}

// --- CStaticEQKnob -------------------------------------------------------------------------

CStaticEQKnob::CStaticEQKnob()
    : CStaticKnob(49, res::IDB_EQ_STRIP_FIRST, res::IDB_EQ_ALT, 25), m_nCentre(25), m_dStep(255.0 / 49) {}

CStaticEQKnob::~CStaticEQKnob() = default;

// For 49 frames the centre is 25 and the step about 5.2. The centre is also the frame a first load
// shows.
void CStaticEQKnob::SetFrameCount(int frames) {
    m_nFrames = frames;
    m_nCentre = (frames + 1) / 2;
    m_nDefault = m_nCentre;
    m_dStep = 255.0 / frames;
}

void CStaticEQKnob::SetStrip(int offset, UINT stripFirst, UINT stripLast) {
    m_nOffset = static_cast<std::uint8_t>(offset);
    m_nMainFirst = stripFirst;
    m_nStripLast = static_cast<int>(stripLast);
}

BOOL CStaticEQKnob::Configure(int frames, int offset, UINT stripFirst, UINT stripLast, const char* text, DWORD style,
                              const RECT& rect, CWnd* parent, BOOL altFamily, UINT id) {
    // Count and strip come first because Create already loads the frames from them.
    SetFrameCount(frames);
    SetStrip(offset, stripFirst, stripLast);
    return Create(text, style, rect, parent, altFamily, id);
}

BOOL CStaticEQKnob::SetPosition(int value) {
    // m_bValueSet lets a first call with 0 through, although m_nValue already starts at 0.
    if (m_frames.empty() || (value == m_nValue && m_bValueSet)) return FALSE;
    m_bValueSet = TRUE;
    // With 49 frames, 128 gives 24.6 and so frame 24; 255 gives 49, which the clamp brings back to
    // 48, the last frame.
    const int frame = std::clamp(static_cast<int>(value / 255.0 * m_nFrames), 0, m_nFrames - 1);
    m_nCurrent = frame;
    SetBitmap(m_frames[static_cast<std::size_t>(frame)]);
    // The exact value is kept beside the frame, so drag steps too small to change the picture
    // still add up.
    m_nValue = value;
    return TRUE;
}

// Computed from the frame, not from m_nValue: with 49 frames, frame 0 gives -130, frame 25 gives 0
// and frame 48 gives 119.
int CStaticEQKnob::GetPosition() const { return static_cast<int>((m_nCurrent - m_nCentre) * m_dStep); }

// False while there is no region, that is before WM_CREATE and after WM_DESTROY.
bool CStaticEQKnob::InEllipse(CPoint p) const {
    return m_rgnKnob.GetSafeHandle() != nullptr && m_rgnKnob.PtInRegion(p);
}

LRESULT CStaticEQKnob::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    const CPoint point(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
    switch (msg) {
        case WM_CREATE: {
            const LRESULT result = CStaticKnob::WindowProc(msg, wp, lp);
            if (result == -1) return -1;
            CRect client;
            GetClientRect(&client);
            m_rgnKnob.CreateEllipticRgnIndirect(&client);
            return result;
        }
        case WM_DESTROY:
            m_rgnKnob.DeleteObject();
            return CStaticKnob::WindowProc(msg, wp, lp);
        case WM_LBUTTONDOWN: {
            const LRESULT result = CStaticKnob::WindowProc(msg, wp, lp);
            CRect client;
            GetClientRect(&client);
            if (InEllipse(point) || client.PtInRect(point)) {
                m_nLastX = point.x;
                m_nLastY = point.y;
                SetCapture();
            }
            return result;
        }
        case WM_MOUSEMOVE: {
            const LRESULT result = CStaticKnob::WindowProc(msg, wp, lp);
            // The comparison is exact, so holding Shift, Ctrl or another button pauses the
            // turning. An m_nLastX of -1 means no drag has begun.
            if (wp != MK_LBUTTON || m_nLastX == -1) return result;
            // Moves by the distance since the last message: from 100, 5 pixels to the right at
            // sensitivity 2 give 110.
            const int value = std::clamp(m_nValue + (point.x - m_nLastX) * m_nSensitivity, 0, 255);
            if (SetPosition(value))
                if (CWnd* parent = GetParent()) parent->SendMessage(WM_EQKNOB_CHANGED, static_cast<WPARAM>(value), 0);
            // Updated even when the value is stuck at 0 or 255, so turning back takes effect at
            // once instead of first undoing the overshoot.
            m_nLastX = point.x;
            m_nLastY = point.y;
            return result;
        }
        case WM_LBUTTONUP: {
            const LRESULT result = CStaticKnob::WindowProc(msg, wp, lp);
            ReleaseCapture();
            m_nLastX = -1;
            m_nLastY = -1;
            return result;
        }
        case WM_LBUTTONDBLCLK: {
            const LRESULT result = CStaticKnob::WindowProc(msg, wp, lp);
            if (InEllipse(point))
                if (CWnd* parent = GetParent())
                    parent->SendMessage(WM_EQKNOB_DBLCLK, 0, reinterpret_cast<LPARAM>(this));
            return result;
        }
        default: return CStaticKnob::WindowProc(msg, wp, lp);
    }
}

}  // namespace korvane
