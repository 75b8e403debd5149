/*
 * Builds the window's controls and paints the strips from the last set of readings. Update derives
 * the channel list from the flagged banks and keeps a copy of the readings, so Scroll can repaint
 * later without new data. Both set m_nScrollPos and paint through DrawStrip, which finds the
 * channel behind a strip and hands its levels to SetLeds. m_Cache holds the levels last painted on
 * a strip and m_nLastDrawn the scroll position last painted, which lets Update skip what has not
 * changed.
 */
#include "deskscreen/pages/modules/LSKorDynMeters.h"

#include <algorithm>

#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/ModulePictureIds.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/windows/InputState.h"

namespace korvane {

namespace {

constexpr const char* kCompScale[CLSKorDynMeters::kRows] = {" 2", " 4", " 8", "12", "16", "20"};
constexpr const char* kExpScale[CLSKorDynMeters::kRows] = {" 2", " 5", "10", "15", "25", "40"};
constexpr COLORREF kText = RGB(160, 160, 160);
constexpr COLORREF kBack = RGB(5, 5, 5);

// The picture slots: off green, off yellow, off red, green, yellow, red.
enum Picture { OffGreen = 0, OffYellow = 1, OffRed = 2, Green = 3, Yellow = 4, Red = 5 };

// Strip 0 gives 49 and strip 7 gives 406. The labels start 44 pixels left of this x, the LEDs end
// 2 pixels right of it, and the separator takes the gap before the next strip.
int StripX(int strip) { return 49 + 51 * strip; }
// Row 0 lies at 58 and row 5 at 18, so a rising level climbs the window.
int RowY(int row) { return 58 - 8 * row; }

}  // namespace

BEGIN_MESSAGE_MAP(CLSKorDynMeters, CDialog)
    ON_WM_HSCROLL()
    ON_WM_CLOSE()
    ON_BN_CLICKED(CLSKorDynMeters::kCloseId, &CLSKorDynMeters::OnCloseButton)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CLSKorDynMeters::CLSKorDynMeters(CWnd* owner) : m_pOwnerPage(owner), m_Brush(kBack) {
    res::RegisterDeskScreenResources();
    // An entry of 255 stands for nothing painted yet: any lower reading differs from it, so the
    // first cached draw sets the LEDs.
    m_Cache.fill(255);
}

CLSKorDynMeters::~CLSKorDynMeters() {
    // The window goes first because its LED and separator controls still show the bitmaps deleted
    // below.
    DestroyWindow();
    for (HBITMAP bitmap : m_hPictures)
        if (bitmap != nullptr) DeleteObject(bitmap);
    if (m_hSeparator != nullptr) DeleteObject(m_hSeparator);
}

BOOL CLSKorDynMeters::CreateHidden() {
    if (!Create(kTemplateId, nullptr)) return FALSE;
    ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CLSKorDynMeters::OnInitDialog() {
    CDialog::OnInitDialog();
    CRect window;
    GetWindowRect(&window);
    MoveWindow(window.left, window.top, kClientWidth, kClientHeight);
    m_Font10.CreateFont(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    m_Font9.CreateFont(9, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    // The order must match the Picture enum, whose values SetLeds uses as indexes into
    // m_hPictures.
    const UINT pictures[6] = {res::IDB_DYNM_OFF_GREEN, res::IDB_DYNM_OFF_YELLOW, res::IDB_DYNM_OFF_RED,
                              res::IDB_DYNM_GREEN,     res::IDB_DYNM_YELLOW,     res::IDB_DYNM_RED};
    for (int i = 0; i < 6; ++i) m_hPictures[i] = LoadBitmap(pictures[i]);
    m_hSeparator = LoadBitmap(res::IDB_DYNM_SEPARATOR);

    UINT ledId = 3621;
    for (int k = 0; k < kStrips; ++k) {
        const int j = StripX(k);
        m_Headers[k].Create("CMP    EXP", WS_CHILD | WS_VISIBLE, CRect(j - 42, 5, j, 15), this);
        m_Headers[k].SetFont(&m_Font10);
        m_Units[k].Create("dBu", WS_CHILD | WS_VISIBLE, CRect(j - 28, 69, j - 13, 79), this);
        m_Units[k].SetFont(&m_Font10);
        for (int r = 0; r < kRows; ++r) {
            const int p = RowY(r);
            m_Scale[k][0][r].Create(kCompScale[r], WS_CHILD | WS_VISIBLE, CRect(j - 44, p, j - 36, p + 8), this);
            m_Scale[k][1][r].Create(kExpScale[r], WS_CHILD | WS_VISIBLE, CRect(j - 19, p, j - 11, p + 8), this);
            m_Scale[k][0][r].SetFont(&m_Font10);
            m_Scale[k][1][r].SetFont(&m_Font10);
            m_Leds[k][0][r].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(j - 35, p + 2, j - 23, p + 8), this,
                                   ledId + static_cast<UINT>(k * kRows + r));
            // The compressor LEDs take ids 3621 to 3668. The offset of 48 is 8 strips of 6 rows,
            // so the expander LEDs run from 3669 to 3716, just below the separators at 3717. A
            // change to kStrips or kRows has to carry these literals along.
            m_Leds[k][1][r].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(j - 10, p + 2, j + 2, p + 8), this,
                                   ledId + 48 + static_cast<UINT>(k * kRows + r));
        }
        SetLeds(k, 0, 0);
        SetLeds(k, 1, 0);
        m_NumberDisplays[k].Create("", WS_CHILD | WS_VISIBLE, CRect(16 + 51 * k, 82, 37 + 51 * k, 100), this,
                                   kFirstNumberId + static_cast<UINT>(k));
        m_NumberDisplays[k].SetColours(RGB(150, 0, 0), 0, static_cast<COLORREF>(-1));
        m_NumberDisplays[k].SetDigits(2, 0, FALSE);
        m_NumberDisplays[k].SetValue(k + 1);
        m_Numbers[k] = k + 1;
        if (k < kStrips - 1) {
            m_Separators[k].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(j + 4, 6, j + 6, 96), this,
                                   3717 + static_cast<UINT>(k));
            m_Separators[k].SetBitmap(m_hSeparator);
        }
    }
    // Created neither visible nor enabled; Update shows it once the list holds more channels than
    // there are strips.
    m_Scroll.Create("", WS_CHILD, CRect(0, 106, 417, 116), this, 0, kScrollId);
    m_Scroll.m_pOwner = this;
    m_Scroll.EnableWindow(FALSE);
    CRect client;
    GetClientRect(&client);
    m_Close.Create("X", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(client.right - 8, -1, client.right + 1, 8), this,
                   kCloseId);
    m_Close.SetFont(&m_Font9);
    return TRUE;
}

// Lights the rows below the level, so 0 lights none and 6 or more lights the whole column.
// Compressor level 4 gives two green and two yellow LEDs, with the dark yellow and dark red
// pictures above them. The expander column is green throughout.
void CLSKorDynMeters::SetLeds(int strip, int column, int level) {
    for (int r = 0; r < kRows; ++r) {
        const bool lit = level > r;
        int picture = lit ? Green : OffGreen;
        if (column == 0 && r >= 2) picture = r == 5 ? (lit ? Red : OffRed) : (lit ? Yellow : OffYellow);
        CStatic& led = m_Leds[strip][column][r];
        if (led.GetSafeHwnd() != nullptr) led.SetBitmap(m_hPictures[picture]);
    }
}

HBITMAP CLSKorDynMeters::GetLedPicture(int strip, int column, int row) const {
    if (strip < 0 || strip >= kStrips || column < 0 || column > 1 || row < 0 || row >= kRows) return nullptr;
    return m_Leds[strip][column][row].GetBitmap();
}

int CLSKorDynMeters::GetStripNumber(int strip) const { return strip >= 0 && strip < kStrips ? m_Numbers[strip] : 0; }

// Returns -1 for a strip past the end of the list, as before the first reading; DrawStrip then
// leaves that strip as it is.
int CLSKorDynMeters::ChannelAt(int strip) const {
    const std::size_t at = static_cast<std::size_t>(m_nScrollPos + strip);
    return at < m_Channels.size() ? m_Channels[at] : -1;
}

void CLSKorDynMeters::DrawStrip(int strip, bool useCache, bool numbers) {
    const int channel = ChannelAt(strip);
    if (channel < 0) return;
    const std::uint8_t comp = m_Readings.comp[channel];
    const std::uint8_t exp = m_Readings.exp[channel];
    // The cache belongs to the strip, not to the channel. It matches what the LEDs show, so equal
    // levels need no repaint even when another channel has moved into the strip.
    if (!useCache || m_Cache[strip * 2] != comp) {
        m_Cache[strip * 2] = comp;
        SetLeds(strip, 0, comp);
    }
    if (!useCache || m_Cache[strip * 2 + 1] != exp) {
        m_Cache[strip * 2 + 1] = exp;
        SetLeds(strip, 1, exp);
    }
    if (numbers) {
        m_Numbers[strip] = channel + 1;
        if (m_NumberDisplays[strip].GetSafeHwnd() != nullptr) m_NumberDisplays[strip].SetValue(channel + 1);
    }
}

void CLSKorDynMeters::Update(const CKorDynModule::MeterReadings& readings, std::uint8_t channel) {
    int banks = 0;
    for (const std::uint8_t flag : readings.banks) banks += flag != 0 ? 1 : 0;
    // Readings without a flagged bank leave the list, the levels and the scroll position
    // untouched.
    if (banks == 0) return;
    if (banks != m_nBanks) {
        // Scroll does nothing while this is set, so a scroll message cannot act on a half-built
        // list.
        m_bBusy = true;
        if (m_Scroll.GetSafeHwnd() != nullptr) m_Scroll.EnableWindow(FALSE);
        m_Channels.clear();
        // Flagged banks are packed without gaps: banks 0 and 2 give channels 0-7 and 16-23, so a
        // list index is not a channel number.
        for (int b = 0; b < CKorDynModule::kBanks; ++b)
            if (readings.banks[b] != 0)
                for (int j = 0; j < 8; ++j) m_Channels.push_back(b * 8 + j);
        m_nBanks = banks;
        m_nScrollPos = 0;
        if (m_Channels.size() > kStrips && m_Scroll.GetSafeHwnd() != nullptr) {
            m_Scroll.ShowWindow(SW_SHOW);
            m_Scroll.EnableWindow(TRUE);
            m_Scroll.SetScrollInfo(0, static_cast<int>(m_Channels.size()) - kStrips, 1, 0, TRUE);
            m_Scroll.SetScrollPos(0);
        }
    }
    if (channel != kNoChannel) {
        const auto found = std::find(m_Channels.begin(), m_Channels.end(), static_cast<int>(channel));
        if (found != m_Channels.end()) {
            const int index = static_cast<int>(found - m_Channels.begin());
            // Steps back to the first channel of the bank. With banks 0 and 2 listed, channel 19
            // has index 11, and 11 - 3 puts the scroll position at 8.
            m_nScrollPos = index - channel % 8;
            if (m_Scroll.GetSafeHwnd() != nullptr) m_Scroll.SetScrollPos(m_nScrollPos);
            m_nLastDrawn = 255;
            m_Cache.fill(255);
        }
    }
    // Copied before the drawing because DrawStrip reads the levels from the member.
    m_Readings = readings;
    for (int k = 0; k < kStrips; ++k) DrawStrip(k, true, m_nScrollPos != m_nLastDrawn);
    m_nLastDrawn = m_nScrollPos;
    m_bBusy = false;
}

void CLSKorDynMeters::Scroll(UINT code, int position) {
    if (m_bBusy) return;
    // The last position puts the final channel in the last strip: 24 channels give 16, and a page
    // right from 10 stops there as well.
    const int last = std::max(0, static_cast<int>(m_Channels.size()) - kStrips);
    int next = m_nScrollPos;
    switch (code) {
        case SB_LINELEFT: next = std::max(0, m_nScrollPos - 1); break;
        case SB_LINERIGHT: next = std::min(last, m_nScrollPos + 1); break;
        case SB_PAGELEFT:
            if (m_nScrollPos == 0) return;
            next = std::max(0, m_nScrollPos - kStrips);
            break;
        case SB_PAGERIGHT:
            if (m_nScrollPos == last) return;
            next = std::min(last, m_nScrollPos + kStrips);
            break;
        case SB_TOP: next = 0; break;
        case SB_BOTTOM: next = last; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: next = std::clamp(position, 0, last); break;
        default:
            // Other codes move nothing; the thumb is put back to the position in force.
            if (m_Scroll.GetSafeHwnd() != nullptr) m_Scroll.SetScrollPos(m_nScrollPos);
            return;
    }
    const bool moved = next != m_nScrollPos;
    m_nScrollPos = next;
    if (m_Scroll.GetSafeHwnd() != nullptr) m_Scroll.SetScrollPos(m_nScrollPos);
    for (int k = 0; k < kStrips; ++k) DrawStrip(k, false, moved);
    m_nLastDrawn = m_nScrollPos;
}

void CLSKorDynMeters::OnHScroll(UINT code, UINT position, CScrollBar*) { Scroll(code, static_cast<int>(position)); }

void CLSKorDynMeters::OnClose() { ShowWindow(SW_HIDE); }

void CLSKorDynMeters::OnCloseButton() {
    ShowWindow(SW_HIDE);
    if (m_pOwnerPage != nullptr && m_pOwnerPage->GetSafeHwnd() != nullptr) m_pOwnerPage->SetFocus();
}

void CLSKorDynMeters::OnLButtonDown(UINT, CPoint point) {
    m_bDragging = true;
    m_DragStart = point;
    // With the capture the drag goes on when the pointer leaves this small window.
    SetCapture();
}

void CLSKorDynMeters::OnMouseMove(UINT, CPoint point) {
    if (!m_bDragging) return;
    CRect window;
    GetWindowRect(&window);
    // The start point is in client coordinates and needs no update, since the window follows the
    // pointer. Pressed at x 20 and moved to 25, the window shifts by 5 and the pointer is at 20
    // again.
    MoveWindow(window.left + point.x - m_DragStart.x, window.top + point.y - m_DragStart.y, window.Width(),
               window.Height());
}

void CLSKorDynMeters::OnLButtonUp(UINT, CPoint) {
    if (!m_bDragging) return;
    m_bDragging = false;
    ReleaseCapture();
}

HBRUSH CLSKorDynMeters::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
    if (ctlColor == CTLCOLOR_STATIC) {
        dc->SetTextColor(kText);
        dc->SetBkColor(kBack);
    }
    // The brush has the same colour as the text background, so labels show no box around their
    // letters. It is a member because it must outlive this call.
    return m_Brush;
}

}  // namespace korvane
