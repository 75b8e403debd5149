/*
 * Draws a line of characters by cutting glyph cells from a bitmap strip and stretching them into
 * the window, with optional labels beneath. The glyph strip and the client width give a scale, the
 * scale gives cell sizes, Recentre turns those into the first x, and LayOutLabels places the
 * labels from that x. The setters store state and mostly end in Invalidate; OnPaint then asks
 * ShownText for the characters and walks along them. Create the window first, then load the
 * digits, then the labels, since each step uses sizes left by the one before.
 */
#include "deskscreen/widgets/TimeCodeDisplayWnd.h"

#include <algorithm>

#include "framework/drawing/PaintDC.h"

namespace korvane {

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
// The label strip's cells: hours, minutes, seconds, frames, feet, and the point layout's four.
constexpr int kFeetLabel = 4;
constexpr int kFramesLabel = 3;
constexpr int kFirstPointLabel = 5;
constexpr int kPointLabelGap = 8;

// Clears the caller's handle as well, so a load that is skipped or fails afterwards leaves null
// and not a handle to a deleted bitmap.
void DeleteBitmap(HBITMAP& bitmap) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    bitmap = nullptr;
}

SIZE SizeOf(HBITMAP bitmap) { return CBitmapBlt::GetBitmapSize(CBitmap::FromHandle(bitmap)); }

}  // namespace

