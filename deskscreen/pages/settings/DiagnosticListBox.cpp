/*
 * Draws a list box's rows by hand so that tab characters advance to pixel tab stops derived from
 * the list's own font. Fill measures its lines with RowWidth, and DrawItem paints them; both step
 * over tabs through NextTabStop, so measured and painted positions agree. NextTabStop in turn
 * relies on TabStopPixels, which caches its result in mutable fields until the font or the stops
 * change.
 */
#include "deskscreen/pages/settings/DiagnosticListBox.h"

#include <algorithm>

#include "framework/drawing/ClientDC.h"
#include "framework/drawing/DC.h"

namespace korvane {

BOOL CDiagnosticListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // LBS_HASSTRINGS makes the list keep the text itself; an owner-drawn list without it stores
    // only item data, and GetText could not give the rows back.
    return CListBox::Create(style | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, rect, parent, id);
}

std::vector<int> CDiagnosticListBox::TabStopPixels() const {
    CFont* font = m_hWnd != nullptr ? GetFont() : nullptr;
    const HFONT handle = font != nullptr ? static_cast<HFONT>(font->GetSafeHandle()) : nullptr;
    // SetTabStops nulls the cached font handle, which forces a recount even when the new stops are
    // equal in number. Without a font the cache is skipped and a width of 8 is assumed.
    if (handle != nullptr && handle == m_hStopsFont && m_nStopsCounted == m_TabStops.size()) return m_StopPixels;
    int average = 8;
    if (handle != nullptr) {
        // The average width of the 52 letters, rounded, as the dialog units' base.
        CClientDC dc(const_cast<CDiagnosticListBox*>(this));
        CFont* old = dc.SelectObject(GetFont());
        const int letters = static_cast<int>(dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").cx);
        if (old != nullptr) dc.SelectObject(old);
        // Dividing by 26 gives twice the average, so adding 1 and halving rounds it: 338 pixels
        // give 13, then 14 / 2 = 7.
        average = (letters / 26 + 1) / 2;
    }
    std::vector<int> pixels;
    // With an average of 7, a stop at 40 units lies at 40 * 7 / 4 = 70 pixels.
    for (const int units : m_TabStops) pixels.push_back(MulDiv(units, average, 4));
    m_StopPixels = pixels;
    m_hStopsFont = handle;
    m_nStopsCounted = m_TabStops.size();
    return pixels;
}

int CDiagnosticListBox::NextTabStop(int x) const {
    const std::vector<int> stops = TabStopPixels();
    for (const int stop : stops)
        if (stop > x) return stop;
    const int last = stops.empty() ? 0 : stops.back();
    const int step = stops.size() >= 2 ? stops.back() - stops[stops.size() - 2] : 32;
    // At least 1, so that two equal last stops cannot cause a division by zero. With stops 70 and
    // 140, x = 150 goes on to 140 + (10 / 70 + 1) * 70 = 210.
    const int gap = std::max(step, 1);
    return last + ((x - last) / gap + 1) * gap;
}

int CDiagnosticListBox::RowWidth(CDC& dc, const std::string& row) const {
    int x = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = row.find('\t', from);
        const std::string_view piece = std::string_view(row).substr(from, tab == std::string::npos ? std::string::npos : tab - from);
        if (!piece.empty()) x += static_cast<int>(dc.GetTextExtent(piece).cx);
        if (tab == std::string::npos) return x;
        x = NextTabStop(x);
        from = tab + 1;
    }
}

void CDiagnosticListBox::Fill(const std::vector<std::string>& lines) {
    ResetContent();
    for (const std::string& line : lines) AddString(line.c_str());
    CClientDC dc(this);
    // A new DC holds the system font; measuring in it would give widths other than the drawn ones.
    CFont* old = dc.SelectObject(GetFont());
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, RowWidth(dc, line));
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    if (old != nullptr) dc.SelectObject(old);
    SetHorizontalExtent(widest + static_cast<int>(tm.tmAveCharWidth) + 100);
    Invalidate();
}

std::vector<std::string> CDiagnosticListBox::Rows() const {
    std::vector<std::string> rows;
    if (m_hWnd == nullptr) return rows;
    for (int i = 0; i < GetCount(); ++i) {
        std::string text;
        GetText(i, text);
        rows.push_back(std::move(text));
    }
    return rows;
}

void CDiagnosticListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = 14; }

void CDiagnosticListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
    // Windows sends item -1 for an empty list, which the cast turns negative.
    if (dis == nullptr || static_cast<int>(dis->itemID) < 0 || static_cast<int>(dis->itemID) >= GetCount()) return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect row(dis->rcItem);
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&row, selected ? kSelectedColour : kBackColour);
    dc->SetTextColor(selected ? RGB(255, 255, 255) : kTextColour);
    dc->SetBkMode(TRANSPARENT);
    CFont* old = dc->SelectObject(GetFont());
    std::string text;
    GetText(static_cast<int>(dis->itemID), text);
    // Counted from the text's start, as in RowWidth; the 2 pixel inset is added only when
    // painting, so it does not shift the tab stops.
    int x = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', from);
        const std::string piece = text.substr(from, tab == std::string::npos ? std::string::npos : tab - from);
        if (!piece.empty()) {
            dc->TextOut(row.left + 2 + x, row.top, piece);
            x += static_cast<int>(dc->GetTextExtent(piece).cx);
        }
        if (tab == std::string::npos) break;
        x = NextTabStop(x);
        from = tab + 1;
    }
    if (old != nullptr) dc->SelectObject(old);
}

}  // namespace korvane
