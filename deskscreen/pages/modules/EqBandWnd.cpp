/*
 * Shows one EQ band on a borrowed knob and row of LEDs, and edits that band in the caller's
 * record. Bind keeps a pointer to the 14 bytes, not a copy, so edits land there at once and the
 * bytes must outlive the binding. SetHolder supplies the widgets and Bind the values. A knob
 * message changes one word, then SendBound sends the whole record with the channel and bypass from
 * the last Bind.
 */
#include "deskscreen/pages/modules/EqBandWnd.h"

#include <algorithm>

#include "deskscreen/pages/modules/KorEqModule.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/EqPictureIds.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"

namespace korvane {

namespace {

// The number is the band's LED count, and loops over the LEDs and their positions run up to it, so
// it must match the positions listed.
constexpr CEqBandWnd::Shape kLow{CKorEqModule::LowGain,
                                 CKorEqModule::LowSelect,
                                 5,
                                 {{{25, 58}, {33, 38}, {50, 25}, {74, 23}, {94, 33}}},
                                 res::IDB_EQ_BAND_LOW};
constexpr CEqBandWnd::Shape kMid{CKorEqModule::MidGain,
                                 CKorEqModule::MidSelect,
                                 7,
                                 {{{34, 88}, {25, 64}, {31, 41}, {52, 25}, {82, 25}, {100, 43}, {104, 68}}},
                                 res::IDB_EQ_BAND_MID};
constexpr CEqBandWnd::Shape kHigh{CKorEqModule::HighGain,
                                  CKorEqModule::HighSelect,
                                  4,
                                  {{{25, 60}, {33, 38}, {51, 26}, {77, 25}}},
                                  res::IDB_EQ_BAND_HIGH};

constexpr int kLedSize = 9;

}  // namespace

BEGIN_MESSAGE_MAP(CEqBandWnd, CDoubleBufferedStatic)
    ON_MESSAGE(WM_EQKNOB_CHANGED, &CEqBandWnd::OnKnobChanged)
    ON_MESSAGE(WM_EQKNOB_DBLCLK, &CEqBandWnd::OnKnobDoubleClick)
END_MESSAGE_MAP()

const CEqBandWnd::Shape& CEqBandWnd::ShapeOf(Band band) {
    // Any value other than Low or Mid gets the high band's shape.
    switch (band) {
        case Low: return kLow;
        case Mid: return kMid;
        default: return kHigh;
    }
}

CEqBandWnd::CEqBandWnd(Band band, CPageSink& socket) : m_Band(band), m_Shape(ShapeOf(band)), m_Socket(socket) { res::RegisterDeskScreenResources(); }

CEqBandWnd::~CEqBandWnd() {
    // The window is destroyed while the picture it shows still exists; only then is the bitmap
    // released.
    DestroyWindow();
    if (m_hPicture != nullptr) DeleteObject(m_hPicture);
}

BOOL CEqBandWnd::CreateBand(const RECT& rect, CWnd* parent, UINT id) {
    constexpr DWORD kStyle = WS_CHILD | WS_CLIPCHILDREN | SS_NOTIFY | SS_BITMAP;
    if (!CDoubleBufferedStatic::Create("", kStyle, rect, parent, id)) return FALSE;
    m_hPicture = LoadBitmap(m_Shape.picture);
    SetBitmap(m_hPicture);
    return TRUE;
}

void CEqBandWnd::SetHolder(CGlobalKnobsNLeds* holder) {
    m_pHolder = holder;
    m_pKnob = nullptr;
    m_pLeds = nullptr;
    // -1 means no LED is lit. Without this reset, SelectLed could put out an LED by an index from
    // the old set, or skip LED 0 as already chosen.
    m_nSelected = -1;
    if (holder == nullptr) return;
    switch (m_Band) {
        case Low:
            holder->LendLpSet(this);
            m_pKnob = holder->GetLpKnob();
            m_pLeds = holder->GetLpLeds();
            break;
        case Mid:
            holder->LendMidSet(this);
            m_pKnob = holder->GetMidKnob();
            m_pLeds = holder->GetMidLeds();
            break;
        case High:
            holder->LendHpSet(this);
            m_pKnob = holder->GetHpKnob();
            m_pLeds = holder->GetHpLeds();
            break;
    }
    if (m_pKnob->GetSafeHwnd() != nullptr) {
        CRect knob;
        m_pKnob->GetWindowRect(&knob);
        // The knob keeps its own size; only its place within this window is set.
        m_pKnob->MoveWindow(kKnobPosition.x, kKnobPosition.y, knob.Width(), knob.Height());
        m_pKnob->ShowWindow(SW_SHOW);
    }
    m_pKnob->SetSensitivity(kKnobStep);
    for (int i = 0; i < m_Shape.leds; ++i) {
        if (m_pLeds[i].GetSafeHwnd() == nullptr) continue;
        m_pLeds[i].MoveWindow(m_Shape.ledPositions[i].x, m_Shape.ledPositions[i].y, kLedSize, kLedSize);
        // These LEDs are shared, so each is put out first, leaving no light from earlier use
        // beside the one chosen below.
        m_pLeds[i].SetState(CStaticLeds::Unlit);
        m_pLeds[i].ShowWindow(SW_SHOW);
    }
    // LED 0 is a starting choice; the next Bind brings the record's own selection.
    SelectLed(0);
}

CStaticLeds* CEqBandWnd::GetLed(int n) const {
    if (m_pLeds == nullptr || n < 0 || n >= m_Shape.leds) return nullptr;
    return &m_pLeds[n];
}

// Needs a bound record, as the pointer is not tested here. Word n lies in bytes 2n and 2n + 1, low
// byte first, so the 14 bytes hold words 0-6.
std::uint16_t CEqBandWnd::Word(int word) const {
    return static_cast<std::uint16_t>(m_pRecord[word * 2] | (m_pRecord[word * 2 + 1] << 8));
}

void CEqBandWnd::SetWord(int word, std::uint16_t value) {
    m_pRecord[word * 2] = static_cast<std::uint8_t>(value & 0xFF);
    m_pRecord[word * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
}

void CEqBandWnd::Bind(std::span<std::uint8_t, 14> record, int channel, std::uint8_t bypass) {
    m_pRecord = record.data();
    m_nChannel = channel;
    m_nBypass = bypass;
    // A gain above 255 is limited on the knob alone; the word in the record keeps its value.
    ShowGain(Word(m_Shape.gainWord));
    const int selection = Word(m_Shape.selectWord);
    // A selection the band has no LED for leaves the lit one as it is: with the low band's five
    // LEDs, 4 is shown and 5 is passed over.
    if (selection < m_Shape.leds) SelectLed(selection);
}

void CEqBandWnd::SelectLed(int n) {
    // Choosing the LED already lit does nothing, so repeated Binds do not switch it off and on.
    if (n < 0 || n >= m_Shape.leds || n == m_nSelected || m_pLeds == nullptr) return;
    if (m_nSelected >= 0) m_pLeds[m_nSelected].SetState(CStaticLeds::Unlit);
    // The first position lights red, the others green.
    m_pLeds[n].SetState(n == 0 ? CStaticLeds::Red : CStaticLeds::Green);
    m_nSelected = n;
}

// Wraps at the band's own count: the high band goes 0, 1, 2, 3 and back to 0. With none lit, -1 +
// 1 starts at 0.
void CEqBandWnd::NextLed() { SelectLed(m_nSelected + 1 >= m_Shape.leds ? 0 : m_nSelected + 1); }

void CEqBandWnd::ShowGain(int value) {
    if (m_pKnob != nullptr) m_pKnob->SetPosition(std::clamp(value, 0, 255));
}

// Moves the knob one step from where it stands; the record is not written here.
void CEqBandWnd::StepGain(bool up) {
    if (m_pKnob != nullptr) m_pKnob->SetPosition(m_pKnob->GetPosition() + (up ? 1 : -1));
}

// The record pointer must be set; both message handlers test it before calling.
void CEqBandWnd::SendBound() {
    const std::span<const std::uint8_t, 14> record(m_pRecord, 14);
    CKorEqModule::SendChannelMessage(m_Socket, CKorEqModule::MakeChannelMessage(m_nChannel, record, m_nBypass));
}

LRESULT CEqBandWnd::OnKnobChanged(WPARAM value, LPARAM) {
    if (m_pRecord == nullptr) return 0;
    // The limit of 255 leaves the word's high byte 0. The word must be stored before SendBound,
    // which reads the record afresh.
    SetWord(m_Shape.gainWord, static_cast<std::uint16_t>(std::min<WPARAM>(value, 255)));
    SendBound();
    return 0;
}

LRESULT CEqBandWnd::OnKnobDoubleClick(WPARAM, LPARAM) {
    if (m_pRecord == nullptr) return 0;
    NextLed();
    // Without a holder NextLed selects nothing and the index stays -1, which would be stored as
    // 65535; the lower limit stores 0 instead.
    SetWord(m_Shape.selectWord, static_cast<std::uint16_t>(std::max(m_nSelected, 0)));
    SendBound();
    return 0;
}

void CEqBandWnd::Show(int showCommand) { ShowWindow(showCommand); }

}  // namespace korvane
