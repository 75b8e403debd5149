/*
 * Draws and runs the four-band EQ page: knobs, switches, dot-matrix displays, LEDs and link
 * buttons on one bitmap window. Mouse edits start from a copy of m_Current in m_Working, change a
 * word, then go through ApplyEdit, which shows the new state and sends it. SetState is the single
 * path by which a state reaches the screen; it compares the new record with m_Current and touches
 * just what differs. Link reports take a separate path through SetLinkState, and a timer blinks
 * the bypass dot and HP LED. CreateChildren must have run before the controls can show anything.
 */
#include "deskscreen/pages/modules/LSEQ4BandWindow.h"

#include <algorithm>

#include <fmt/printf.h>

#include "common/names/RegistryNames.h"
#include "common/names/ValueLabels.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskscreen/pages/modules/ButtonRow.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/EqPictureIds.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/windows/InputState.h"

namespace korvane {

namespace {

// Each row gives the id, place and pictures for off, off pressed, on and on pressed. A 0 stands
// where a button has no picture for on. Setup Links and Linked Channels reuse their off-pressed
// picture for the pressed look while on.
const ButtonRow kButtonRows[CLSEQ4BandWindow::kButtons] = {
    {CLSEQ4BandWindow::BypassButton, CRect(70, 53, 170, 78), res::IDB_EQ4_BYPASS, res::IDB_EQ4_BYPASS_PRESSED,
     res::IDB_EQ4_BYPASS_ON, res::IDB_EQ4_BYPASS_ON_PRESSED},
    {CLSEQ4BandWindow::CopyButton, CRect(180, 53, 280, 78), res::IDB_EQ4_COPY, res::IDB_EQ4_COPY_PRESSED, 0, 0},
    {CLSEQ4BandWindow::PasteButton, CRect(290, 53, 390, 78), res::IDB_EQ4_PASTE, res::IDB_EQ4_PASTE_PRESSED, 0, 0},
    {CLSEQ4BandWindow::SetupLinksButton, CRect(400, 53, 500, 78), res::IDB_EQ4_SETUP_LINKS,
     res::IDB_EQ4_SETUP_LINKS_PRESSED, res::IDB_EQ4_SETUP_LINKS_ON, res::IDB_EQ4_SETUP_LINKS_PRESSED},
    {CLSEQ4BandWindow::ShowLinksButton, CRect(510, 53, 610, 78), res::IDB_EQ4_SHOW_LINKS,
     res::IDB_EQ4_SHOW_LINKS_PRESSED, 0, 0},
    {CLSEQ4BandWindow::ClearLinksButton, CRect(401, 22, 501, 47), res::IDB_EQ4_CLEAR_LINKS,
     res::IDB_EQ4_CLEAR_LINKS_PRESSED, 0, 0},
    {CLSEQ4BandWindow::LinkedChannelsButton, CRect(511, 22, 611, 47), res::IDB_EQ4_LINKED,
     res::IDB_EQ4_LINKED_PRESSED, res::IDB_EQ4_LINKED_ON, res::IDB_EQ4_LINKED_PRESSED},
    {CLSEQ4BandWindow::DefaultButton, CRect(290, 22, 390, 47), res::IDB_EQ4_DEFAULT, res::IDB_EQ4_DEFAULT_PRESSED, 0,
     0},
    {CLSEQ4BandWindow::OrdButton, CRect(16, 53, 56, 78), res::IDB_EQ4_ORD, res::IDB_EQ4_ORD_PRESSED, 0, 0},
    {CLSEQ4BandWindow::TimesFiveButton, CRect(16, 22, 56, 47), res::IDB_EQ4_X5, res::IDB_EQ4_X5_PRESSED,
     res::IDB_EQ4_X5_ON, res::IDB_EQ4_X5_ON_PRESSED},
};

// The mouse areas of the knobs, narrower than the knob controls themselves: knob 1 is created from
// x = 83 to 156 but answers to the mouse from 93 to 145.
constexpr int kKnobLeft[4] = {93, 203, 313, 423};
constexpr int kKnobTop = 161, kKnobBottom = 215, kKnobWidth = 52;
const CRect kHpSwitch(112, 116, 140, 137);
// Overlaps the HP switch between x = 112 and 120, so the order of the tests in OnLButtonDown
// decides which switch gets a click there.
const CRect kLoPeakSwitch(75, 117, 120, 142);
const CRect kHiPeakSwitch(426, 117, 471, 142);

// Bounds included, as the click areas are given.
bool Inside(const CRect& r, CPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Keeps a label index within 0 to 255, so a word outside that range shows the first or last label
// instead of reading beyond the table.
int Step(int value) { return std::clamp(value, 0, 255); }

// The values index kHintPictures, m_Hints, m_HintShown and the positions in CreateChildren, so all
// of these must keep the same order.
enum Hint { LoPeakHint = 0, HpHint = 1, HiPeakHint = 2 };
constexpr UINT kHintPictures[3] = {res::IDB_EQ4_HINT_LO_PEAK, res::IDB_EQ4_HINT_HP, res::IDB_EQ4_HINT_HI_PEAK};

constexpr COLORREF kCopyText = RGB(150, 150, 150), kCopyBack = RGB(42, 42, 42);
constexpr COLORREF kText = RGB(240, 240, 240), kBack = RGB(31, 50, 62);

}  // namespace

// The page handles the mouse itself for knobs and switches, which are areas of its own surface;
// the bitmap buttons report through WM_BITMAPBUTTON instead.
BEGIN_MESSAGE_MAP(CLSEQ4BandWindow, CDoubleBufferedStatic)
    ON_WM_LBUTTONDOWN()
    ON_WM_RBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSEQ4BandWindow::OnBitmapButton)
    ON_WM_TIMER()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CLSEQ4BandWindow::CLSEQ4BandWindow(CPageSink& console) : CEQ4BandWnd(console), m_CopyBrush(kCopyBack), m_Brush(kBack) {
    res::RegisterDeskScreenResources();
    // Gives each knob its band's colour before any window exists.
    for (int i = 0; i < 4; ++i) m_Knobs[static_cast<std::size_t>(i)].SetColourIndex(i);
    // Type 30, channel 0, bypass 0 until the window is made.
    m_Working = m_Current;
}

CLSEQ4BandWindow::~CLSEQ4BandWindow() {
    // The window goes first, while the pictures its children display still exist and this class's
    // handlers can still run; only then are the bitmaps deleted. The background is held outside
    // m_Pictures and needs its own delete.
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
    for (const auto& [id, bitmap] : m_Pictures) DeleteObject(bitmap);
}

// Loads a picture on first use and keeps the handle in m_Pictures until the destructor. Callers
// must not delete it, since several controls may share it.
HBITMAP CLSEQ4BandWindow::Picture(UINT id) {
    auto found = m_Pictures.find(id);
    if (found == m_Pictures.end()) found = m_Pictures.emplace(id, LoadBitmap(id)).first;
    return found->second;
}

// Scales a word of 0 to 255 to one of 102 knob positions. 128 gives 128 * 102 / 255 = 51, the
// middle; 255 would give 102 and is held at 101. Knob pictures count from 1, so callers add 1 to
// the result.
int CLSEQ4BandWindow::Position(int value) { return std::clamp(value * 102 / 255, 0, 101); }

std::string CLSEQ4BandWindow::GainText(int value) { return std::string(EqGainLabels[Step(value)]); }

// Each band has its own frequency table, so the same word reads differently from band to band. Any
// band other than 0 to 2 uses the fourth table.
std::string CLSEQ4BandWindow::FrequencyText(int band, int value) {
    switch (band) {
        case 0: return std::string(EqBand1FreqLabels[Step(value)]);
        case 1: return std::string(EqBand2FreqLabels[Step(value)]);
        case 2: return std::string(EqBand3FreqLabels[Step(value)]);
        default: return std::string(EqBand4FreqLabels[Step(value)]);
    }
}

std::string CLSEQ4BandWindow::HpText(int value) { return std::string(EqHpfFreqLabels[Step(value)]); }

// Only the top left corner of the rectangle is used: the size is fixed at 640 x 349 to suit the
// fixed child positions. Text and style are ignored, and the window starts hidden until Show.
BOOL CLSEQ4BandWindow::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    const CRect place(rect.left, rect.top, rect.left + 640, rect.top + 349);
    if (!CDoubleBufferedStatic::Create("", WS_CHILD | WS_CLIPCHILDREN | SS_BITMAP | SS_NOTIFY, place, parent, id))
        return FALSE;
    CreateChildren();
    return TRUE;
}