BEGIN_MESSAGE_MAP(CTimeCodeDisplayWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CTimeCodeDisplayWnd::CTimeCodeDisplayWnd() {
    static constexpr std::u16string_view kStart = u"00:00:00:00";
    std::copy(kStart.begin(), kStart.end(), m_Text.begin());
    // The mode field starts at 0, so this call gets past the check for an unchanged mode and sets
    // up the text layout.
    SetDisplayMode(kDawText);
}

CTimeCodeDisplayWnd::~CTimeCodeDisplayWnd() {
    // The window goes first, so that no paint can select a strip that has been deleted. The two
    // drawn handles are only aliases of the three owned ones and must not be deleted as well.
    DestroyWindow();
    DeleteBitmap(m_hMainStrip);
    DeleteBitmap(m_hSecondStrip);
    DeleteBitmap(m_hLabelStrip);
}

// This is the only place that sets m_rcClient, which all centring and scaling use; a later change
// of size does not reach the layout.
int CTimeCodeDisplayWnd::OnCreate(LPCREATESTRUCT cs) {
    const int result = CWnd::OnCreate(cs);
    GetClientRect(&m_rcClient);
    return result;
}

// TRUE tells Windows that the background is dealt with. OnPaint fills the whole client area
// itself, and a separate erase would only add flicker.
BOOL CTimeCodeDisplayWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Measures the strip that will be drawn, preferring the second. A strip 320 pixels wide gives
// cells of 20 and separators of 20 / 1.4 + 0.5, cut to 14. False for a strip narrower than 16
// pixels keeps the caller from dividing by a zero cell width.
bool CTimeCodeDisplayWnd::TakeDrawnStrip() {
    m_hDrawnStrip = m_hSecondStrip != nullptr ? m_hSecondStrip : m_hMainStrip;
    if (m_hDrawnStrip == nullptr) return false;
    const SIZE size = SizeOf(m_hDrawnStrip);
    m_nUnscaledCellWidth = size.cx / kGlyphCells;
    m_nUnscaledSeparatorWidth = static_cast<int>(m_nUnscaledCellWidth / 1.4 + 0.5);
    m_nStripHeight = size.cy;
    return m_nUnscaledCellWidth > 0;
}

BOOL CTimeCodeDisplayWnd::LoadDigitBitmaps(UINT mainId, UINT secondId) {
    DeleteBitmap(m_hMainStrip);
    DeleteBitmap(m_hSecondStrip);
    m_hMainStrip = LoadBitmap(mainId);
    if (secondId != 0) m_hSecondStrip = LoadBitmap(secondId);
    if (!TakeDrawnStrip()) return FALSE;
    // Before the window has a width the scale comes out as 1. With a client width of 250, 14
    // fitting cells and cells of 20 it is 250 / 280, about 0.893.
    const int width = m_rcClient.Width() > 0 ? m_rcClient.Width() : m_nFitCells * m_nUnscaledCellWidth;
    SetScale(static_cast<float>(width) / static_cast<float>(m_nFitCells * m_nUnscaledCellWidth));
    return TRUE;
}

BOOL CTimeCodeDisplayWnd::LoadDigitBitmap(UINT labelId) {
    DeleteBitmap(m_hLabelStrip);
    m_hLabelStrip = LoadBitmap(labelId);
    m_hDrawnLabels = m_hLabelStrip;
    if (m_hDrawnLabels == nullptr) return FALSE;
    const SIZE size = SizeOf(m_hDrawnLabels);
    m_nLabelWidth = size.cx / kLabelCells;
    m_nLabelHeight = size.cy;
    // Centres the digits and labels together vertically, with 10 pixels set aside. The character
    // height comes from SetScale, so the digit strip has to be loaded before this.
    m_nFirstY = (m_rcClient.Height() - m_nLabelHeight - m_nCharacterHeight - 10) / 2 + Origin().y;
    LayOutLabels();
    return TRUE;
}

int CTimeCodeDisplayWnd::SetDisplayMode(int mode) {
    if (mode == m_nMode) return 0;
    m_nMode = mode;
    // Character counts include the separators: 11 is four pairs of digits with three separators, 9
    // is six digits, one separator and two digits. Plugin text keeps the counts it finds until
    // SetText sets them.
    if (mode == kDawText) {
        m_nSeparators = 3;
        m_nCharacters = m_bPoint ? 14 : 11;
    } else if (mode == kValueB || mode == kValueA) {
        m_nCharacters = m_bFeetAndFrames ? 9 : 11;
        m_nSeparators = m_bFeetAndFrames ? 1 : 3;
    }
    Recentre();
    LayOutLabels();
    return 1;
}

void CTimeCodeDisplayWnd::SetFeetAndFrames(bool on) {
    m_bFeetAndFrames = on;
    // In the text modes only the flag is kept; SetDisplayMode reads it when a value mode is
    // chosen.
    if (m_nMode == kValueB || m_nMode == kValueA) {
        m_nCharacters = on ? 9 : 11;
        m_nSeparators = on ? 1 : 3;
        Recentre();
    }
    LayOutLabels();
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CTimeCodeDisplayWnd::SetWide(bool wide) {
    if (!m_bCharacterMode) {
        m_bCharacterMode = true;
        // Kept for a digit strip loaded later, which then scales to three cells as well. The first
        // call ignores its argument.
        m_nFitCells = 3;
        m_nCharacters = 2;
        m_nSeparators = 0;
        if (m_nUnscaledCellWidth > 0)
            SetScale(static_cast<float>(m_rcClient.Width()) / static_cast<float>(3 * m_nUnscaledCellWidth));
        return;
    }
    m_nCharacters = wide ? 3 : 2;
    Recentre();
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CTimeCodeDisplayWnd::SetText(std::u16string_view text, int count) {
    m_Text.fill(0);
    // Leaves room for the terminating null. A count larger than the text is still taken as the
    // character count, while the copy stops at the end of the text.
    const int copied = std::clamp(count, 0, kTextSize - 1);
    std::copy_n(text.begin(), std::min<std::size_t>(static_cast<std::size_t>(copied), text.size()), m_Text.begin());
    // The value modes keep their own layout; the text is stored all the same and appears once a
    // text mode is chosen.
    if (m_nMode == kDawText || m_nMode == kPluginText) {
        m_nCharacters = copied;
        m_bPoint = std::find(m_Text.begin(), m_Text.end(), u'.') != m_Text.end();
        m_nSeparators = m_bPoint ? 2 : 0;
        Recentre();
    }
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CTimeCodeDisplayWnd::SetChars(std::u16string_view text, bool redraw) {
    m_Text.fill(0);
    if (!redraw) return;
    // Bounded by the current character count, so SetWide has to come before the text it makes room
    // for.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::clamp(m_nCharacters, 0, kTextSize - 1)),
                                                    text.size());
    std::copy_n(text.begin(), count, m_Text.begin());
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CTimeCodeDisplayWnd::SetValueA(std::uint32_t value) {
    m_nValueA = value;
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CTimeCodeDisplayWnd::SetValueB(std::uint32_t value) {
    m_nValueB = value;
    if (m_hWnd != nullptr) Invalidate(FALSE);
}

void CTimeCodeDisplayWnd::SetScale(float scale) {
    CBitmapBlt::SetScale(scale);
    // Sizes are cut to whole pixels: at 0.893 a cell of 20 becomes 17 and a separator of 14
    // becomes 12.
    m_nCharacterHeight = static_cast<int>(static_cast<float>(m_nStripHeight) * scale);
    m_nCellWidth = static_cast<int>(static_cast<float>(m_nUnscaledCellWidth) * scale);
    m_nSeparatorWidth = static_cast<int>(static_cast<float>(m_nUnscaledSeparatorWidth) * scale);
    Recentre();
    if (m_hDrawnLabels != nullptr) LayOutLabels();
}

BOOL CTimeCodeDisplayWnd::MoveTo(int x, int y) {
    const CPoint before = Origin();
    const BOOL moved = CBitmapBlt::MoveTo(x, y);
    const CPoint after = Origin();
    // Shifts by the change of origin, which keeps the centring offsets already worked out.
    m_nFirstX += after.x - before.x;
    m_nFirstY += after.y - before.y;
    return moved;
}

void CTimeCodeDisplayWnd::Recentre() {
    if (m_nCellWidth <= 0) {
        m_nFirstX = Origin().x;
        return;
    }
    // Eleven characters with three separators, at widths 17 and 12, take 8 * 17 + 3 * 12 = 172
    // pixels; in a client width of 250 they start at 39. A line wider than the window gives a
    // negative start.
    const int drawn = (m_nCharacters - m_nSeparators) * m_nCellWidth + m_nSeparators * m_nSeparatorWidth;
    m_nFirstX = (m_rcClient.Width() - drawn) / 2;
}

// Works from m_nFirstX, so it has to run after Recentre. Label widths are not scaled; only the
// digit groups they are centred under are.
void CTimeCodeDisplayWnd::LayOutLabels() {
    m_LabelX.fill(0);
    if (m_hDrawnLabels == nullptr) return;
    const bool value = m_nMode == kValueB || m_nMode == kValueA;
    if (value && m_bFeetAndFrames) {
        // Feet over the first six cells, frames over the last two digits.
        m_LabelX[0] = m_nFirstX + (6 * m_nCellWidth - m_nLabelWidth) / 2;
        m_LabelX[1] = m_nFirstX + 6 * m_nCellWidth + m_nSeparatorWidth + (2 * m_nCellWidth - m_nLabelWidth) / 2;
        return;
    }
    if (m_nMode == kDawText && m_bPoint) {
        // Three-digit groups; the last two stand further apart.
        const int margin = (3 * m_nCellWidth - m_nLabelWidth) / 2;
        int x = m_nFirstX + margin;
        for (int i = 0; i < 4; ++i) {
            // The gap accumulates: the third label moves 8 pixels and the fourth 16.
            if (i >= 2) x += kPointLabelGap;
            m_LabelX[static_cast<std::size_t>(i)] = x;
            x += m_nLabelWidth + 2 * margin + m_nSeparatorWidth;
        }
        return;
    }
    // With cells of 17, separators of 12 and labels of 24 the margin is 5 and the step 24 + 10 +
    // 12 = 46, one pair and its separator. From a first x of 39 the labels stand at 44, 90, 136
    // and 182.
    const int margin = (2 * m_nCellWidth - m_nLabelWidth) / 2;
    int x = m_nFirstX + margin;
    for (int i = 0; i < 4; ++i) {
        m_LabelX[static_cast<std::size_t>(i)] = x;
        x += m_nLabelWidth + 2 * margin + m_nSeparatorWidth;
    }
}

int CTimeCodeDisplayWnd::CellOf(char16_t c) {
    // The colon and semicolon follow '9' directly in the character set, so one subtraction covers
    // the digits and gives 10 and 11 for these two.
    if (c >= u'0' && c <= u';') return c - u'0';
    switch (c) {
        case u'.': return 12;
        case u'-': return 13;
        case u'T': return 14;
        case u'R': return 15;
        case u' ': return -1;
        default: return -2;
    }
}

std::u16string CTimeCodeDisplayWnd::ShownText() {
    if (!m_bCharacterMode && (m_nMode == kValueB || m_nMode == kValueA)) {
        // The formatted value is drawn as it is and never stored as the text: the text mode
        // that follows shows its own text, not the last position of a timecode mode.
        m_Value.SetValue(m_nMode == kValueB ? m_nValueB : m_nValueA);
        m_Value.SetFeetAndFrames(m_bFeetAndFrames);
        const std::string formatted = m_Value.Format(false);
        m_nCharacters = 11;
        std::u16string shown;
        // The cast through unsigned char keeps a byte above 127 from being sign-extended into a
        // different UTF-16 unit.
        for (std::size_t i = 0; i < formatted.size() && i < 11; ++i)
            shown += static_cast<char16_t>(static_cast<unsigned char>(formatted[i]));
        return shown;
    }
    if (!m_bCharacterMode && m_nMode != kDawText && m_nMode != kPluginText) {
        return {};
    }
    std::u16string shown;
    for (int i = 0; i < m_nCharacters && i < kTextSize && m_Text[static_cast<std::size_t>(i)] != 0; ++i)
        shown += m_Text[static_cast<std::size_t>(i)];
    return shown;
}

void CTimeCodeDisplayWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, kBlack);
    const std::u16string shown = ShownText();
    if (m_hDrawnStrip == nullptr || shown.empty()) return;

    CDC strip;
    strip.CreateCompatibleDC(&dc);
    strip.SelectObject(m_hDrawnStrip);
    int x = m_nFirstX;
    const int y = m_nFirstY;
    for (const char16_t c : shown) {
        const int cell = CellOf(c);
        if (cell == -1 || (cell == -2)) {
            // A space, and a character without a glyph, leave a black gap.
            const int width = cell == -1 ? m_nSeparatorWidth : m_nCellWidth;
            dc.FillSolidRect(x, y, width, m_nCharacterHeight, kBlack);
            x += width;
            continue;
        }
        if (IsNarrow(c)) {
            // Cuts the narrow glyph from the middle of its cell: with cells of 20 and separators
            // of 14, the colon in cell 10 is read from x = 200 + 3.
            const int source = cell * m_nUnscaledCellWidth + (m_nUnscaledCellWidth - m_nUnscaledSeparatorWidth) / 2;
            dc.StretchBlt(x, y, m_nSeparatorWidth, m_nCharacterHeight, &strip, source, 0, m_nUnscaledSeparatorWidth,
                          m_nStripHeight, SRCCOPY);
            x += m_nSeparatorWidth;
            continue;
        }
        dc.StretchBlt(x, y, m_nCellWidth, m_nCharacterHeight, &strip, cell * m_nUnscaledCellWidth, 0,
                      m_nUnscaledCellWidth, m_nStripHeight, SRCCOPY);
        x += m_nCellWidth;
    }

    if (m_hDrawnLabels == nullptr || m_bCharacterMode) return;
    const bool value = m_nMode == kValueB || m_nMode == kValueA;
    int cells[4] = {0, 1, 2, 3};
    // Stays 0 for plugin text, which therefore gets no labels.
    int count = 0;
    if (value && m_bFeetAndFrames) {
        cells[0] = kFeetLabel;
        cells[1] = kFramesLabel;
        count = 2;
    } else if (value || (m_nMode == kDawText && !m_bPoint)) {
        count = 4;
    } else if (m_nMode == kDawText) {
        for (int i = 0; i < 4; ++i) cells[i] = kFirstPointLabel + i;
        count = 4;
    }
    CDC labels;
    labels.CreateCompatibleDC(&dc);
    labels.SelectObject(m_hDrawnLabels);
    for (int i = 0; i < count; ++i) {
        dc.BitBlt(m_LabelX[static_cast<std::size_t>(i)], y + m_nCharacterHeight + 1, m_nLabelWidth, m_nLabelHeight,
                  &labels, cells[i] * m_nLabelWidth, 0, SRCCOPY);
    }
}

}  // namespace korvane
