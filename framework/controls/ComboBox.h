#pragma once
// A combo box: a drop-down list (CBS_DROPDOWNLIST) or an editable field with a list
// (CBS_DROPDOWN, CBS_SIMPLE), items with item data, sorted with CBS_SORT. A selection the
// user makes reports CBN_SELCHANGE (and CBN_SELENDOK); typing reports CBN_EDITCHANGE;
// opening and closing the list report CBN_DROPDOWN and CBN_CLOSEUP. The control is as high as
// its edit part; the height a template gives it is the height of its open list.

#include <string>

#include "framework/windows/Wnd.h"

namespace korvane {

class CComboBox : public CWnd {
public:
    virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    using CWnd::Create;

    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetLBText(int index, std::string& text) const;
    int GetLBTextLen(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int FindString(int startAfter, const char* text) const;
    int FindStringExact(int startAfter, const char* text) const;
    int SelectString(int startAfter, const char* text);
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const;
};

}  // namespace korvane