void CLSEQ4BandWindow::CreateChildren() {
    m_hBackground = LoadBitmap(res::IDB_EQ4_BACKGROUND);
    SetBitmap(m_hBackground);

    // Keeps the channel already set and makes everything else neutral, so that the state, the
    // positions and the display texts below agree before the first SetState.
    m_Current = NeutralState(m_Current.channel);
    m_Working = m_Current;
    m_Level.fill(51);
    m_Frequency.fill(51);
    m_nHpPosition = 51;
    m_FrequencyFlag.fill(false);
    m_bBypass = m_bHpMode = m_bHpOn = false;
    m_nDrag = 0;
    // Marks all four knobs, so the first SetState sets each knob's look even if no position
    // differs.
    m_Marked.fill(true);

    for (int i = 0; i < 4; ++i) {
        const int left = 83 + 110 * i;
        m_Knobs[static_cast<std::size_t>(i)].Create("", WS_CHILD | WS_VISIBLE, CRect(left, 151, left + 73, 223), this);
    }
    for (std::size_t i = 0; i < m_Hints.size(); ++i) {
        static const CPoint kAt[3] = {CPoint(65, 86), CPoint(129, 86), CPoint(417, 86)};
        m_Hints[i].Create("", WS_CHILD | SS_BITMAP, CRect(kAt[i].x, kAt[i].y, kAt[i].x + 60, kAt[i].y + 14), this);
        m_Hints[i].SetBitmap(Picture(kHintPictures[i]));
    }
    // Created hidden; BlinkTick shows it while the EQ is bypassed.
    m_Dot.Create("", WS_CHILD | SS_BITMAP, CRect(554, 130, 566, 142), this);
    m_Dot.SetBitmap(Picture(res::IDB_EQ4_BYPASS_DOT));
    m_HpLed.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(152, 118, 164, 130), this);
    m_LoPeakLed.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(75, 117, 87, 129), this);
    m_HiPeakLed.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(426, 117, 438, 129), this);
    ShowPicture(m_HpLed, res::IDB_EQ4_HP_DARK, m_nHpLed);
    ShowPicture(m_LoPeakLed, res::IDB_EQ4_LO_SHELF, m_nLoPeakLed);
    ShowPicture(m_HiPeakLed, res::IDB_EQ4_HI_SHELF, m_nHiPeakLed);

    m_ChannelDisplay.Create("", WS_CHILD | WS_VISIBLE, CRect(534, 166, 595, 221), this, kChannelDisplayId);
    m_ChannelDisplay.SetColours(RGB(0, 190, 0), 0, static_cast<COLORREF>(-1));
    m_ChannelDisplay.SetDigits(2, 0, FALSE);
    m_ChannelDisplay.SetValue(1);
    // Must match the number just shown, because SetState compares with it to detect a change of
    // channel. Channels count from 0 and are displayed from 1.
    m_nChannelShown = 1;
    const int xs[4] = {92, 202, 312, 422};
    for (int band = 0; band < 4; ++band) {
        CIsiLcdDisplay& gain = m_Displays[static_cast<std::size_t>(LoGainDisplay + band)];
        CIsiLcdDisplay& freq = m_Displays[static_cast<std::size_t>(LoFreqDisplay + band)];
        gain.Create("", WS_CHILD | WS_VISIBLE, CRect(xs[band], 237, xs[band] + 57, 254), this,
                    static_cast<UINT>(3440 + band));
        freq.Create("", WS_CHILD | WS_VISIBLE, CRect(xs[band], 275, xs[band] + 57, 292), this, 0xFFFF);
    }
    m_Displays[HpDisplay].Create("", WS_CHILD | WS_VISIBLE, CRect(166, 118, 200, 135), this, 0xFFFF);
    for (int d = 0; d < kDisplays; ++d) {
        CIsiLcdDisplay& display = m_Displays[static_cast<std::size_t>(d)];
        // Square-dot characters from the 5 x 7 font: five cells ("+18.0", "1.47K"), three for
        // the HP display ("OFF", "125").
        display.SetDisplayStyle(CIsiLcdDisplay::DotSquare);
        display.LoadDotFont(res::IDB_DOT_FONT_5X7);
        display.SetDigits(d == HpDisplay ? 3 : 5, 0, FALSE);
        display.SetShowText(TRUE);
        // Gain displays start in the active colour, frequency and HP displays in the inactive one,
        // matching the cleared frequency flags. This relies on the gain displays coming first in
        // the display order.
        Colour(d, d <= HiGainDisplay);
    }
    SetDisplay(HpDisplay, "OFF");
    for (int band = 0; band < 4; ++band) {
        SetDisplay(LoGainDisplay + band, GainText(kNeutral));
        SetDisplay(LoFreqDisplay + band, FrequencyText(band, kNeutral));
    }

    // Stays hidden until SetLinkState has a copied channel to name.
    m_CopySource.Create("", WS_CHILD, CRect(59, 327, 199, 340), this, kCopySourceId);
    for (int i = 0; i < kButtons; ++i) {
        const ButtonRow& row = kButtonRows[i];
        m_Buttons[static_cast<std::size_t>(i)].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, row.rect, this,
                                                      row.id);
        m_Buttons[static_cast<std::size_t>(i)].LoadBitmaps(row.off, row.offPressed, row.on, row.onPressed);
    }
    // Makes this button report the press as well as the release, so the links can be shown for as
    // long as it is held.
    GetButton(ShowLinksButton)->SetNotifyOnPress(TRUE);
    m_LinkedList.Create(WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, CRect(601, 112, 637, 316), this,
                        kLinkedListId);
    m_LinkedList.ResetContent();
    m_LinkedList.SetCurSel(0);
    m_ListFont.CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    m_LinkedList.SetFont(&m_ListFont);

    // Restores the remembered setting, off when the value is missing. This only sets the button's
    // look; nothing is sent here.
    std::uint32_t timesFive = 0;
    CCurrentUserRegistryObject().ReadDword(SuiteRegistryKey, kTimesFiveValue, timesFive, 0);
    GetButton(TimesFiveButton)->SetCheck(timesFive != 0);
    m_CopyFont.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    m_CopySource.SetFont(&m_CopyFont);

    // Picture 52 is position 51 plus one, the middle position set above.
    for (int n = 1; n <= 4; ++n) GetKnob(n).SetPicture(52);
    // The first period applies once: BlinkTick stops this timer and sets it again with a period
    // that fits the state.
    SetTimer(kBlinkTimer, kBlinkFirstMs);
    SetTimer(kLockTimer, kLockPeriodMs);
}

