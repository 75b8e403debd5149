#pragma once
// The filing page's network browser: a row of columns below the UNC prefix, one per folder
// level, that grows to the right as folders are selected, with the folder of the last
// selection in a path line above it and two arrows that scroll the row once it holds more than
// five columns. Each column lists a folder's files and folders; the filing window's menu, keys,
// rename and drag and drop work in them as in every filing list.

#include <memory>
#include <string_view>
#include <vector>

#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/FilingLabelWnd.h"
#include "deskscreen/widgets/StaticBitmapButton.h"

namespace korvane {

class CNetworkExplorerWindow : public CFilingWnd {
public:
    static constexpr UINT kFirstColumnId = 3000;
    static constexpr UINT kPathLineId = 1050, kBackgroundId = 1052, kRightArrowId = 1054, kLeftArrowId = 1055;
    static constexpr int kShownColumns = 5;
    static constexpr int kColumnLeft = 14, kColumnTop = 47;

    explicit CNetworkExplorerWindow(CPageSink& console);
    ~CNetworkExplorerWindow() override;

    // Refills the first column from the UNC prefix and selects the columns along path (nothing
    // without force when path is empty or already the network root).
    void NavigateTo(std::string_view path, bool force);
    // Shifts the shown columns by one to the right (true) or the left.
    void ScrollColumns(bool right);
    // Empties every column from position on.
    void ClearColumnsFrom(int position);

    int GetColumnCount() const { return static_cast<int>(m_Columns.size()); }
    CMacListBox& GetColumn(int position) { return *m_Columns.at(static_cast<std::size_t>(position)); }
    int GetFirstShown() const { return m_nFirstShown; }
    int GetLastColumn() const { return m_nLastColumn; }
    CFilingLabelWnd& GetPathLine() { return m_PathLine; }
    CStaticBitmapButton& GetRightArrow() { return m_btnRight; }
    CStaticBitmapButton& GetLeftArrow() { return m_btnLeft; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    LRESULT OnArrowButton(WPARAM wp, LPARAM lp);

    DECLARE_MESSAGE_MAP()

private:
    void OnColumnSelChange(CMacListBox& column);
    CMacListBox* AddColumn(UINT id, int x, DWORD style, int position);
    void ShowPath(std::string_view path);

    std::vector<std::unique_ptr<CMacListBox>> m_Columns;
    int m_nColumnWidth = 122;
    int m_nColumnHeight = 96;
    CFilingLabelWnd m_PathLine;
    HBITMAP m_hBackground = nullptr;
    CDoubleBufferedStatic m_Background;
    CStaticBitmapButton m_btnRight;
    CStaticBitmapButton m_btnLeft;
    int m_nLastColumn = -1;
    int m_nFirstShown = 0;
};

}  // namespace korvane
