#pragma once
// A simulated LCD or LED display: seven-segment digits, sixteen-segment characters or a dot
// matrix from a bitmap font, with the unlit segments faintly visible, a glow around lit ones,
// a gloss, and optional blinking and scrolling on the suite's clock. The frame, the face and
// the unlit segments are the cached background; the lit characters and the gloss are drawn at
// every paint.

#include <QPainterPath>
#include <QPointF>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "deskscreen/widgets/GdiBorder.h"
#include "deskscreen/widgets/IsiCompBase.h"

namespace korvane {

class CIsiLcdDisplay : public CIsiCompBase {
public:
    enum DisplayStyle { SevenSegment = 0, SixteenSegment = 1, DotRound = 2, DotSquare = 3 };
    static constexpr UINT kBlinkTimer = 1;
    static constexpr UINT kScrollTimer = 2;
    static constexpr COLORREF kNoHighlight = 0xFFFFFF;

    // What one cell shows: a character and the lit point or colon after it.
    struct Cell {
        char ch = ' ';
        bool point = false;
        bool colon = false;
        bool operator==(const Cell&) const = default;
    };

    CIsiLcdDisplay();
    ~CIsiLcdDisplay() override;

    void SetDisplayStyle(int style, BOOL unused = FALSE);
    void SetShowText(BOOL on, BOOL unused = FALSE);
    void SetShowSign(BOOL on, BOOL unused = FALSE);
    void SetHex(BOOL on, BOOL unused = FALSE);
    // unlit 0: derived from the segment colour; highlight 0: derived, 0xFFFFFF or -1: none.
    void SetColours(COLORREF segment, COLORREF unlit, COLORREF highlight);
    void SetShowValue(BOOL on);
    void SetShowUnlit(BOOL on, BOOL redraw);
    void SetSegmentWidth(float factor, BOOL unused = FALSE);
    void SetBlink(int intervalMs);
    void SetScroll(int intervalMs);
    void Redraw(BOOL unused = TRUE);
    BOOL LoadDotFont(UINT bitmapId);
    BOOL LoadDotFontFile(const char* path);
    CGdiBorder& GetBorder() { return m_border; }
    int GetDisplayStyle() const { return m_nStyle; }

    // The number of character cells.
    int CellCount() const;
    // The text the foreground shows before scrolling is applied.
    std::string FormatText() const;
    // The cells as they are filled now (scroll position applied).
    std::vector<Cell> Cells() const;
    BOOL IsVisiblePhase() const { return m_bVisible; }
    COLORREF UnlitColour() const;
    COLORREF HighlightColour() const;  // kNoHighlight for none
    int FontWidth() const { return m_nFontWidth; }
    int FontHeight() const { return m_nFontHeight; }
    bool FontDot(int code, int column, int row) const;

    // Lit segments: bits 0-8 (seven-segment: 7 minus, 8 plus); bits 0-15 (sixteen-segment).
    static std::uint16_t SevenSegmentGlyph(char c);
    static std::uint16_t SixteenSegmentGlyph(char c);

protected:
    BOOL DrawBackground(QPainter& graphics, CRect& rect) override;
    void DrawValue(QPainter& graphics, CRect& rect) override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void Dirty();
    BOOL LoadFontImage(const QImage& image);
    void BuildShapes(int cells, double f, double g);
    void DrawShape(QPainter& g, const QPainterPath& shape, const QPainterPath& glow, QPointF at, COLORREF colour,
                   bool withHighlight) const;
    void DrawCell(QPainter& g, const Cell& cell, bool signCell) const;
    void DrawGloss(QPainter& g) const;

    int m_nStyle = SevenSegment;
    int m_nBlink = 0;
    bool m_bVisible = true;
    bool m_bHex = false;
    bool m_bShowText = false;
    bool m_bShowUnlit = true;
    bool m_bShowSign = false;
    bool m_bShowValue = true;
    int m_nScroll = 0;
    mutable int m_nScrollPos = 0;
    float m_fSegmentWidth = 1.0F;
    COLORREF m_crSegment = RGB(150, 0, 0);
    COLORREF m_crUnlit = 0;
    COLORREF m_crHighlight = 0;
    std::array<QPointF, 12> m_seven{};
    std::array<QPointF, 21> m_sixteen{};
    std::vector<QPointF> m_dots;
    int m_nFontWidth = 0;
    int m_nFontHeight = 0;
    std::vector<std::uint8_t> m_masks;
    // Horizontal, vertical, their glows; minus, plus, their glows; dot and its glow; the two
    // diagonals and their glows.
    std::array<QPainterPath, 14> m_shapes;
    CGdiBorder m_border;
    // The layout of the last background.
    double m_f = 0.0;
    double m_g = 0.0;
    int m_nCells = 0;
};

}  // namespace korvane
