#pragma once
// A list box: strings with item data, sorted (LBS_SORT, case-insensitive) or in insertion
// order, single, multiple (LBS_MULTIPLESEL) or extended (LBS_EXTENDEDSEL) selection, and
// owner-drawn rows of a fixed height (LBS_OWNERDRAWFIXED: the parent's WM_MEASUREITEM and
// WM_DRAWITEM reach MeasureItem and DrawItem). With LBS_NOTIFY it reports LBN_SELCHANGE
// when the user changes the selection and LBN_DBLCLK; with LBS_WANTKEYBOARDINPUT each key
// goes first to the parent as WM_VKEYTOITEM (VKeyToItem): -2 handled, -1 default, an index
// selects that item.

#include <string>

#include "framework/windows/Wnd.h"

namespace korvane {

class CListBox : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetText(int index, std::string& text) const;
    int GetTextLen(int index) const;
    int SetCurSel(int index);
    int GetCurSel() const;
    int SetSel(int index, BOOL select = TRUE);
    int GetSel(int index) const;
    int GetSelCount() const;
    int GetSelItems(int maximum, int* indexes) const;
    int SelItemRange(BOOL select, int first, int last);
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int SetItemDataPtr(int index, void* data) { return SetItemData(index, reinterpret_cast<DWORD_PTR>(data)); }
    void* GetItemDataPtr(int index) const { return reinterpret_cast<void*>(GetItemData(index)); }
    int GetTopIndex() const;
    // How wide the rows are, in pixels; wider than the window, a list with WS_HSCROLL scrolls
    // sideways.
    void SetHorizontalExtent(int extent);
    int GetHorizontalExtent() const;
    int SetTopIndex(int index);
    int GetItemRect(int index, LPRECT rect) const;
    int SetItemHeight(int index, UINT height);
    int GetItemHeight(int index) const;
    // The item nearest to point; outside is TRUE when the point is on no item.
    UINT ItemFromPoint(CPoint point, BOOL& outside) const;
    int FindString(int startAfter, const char* text) const;
    int FindStringExact(int startAfter, const char* text) const;
    int SelectString(int startAfter, const char* text);
    int SetCaretIndex(int index, BOOL scroll = TRUE);
    int GetCaretIndex() const;
    void SetAnchorIndex(int index);
    int GetAnchorIndex() const;

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
    virtual int VKeyToItem(UINT key, UINT caret);
    BOOL OnChildNotify(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
};

}  // namespace korvane