void CLSEQ4BandWindow::Show(int showCommand) {
    m_nShowCommand = showCommand;
    if (GetSafeHwnd() != nullptr) ShowWindow(showCommand);
}

void CLSEQ4BandWindow::Redraw() {
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

// Returns null for an id that is not in kButtonRows. The callers here use the result unchecked, so
// they must pass ids from that table.
CStaticBitmapButton* CLSEQ4BandWindow::GetButton(UINT id) {
    for (int i = 0; i < kButtons; ++i)
        if (kButtonRows[i].id == id) return &m_Buttons[static_cast<std::size_t>(i)];
    return nullptr;
}

// The caller's variable remembers the LED's present picture, so repeated calls with the same one
// cost nothing and cause no redraw. Change an LED only through here, or the remembered id no
// longer matches the screen.
void CLSEQ4BandWindow::ShowPicture(CDoubleBufferedStatic& statik, UINT picture, UINT& shown) {
    if (shown == picture) return;
    shown = picture;
    if (statik.GetSafeHwnd() != nullptr) statik.SetBitmap(Picture(picture));
}

void CLSEQ4BandWindow::ShowHint(int hint, bool show) {
    m_HintShown[static_cast<std::size_t>(hint)] = show;
    if (m_Hints[static_cast<std::size_t>(hint)].GetSafeHwnd() != nullptr)
        m_Hints[static_cast<std::size_t>(hint)].ShowWindow(show ? SW_SHOW : SW_HIDE);
}

bool CLSEQ4BandWindow::IsHintShown(UINT picture) const {
    for (std::size_t i = 0; i < 3; ++i)
        if (kHintPictures[i] == picture) return m_HintShown[i];
    return false;
}

bool CLSEQ4BandWindow::IsDotShown() const { return m_nDotShown != 0; }

// The text is recorded even when the display has no window yet.
void CLSEQ4BandWindow::SetDisplay(int display, const std::string& text) {
    m_Texts[static_cast<std::size_t>(display)] = text;
    CIsiLcdDisplay& lcd = m_Displays[static_cast<std::size_t>(display)];
    if (lcd.GetSafeHwnd() != nullptr) lcd.SetWindowText(text);
}

void CLSEQ4BandWindow::Colour(int display, bool active) {
    const COLORREF colour = active ? kActive : kInactive;
    m_Colours[static_cast<std::size_t>(display)] = colour;
    CIsiLcdDisplay& lcd = m_Displays[static_cast<std::size_t>(display)];
    if (lcd.GetSafeHwnd() != nullptr) lcd.SetColours(colour, 0, static_cast<COLORREF>(-1));
}

// The low knob serves two modes. In HP mode its gain and frequency displays are both inactive, and
// the HP display is active only while the frequency flag is set; otherwise the flag picks gain or
// frequency and the HP display is inactive.
void CLSEQ4BandWindow::RecolourLowKnob() {
    if (m_bHpMode) {
        Colour(LoGainDisplay, false);
        Colour(LoFreqDisplay, false);
        Colour(HpDisplay, m_FrequencyFlag[0]);
    } else {
        Colour(LoGainDisplay, !m_FrequencyFlag[0]);
        Colour(LoFreqDisplay, m_FrequencyFlag[0]);
        Colour(HpDisplay, false);
    }
}

// Word 0 means the filter is off and reads "OFF"; any value above 0 shows its frequency.
void CLSEQ4BandWindow::RewriteHp(const Eq4BandMessage& record) {
    const int hp = GetWord(record, HpFreq);
    SetDisplay(HpDisplay, hp > 0 ? HpText(hp) : "OFF");
}

// Brings the screen to state m. Edits made on this page pass own = 1; with own = 0 a knob being
// dragged is not invalidated. The steps compare m with the old state, so m_Current may only be
// replaced after all of them.
void CLSEQ4BandWindow::SetState(const Eq4BandMessage& m, int own) {
    const Eq4BandMessage s = m_Current;
    // 1-3: channel, bypass, HP mode.
    const int shown = m.channel + 1;
    const bool channelChanged = shown != m_nChannelShown;
    // The record's flags member carries bypass, whereas the word named Flags carries the HP mode
    // bit; the two must not be confused.
    m_bBypass = m.flags != 0;
    if (GetSafeHwnd() != nullptr) GetButton(BypassButton)->SetCheck(m_bBypass);
    m_nChannelShown = shown;
    if (m_ChannelDisplay.GetSafeHwnd() != nullptr) m_ChannelDisplay.SetValue(shown);
    const int flags = GetWord(m, Flags);
    const int oldFlags = GetWord(s, Flags);
    m_bHpMode = (flags & kHpModeBit) != 0;
    m_bHpOn = GetWord(m, HpFreq) > 0;
    // 4: the low knob after a change of mode or of channel.
    if (m_bHpMode != ((oldFlags & kHpModeBit) != 0) || channelChanged) {
        if (m_bHpMode) {
            m_nHpPosition = Position(GetWord(m, HpFreq));
        } else {
            // While HP mode was on, step 7 kept only the HP position of knob 1 up to date, so its
            // gain and frequency positions are read afresh when the mode ends.
            m_Level[0] = Position(GetWord(m, LoGain));
            m_Frequency[0] = Position(GetWord(m, LoFreq));
        }
        RecolourLowKnob();
        RewriteHp(m);
        // Needed because the positions were just updated: the comparison in step 7 then finds no
        // difference and would not mark the knob.
        m_Marked[0] = true;
    }
    // 5-6: the low frequency and the HP display.
    if (GetWord(m, LoFreq) != GetWord(s, LoFreq) || flags != oldFlags)
        SetDisplay(LoFreqDisplay, FrequencyText(0, GetWord(m, LoFreq)));
    if (GetWord(m, HpFreq) != GetWord(s, HpFreq) || flags != oldFlags) RewriteHp(m);
    // 7: positions.
    for (int n = 1; n <= 4; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        // In HP mode knob 1 follows the HP frequency alone, and its gain and frequency positions
        // are left as they are.
        if (n == 1 && m_bHpMode) {
            const int hp = Position(GetWord(m, HpFreq));
            if (hp != m_nHpPosition) m_Marked[0] = true;
            m_nHpPosition = hp;
            continue;
        }
        const int level = Position(GetWord(m, LoGain + n - 1));
        const int frequency = Position(GetWord(m, LoFreq + n - 1));
        if (level != m_Level[i] || frequency != m_Frequency[i]) m_Marked[i] = true;
        m_Level[i] = level;
        m_Frequency[i] = frequency;
    }
    // 8: the other texts, each when its word changed.
    for (int band = 1; band < 4; ++band)
        if (GetWord(m, LoFreq + band) != GetWord(s, LoFreq + band))
            SetDisplay(LoFreqDisplay + band, FrequencyText(band, GetWord(m, LoFreq + band)));
    for (int band = 0; band < 4; ++band)
        if (GetWord(m, LoGain + band) != GetWord(s, LoGain + band))
            SetDisplay(LoGainDisplay + band, GainText(GetWord(m, LoGain + band)));
    // 9-10: the switch LEDs.
    if (GetWord(m, LoPeak) != GetWord(s, LoPeak))
        ShowPicture(m_LoPeakLed, GetWord(m, LoPeak) != 0 ? res::IDB_EQ4_LO_PEAK : res::IDB_EQ4_LO_SHELF, m_nLoPeakLed);
    if (GetWord(m, HiPeak) != GetWord(s, HiPeak))
        ShowPicture(m_HiPeakLed, GetWord(m, HiPeak) != 0 ? res::IDB_EQ4_HI_PEAK : res::IDB_EQ4_HI_SHELF, m_nHiPeakLed);
    // During bypass BlinkTick drives this LED, so it is left alone here. The tick reads m_bHpOn
    // and picks up a change by itself.
    if (!m_bBypass && m_bHpOn != (GetWord(s, HpFreq) > 0))
        ShowPicture(m_HpLed, m_bHpOn ? res::IDB_EQ4_HP_LIT : res::IDB_EQ4_HP_DARK, m_nHpLed);
    // 11-12.
    m_Current = m;
    for (int n = 1; n <= 4; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        if (!m_Marked[i]) continue;
        CEQ4BandK77BKnobGDI& knob = GetKnob(n);
        knob.SetFrequencyLook(m_FrequencyFlag[i]);
        if (n == 1) knob.SetHpMode(m_bHpMode);
        // The picture follows what the knob controls at present: HP frequency, band frequency or
        // gain. A gain word of 255 gives position 101 and so picture 102.
        const int position = n == 1 && m_bHpMode ? m_nHpPosition : (m_FrequencyFlag[i] ? m_Frequency[i] : m_Level[i]);
        knob.SetPicture(position + 1);
        if (!(own == 0 && m_nDrag == n) && knob.GetSafeHwnd() != nullptr) knob.Invalidate(FALSE);
        m_Marked[i] = false;
    }
}

// Returns the knob number from 1 to 4, or 0 for none. The point (210, 180) lies within 203 to 255
// and 161 to 215 and gives 2.
int CLSEQ4BandWindow::KnobAt(CPoint point) const {
    for (int n = 0; n < 4; ++n)
        if (Inside(CRect(kKnobLeft[n], kKnobTop, kKnobLeft[n] + kKnobWidth, kKnobBottom), point)) return n + 1;
    return 0;
}

// Starts a drag: the left button works on gain, the right on frequency, and the knob and displays
// change look to match. In HP mode the left button leaves knob 1's HP display inactive, and
// OnMouseMove ignores that drag.
void CLSEQ4BandWindow::PressKnob(int n, bool right, CPoint point) {
    const auto i = static_cast<std::size_t>(n - 1);
    CEQ4BandK77BKnobGDI& knob = GetKnob(n);
    m_FrequencyFlag[i] = right;
    if (n == 1 && m_bHpMode) {
        Colour(HpDisplay, right);
        knob.SetHpMode(true);
        knob.SetFrequencyLook(right);
        knob.SetPicture(m_nHpPosition + 1);
    } else {
        Colour(LoGainDisplay + n - 1, !right);
        Colour(LoFreqDisplay + n - 1, right);
        knob.SetFrequencyLook(right);
        knob.SetPicture((right ? m_Frequency[i] : m_Level[i]) + 1);
    }
    if (knob.GetSafeHwnd() != nullptr) knob.Invalidate(FALSE);
    m_nDrag = n;
    m_LastPoint = point;
    m_bDragRight = right;
}

// Ends a drag and returns the knob to its gain look, or to the HP position in HP mode. The capture
// is released even when no knob was held, because every button press on the page takes it.
void CLSEQ4BandWindow::ReleaseKnob(bool right) {
    if (m_nDrag != 0) {
        const int n = m_nDrag;
        const auto i = static_cast<std::size_t>(n - 1);
        CEQ4BandK77BKnobGDI& knob = GetKnob(n);
        if (right) m_FrequencyFlag[i] = false;
        if (n == 1 && m_bHpMode) {
            Colour(HpDisplay, false);
            knob.SetPicture(m_nHpPosition + 1);
        } else {
            Colour(LoGainDisplay + n - 1, true);
            Colour(LoFreqDisplay + n - 1, false);
            knob.SetPicture(m_Level[i] + 1);
        }
        knob.SetFrequencyLook(false);
        if (knob.GetSafeHwnd() != nullptr) knob.Invalidate(FALSE);
    }
    ReleaseCapture();
    m_nDrag = 0;
    m_LastPoint.reset();
    Invalidate(FALSE);
}

// m_Working must hold the complete edited state. SetState also makes it m_Current, so the next
// edit builds on this one without waiting for an answer.
void CLSEQ4BandWindow::ApplyEdit() {
    SetState(m_Working, 1);
    SendWorkingCopy();
}

void CLSEQ4BandWindow::OnLButtonDown(UINT, CPoint point) {
    SetCapture();
    if (const int n = KnobAt(point); n != 0) {
        PressKnob(n, false, point);
        return;
    }
    // Starting from the current state keeps the words that this click does not touch.
    m_Working = m_Current;
    // Tested before the low peak switch, so the strip the two areas share belongs to the HP
    // switch.
    if (Inside(kHpSwitch, point)) {
        SetWord(m_Working, Flags, GetWord(m_Working, Flags) ^ kHpModeBit);
    } else if (Inside(kLoPeakSwitch, point)) {
        SetWord(m_Working, LoPeak, GetWord(m_Working, LoPeak) == 0 ? 1 : 0);
    } else if (Inside(kHiPeakSwitch, point)) {
        SetWord(m_Working, HiPeak, GetWord(m_Working, HiPeak) == 0 ? 1 : 0);
    } else {
        return;
    }
    ApplyEdit();
}

void CLSEQ4BandWindow::OnRButtonDown(UINT, CPoint point) {
    SetCapture();
    if (const int n = KnobAt(point); n != 0) PressKnob(n, true, point);
}

void CLSEQ4BandWindow::OnLButtonUp(UINT, CPoint) { ReleaseKnob(false); }

void CLSEQ4BandWindow::OnRButtonUp(UINT, CPoint) { ReleaseKnob(true); }

// A double click on knob 1 toggles HP mode, as the HP switch does; the other knobs ignore it.
void CLSEQ4BandWindow::OnLButtonDblClk(UINT, CPoint point) {
    if (KnobAt(point) != 1) return;
    m_Working = m_Current;
    SetWord(m_Working, Flags, GetWord(m_Working, Flags) ^ kHpModeBit);
    ApplyEdit();
}

void CLSEQ4BandWindow::OnMouseMove(UINT flags, CPoint point) {
    if (m_nDrag == 0 || !m_LastPoint) return;
    const UINT buttons = flags & (MK_LBUTTON | MK_RBUTTON);
    // Exactly the button that began the drag must be down. With both held, or the other one, the
    // move is ignored.
    if (buttons != (m_bDragRight ? MK_RBUTTON : MK_LBUTTON)) return;
    const int n = m_nDrag;
    if (n == 1 && m_bHpMode && !m_bDragRight) return;
    // Each move starts again from m_Current, so changes that arrived during the drag are not
    // overwritten by an old copy.
    m_Working = m_Current;
    const int word = !m_bDragRight ? LoGain + n - 1 : (n == 1 && m_bHpMode ? static_cast<int>(HpFreq) : LoFreq + n - 1);
    const int old = GetWord(m_Working, word);
    // One pixel is one step and upwards increases: from 128, moving from y = 190 to y = 185 gives
    // 128 + 5 = 133.
    const int moved = old + (m_LastPoint->y - point.y);
    const int value = old < 0 ? 0 : std::clamp(moved, 0, 255);
    // For knob 1's gain an unchanged value is not sent, but the last point still moves on. At 255
    // a further 20 pixels up are thus forgotten, and one pixel down gives 254 at once.
    if (n == 1 && !m_bDragRight && value == old) {
        m_LastPoint = point;
        return;
    }
    SetWord(m_Working, word, value);
    ApplyEdit();
    m_LastPoint = point;
}

// Sets the gains and frequencies to neutral and switches off the HP filter, HP mode and both peak
// switches. Bypass and channel stay as they are. The loop relies on the words from LoGain to
// HiFreq being consecutive.
void CLSEQ4BandWindow::ResetEq() {
    m_Working = m_Current;
    for (int word = LoGain; word <= HiFreq; ++word) SetWord(m_Working, word, kNeutral);
    for (const int word : {HpFreq, Flags, LoPeak, HiPeak}) SetWord(m_Working, word, 0);
    SetState(m_Working, 1);
    SetDisplay(HpDisplay, "OFF");
    SendWorkingCopy();
}

void CLSEQ4BandWindow::ShowList(bool show) {
    if (m_LinkedList.GetSafeHwnd() != nullptr) m_LinkedList.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

LRESULT CLSEQ4BandWindow::OnBitmapButton(WPARAM on, LPARAM lp) {
    auto* button = reinterpret_cast<CStaticBitmapButton*>(lp);
    // The pointer from the message is only compared with the page's own buttons, so a report from
    // any other control has no effect beyond the redraw.
    for (CStaticBitmapButton& candidate : m_Buttons)
        if (&candidate == button) OnButton(candidate, on != 0, on == 0);
    Invalidate(FALSE);
    return 0;
}

// Turns a button report into a link command, a setting or a local action. pressReport is true when
// the message carried 0, which Show Links uses to tell the press from the release.
void CLSEQ4BandWindow::OnButton(CStaticBitmapButton& button, bool on, bool pressReport) {
    const bool linked = GetButton(LinkedChannelsButton)->GetState() >= CStaticBitmapButton::On;
    switch (button.GetDlgCtrlID()) {
        case BypassButton:
            // Takes back the button's own toggle, so that its light follows the bypass state given
            // to SetState and not the click.
            button.SetCheck(FALSE);
            SendLinkCommand(0);
            break;
        case CopyButton: SendLinkCommand(1); break;
        case PasteButton: SendLinkCommand(2); break;
        case SetupLinksButton:
            // The light is left to the link report of kind 3.
            button.SetCheck(FALSE);
            SendLinkCommand(3);
            break;
        case ShowLinksButton:
            SendLinkSetting(4, pressReport ? 1 : 0);
            // On release the list stays open if Linked Channels is on.
            ShowList(pressReport || linked);
            break;
        case ClearLinksButton:
            if (ScreenMessageBox(nullptr, "This will clear all EQ links on the console. Are you sure?",
                                 "Clear All Links", MB_YESNO, res::IDI_QUESTION) == IDYES)
                SendLinkCommand(5);
            break;
        case LinkedChannelsButton: ShowList(on); break;
        case DefaultButton: ResetEq(); break;
        case OrdButton:
            // The page cannot switch pages itself, so it asks its parent window.
            if (CWnd* main = GetParent()) main->SendMessage(kPageSelectMessage, kOrdPage, 0);
            break;
        case TimesFiveButton:
            SendLinkSetting(7, on ? 1 : 0);
            // Stored so that CreateChildren can restore the button next time.
            CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, kTimesFiveValue, on ? 1 : 0);
            break;
        default: break;
    }
}

// Applies one link report: byte 0 is the kind, byte 1 its value, and further bytes depend on the
// kind. Reports shorter than two bytes, or arriving before the window exists, are dropped.
void CLSEQ4BandWindow::SetLinkState(std::span<const std::uint8_t> data) {
    if (data.size() < 2 || GetSafeHwnd() == nullptr) return;
    const std::uint8_t kind = data[0];
    const bool v = data[1] != 0;
    switch (kind) {
        case 1:
            GetButton(CopyButton)->SetState(v ? CStaticBitmapButton::OffPressed : CStaticBitmapButton::Off);
            // Channel bytes count from 0, so a third byte of 4 reads "Copied Ch 5".
            if (!v && data.size() > 2) {
                m_CopySource.SetWindowText(fmt::sprintf("Copied Ch %d", data[2] + 1));
                m_CopySource.ShowWindow(SW_SHOW);
            }
            break;
        case 2: GetButton(PasteButton)->SetState(v ? CStaticBitmapButton::OffPressed : CStaticBitmapButton::Off); break;
        case 3: GetButton(SetupLinksButton)->SetCheck(v); break;
        case 4:
            GetButton(ShowLinksButton)->SetState(v ? CStaticBitmapButton::OffPressed : CStaticBitmapButton::Off);
            ShowList(v || GetButton(LinkedChannelsButton)->GetState() >= CStaticBitmapButton::On);
            break;
        case 6: {
            m_LinkedList.ResetContent();
            // Here byte 1 is a count, limited to the bytes really present. The data 6, 3, 0, 4
            // claims three channels but holds two, so the list shows 1 and 5.
            const std::size_t count = std::min<std::size_t>(data[1], data.size() - 2);
            for (std::size_t i = 0; i < count; ++i) m_LinkedList.AddString(fmt::sprintf("%d", data[2 + i] + 1).c_str());
            break;
        }
        case 8:
            // The same flag a right press on knob 1 sets, here switched by the report. Bypass and
            // Copy are disabled while it is on.
            m_FrequencyFlag[0] = v;
            if (m_bHpMode) {
                Colour(HpDisplay, v);
            } else {
                Colour(LoGainDisplay, !v);
                Colour(LoFreqDisplay, v);
            }
            ShowHint(LoPeakHint, v);
            ShowHint(HpHint, v);
            GetButton(BypassButton)->EnableWindow(v ? FALSE : TRUE);
            GetButton(CopyButton)->EnableWindow(v ? FALSE : TRUE);
            // The knob's own picture changes at the next SetState, which updates marked knobs.
            m_Marked[0] = true;
            break;
        case 9:
        case 10:
        case 11: {
            // Kinds 9, 10 and 11 map to 2, 3 and 4, the knob numbers GetKnob uses; the flag and
            // mark arrays count from 0.
            const int n = kind - 7;  // knobs 2, 3, 4
            m_FrequencyFlag[static_cast<std::size_t>(n - 1)] = v;
            Colour(LoGainDisplay + n - 1, !v);
            Colour(LoFreqDisplay + n - 1, v);
            if (kind == 11) {
                ShowHint(HiPeakHint, v);
                GetButton(SetupLinksButton)->EnableWindow(v ? FALSE : TRUE);
            }
            m_Marked[static_cast<std::size_t>(n - 1)] = true;
            break;
        }
        default: break;
    }
    Invalidate(FALSE);
}

void CLSEQ4BandWindow::OnTimer(UINT_PTR id) {
    if (id == kBlinkTimer) {
        BlinkTick();
    } else if (id == kLockTimer && m_bLinkLock != m_bLastLockApplied) {
        m_bLastLockApplied = m_bLinkLock;
        for (const UINT button : {SetupLinksButton, ShowLinksButton, ClearLinksButton, LinkedChannelsButton})
            GetButton(button)->EnableWindow(m_bLinkLock ? FALSE : TRUE);
    }
}

// Works as a one-shot timer that sets itself again, which lets the lit and dark phases have
// different lengths.
void CLSEQ4BandWindow::BlinkTick() {
    KillTimer(kBlinkTimer);
    const UINT trueLed = m_bHpOn ? res::IDB_EQ4_HP_LIT : res::IDB_EQ4_HP_DARK;
    UINT next = kBlinkIdleMs;
    if (m_bBypass) {
        m_bBlinkPhase = !m_bBlinkPhase;
        m_nDotShown = m_bBlinkPhase ? 1 : 0;
        m_Dot.ShowWindow(m_bBlinkPhase ? SW_SHOW : SW_HIDE);
        // In bypass the HP LED goes dark together with the dot and returns to its true look in the
        // lit phase. With the HP filter off it stays dark throughout.
        ShowPicture(m_HpLed, m_bBlinkPhase ? trueLed : res::IDB_EQ4_HP_DARK, m_nHpLed);
        next = m_bBlinkPhase ? kBlinkLitMs : kBlinkDarkMs;
    } else {
        // Resetting the phase makes the first tick after bypass is switched on a lit one.
        m_bBlinkPhase = false;
        m_nDotShown = 0;
        m_Dot.ShowWindow(SW_HIDE);
        ShowPicture(m_HpLed, trueLed, m_nHpLed);
    }
    SetTimer(kBlinkTimer, next);
}

// Colours the list and static texts, with a separate pair for the copy source line. The returned
// brushes are members, because Windows goes on using them after this call and does not delete
// them.
HBRUSH CLSEQ4BandWindow::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor != CTLCOLOR_LISTBOX && ctlColor != CTLCOLOR_STATIC) return nullptr;
    const bool copy = wnd != nullptr && wnd->GetDlgCtrlID() == static_cast<int>(kCopySourceId);
    dc->SetTextColor(copy ? kCopyText : kText);
    dc->SetBkColor(copy ? kCopyBack : kBack);
    return copy ? static_cast<HBRUSH>(m_CopyBrush) : static_cast<HBRUSH>(m_Brush);
}

void CLSEQ4BandWindow::OnDestroy() {
    KillTimer(kBlinkTimer);
    CDoubleBufferedStatic::OnDestroy();
}

}  // namespace korvane
