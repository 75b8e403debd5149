/*
 * Keeps menus as trees of plain data and builds Qt menus from them only while a popup is on
 * screen. An HMENU points to a MenuData, whose items own their submenus; a CMenu attaches to one
 * and frees the tree when destroyed. TrackPopupMenu tells the owner window, runs the popup or an
 * installed chooser, then returns the chosen id or posts WM_COMMAND. Owner-drawn items are
 * measured while the Qt menu is filled and painted by a proxy style, both through messages to the
 * owner window. The item lists have no lock of their own.
 */
#include "framework/windows/Menu.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/drawing/DC.h"
#include "framework/windows/GuiThread.h"
#include "framework/windows/MessageRouter.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Wnd.h"

namespace korvane {

namespace detail {
// A command uses id, a submenu item uses popup, and an owner-drawn item keeps the caller's value
// in data instead of a text. The popup belongs to the item: FreeMenu frees it with the parent.
struct MenuItem {
    UINT id = 0;
    UINT flags = 0;
    std::string text;
    ULONG_PTR data = 0;
    HMENU popup = nullptr;
};
struct MenuData {
    std::vector<MenuItem> items;
    CMenu* permanent = nullptr;
    std::unique_ptr<CMenu> wrapper;
};
}  // namespace detail

namespace {

using detail::MenuData;
using detail::MenuItem;

// The state bits that GetMenuItemInfo reports and SetMenuItemInfo replaces as one group.
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT;
// First character of an owner-drawn action's text. The style sees only an item's text, so the text
// has to carry the way back to the item.
constexpr char kOwnerDrawMarker = '\x01';

// Guards g_chooser and the creation of wrappers, not the menus' contents.
std::mutex g_menuMutex;
CMenu::Chooser g_chooser;
// The menu TrackPopupMenu is showing, null otherwise. MeasureOwnerItem searches it because a
// measure request names only an item id.
HMENU g_tracking = nullptr;

class MenuWrapper final : public CMenu {
public:
    explicit MenuWrapper(HMENU menu) { m_hMenu = menu; }
    // Clears the handle before ~CMenu runs, which would otherwise destroy the menu that is just
    // deleting this wrapper.
    ~MenuWrapper() override { m_hMenu = nullptr; }
};

// Frees the submenus first. An attached CMenu loses its handle here, so its destructor does not
// free the menu a second time. Deleting the data also ends the wrapper, and pointers from
// FromHandle with it.
void FreeMenu(HMENU menu) {
    if (menu == nullptr) return;
    for (auto& item : menu->items) FreeMenu(item.popup);
    if (menu->permanent != nullptr) menu->permanent->m_hMenu = nullptr;
    delete menu;
}

struct Found {
    HMENU menu = nullptr;
    std::size_t index = 0;
};

// By position looks in this menu only. By command, the default when MF_BYPOSITION is absent,
// searches depth first through the submenus and returns the first match with the menu that holds
// it. Submenu items never match an id.
Found FindItem(HMENU menu, UINT item, UINT flags) {
    if (menu == nullptr) return {};
    if (flags & MF_BYPOSITION) return item < menu->items.size() ? Found{menu, item} : Found{};
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& m = menu->items[i];
        if (!(m.flags & MF_POPUP) && m.id == item) return {menu, i};
        if (m.popup != nullptr)
            if (Found inner = FindItem(m.popup, item, flags); inner.menu != nullptr) return inner;
    }
    return {};
}

// The arguments change meaning with the flags: idOrPopup is a menu handle under MF_POPUP, and text
// is the caller's item data under MF_OWNERDRAW. The mask drops flags that only steer the call,
// such as MF_BYPOSITION.
MenuItem MakeItem(UINT flags, UINT_PTR idOrPopup, const char* text) {
    MenuItem item;
    item.flags = flags & (kStateFlags | MF_SEPARATOR | MF_OWNERDRAW | MF_POPUP);
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    else
        item.id = static_cast<UINT>(idOrPopup);
    if (flags & MF_OWNERDRAW)
        item.data = reinterpret_cast<ULONG_PTR>(text);
    else if (text != nullptr && !(flags & MF_SEPARATOR))
        item.text = text;
    return item;
}

// The table lists a submenu's rows right after its own row, and MF_END marks the last row of a
// level. For File (popup), Open, Exit (end), Help (end), the File row recurses, takes Open and
// Exit, and returns at Help, which closes the top level. The return value is the first row not
// used.
const MENUTEMPLATEITEM* BuildFromTable(HMENU menu, const MENUTEMPLATEITEM* row, const MENUTEMPLATEITEM* end) {
    while (row < end) {
        const MENUTEMPLATEITEM& r = *row++;
        MenuItem item;
        item.flags = r.flags & (kStateFlags | MF_SEPARATOR | MF_POPUP);
        item.text = r.text != nullptr ? r.text : "";
        item.id = r.id;
        if (r.flags & MF_POPUP) {
            item.popup = new MenuData;
            row = BuildFromTable(item.popup, row, end);
        }
        menu->items.push_back(std::move(item));
        // Tests the row that opened this turn, not the submenu's last row, so a submenu can itself
        // be the last item of its level.
        if (r.flags & MF_END) break;
    }
    return row;
}

// Draws owner-drawn items through their owner window, and sizes them as it measured them.
class OwnerDrawStyle final : public QProxyStyle {
public:
    // Holds a menu and an index rather than an item pointer, which would dangle when the item
    // vector grows.
    struct Entry {
        HMENU menu;
        std::size_t index;
        QSize size;
    };
    HWND owner = nullptr;
    std::vector<Entry> entries;

