/*
 * Turns selections in a row of list boxes into a walk through network folders. WindowProc finds
 * the column that reported a change and hands it to OnColumnSelChange, which empties the columns
 * to its right, fills the next one and scrolls when that lies beyond the right end. NavigateTo
 * takes the same path by sending the window that notification for each name. Columns are emptied
 * and reused until OnDestroy; m_nFirstShown, m_nLastColumn and the state's strNetworkRoot carry
 * the position between calls.
 */
#include "deskscreen/pages/filing/NetworkExplorerWindow.h"

#include <string>

#include "deskscreen/pages/filing/FilingPaths.h"
#include "deskscreen/res/FilingPictureIds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CNetworkExplorerWindow, CFilingWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_MESSAGE(WM_BITMAPBUTTON, &CNetworkExplorerWindow::OnArrowButton)
END_MESSAGE_MAP()

CNetworkExplorerWindow::CNetworkExplorerWindow(CPageSink& console) : CFilingWnd(console) {}

// The window goes first, while the members still exist: WM_DESTROY runs OnDestroy, which uses the
// columns and the path line. The bitmap follows once no control shows it.
CNetworkExplorerWindow::~CNetworkExplorerWindow() {
    if (m_hWnd != nullptr) DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
}

// The position must equal the current column count, because m_Columns is indexed by it. The
// returned pointer outlives growth of the vector, which moves only the unique_ptr; a failed Create
// stores nothing and gives nullptr.
CMacListBox* CNetworkExplorerWindow::AddColumn(UINT id, int x, DWORD style, int position) {
    auto column = std::make_unique<CMacListBox>();
    if (!column->Create(style, CRect(x, kColumnTop, x + m_nColumnWidth, kColumnTop + m_nColumnHeight), this, id)) return nullptr;
    column->m_nColumnPosition = position;
    column->m_nListKind = 0;
    m_Columns.push_back(std::move(column));
    return m_Columns.back().get();
}

int CNetworkExplorerWindow::OnCreate(LPCREATESTRUCT cs) {
    if (CFilingWnd::OnCreate(cs) == -1) return -1;
    // Left edges are 14, 136, 258, 380 and 502, so the row ends at 624, as the path line does.
    for (int i = 0; i < kShownColumns; ++i)
        AddColumn(kFirstColumnId + static_cast<UINT>(i), kColumnLeft + i * m_nColumnWidth,
                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, i);
    m_btnLeft.Create("", WS_CHILD | SS_BITMAP, CRect(588, 147, 604, 160), this, kLeftArrowId);
    m_btnLeft.LoadBitmaps(res::IDB_FILING_LEFT, res::IDB_FILING_LEFT_PRESSED, 0, 0, res::IDB_FILING_LEFT_DISABLED);
    m_btnRight.Create("", WS_CHILD | SS_BITMAP, CRect(608, 147, 624, 160), this, kRightArrowId);
    m_btnRight.LoadBitmaps(res::IDB_FILING_RIGHT, res::IDB_FILING_RIGHT_PRESSED, 0, 0,
                           res::IDB_FILING_RIGHT_DISABLED);
    m_hBackground = LoadBitmap(res::IDB_FILING_NETWORK_PANEL);
    m_Background.Create("", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SS_BITMAP, CRect(0, 0, 640, 178), this,
                        kBackgroundId);
    m_Background.SetBitmap(m_hBackground);
    // The picture covers the columns' area, so it has to lie below them; WS_CLIPSIBLINGS then
    // keeps it from painting over them.
    m_Background.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_PathLine.Create("", WS_CHILD | WS_VISIBLE | CFilingLabelWnd::kNoBackground, CRect(14, 32, 624, 44),
                      &m_Background, kPathLineId);
    return 0;
}

void CNetworkExplorerWindow::OnDestroy() {
    for (auto& column : m_Columns)
        if (column->m_hWnd != nullptr) column->DestroyWindow();
    m_Columns.clear();
    if (m_PathLine.m_hWnd != nullptr) m_PathLine.DestroyWindow();
    CFilingWnd::OnDestroy();
}

