#pragma once
// A list view in report mode: rows of texts under column headings, with item data, selection
// and an optional small-image list. LVS_NOCOLUMNHEADER hides the headings, LVS_SINGLESEL allows
// one selected row, LVS_EX_FULLROWSELECT and LVS_EX_GRIDLINES change the look.

#include <string>

#include "framework/windows/Wnd.h"

namespace korvane {

class CImageList;

class CListCtrl : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int column);
    int GetColumnCount() const;
    // LVSCW_AUTOSIZE fits the contents, LVSCW_AUTOSIZE_USEHEADER the contents and heading.
    BOOL SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;

    // The new row's index (at most the row count), -1 on failure.
    int InsertItem(int item, const char* text, int image = -1);
    BOOL SetItemText(int item, int subItem, const char* text);
    std::string GetItemText(int item, int subItem) const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    // The next row after start (-1: from the first) with the LVNI_ flags, or -1.
    int GetNextItem(int start, int flags) const;
    UINT GetSelectedCount() const;
    BOOL EnsureVisible(int item, BOOL partialOk);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const;
    BOOL SetBkColor(COLORREF colour);
    BOOL SetTextColor(COLORREF colour);
    BOOL SetTextBkColor(COLORREF colour);
    CImageList* SetImageList(CImageList* images, int which);
};

}  // namespace korvane
