/*
 * Creates the child window for a pan knob and places the knob, borrowed from the shared widget
 * set, inside it.
 */
#include "deskscreen/pages/modules/DAWKnobPan.h"

#include "deskscreen/res/DawPreampPictureIds.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "framework/drawing/Bitmap.h"

namespace korvane {

CDAWKnobPan::CDAWKnobPan() = default;

CDAWKnobPan::~CDAWKnobPan() {
    // The window goes first, as it shows the bitmap that is deleted next.
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
}

BOOL CDAWKnobPan::CreateKnobWindow(int knobIndex, const RECT& rect, CWnd* parent, UINT id) {
    m_nKnobIndex = knobIndex;
    if (!CDoubleBufferedStatic::Create("", WS_CHILD | WS_CLIPCHILDREN | SS_BITMAP, rect, parent, id)) return FALSE;
    m_hBackground = LoadBitmap(res::IDB_DAW_PAN_KNOB_WINDOW);
    SetBitmap(m_hBackground);
    return TRUE;
}

void CDAWKnobPan::SetKnobHolder(CGlobalKnobsNLeds* holder) {
    m_pHolder = holder;
    m_pKnob = holder != nullptr ? holder->GetPanKnob(m_nKnobIndex) : nullptr;
    // Placing needs both windows, so call this after CreateKnobWindow; before that, only the
    // pointers are kept.
    if (m_pKnob == nullptr || m_pKnob->GetSafeHwnd() == nullptr || GetSafeHwnd() == nullptr) return;
    // The parent comes before the move, because MoveWindow places a child relative to its parent.
    holder->SetPanKnobParent(m_nKnobIndex, this);
    CRect r;
    m_pKnob->GetClientRect(&r);
    m_pKnob->MoveWindow(20, 4, r.Width(), r.Height(), TRUE);
    m_pKnob->ShowWindow(SW_SHOW);
}

}  // namespace korvane