LRESULT CNetworkExplorerWindow::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    // Matching by handle lets columns added later work without a message map entry of their own.
    if (msg == WM_COMMAND && HIWORD(wp) == LBN_SELCHANGE) {
        const auto hwnd = reinterpret_cast<HWND>(lp);
        for (auto& column : m_Columns) {
            if (column->m_hWnd == hwnd) {
                // The selection may add a column: the loop ends here.
                OnColumnSelChange(*column);
                break;
            }
        }
    }
    return CFilingWnd::WindowProc(msg, wp, lp);
}

void CNetworkExplorerWindow::ShowPath(std::string_view path) {
    if (m_PathLine.m_hWnd != nullptr) m_PathLine.SetWindowText(path);
}

// One selected folder opens in the next column and becomes the network root; one selected file
// only shows its path. With none or several selected, the columns to the right stay empty and this
// column's own folder becomes the root.
void CNetworkExplorerWindow::OnColumnSelChange(CMacListBox& column) {
    const int p = column.m_nColumnPosition;
    m_nLastColumn = p;
    const int n = column.GetSelCount();
    if (n == 1) {
        const int i = column.GetCaretIndex();
        std::string path = column.m_strFolder + column.GetItemText(i);
        // What was shown to the right belonged to the previous selection.
        ClearColumnsFrom(p + 1);
        if (IsFolder(path + "\\")) {
            CMacListBox* next = nullptr;
            if (p + 1 == GetColumnCount()) {
                // The new column stands where this one stands; the scroll below moves the row
                // so that it shows at the right end.
                next = AddColumn(static_cast<UINT>(column.GetDlgCtrlID()) + 1,
                                 (p - m_nFirstShown) * m_nColumnWidth + kColumnLeft, WS_CHILD | WS_TABSTOP, p + 1);
                if (next != nullptr) next->m_nShowSelectionUnfocused = 0;
            } else {
                next = m_Columns[static_cast<std::size_t>(p + 1)].get();
            }
            if (GetColumnCount() > kShownColumns) {
                // Seen from column 0, a folder opening in column 5 scrolls the row. One opening in
                // column 4 or before fits, and all beyond it has just been emptied, so the arrows
                // go.
                if (p + 1 >= m_nFirstShown + kShownColumns) {
                    ScrollColumns(true);
                } else if (m_nFirstShown == 0 && p + 1 < kShownColumns) {
                    m_btnLeft.ShowWindow(SW_HIDE);
                    m_btnRight.ShowWindow(SW_HIDE);
                }
            }
            path += "\\";
            column.m_strSelectedPath = path;
            if (m_pState != nullptr) m_pState->strNetworkRoot = path;
            FillFolderList(next, path, "*.*", false);
            path.pop_back();
        }
        ShowPath(path);
        return;
    }
    ClearColumnsFrom(p + 1);
    std::string folder = column.m_strFolder;
    const bool uncPrefix = m_pState != nullptr && folder == m_pState->strUncPrefix;
    // "C:\" keeps its backslash because a colon stands before it, while "\\srv\docs\" becomes
    // "\\srv\docs".
    const bool driveRoot = folder.size() >= 2 && folder[folder.size() - 2] == ':';
    // The UNC prefix keeps its backslashes: without them it would name the system drive.
    if (!folder.empty() && folder.back() == '\\' && !driveRoot && !uncPrefix) folder.pop_back();
    ShowPath(folder);
    if (m_pState != nullptr) m_pState->strNetworkRoot = folder;
    if (n == 0) ShowPath(column.m_strFolder);
}

// The column windows stay, so the count does not shrink and OnColumnSelChange can refill them. A
// negative position counts as 0; one past the end does nothing.
void CNetworkExplorerWindow::ClearColumnsFrom(int position) {
    for (int i = std::max(0, position); i < GetColumnCount(); ++i) {
        CMacListBox& column = GetColumn(i);
        if (column.m_hWnd != nullptr) column.ResetContent();
        column.m_strSelectedPath.clear();
    }
}

