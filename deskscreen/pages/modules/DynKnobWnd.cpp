/*
 * Shows one value of a dynamics channel on a borrowed knob and sends the whole channel record back
 * when the operator acts. SetHolder fetches the knob and labels, and Bind then supplies the record
 * that gives the knob its position and the labels their scale. Knob messages edit the bound copy
 * before sending it, and are ignored until a first Bind. Either call copes with the other not
 * having happened yet.
 */
#include "deskscreen/pages/modules/DynKnobWnd.h"

#include <algorithm>
#include <string>

#include "common/names/ValueLabels.h"
#include "deskscreen/pages/modules/KorDynModule.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/ModulePictureIds.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/ODStatic.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"

namespace korvane {

namespace {

using At = CDynKnobWnd::At;
using Positions = std::array<At, CDynKnobWnd::kLabels>;

// Label 1 (the lowest mark) at the lower left, clockwise to the highest at the lower right.
constexpr Positions kKnob1Comp{{{34, 78}, {24, 48}, {34, 20}, {66, 4}, {100, 20}, {108, 48}, {92, 79}}};
constexpr Positions kKnob1Gate{{{34, 78}, {24, 48}, {31, 20}, {63, 4}, {100, 20}, {108, 48}, {92, 78}}};
constexpr Positions kKnob2Comp{{{32, 78}, {24, 48}, {34, 20}, {64, 4}, {99, 20}, {108, 48}, {93, 78}}};
constexpr Positions kKnob2Gate{{{28, 78}, {17, 48}, {27, 20}, {60, 4}, {97, 20}, {108, 48}, {93, 78}}};
constexpr Positions kKnob3{{{32, 78}, {16, 48}, {30, 20}, {63, 4}, {100, 20}, {108, 48}, {92, 78}}};

constexpr int kLabelWidth = 22, kLabelHeight = 12;

}  // namespace

BEGIN_MESSAGE_MAP(CDynKnobWnd, CDoubleBufferedStatic)
    ON_MESSAGE(WM_EQKNOB_CHANGED, &CDynKnobWnd::OnKnobChanged)
    ON_MESSAGE(WM_EQKNOB_DBLCLK, &CDynKnobWnd::OnKnobDoubleClick)
END_MESSAGE_MAP()

const std::array<At, CDynKnobWnd::kLabels>& CDynKnobWnd::LabelPositions(int knob, int view) {
    // Any view other than 1 gets the compressor layout; the third knob uses one layout for both
    // views.
    if (knob == 0) return view == 1 ? kKnob1Gate : kKnob1Comp;
    if (knob == 1) return view == 1 ? kKnob2Gate : kKnob2Comp;
    return kKnob3;
}

// The index later picks the lent set, the label group and the record word, so a value outside 0-2
// is moved to the nearest end.
CDynKnobWnd::CDynKnobWnd(int knob, CPageSink& socket) : m_nKnob(std::clamp(knob, 0, 2)), m_Socket(socket) {
    res::RegisterDeskScreenResources();
    m_Message.channel = 0;
}

CDynKnobWnd::~CDynKnobWnd() {
    // The window goes before the bitmap it was given to show. The handle is null if CreateKnob
    // never loaded the picture.
    DestroyWindow();
    if (m_hPicture != nullptr) DeleteObject(m_hPicture);
}

BOOL CDynKnobWnd::CreateKnob(const RECT& rect, CWnd* parent, UINT id) {
    // WS_CLIPCHILDREN keeps this window's painting off the borrowed knob and labels lying on it.
    // WS_VISIBLE is absent, so the window starts hidden.
    constexpr DWORD kStyle = WS_CHILD | WS_CLIPCHILDREN | SS_NOTIFY | SS_BITMAP;
    if (!CDoubleBufferedStatic::Create("", kStyle, rect, parent, id)) return FALSE;
    m_hPicture = LoadBitmap(res::IDB_DYN_KNOB_PANEL);
    SetBitmap(m_hPicture);
    return TRUE;
}

CODStatic* CDynKnobWnd::GetLabel(int n) const { return n >= 0 && n < kLabels ? m_Labels[n] : nullptr; }

// Drops the old pointers first, so a null holder leaves nothing to reach through. It sets no knob
// position itself; the next Bind does that.
void CDynKnobWnd::SetHolder(CGlobalKnobsNLeds* holder) {
    m_pHolder = holder;
    m_pKnob = nullptr;
    m_Labels.fill(nullptr);
    m_nLabelView = -1;
    if (holder == nullptr) return;
    switch (m_nKnob) {
        case 0:
            holder->LendDynSet1(this);
            m_pKnob = holder->GetDynKnob1();
            break;
        case 1:
            holder->LendDynSet2(this);
            m_pKnob = holder->GetDynKnob2();
            break;
        default:
            holder->LendDynSet3(this);
            m_pKnob = holder->GetDynKnob3();
            break;
    }
    // The holder numbers labels from 1 across the three knobs: knob 0 takes 1-7, knob 1 takes 8-14
    // and knob 2 takes 15-21.
    for (int i = 0; i < kLabels; ++i) m_Labels[i] = holder->GetLabel(m_nKnob * kLabels + i + 1);
    if (m_pKnob->GetSafeHwnd() != nullptr) {
        CRect knob;
        m_pKnob->GetWindowRect(&knob);
        m_pKnob->MoveWindow(kKnobPosition.x, kKnobPosition.y, knob.Width(), knob.Height());
        m_pKnob->ShowWindow(SW_SHOW);
    }
    m_pKnob->SetSensitivity(kKnobStep);
    // Before the first Bind the view is unknown, so the compressor scale stands in.
    LayOutLabels(m_bBound ? m_Message.view : CKorDynModule::Compressor);
}

void CDynKnobWnd::LayOutLabels(int view) {
    // Noted even for a view without a scale, so binding that view again does not repeat the
    // hiding.
    m_nLabelView = view;
    if (view != 0 && view != 1) {
        // A mode that is neither the compressor nor the gate has no scale: no marks are drawn.
        for (CODStatic* label : m_Labels)
            if (label != nullptr && label->GetSafeHwnd() != nullptr) label->ShowWindow(SW_HIDE);
        return;
    }
    // DynKnobMarks counts knobs from 1, LabelPositions from 0.
    const auto marks = DynKnobMarks(m_nKnob + 1, view);
    const auto& positions = LabelPositions(m_nKnob, view);
    for (int i = 0; i < kLabels; ++i) {
        CODStatic* label = m_Labels[i];
        if (label == nullptr || label->GetSafeHwnd() == nullptr) continue;
        label->SetWindowText(std::string(marks[static_cast<std::size_t>(i)]));
        label->MoveWindow(positions[i].x, positions[i].y, kLabelWidth, kLabelHeight);
        label->ShowWindow(SW_SHOW);
    }
}

void CDynKnobWnd::Bind(const DynChannelMessage& record) {
    m_Message = record;
    m_bBound = true;
    // A negative word means this knob has no value in the record's view; the knob then stays where
    // it is.
    const int word = CKorDynModule::KnobWord(m_nKnob, record.view);
    if (word >= 0 && m_pKnob != nullptr) {
        // Words are stored low byte first. Bytes 44 and 1 give 300, which the knob shows as 255
        // while the copy keeps 300.
        const int value = record.record[word * 2] | (record.record[word * 2 + 1] << 8);
        m_pKnob->SetPosition(std::clamp(value, 0, 255));
    }
    // Seven windows are moved and given new text only when the view differs, not for each record
    // that arrives.
    if (record.view != m_nLabelView) LayOutLabels(record.view);
}

LRESULT CDynKnobWnd::OnKnobChanged(WPARAM value, LPARAM) {
    if (!m_bBound) return 0;
    const int word = CKorDynModule::KnobWord(m_nKnob, m_Message.view);
    if (word >= 0) {
        // WPARAM is unsigned, so one upper limit is enough. A value of 200 is stored as bytes 200
        // and 0. Without a word for this view, the record still goes out as it stands.
        const auto v = static_cast<std::uint16_t>(std::min<WPARAM>(value, 255));
        m_Message.record[word * 2] = static_cast<std::uint8_t>(v & 0xFF);
        m_Message.record[word * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    CKorDynModule::SendChannelMessage(m_Socket, m_Message);
    return 0;
}

LRESULT CDynKnobWnd::OnKnobDoubleClick(WPARAM, LPARAM) {
    // The copy still holds values from earlier drags if no Bind has replaced them since.
    if (m_bBound) CKorDynModule::SendChannelMessage(m_Socket, m_Message);
    return 0;
}

}  // namespace korvane