    QString Marker(std::size_t n) const { return QString(QChar(kOwnerDrawMarker)) + QString::number(n); }

    // Undoes Marker: the marker character followed by "12" gives entry 12. Ordinary texts give
    // null, and the style then falls back to Qt's drawing and sizing.
    const Entry* EntryOf(const QString& text) const {
        if (text.isEmpty() || text[0] != QChar(kOwnerDrawMarker)) return nullptr;
        bool ok = false;
        const auto n = text.mid(1).toULongLong(&ok);
        return ok && n < entries.size() ? &entries[n] : nullptr;
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        if (type == CT_MenuItem)
            if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
                if (const Entry* e = EntryOf(mi->text)) return e->size;
        // Reached by every item that is not owner-drawn; measured items use the owner's size
        // without the style's margins.
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_MenuItem)
            if (const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option))
                if (const Entry* e = EntryOf(mi->text)) {
                    const MenuItem& item = e->menu->items[e->index];
                    auto dc = detail::MakePainterDC(painter, owner);
                    DRAWITEMSTRUCT dis;
                    dis.CtlType = ODT_MENU;
                    dis.itemID = item.id;
                    dis.itemAction = ODA_DRAWENTIRE;
                    if (mi->state & State_Selected) dis.itemState |= ODS_SELECTED;
                    if (!(mi->state & State_Enabled)) dis.itemState |= ODS_GRAYED | ODS_DISABLED;
                    if (item.flags & MF_CHECKED) dis.itemState |= ODS_CHECKED;
                    // For menu items this field carries the menu handle, which DrawOwnerItem casts
                    // back.
                    dis.hwndItem = reinterpret_cast<HWND>(e->menu);
                    dis.hDC = dc.get();
                    const QRect r = mi->rect;
                    // RECT's right and bottom lie one past the last pixel, while QRect::right() is
                    // the last pixel itself: left 0 and width 100 must give 100, not 99.
                    dis.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
                    dis.itemData = item.data;
                    detail::MessageRouter::Call(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
                    // Leaves before the default drawing, which would paint the marker text over
                    // the item.
                    return;
                }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

void Fill(QMenu* qmenu, HMENU menu, HWND owner, OwnerDrawStyle* style, std::map<QAction*, UINT>& ids,
          std::vector<std::unique_ptr<QMenu>>& submenus, int positionInParent);

// Rebuilds a submenu just before it shows, because the WM_INITMENUPOPUP handler may have changed
// its items. Entries in the style are only appended, so earlier markers keep their numbers.
void Refresh(QMenu* qmenu, HMENU menu, HWND owner, OwnerDrawStyle* style, std::map<QAction*, UINT>& ids,
             std::vector<std::unique_ptr<QMenu>>& submenus) {
    qmenu->clear();
    Fill(qmenu, menu, owner, style, ids, submenus, -1);
}

// Besides the actions it fills three collections that must outlive the Qt menu: the style's
// entries, the action-to-id map, and the submenus it creates. Separators and submenu items get no
// id, so they can never be the chosen command.
void Fill(QMenu* qmenu, HMENU menu, HWND owner, OwnerDrawStyle* style, std::map<QAction*, UINT>& ids,
          std::vector<std::unique_ptr<QMenu>>& submenus, int) {
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& item = menu->items[i];
        const bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
        if (item.flags & MF_OWNERDRAW) {
            MEASUREITEMSTRUCT mis;
            mis.CtlType = ODT_MENU;
            mis.itemID = item.id;
            mis.itemData = item.data;
            // The height used when the owner leaves the field alone.
            mis.itemHeight = 16;
            // Sent while g_tracking is set, which lets the owner find the item's menu through
            // MeasureOwnerItem.
            detail::MessageRouter::Call(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            style->entries.push_back({menu, i, QSize(static_cast<int>(mis.itemWidth), static_cast<int>(mis.itemHeight))});
            QAction* action = qmenu->addAction(style->Marker(style->entries.size() - 1));
            action->setEnabled(enabled);
            ids[action] = item.id;
            continue;
        }
        if (item.flags & MF_SEPARATOR) {
            qmenu->addSeparator();
            continue;
        }
        if (item.popup != nullptr) {
            auto sub = std::make_unique<QMenu>(QString::fromStdString(item.text));
            // Qt does not pass a widget's style on to other menus, so each submenu needs it set.
            sub->setStyle(style);
            QMenu* raw = sub.get();
            const HMENU subMenu = item.popup;
            const auto position = static_cast<DWORD>(i);
            // ids and submenus are captured by reference; they are locals of RunPopup and stay
            // alive until its exec has returned.
            QObject::connect(raw, &QMenu::aboutToShow, raw, [raw, subMenu, owner, style, &ids, &submenus, position] {
                detail::MessageRouter::Call(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(subMenu), MAKELPARAM(position, 0));
                Refresh(raw, subMenu, owner, style, ids, submenus);
            });
            Fill(raw, subMenu, owner, style, ids, submenus, static_cast<int>(i));
            QAction* action = qmenu->addMenu(raw);
            action->setEnabled(enabled);
            // QMenu::addMenu does not take ownership of the submenu, so it is kept here until the
            // popup is over.
            submenus.push_back(std::move(sub));
            continue;
        }
        QAction* action = qmenu->addAction(QString::fromStdString(item.text));
        action->setEnabled(enabled);
        if (item.flags & MF_CHECKED) {
            // Qt ignores setChecked on an action that is not checkable.
            action->setCheckable(true);
            action->setChecked(true);
        }
        if (item.flags & MF_DEFAULT) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
        ids[action] = item.id;
    }
}

// Shows the menu and blocks in Qt's nested event loop until it closes. Returns the chosen id, or 0
// when it was dismissed. The style is declared first so that it is destroyed after the menus that
// use it.
UINT RunPopup(HMENU menu, int x, int y, UINT flags, HWND owner) {
    OwnerDrawStyle style;
    style.owner = owner;
    std::map<QAction*, UINT> ids;
    std::vector<std::unique_ptr<QMenu>> submenus;
    QMenu popup;
    popup.setStyle(&style);
    Fill(&popup, menu, owner, &style, ids, submenus, -1);
    // Asked after Fill, as the size depends on the items. With x = 300 and a width of 120, right
    // alignment starts the menu at 180 and centre alignment at 240.
    const QSize size = popup.sizeHint();
    QPoint at(x, y);
    if (flags & TPM_RIGHTALIGN) at.rx() -= size.width();
    else if (flags & TPM_CENTERALIGN) at.rx() -= size.width() / 2;
    if (flags & TPM_BOTTOMALIGN) at.ry() -= size.height();
    else if (flags & TPM_VCENTERALIGN) at.ry() -= size.height() / 2;
    QAction* chosen = popup.exec(at);
    // A dismissed popup returns a null action, which is not in the map.
    auto it = ids.find(chosen);
    const UINT id = it == ids.end() ? 0 : it->second;
    // Detaches the local style from the menus before it goes out of scope.
    for (auto& sub : submenus) sub->setStyle(nullptr);
    popup.setStyle(nullptr);
    return id;
}

// Like FindItem by command, but only the menu holding the id is wanted. Items without a submenu
// pass null, which ends the recursion.
HMENU FindContaining(HMENU menu, UINT id) {
    if (menu == nullptr) return nullptr;
    for (const auto& item : menu->items) {
        if (!(item.flags & MF_POPUP) && item.id == id) return menu;
        if (HMENU inner = FindContaining(item.popup, id)) return inner;
    }
    return nullptr;
}

}  // namespace

CMenu::CMenu() = default;

// An attached menu is freed with the object; call Detach first to keep it.
CMenu::~CMenu() {
    if (m_hMenu != nullptr) DestroyMenu();
}

// Prefers the attached CMenu and otherwise returns one wrapper per menu, made on first use. The
// menu owns it: the caller must not delete it or keep it after the menu is destroyed.
CMenu* CMenu::FromHandle(HMENU menu) {
    if (menu == nullptr) return nullptr;
    if (menu->permanent != nullptr) return menu->permanent;
    std::lock_guard lock(g_menuMutex);
    if (!menu->wrapper) menu->wrapper = std::make_unique<MenuWrapper>(menu);
    return menu->wrapper.get();
}

CMenu* CMenu::FromHandlePermanent(HMENU menu) { return menu != nullptr ? menu->permanent : nullptr; }

BOOL CMenu::CreatePopupMenu() { return Attach(new MenuData); }
BOOL CMenu::CreateMenu() { return Attach(new MenuData); }

BOOL CMenu::LoadMenu(UINT id) {
    const auto table = CResources::Menu(id);
    if (table.empty()) return FALSE;
    auto* menu = new MenuData;
    BuildFromTable(menu, table.data(), table.data() + table.size());
    return Attach(menu);
}

BOOL CMenu::DestroyMenu() {
    if (m_hMenu == nullptr) return FALSE;
    // Detaching first leaves this object empty before the tree is freed.
    HMENU menu = Detach();
    FreeMenu(menu);
    return TRUE;
}

BOOL CMenu::Attach(HMENU menu) {
    // An object holds one menu at a time; attaching over an existing one is refused rather than
    // freeing it.
    if (menu == nullptr || m_hMenu != nullptr) return FALSE;
    m_hMenu = menu;
    menu->permanent = this;
    return TRUE;
}

// Hands ownership to the caller. A wrapper is not the permanent object, so the check keeps it from
// cutting another CMenu's link.
HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    if (menu != nullptr && menu->permanent == this) menu->permanent = nullptr;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, const char* text) {
    if (m_hMenu == nullptr) return FALSE;
    m_hMenu->items.push_back(MakeItem(flags, idOrPopup, text));
    return TRUE;
}

