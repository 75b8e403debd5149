/*
 * Keeps the text of each menu item in a heap string owned by m_texts and stores that string's
 * address as the item's data. AppendMenu and InsertMenu let the base class make the item and then
 * convert it in MakeOwnerDrawn; MeasureItem and DrawItem later read the string back through the
 * item data. The strings must therefore live as long as the menu can still be drawn. Tracking,
 * detaching and destroying release them all, so a menu that has been tracked has no labels left
 * for a second showing.
 */
#include "deskscreen/widgets/KorvaneMenu.h"

#include <algorithm>
#include <cstring>

#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/windows/WinApp.h"
#include "framework/windows/Wnd.h"

namespace korvane {

CKorvaneMenu::CKorvaneMenu() {
    LOGFONT lf{};
    lf.lfHeight = 12;
    lf.lfWeight = FW_NORMAL;
    std::strncpy(lf.lfFaceName, "Tahoma", sizeof lf.lfFaceName - 1);
    m_font.CreateFontIndirect(&lf);
}

CKorvaneMenu::~CKorvaneMenu() { m_font.DeleteObject(); }

void CKorvaneMenu::MakeOwnerDrawn(UINT position, UINT flags, UINT id, const char* text) {
    // The item as the plain call made it, turned owner-drawn with a copy of its text.
    const bool separator = (flags & MF_SEPARATOR) != 0;
    const UINT itemId = separator ? 0 : id;
    // The existing state, such as greyed or checked, is carried over because MIIM_STATE below
    // would otherwise reset it. The two type bits are masked out, as they belong in fType.
    const UINT state = GetMenuState(position, MF_BYPOSITION) & ~(MF_OWNERDRAW | MF_SEPARATOR);
    // A separator or a null text gets an empty string, so the item data points at a real string
    // until it is freed.
    auto copy = std::make_unique<std::string>(separator || text == nullptr ? "" : text);
    const auto data = reinterpret_cast<UINT_PTR>(copy.get());
    MENUITEMINFO info;
    info.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_STATE;
    info.fType = MFT_OWNERDRAW | (separator ? MFT_SEPARATOR : 0);
    info.fState = state;
    info.dwItemData = data;
    SetMenuItemInfo(position, &info, TRUE);
    (void)itemId;
    // Moving the unique_ptr into the vector leaves the string where it is, so the address in the
    // item data stays valid even when the vector grows.
    m_texts.push_back(std::move(copy));
}

BOOL CKorvaneMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
    const BOOL result = CMenu::AppendMenu(flags, id, text);
    if (result) MakeOwnerDrawn(static_cast<UINT>(GetMenuItemCount() - 1), flags, static_cast<UINT>(id), text);
    return result;
}

BOOL CKorvaneMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, const char* text) {
    const BOOL result = CMenu::InsertMenu(position, flags, id, text);
    if (!result) return result;
    UINT at = position;
    if (!(flags & MF_BYPOSITION)) {
        // By command: find where the new item landed.
        for (int i = 0; i < GetMenuItemCount(); ++i)
            if (GetMenuItemID(i) == static_cast<UINT>(id)) at = static_cast<UINT>(i);
    } else if (position >= static_cast<UINT>(GetMenuItemCount())) {
        // A position past the end appends. With three items and position 10 the count is now 4, so
        // the new item is at 3.
        at = static_cast<UINT>(GetMenuItemCount() - 1);
    }
    MakeOwnerDrawn(at, flags, static_cast<UINT>(id), text);
    return result;
}

// Matches by address, not by content, so two items with equal labels are freed separately. A null
// pointer matches nothing.
void CKorvaneMenu::FreeText(const std::string* text) {
    std::erase_if(m_texts, [&](const std::unique_ptr<std::string>& t) { return t.get() == text; });
}

void CKorvaneMenu::FreeAllTexts() {
    for (int i = 0; i < GetMenuItemCount(); ++i) {
        MENUITEMINFO info;
        info.fMask = MIIM_DATA;
        if (GetMenuItemInfo(static_cast<UINT>(i), &info, TRUE)) {
            FreeText(reinterpret_cast<const std::string*>(info.dwItemData));
            // Clearing the item data leaves no pointer to a freed string; DrawItem and MeasureItem
            // read zero as an empty label.
            info.dwItemData = 0;
            SetMenuItemInfo(static_cast<UINT>(i), &info, TRUE);
        }
    }
    m_texts.clear();
}

