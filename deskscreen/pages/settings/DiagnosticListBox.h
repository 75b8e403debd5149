#pragma once
// The diagnostics dialog's list: rows of text whose tab characters move to the next of the
// list's tab stops, drawn by the list itself, and the width of its widest row (the extent a
// sideways scroll would need).

#include <string>
#include <vector>

#include "framework/controls/ListBox.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CDiagnosticListBox : public CListBox {
public:
    static constexpr COLORREF kTextColour = RGB(0, 0, 0);
    static constexpr COLORREF kBackColour = RGB(255, 255, 255);
    static constexpr COLORREF kSelectedColour = RGB(66, 120, 162);

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    using CListBox::Create;

    // Tab stops in dialog template units of the list's own font, a quarter of its average
    // character width each, as a list box counts them: the columns fit the font the rows are
    // drawn in. A tab past the last stop moves on by the distance between the last two.
    void SetTabStops(std::vector<int> dialogUnits) {
        m_TabStops = std::move(dialogUnits);
        m_hStopsFont = nullptr;
    }
    // The pixel x at which text after a tab at x goes on.
    int NextTabStop(int x) const;
    // The x of each tab stop in pixels from the row's left edge.
    std::vector<int> TabStopPixels() const;

    // Empties the list and adds the lines; the extent becomes the widest line's width plus the
    // average character width plus 100 pixels.
    void Fill(const std::vector<std::string>& lines);
    std::vector<std::string> Rows() const;
    // The drawn width of a row, tabs expanded.
    int RowWidth(CDC& dc, const std::string& row) const;

protected:
    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;

private:
    std::vector<int> m_TabStops;
    // The pixels of the stops, for the font they were counted in.
    mutable std::vector<int> m_StopPixels;
    mutable HFONT m_hStopsFont = nullptr;
    mutable std::size_t m_nStopsCounted = 0;
};

}  // namespace korvane