// By command, position is an item id: the new item goes before that item, in whichever submenu
// holds it, and the call fails if there is none. By position, an index past the end or 0xFFFFFFFF
// appends.
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, const char* text) {
    if (m_hMenu == nullptr) return FALSE;
    auto& items = m_hMenu->items;
    std::size_t at = items.size();
    if (flags & MF_BYPOSITION) {
        if (position != 0xFFFFFFFF && position < items.size()) at = position;
    } else {
        const Found f = FindItem(m_hMenu, position, flags);
        if (f.menu == nullptr) return FALSE;
        f.menu->items.insert(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index), MakeItem(flags, idOrPopup, text));
        return TRUE;
    }
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), MakeItem(flags, idOrPopup, text));
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup, const char* text) {
    const Found f = FindItem(m_hMenu, position, flags);
    if (f.menu == nullptr) return FALSE;
    MenuItem& item = f.menu->items[f.index];
    // The whole item is replaced, so a check mark or grey state not repeated in flags is lost.
    MenuItem replacement = MakeItem(flags, idOrPopup, text);
    // The old submenu is freed unless the caller passes the same handle back in.
    if (item.popup != nullptr && item.popup != replacement.popup) FreeMenu(item.popup);
    item = std::move(replacement);
    return TRUE;
}

// Frees the item's submenu as well; RemoveMenu keeps it.
BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    const Found f = FindItem(m_hMenu, position, flags);
    if (f.menu == nullptr) return FALSE;
    FreeMenu(f.menu->items[f.index].popup);
    f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
    return TRUE;
}

