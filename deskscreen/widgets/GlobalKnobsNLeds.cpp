/*
 * Owns one set of knobs, LEDs, labels and buttons and moves their windows from page to page.
 * CreateHolder makes the holder window; its WM_CREATE reaches OnCreate through the message map,
 * and OnCreate builds the widgets' windows as children of the holder. From then on the Lend
 * methods and the two knob-parent setters hand widgets to a borrower with SetParent, so
 * CreateHolder has to come first. The widget objects stay in this class's arrays and fields
 * throughout, so pointers from the getters remain good while a window is lent out.
 */
#include "deskscreen/widgets/GlobalKnobsNLeds.h"

#include "common/names/ValueLabels.h"
#include "deskscreen/res/BitmapIds.h"

namespace korvane {

namespace {

// None of these styles has WS_VISIBLE, so the widgets start hidden. SS_NOTIFY asks a static
// control to report clicks to its parent, which after lending is the borrower; the LED style
// leaves it out.
constexpr DWORD kKnobStyle = WS_CHILD | WS_CLIPSIBLINGS | SS_NOTIFY | SS_BITMAP;
constexpr DWORD kLedStyle = WS_CHILD | SS_BITMAP;
constexpr DWORD kButtonStyle = WS_CHILD | SS_NOTIFY | SS_BITMAP;
constexpr DWORD kLabelStyle = WS_CHILD | WS_CLIPSIBLINGS | SS_NOTIFY | SS_OWNERDRAW;

constexpr int kLpLedIds[] = {2011, 2012, 2013, 2014, 2015};
constexpr int kMidLedIds[] = {2021, 2022, 2023, 2024, 2025, 2026, 2027};
constexpr int kHpLedIds[] = {2001, 2002, 2003, 2004};
constexpr int kDynLedIds[] = {2077, 2078, 2079, 2084};

template <std::size_t N>
void Lend(std::array<CStaticLeds, N>& leds, CWnd* borrower) {
    for (CStaticLeds& led : leds) led.SetParent(borrower);
}

// The first 21 dynamics marks: the compressor's ratio, threshold and release.
UINT LabelId(int index) {
    // Takes a 0-based index. Indexes 0 to 6 share 2080, 7 to 13 run from 2081 to 2087, and 14 to
    // 20 take the even ids 2082 to 2094. Ids repeat (8 and 14 both give 2082), so a label is
    // identified by its place in m_labels, not by its id.
    if (index < 7) return 2080;
    if (index < 14) return static_cast<UINT>(2081 + (index - 7));
    return static_cast<UINT>(2082 + 2 * (index - 14));
}

}  // namespace

BEGIN_MESSAGE_MAP(CGlobalKnobsNLeds, CWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

CGlobalKnobsNLeds::CGlobalKnobsNLeds() {
    using namespace res;
    m_buttons[0] = std::make_unique<CBMButton>(2070, IDB_HIQ_ON, IDB_HIQ_OFF, IDB_HIQ_ON_PRESSED, IDB_HIQ_OFF_PRESSED);
    m_buttons[1] = std::make_unique<CBMButton>(2070, IDB_EXP_ON, IDB_EXP_OFF, IDB_EXP_ON_PRESSED, IDB_EXP_OFF_PRESSED);
    m_buttons[2] =
        std::make_unique<CBMButton>(2072, IDB_ARROW_ON, IDB_ARROW_OFF, IDB_ARROW_ON_PRESSED, IDB_ARROW_OFF_PRESSED);
    m_buttons[3] =
        std::make_unique<CBMButton>(2074, IDB_DARROW_ON, IDB_DARROW_OFF, IDB_DARROW_ON_PRESSED, IDB_DARROW_OFF_PRESSED);
}

CGlobalKnobsNLeds::~CGlobalKnobsNLeds() {
    // The widgets' windows go first, wherever they sit now; then the holder's.
    for (auto& button : m_buttons) button.reset();
    DestroyWindow();
}

BOOL CGlobalKnobsNLeds::CreateHolder(CWnd* parent) {
    return Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_CLIPCHILDREN, CRect(0, 0, 320, 96), parent, kControlId);
}

// N comes from the LED array, but ids is a bare pointer, so the caller must pass a table of at
// least N ids: seven for m_midLeds, for example.
template <std::size_t N>
void CGlobalKnobsNLeds::CreateLeds(std::array<CStaticLeds, N>& leds, const int* ids, int size) {
    for (std::size_t i = 0; i < N; ++i) {
        leds[i].Create("", kLedStyle, CRect(0, 0, size, size), this, static_cast<UINT>(ids[i]));
        leds[i].LoadStandardBitmaps();
    }
}

// The three filter knobs and the three dynamics knobs share one bitmap strip, size and style; they
// differ in their id alone.
void CGlobalKnobsNLeds::CreateEqKnob(CStaticEQKnob& knob, UINT id) {
    knob.Configure(61, res::kEqStripOffset, res::IDB_EQ_STRIP_FIRST, res::IDB_EQ_STRIP_LAST, "", kKnobStyle,
                   CRect(0, 0, 68, 69), this, FALSE, id);
}

int CGlobalKnobsNLeds::OnCreate(LPCREATESTRUCT cs) {
    // Returning -1 from WM_CREATE makes the window creation fail, so no widget is built on a
    // holder that did not come up.
    if (CWnd::OnCreate(cs) == -1) return -1;
    CreateLeds(m_lpLeds, kLpLedIds, 8);
    CreateLeds(m_midLeds, kMidLedIds, 8);
    CreateLeds(m_hpLeds, kHpLedIds, 8);
    for (int i = 0; i < 4; ++i)
        m_auxKnobs[static_cast<std::size_t>(i)].Create("", kKnobStyle, CRect(0, 0, 97, 93), this, FALSE,
                                                       static_cast<UINT>(1130 + i));
    for (int i = 0; i < 4; ++i)
        m_panKnobs[static_cast<std::size_t>(i)].Create("", kKnobStyle, CRect(0, 0, 97, 93), this, FALSE,
                                                       static_cast<UINT>(1134 + i));
    // The button objects already exist from the constructor; this step gives them their windows.
    for (int i = 0; i < 4; ++i)
        m_buttons[static_cast<std::size_t>(i)]->Create("", kButtonStyle, CRect(0, 0, 50, 30), this, 2070);
    for (int i = 0; i < 3; ++i) CreateEqKnob(m_dynKnobs[static_cast<std::size_t>(i)], static_cast<UINT>(1181 + i));
    CreateEqKnob(m_lpKnob, 2010);
    CreateEqKnob(m_midKnob, 2020);
    CreateEqKnob(m_hpKnob, 2000);
    CreateLeds(m_dynLeds, kDynLedIds, 9);
    m_eqLed.Create("", kLedStyle, CRect(0, 0, 9, 9), this, 2085);
    m_eqLed.LoadStandardBitmaps();
    for (int i = 0; i < kLabels; ++i) {
        // Reads one row of DynKnobLabels per label, so that table must have at least kLabels rows.
        // The local string gives Create a terminated text for the length of the call.
        const std::string text(DynKnobLabels.rows[static_cast<std::size_t>(i)]);
        m_labels[static_cast<std::size_t>(i)].Create(text.c_str(), kLabelStyle, CRect(0, 0, 20, 20), this,
                                                     LabelId(i));
    }
    return 0;
}

// Label numbers start at 1: n = 1 is m_labels[0], n = 21 is m_labels[20], and anything outside
// gives null.
CODStatic* CGlobalKnobsNLeds::GetLabel(int n) {
    if (n < 1 || n > kLabels) return nullptr;
    return &m_labels[static_cast<std::size_t>(n - 1)];
}

CStaticAuxKnob* CGlobalKnobsNLeds::GetAuxKnob(int n) {
    return (n >= 1 && n <= 4) ? &m_auxKnobs[static_cast<std::size_t>(n - 1)] : nullptr;
}
CStaticPanKnob* CGlobalKnobsNLeds::GetPanKnob(int n) {
    return (n >= 1 && n <= 4) ? &m_panKnobs[static_cast<std::size_t>(n - 1)] : nullptr;
}

// Both ends are inclusive and 1-based, and there is no range check as in GetLabel, so callers must
// stay within 1 to 21.
void CGlobalKnobsNLeds::LendLabels(int first, int last, CWnd* borrower) {
    for (int n = first; n <= last; ++n) m_labels[static_cast<std::size_t>(n - 1)].SetParent(borrower);
}

void CGlobalKnobsNLeds::LendLpSet(CWnd* borrower) {
    m_lpKnob.SetParent(borrower);
    Lend(m_lpLeds, borrower);
}
void CGlobalKnobsNLeds::LendMidSet(CWnd* borrower) {
    m_midKnob.SetParent(borrower);
    Lend(m_midLeds, borrower);
}
void CGlobalKnobsNLeds::LendHpSet(CWnd* borrower) {
    m_hpKnob.SetParent(borrower);
    Lend(m_hpLeds, borrower);
}
// Labels 8 to 14 belong to this set and to LendDynSet2; when both are lent to different windows,
// the later call keeps them.
void CGlobalKnobsNLeds::LendDynSet1(CWnd* borrower) {
    m_dynKnobs[0].SetParent(borrower);
    LendLabels(1, 14, borrower);
}
void CGlobalKnobsNLeds::LendDynSet2(CWnd* borrower) {
    m_dynKnobs[1].SetParent(borrower);
    LendLabels(8, 14, borrower);
}
void CGlobalKnobsNLeds::LendDynSet3(CWnd* borrower) {
    m_dynKnobs[2].SetParent(borrower);
    LendLabels(15, 21, borrower);
}
void CGlobalKnobsNLeds::LendDynLeds(CWnd* borrower) { Lend(m_dynLeds, borrower); }
void CGlobalKnobsNLeds::LendEqLed(CWnd* borrower) { m_eqLed.SetParent(borrower); }
void CGlobalKnobsNLeds::LendEqButton(CWnd* borrower) { m_buttons[0]->SetParent(borrower); }
void CGlobalKnobsNLeds::LendDynButton1(CWnd* borrower) { m_buttons[1]->SetParent(borrower); }
void CGlobalKnobsNLeds::LendDynButton2(CWnd* borrower) { m_buttons[2]->SetParent(borrower); }
void CGlobalKnobsNLeds::LendDynButton3(CWnd* borrower) { m_buttons[3]->SetParent(borrower); }
// A number outside 1 to 4 makes GetAuxKnob return null, and the call then does nothing.
void CGlobalKnobsNLeds::SetAuxKnobParent(int n, CWnd* borrower) {
    if (CStaticAuxKnob* knob = GetAuxKnob(n)) knob->SetParent(borrower);
}
void CGlobalKnobsNLeds::SetPanKnobParent(int n, CWnd* borrower) {
    if (CStaticPanKnob* knob = GetPanKnob(n)) knob->SetParent(borrower);
}

}  // namespace korvane