BOOL CKorvaneMenu::DeleteMenu(UINT position, UINT flags) {
    MENUITEMINFO info;
    info.fMask = MIIM_DATA;
    // The text is released first, because its address can be read only while the item still
    // exists.
    if (GetMenuItemInfo(position, &info, (flags & MF_BYPOSITION) != 0))
        FreeText(reinterpret_cast<const std::string*>(info.dwItemData));
    return CMenu::DeleteMenu(position, flags);
}

HMENU CKorvaneMenu::Detach() {
    FreeAllTexts();
    return CMenu::Detach();
}

BOOL CKorvaneMenu::DestroyMenu() {
    FreeAllTexts();
    return CMenu::DestroyMenu();
}

BOOL CKorvaneMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
    // The call returns once the menu has closed, so the drawing that needs the texts is over when
    // they are freed.
    const BOOL result = CMenu::TrackPopupMenu(flags, x, y, owner, rect);
    FreeAllTexts();
    return result;
}

BOOL CKorvaneMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, void* params) {
    const BOOL result = CMenu::TrackPopupMenuEx(flags, x, y, owner, params);
    FreeAllTexts();
    return result;
}

void CKorvaneMenu::DrawItem(LPDRAWITEMSTRUCT dis) {
    CDC* target = CDC::FromHandle(dis->hDC);
    const CRect item = dis->rcItem;
    const auto* text = reinterpret_cast<const std::string*>(dis->itemData);
    const std::string label = text != nullptr ? *text : std::string();
    CDC memory;
    memory.CreateCompatibleDC(target);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(target, item.Width(), item.Height());
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    const CRect local(0, 0, item.Width(), item.Height());
    memory.FillSolidRect(&local, RGB(207, 232, 255));
    CFont* oldFont = memory.SelectObject(&m_font);
    // An empty label together with id 0 marks a separator; an item with an id but no text still
    // takes this branch and gets its background and highlight.
    if (!label.empty() || dis->itemID != 0) {
        memory.SetBkMode(TRANSPARENT);
        const bool selected = (dis->itemState & ODS_SELECTED) != 0;
        const bool greyed = (dis->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
        if (selected && !greyed && (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
            memory.FillSolidRect(&local, RGB(236, 246, 255));
        memory.SetTextColor(greyed ? RGB(150, 180, 200) : RGB(0, 0, 0));
        CRect textRect = local;
        textRect.DeflateRect(2, 0, 2, 0);
        memory.DrawText(label, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP);
    } else {
        CRect line = local;
        // In the 4 pixel height MeasureItem gives a separator, the inset leaves two rows, one dark
        // and one light, which look like an engraved line.
        line.DeflateRect(2, 1, 2, 1);
        memory.Draw3dRect(&line, RGB(122, 165, 206), RGB(236, 246, 255));
    }
    target->BitBlt(item.left, item.top, item.Width(), item.Height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(oldFont);
    memory.SelectObject(oldBitmap);
    memory.DeleteDC();
}

void CKorvaneMenu::MeasureItem(LPMEASUREITEMSTRUCT mis) {
    const auto* text = reinterpret_cast<const std::string*>(mis->itemData);
    const std::string label = text != nullptr ? *text : std::string();
    if (label.empty() && mis->itemID == 0) {
        mis->itemHeight = 4;
        return;
    }
    if (label.empty()) {
        mis->itemWidth = 4;
        return;
    }
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont* old = dc.SelectObject(&m_font);
    const CSize extent = dc.GetTextExtent(label);
    dc.SelectObject(old);
    dc.DeleteDC();
    // The extra 4 matches the 2 pixel inset on each side in DrawItem, and the font must be the
    // same one used there. A label measuring 50 by 13 gives an item of 54 by 15.
    mis->itemWidth = static_cast<UINT>(extent.cx + 4);
    mis->itemHeight = static_cast<UINT>(extent.cy + 2);
}

}  // namespace korvane