// Moves the row by one slot of 122 pixels. A column that leaves is hidden without being moved, so
// it keeps its end slot and is in the right place when it comes back. The right branch checks no
// bound: a column must exist beyond the last one shown.
void CNetworkExplorerWindow::ScrollColumns(bool right) {
    int shift = 0;
    if (right) {
        ++m_nFirstShown;
        shift = -m_nColumnWidth;
        if (!m_btnLeft.IsWindowEnabled()) m_btnLeft.EnableWindow(TRUE);
        if (GetColumnCount() == m_nFirstShown + kShownColumns) m_btnRight.EnableWindow(FALSE);
        if (!m_btnRight.IsWindowVisible()) {
            m_btnLeft.ShowWindow(SW_SHOW);
            m_btnRight.ShowWindow(SW_SHOW);
        }
    } else {
        if (m_nFirstShown == 0) return;
        --m_nFirstShown;
        shift = m_nColumnWidth;
        if (!m_btnRight.IsWindowEnabled()) m_btnRight.EnableWindow(TRUE);
        if (m_nFirstShown == 0) {
            // A selection in column 4 can have opened column 5, which is out of view here, so the
            // right arrow has to stay. What columns 0 to 3 open is already in view.
            if (m_nLastColumn > 3) {
                m_btnLeft.EnableWindow(FALSE);
            } else {
                m_btnLeft.ShowWindow(SW_HIDE);
                m_btnRight.ShowWindow(SW_HIDE);
            }
            m_btnLeft.EnableWindow(FALSE);
        }
    }
    for (int i = 0; i < GetColumnCount(); ++i) {
        CMacListBox& column = GetColumn(i);
        if (i < m_nFirstShown || i >= m_nFirstShown + kShownColumns) {
            column.ShowList(SW_HIDE);
        } else if (column.GetStyle() & WS_VISIBLE) {
            CRect r;
            column.GetWindowRect(&r);
            ScreenToClient(&r);
            column.SetWindowPos(nullptr, r.left + shift, r.top, 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
        } else {
            column.ShowList(SW_SHOW);
        }
    }
    if (m_nLastColumn >= 0 && m_nLastColumn < GetColumnCount()) GetColumn(m_nLastColumn).SetFocus();
}

LRESULT CNetworkExplorerWindow::OnArrowButton(WPARAM, LPARAM lp) {
    auto* button = reinterpret_cast<CStaticBitmapButton*>(lp);
    if (button == &m_btnRight) ScrollColumns(true);
    else if (button == &m_btnLeft) ScrollColumns(false);
    return 1;
}

// Selects one name per column. The path must begin with the UNC prefix, since only the prefix's
// length is used: with a prefix of two backslashes, "\\srv\docs\" gives "srv" from 2 to 5, then
// "docs" from 6 to 10.
void CNetworkExplorerWindow::NavigateTo(std::string_view pathView, bool force) {
    // A copy, because the view may point into strNetworkRoot, which the walk overwrites.
    const std::string path(pathView);
    if (m_pState == nullptr || m_Columns.empty()) return;
    if (!force && (path.empty() || path == m_pState->strNetworkRoot)) return;
    const std::string prefix = m_pState->strUncPrefix;
    FillFolderList(&GetColumn(0), prefix, "*.*", false);
    std::size_t pos = prefix.size();
    for (int k = 0; k < GetColumnCount(); ++k) {
        // Opened folders are stored with a trailing backslash, so path needs one to match here.
        if (!force && m_pState->strNetworkRoot == path) break;
        const std::size_t end = pos <= path.size() ? path.find('\\', pos) : std::string::npos;
        // A name without a "\" after it is searched as the whole path, which ends the walk.
        const std::string name = end == std::string::npos ? path : path.substr(pos, end - pos);
        CMacListBox& column = GetColumn(k);
        const int found = name.empty() ? LB_ERR : column.FindStringExact(-1, name.c_str());
        if (found < 0) break;
        column.SetSel(-1, FALSE);
        column.SetSel(found, TRUE);
        column.EnsureItemVisible(found);
        // SendMessage returns only after OnColumnSelChange has handled the selection, so the next
        // pass can search the column it opened; a posted message would come too late.
        SendMessage(WM_COMMAND, MAKEWPARAM(column.GetDlgCtrlID(), LBN_SELCHANGE), reinterpret_cast<LPARAM>(column.m_hWnd));
        if (k + 1 >= GetColumnCount() || end == std::string::npos) break;
        pos = end + 1;
    }
    ShowPath(path);
}

}  // namespace korvane
