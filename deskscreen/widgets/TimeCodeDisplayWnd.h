#pragma once
// The seven-segment readout of the timecode strip and of the module pages' small displays. Each
// character is cut from a strip of 16 glyph cells ('0'-'9', ':', ';', '.', '-', 'T', 'R') and
// stretched to the window's height; ':', ';' and '.' are narrower than a cell. An optional strip
// of nine labels names the groups of digits below them. The display shows a text (modes 1 and
// 4), or a timecode value (mode 2 value B, mode 3 value A) formatted by its own CTCode.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/timecode/TCode.h"
#include "deskscreen/widgets/BitmapBlt.h"
#include "framework/drawing/Bitmap.h"
#include "framework/windows/Wnd.h"

namespace korvane {

class CTimeCodeDisplayWnd : public CWnd, public CBitmapBlt {
public:
    enum Mode : std::int32_t { kDawText = 1, kValueB = 2, kValueA = 3, kPluginText = 4 };
    static constexpr int kGlyphCells = 16;
    static constexpr int kLabelCells = 9;
    // The text holds at most this many characters with its terminating null.
    static constexpr int kTextSize = 14;

    CTimeCodeDisplayWnd();
    ~CTimeCodeDisplayWnd() override;

    // The glyph strips (resource numbers; second 0 for none: the second, when given, is the one
    // drawn). FALSE when the drawn strip does not load.
    BOOL LoadDigitBitmaps(UINT mainId, UINT secondId);
    // The label strip (resource number). The strips are pictures of the program's own: no
    // display loads them from a file.
    BOOL LoadDigitBitmap(UINT labelId);

    // 0 when the mode is the current one; otherwise sets the layout of the mode and returns 1.
    int SetDisplayMode(int mode);
    int GetDisplayMode() const { return m_nMode; }
    void SetFeetAndFrames(bool on);
    bool GetFeetAndFrames() const { return m_bFeetAndFrames; }
    // Character mode for the pages' small displays: the first call makes it two characters
    // wide (three cells fit the window); later calls show three characters or two.
    void SetWide(bool wide);
    // The text of modes 1 and 4 (count characters; more than 13 are cut).
    void SetText(std::u16string_view text, int count);
    // Replaces the characters drawn, without changing how many are drawn.
    void SetChars(std::u16string_view text, bool redraw);
    void SetValueA(std::uint32_t value);
    void SetValueB(std::uint32_t value);

    void SetScale(float scale) override;
    BOOL MoveTo(int x, int y) override;

    // What a paint would draw now (the formatted value in modes 2 and 3).
    std::u16string ShownText();
    int GetCharacterCount() const { return m_nCharacters; }
    int GetSeparatorCount() const { return m_nSeparators; }
    CPoint GetFirstPosition() const { return CPoint(m_nFirstX, m_nFirstY); }
    int GetCellWidth() const { return m_nCellWidth; }
    int GetSeparatorWidth() const { return m_nSeparatorWidth; }
    int GetCharacterHeight() const { return m_nCharacterHeight; }
    const std::array<int, 4>& GetLabelPositions() const { return m_LabelX; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    bool TakeDrawnStrip();
    void Recentre();
    void LayOutLabels();
    // The strip cell of a character; -1 for a space, -2 for one without a glyph.
    static int CellOf(char16_t c);
    static bool IsNarrow(char16_t c) { return c == u':' || c == u';' || c == u'.'; }

    HBITMAP m_hMainStrip = nullptr;
    HBITMAP m_hSecondStrip = nullptr;
    HBITMAP m_hLabelStrip = nullptr;
    HBITMAP m_hDrawnStrip = nullptr;
    HBITMAP m_hDrawnLabels = nullptr;
    std::int32_t m_nFitCells = 14;
    std::int32_t m_nCharacters = 11;
    bool m_bFeetAndFrames = false;
    bool m_bPoint = false;
    std::int32_t m_nFirstX = 0;
    std::int32_t m_nFirstY = 0;
    std::int32_t m_nCharacterHeight = 0;
    std::int32_t m_nCellWidth = 0;
    std::int32_t m_nSeparatorWidth = 0;
    std::int32_t m_nStripHeight = 0;
    std::int32_t m_nUnscaledCellWidth = 0;
    std::int32_t m_nUnscaledSeparatorWidth = 0;
    std::int32_t m_nSeparators = 3;
    std::array<int, 4> m_LabelX{};
    std::int32_t m_nLabelWidth = 0;
    std::int32_t m_nLabelHeight = 0;
    CRect m_rcClient;
    bool m_bCharacterMode = false;
    std::array<char16_t, kTextSize> m_Text{};
    std::uint32_t m_nValueA = 3333;
    std::uint32_t m_nValueB = 33333;
    CTCode m_Value;
    std::int32_t m_nMode = 0;
};

}  // namespace korvane
