#pragma once
// A menu: items with ids, texts, check marks and submenus, shown as a popup at a point
// (TrackPopupMenu). Before a popup opens, its owner gets WM_INITMENUPOPUP to update the items;
// the chosen item's id is posted to the owner as WM_COMMAND (or returned with TPM_RETURNCMD).
// Owner-drawn items (MF_OWNERDRAW, with item data) are measured and drawn by the owner
// (WM_MEASUREITEM / WM_DRAWITEM, routed to the menu object's MeasureItem / DrawItem).
// Menu resources are tables of MENUTEMPLATEITEM: an MF_POPUP row opens a submenu whose rows
// follow it, and MF_END marks the last row of a level.

#include <functional>
#include <span>
#include <string>

#include "framework/windows/WinConstants.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CWnd;

struct MENUTEMPLATEITEM {
    UINT flags = 0;
    UINT id = 0;
    const char* text = nullptr;
};

inline constexpr UINT MIIM_STATE = 0x0001;
inline constexpr UINT MIIM_ID = 0x0002;
inline constexpr UINT MIIM_SUBMENU = 0x0004;
inline constexpr UINT MIIM_DATA = 0x0020;
inline constexpr UINT MIIM_STRING = 0x0040;
inline constexpr UINT MIIM_FTYPE = 0x0100;
inline constexpr UINT MFT_STRING = 0x0000;
inline constexpr UINT MFT_SEPARATOR = 0x0800;
inline constexpr UINT MFT_OWNERDRAW = 0x0100;

struct MENUITEMINFO {
    UINT cbSize = sizeof(MENUITEMINFO);
    UINT fMask = 0;
    UINT fType = 0;
    UINT fState = 0;
    UINT wID = 0;
    HMENU hSubMenu = nullptr;
    ULONG_PTR dwItemData = 0;
    char* dwTypeData = nullptr;
    UINT cch = 0;
};
using LPMENUITEMINFO = MENUITEMINFO*;

class CMenu {
public:
    CMenu();
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static CMenu* FromHandle(HMENU menu);
    static CMenu* FromHandlePermanent(HMENU menu);

    BOOL CreatePopupMenu();
    BOOL CreateMenu();
    BOOL LoadMenu(UINT id);
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();

    // With MF_POPUP, idOrPopup is the submenu's handle (the menu then owns it); with
    // MF_OWNERDRAW, text carries the item's data instead of a text.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, const char* text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, const char* text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, const char* text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags);
    UINT CheckMenuItem(UINT item, UINT check);
    UINT EnableMenuItem(UINT item, UINT enable);
    BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE);
    int GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    // MF_ state flags of the item, or 0xFFFFFFFF when there is none.
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuString(UINT item, std::string& text, UINT flags) const;
    CMenu* GetSubMenu(int position) const;
    BOOL GetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL byPosition = FALSE) const;
    BOOL SetMenuItemInfo(UINT item, const MENUITEMINFO* info, BOOL byPosition = FALSE);

    // Shows the menu at (x, y) on the screen until an item is chosen or it is dismissed.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
    BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, void* params);

    virtual void DrawItem(LPDRAWITEMSTRUCT dis);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);

    // Routing of owner-drawn menu items (CWnd's WM_DRAWITEM / WM_MEASUREITEM handling).
    static void DrawOwnerItem(LPDRAWITEMSTRUCT dis);
    static void MeasureOwnerItem(LPMEASUREITEMSTRUCT mis);

    // Tests choose from popups instead of a user: the chooser gets the menu and its owner
    // and answers the chosen id (0: dismissed). Null restores the real popups.
    using Chooser = std::function<UINT(CMenu& menu, CWnd* owner)>;
    static void SetChooser(Chooser chooser);
};

BOOL DestroyMenu(HMENU menu);

}  // namespace korvane