// A removed submenu is not freed: from here on it belongs to whoever holds its handle.
BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    const Found f = FindItem(m_hMenu, position, flags);
    if (f.menu == nullptr) return FALSE;
    f.menu->items.erase(f.menu->items.begin() + static_cast<std::ptrdiff_t>(f.index));
    return TRUE;
}

// check carries both the lookup mode and the new mark. Returns the old mark, or 0xFFFFFFFF when
// the item is not found.
UINT CMenu::CheckMenuItem(UINT item, UINT check) {
    const Found f = FindItem(m_hMenu, item, check);
    if (f.menu == nullptr) return 0xFFFFFFFF;
    UINT& flags = f.menu->items[f.index].flags;
    const UINT previous = flags & MF_CHECKED;
    flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    const Found f = FindItem(m_hMenu, item, enable);
    if (f.menu == nullptr) return 0xFFFFFFFF;
    UINT& flags = f.menu->items[f.index].flags;
    const UINT previous = flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is 0, so passing it alone clears both bits and enables the item.
    flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition) {
    if (m_hMenu == nullptr) return FALSE;
    // Clears the old default in this menu only, before the lookup, so it is gone even when the new
    // item is not found. 0xFFFFFFFF asks for no default at all.
    for (auto& i : m_hMenu->items) i.flags &= ~MF_DEFAULT;
    if (item == 0xFFFFFFFF) return TRUE;
    const Found f = FindItem(m_hMenu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (f.menu == nullptr) return FALSE;
    f.menu->items[f.index].flags |= MF_DEFAULT;
    return TRUE;
}

int CMenu::GetMenuItemCount() const { return m_hMenu == nullptr ? -1 : static_cast<int>(m_hMenu->items.size()); }

// 0 stands for a bad position, 0xFFFFFFFF for an item that opens a submenu.
UINT CMenu::GetMenuItemID(int position) const {
    if (m_hMenu == nullptr || position < 0 || position >= static_cast<int>(m_hMenu->items.size())) return 0;
    const MenuItem& item = m_hMenu->items[static_cast<std::size_t>(position)];
    return item.popup != nullptr ? 0xFFFFFFFF : item.id;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    const Found f = FindItem(m_hMenu, item, flags);
    if (f.menu == nullptr) return 0xFFFFFFFF;
    const MenuItem& m = f.menu->items[f.index];
    UINT state = m.flags & (kStateFlags | MF_SEPARATOR | MF_OWNERDRAW | MF_POPUP);
    // A submenu's item count goes into bits 8 to 15: three items add 0x300.
    if (m.popup != nullptr) state |= (static_cast<UINT>(m.popup->items.size()) & 0xFF) << 8;
    return state;
}

int CMenu::GetMenuString(UINT item, std::string& text, UINT flags) const {
    const Found f = FindItem(m_hMenu, item, flags);
    // Cleared before the lookup result is tested, so a failed call leaves no old text behind.
    text.clear();
    if (f.menu == nullptr) return 0;
    const MenuItem& m = f.menu->items[f.index];
    if (!(m.flags & MF_OWNERDRAW)) text = m.text;
    return static_cast<int>(text.size());
}

CMenu* CMenu::GetSubMenu(int position) const {
    if (m_hMenu == nullptr || position < 0 || position >= static_cast<int>(m_hMenu->items.size())) return nullptr;
    return FromHandle(m_hMenu->items[static_cast<std::size_t>(position)].popup);
}

BOOL CMenu::GetMenuItemInfo(UINT item, LPMENUITEMINFO info, BOOL byPosition) const {
    if (info == nullptr) return FALSE;
    const Found f = FindItem(m_hMenu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (f.menu == nullptr) return FALSE;
    const MenuItem& m = f.menu->items[f.index];
    if (info->fMask & MIIM_STATE) info->fState = m.flags & kStateFlags;
    if (info->fMask & MIIM_ID) info->wID = m.id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = m.popup;
    if (info->fMask & MIIM_DATA) info->dwItemData = m.data;
    if (info->fMask & MIIM_FTYPE) info->fType = m.flags & (MF_SEPARATOR | MF_OWNERDRAW);
    if (info->fMask & MIIM_STRING) {
        // cch is the buffer size on entry and the full text length on return. "Open" with cch = 3
        // copies "Op" plus the terminator and reports 4. Testing for 0 keeps cch - 1 from
        // wrapping, and a null buffer just asks for the length.
        if (info->dwTypeData != nullptr && info->cch > 0) {
            const std::size_t n = std::min<std::size_t>(m.text.size(), info->cch - 1);
            std::memcpy(info->dwTypeData, m.text.data(), n);
            info->dwTypeData[n] = '\0';
        }
        info->cch = static_cast<UINT>(m.text.size());
    }
    return TRUE;
}

// Changes only the parts named in fMask; a submenu handle is not among them. The state bits are
// replaced as a group, so a caller changing one must pass the others too.
BOOL CMenu::SetMenuItemInfo(UINT item, const MENUITEMINFO* info, BOOL byPosition) {
    if (info == nullptr) return FALSE;
    const Found f = FindItem(m_hMenu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (f.menu == nullptr) return FALSE;
    MenuItem& m = f.menu->items[f.index];
    if (info->fMask & MIIM_STATE) m.flags = (m.flags & ~kStateFlags) | (info->fState & kStateFlags);
    if (info->fMask & MIIM_ID) m.id = info->wID;
    if (info->fMask & MIIM_DATA) m.data = info->dwItemData;
    if (info->fMask & MIIM_FTYPE) m.flags = (m.flags & ~(MF_SEPARATOR | MF_OWNERDRAW)) | (info->fType & (MF_SEPARATOR | MF_OWNERDRAW));
    if ((info->fMask & MIIM_STRING) && info->dwTypeData != nullptr) m.text = info->dwTypeData;
    return TRUE;
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT) {
    if (m_hMenu == nullptr) return FALSE;
    const HWND ownerHwnd = owner != nullptr ? owner->m_hWnd : nullptr;
    const UINT id = CGuiThread::Call([&]() -> UINT {
        // Sent before the menu is built, so the owner can still add, check or grey items.
        if (!(flags & TPM_NONOTIFY))
            detail::MessageRouter::Call(ownerHwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m_hMenu), 0);
        Chooser chooser;
        {
            // The chooser is copied and then called outside the lock: it may call FromHandle or
            // SetChooser, which take the same mutex.
            std::lock_guard lock(g_menuMutex);
            chooser = g_chooser;
        }
        // The previous value is put back afterwards, so a popup opened from within another leaves
        // the outer one tracked.
        const HMENU previous = std::exchange(g_tracking, m_hMenu);
        const UINT chosen = chooser ? chooser(*this, owner) : RunPopup(m_hMenu, x, y, flags, ownerHwnd);
        g_tracking = previous;
        return chosen;
    });
    // With TPM_RETURNCMD the id is the answer and no command is sent, 0 meaning nothing was
    // chosen. Otherwise WM_COMMAND is posted, so it is handled after this call instead of inside
    // it.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
    if (id != 0 && !(flags & TPM_NONOTIFY) && ownerHwnd != nullptr) PostMessage(ownerHwnd, WM_COMMAND, id, 0);
    return TRUE;
}

BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, void*) { return TrackPopupMenu(flags, x, y, owner); }

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}
void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}

