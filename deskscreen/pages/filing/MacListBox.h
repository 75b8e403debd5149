#pragma once
// One column of a folder browser: an owner-drawn, sorted, multiple-selection list of a folder's
// entries with the skin's scroll bar beside it. It draws names without their extension, shortens
// them in the middle when too wide, colours the special rows ("#NEW#", "MIXES", "STORES", "---"),
// selects with clicks, Ctrl, Shift, a rubber band and the arrow and page keys, tells its owner
// every selection change, re-sorts itself on F5, and edits a name in place. What a name means is
// the owner's (a CFilingWnd); the list only reports.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "deskscreen/pages/filing/LabelEdit.h"
#include "deskscreen/pages/filing/ListItemData.h"
#include "deskscreen/pages/filing/MiddleEllipsis.h"
#include "deskscreen/widgets/ScrollWnd.h"
#include "framework/controls/ListBox.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CMacListBox : public CListBox {
public:
    // To the owner: an in-place edit ended (wParam a heap string it frees, or null; lParam the list).
    static constexpr UINT kEditDoneMessage = 0x600;
    // Posted to the owner on a double click: load the selected store.
    static constexpr UINT kFilingCommandMessage = 0x702;
    static constexpr UINT kScrollBarId = 100;
    static constexpr UINT kEditId = 10;
    static constexpr int kItemHeight = 12;
    static constexpr int kScrollBarWidth = 11;
    static constexpr COLORREF kDisabledBack = RGB(232, 238, 246);
    static constexpr COLORREF kFileColour = RGB(0, 114, 168);
    static constexpr COLORREF kCutColour = RGB(200, 200, 200);
    static constexpr COLORREF kFocusHighlight = RGB(0, 255, 0);
    static constexpr COLORREF kUnfocusedHighlight = RGB(210, 220, 230);

    CMacListBox();
    ~CMacListBox() override;

    // The owner's styles plus the list's own (notify, sorted, owner-drawn, strings, keys,
    // multiple selection).
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) override;
    using CListBox::Create;

    virtual void ShowList(int showCommand);
    virtual int AddItem(std::string_view text, int folderFlag);
    virtual int InsertItem(int index, std::string_view text, int folderFlag);

    void StartLabelEdit(int item);
    BOOL EndLabelEdit(BOOL accept);
    void EnsureItemVisible(int item);
    CRect GetItemTextRect(int item) const;
    // The folder followed by the current item's text; "" without a current item.
    std::string GetSelectedPath() const;
    void OnEscape() {}
    ListItemData* GetListItemData(int item) const;
    std::string GetItemText(int item) const;
    std::vector<int> GetSelectedItems() const;

    // The measure the shortening uses (the list's font when none is set): tests give their own.
    void SetTextMeasure(TextMeasure measure) { m_Measure = std::move(measure); }
    // The name as the list draws it: without its extension, shortened to fit the client width.
    std::string DisplayName(int item) const;
    CScrollWnd& GetScrollBar() { return m_ScrollBar; }
    CLabelEdit* GetEdit() const { return m_pEdit.get(); }
    int GetPage() const { return m_nPage; }
    int GetTop() const { return m_nTop; }
    int GetAnchor() const { return m_nAnchor; }
    int GetLastItem() const { return m_nLastItem; }
    int GetEditedItem() const { return m_nEditedItem; }
    BOOL IsBandActive() const { return m_bBand; }

    // Set by the owner (the filing windows read and write them).
    std::string m_strSelectedPath;
    std::string m_strFolder;
    int m_nListKind = 0;
    int m_nColumnPosition = -1;
    int m_nShowSelectionUnfocused = 1;
    int m_nRenaming = 1;
    int m_nCurrentItem = -1;
    CRect m_rcBand;

    void DrawItem(LPDRAWITEMSTRUCT dis) override;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override;
    int VKeyToItem(UINT key, UINT caret) override;

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnKillFocus(CWnd* newWnd);
    BOOL OnDblClk();
    LRESULT OnEndLabelEdit(WPARAM wp, LPARAM lp);

    DECLARE_MESSAGE_MAP()

private:
    void OnButtonDown(UINT msg, UINT flags, CPoint point);
    void OnDragMove(UINT flags, CPoint point);
    void SelectItem(int item, bool ctrl, bool shift);
    void Deselect(int first, int last);
    void NotifySelection(int item, bool shift);
    void NotifyOwner(UINT code);
    void SelectInBand();
    void Resort();
    void UpdateScrollRange();
    void FollowTopIndex(int index);
    void FreeItemData(int item);
    void FreeAllItemData();
    void PlaceScrollBar(int listWidth);
    int Measure(std::string_view text) const;

    CScrollWnd m_ScrollBar;
    int m_nScrollBarWidth = kScrollBarWidth;
    CRect m_rcClient;
    CFont m_Font;
    int m_nFirstIndex = 0;
    int m_nLastIndex = 0;
    int m_nPage = 0;
    int m_nHighestTop = 0;
    int m_nTop = 0;
    int m_nAnchor = -1;
    int m_nLastItem = -1;
    CRect m_rcBandRect;
    bool m_bBand = false;
    bool m_bEndingEdit = false;
    std::unique_ptr<CLabelEdit> m_pEdit;
    std::unique_ptr<CLabelEdit> m_pRetiredEdit;
    CPoint m_ptLastMouse;
    int m_nEditedItem = -1;
    TextMeasure m_Measure;
};

}  // namespace korvane