void CMenu::DrawOwnerItem(LPDRAWITEMSTRUCT dis) {
    if (dis == nullptr) return;
    auto menu = reinterpret_cast<HMENU>(dis->hwndItem);
    // Only an attached CMenu can have its own DrawItem override, so a menu without one draws
    // nothing here.
    if (CMenu* m = FromHandlePermanent(menu)) m->DrawItem(dis);
}

void CMenu::MeasureOwnerItem(LPMEASUREITEMSTRUCT mis) {
    if (mis == nullptr) return;
    // Outside TrackPopupMenu g_tracking is null, no menu is found, and the measurements stay as
    // they are.
    HMENU menu = FindContaining(g_tracking, mis->itemID);
    if (CMenu* m = FromHandlePermanent(menu)) m->MeasureItem(mis);
}

// A chooser replaces the on-screen popup; an empty one brings RunPopup back.
void CMenu::SetChooser(Chooser chooser) {
    std::lock_guard lock(g_menuMutex);
    g_chooser = std::move(chooser);
}

BOOL DestroyMenu(HMENU menu) {
    if (menu == nullptr) return FALSE;
    // Goes through the attached CMenu, so that object lets go of its handle too.
    if (menu->permanent != nullptr) return menu->permanent->DestroyMenu();
    FreeMenu(menu);
    return TRUE;
}

}  // namespace korvane
