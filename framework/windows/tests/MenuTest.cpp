/*
 * Checks menus from their tables to the command a choice sends: loading and looking up items,
 * tracking a popup, owner-drawn items and the window's system menu. Tracking goes through the
 * owner window, which may update the items first, and then to a chooser that answers at once or,
 * with none installed, to a real Qt popup. Where a real popup opens, a timer or a PopupClicker set
 * up beforehand has to act on it, because nobody is there to click.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "framework/windows/tests/FrameworkTestSupport.h"
#include "framework/windows/tests/PopupClicker.h"
#include "framework/drawing/DC.h"
#include "framework/windows/Menu.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/Wnd.h"

using namespace korvane;
using korvane::test::Pump;
using korvane::test::PumpUntil;

namespace {

constexpr UINT kReboot = 32771;
constexpr UINT kPhase = 32791;
constexpr UINT kMinimum = 32792;
constexpr UINT kEngineers = 32786;
constexpr UINT kExit = 32776;

// A flat table of nested levels: an item with MF_POPUP opens a level that the following rows fill,
// and MF_END marks the last item of its level. The first row is both, being the only item at the
// top. Its popup has five items: reboot, separator, options, engineers, exit. The options submenu
// has three: phase, separator, minimum.
constexpr MENUTEMPLATEITEM kTray[] = {
    {MF_POPUP | MF_END, 0, "Velk Korvane"},
    {MF_STRING, kReboot, "Full Korvane Reboot"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_POPUP, 0, "Additional Options..."},
    {MF_STRING, kPhase, "Phase INVERT"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, kMinimum, "Faders: -INF (Min)"},
    {MF_STRING | MF_GRAYED, kEngineers, "Zet Velk Engineers ONLY..."},
    {MF_STRING | MF_END, kExit, "Exit"},
};

// An owner window that records the commands it receives and sets the phase item's check mark when
// a popup is about to open.
class Owner : public CWnd {
public:
    std::vector<UINT> commands;
    int initPopups = 0;
    bool phase = true;

    BOOL Make() { return CreateEx(0, AfxRegisterWndClass(0), "owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr); }

protected:
    BOOL OnCommand(WPARAM wp, LPARAM lp) override {
        // The low word of WM_COMMAND's wParam is the command id; the high word carries other
        // information.
        commands.push_back(LOWORD(wp));
        return CWnd::OnCommand(wp, lp);
    }
    void OnInitMenuPopup(CMenu* popup, UINT, BOOL) {
        ++initPopups;
        // kPhase lies in a submenu of the popup passed in, so this depends on the lookup by
        // command searching nested levels too.
        popup->CheckMenuItem(kPhase, phase ? MF_CHECKED : MF_UNCHECKED);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Owner, CWnd)
    ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

struct Choosing {
    // Stands in for the user while it lives: at each tracking it notes the phase item's state at
    // that moment, then gives this fixed answer.
    UINT answer;
    std::vector<UINT> phaseStates;
    explicit Choosing(UINT a) : answer(a) {
        // The lambda holds this, so the object must stay where it is, and the destructor takes the
        // chooser out before the pointer goes stale.
        CMenu::SetChooser([this](CMenu& menu, CWnd*) {
            phaseStates.push_back(menu.GetMenuState(kPhase, MF_BYCOMMAND));
            return answer;
        });
    }
    ~Choosing() { CMenu::SetChooser(nullptr); }
};

}  // namespace

TEST(MenuTest, AMenuTableBuildsItsPopupsAndItems) {
    CResources::AddMenu(129, kTray);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(129));
    ASSERT_EQ(menu.GetMenuItemCount(), 1);
    CMenu* popup = menu.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetMenuItemCount(), 5);
    EXPECT_EQ(popup->GetMenuItemID(0), kReboot);
    // Position 2 is the options submenu; separators count as positions, so the reboot item is 0
    // and the separator 1.
    EXPECT_EQ(popup->GetMenuItemID(2), 0xFFFFFFFFu) << "a submenu has no id";
    EXPECT_EQ(popup->GetSubMenu(2)->GetMenuItemCount(), 3);
    EXPECT_TRUE(popup->GetMenuState(1, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_TRUE(menu.GetMenuState(kEngineers, MF_BYCOMMAND) & MF_GRAYED);
    std::string text;
    menu.GetMenuString(kMinimum, text, MF_BYCOMMAND);
    EXPECT_EQ(text, "Faders: -INF (Min)") << "found by command inside a submenu";
    // An unknown command gives all bits set rather than 0, which would read as a plain enabled
    // item.
    EXPECT_EQ(menu.GetMenuState(12345, MF_BYCOMMAND), 0xFFFFFFFFu);
    // The return value is the state before the call, so the first call answers unchecked and the
    // second, undoing it, checked.
    EXPECT_EQ(menu.CheckMenuItem(kPhase, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(menu.CheckMenuItem(kPhase, MF_UNCHECKED), MF_CHECKED);
    EXPECT_FALSE(CMenu().LoadMenu(130));
}

TEST(MenuTest, TrackingAsksTheOwnerFirstAndPostsTheChoice) {
    CResources::AddMenu(129, kTray);
    Owner owner;
    ASSERT_TRUE(owner.Make());
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(129));
    CMenu* popup = menu.GetSubMenu(0);
    // TRUE means that 0 is a position; it picks the reboot item, which the next line then finds by
    // its command.
    popup->SetDefaultItem(0, TRUE);
    EXPECT_TRUE(popup->GetMenuState(kReboot, MF_BYCOMMAND) & MF_DEFAULT);
    {
        Choosing choosing(kExit);
        ASSERT_TRUE(popup->TrackPopupMenu(TPM_RIGHTBUTTON, 10, 10, &owner));
        EXPECT_EQ(owner.initPopups, 1);
        // The chooser was asked exactly once, after the owner's handler had run; otherwise the
        // check mark would not be there yet.
        ASSERT_EQ(choosing.phaseStates.size(), 1u);
        EXPECT_TRUE(choosing.phaseStates.front() & MF_CHECKED) << "the owner updated the items first";
        EXPECT_TRUE(owner.commands.empty()) << "the command is posted";
        Pump();
        EXPECT_EQ(owner.commands, std::vector<UINT>{kExit});
    }
    {
        Choosing choosing(kReboot);
        // With TPM_RETURNCMD the return value is the chosen id itself, not just success.
        EXPECT_EQ(static_cast<UINT>(popup->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner)), kReboot);
        Pump();
        // The one entry is kExit from the block above, now joined by nothing.
        EXPECT_EQ(owner.commands.size(), 1u) << "TPM_RETURNCMD posts nothing";
    }
    {
        // An answer of 0 means that the menu was dismissed without a choice.
        Choosing choosing(0);
        EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 10, 10, &owner), 0);
    }
}

namespace {

// Owner-drawn items, measured and drawn through the owner window.
class DrawnMenu : public CMenu {
public:
    // The item id with the data it was given, in the order of measuring.
    std::vector<std::pair<UINT, ULONG_PTR>> measured;
    std::vector<UINT> drawn;
    void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
        measured.emplace_back(mis->itemID, mis->itemData);
        // The menu reports the size it wants through the structure it was handed: 80 by 15 for
        // each item.
        mis->itemWidth = 80;
        mis->itemHeight = 15;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) override {
        drawn.push_back(dis->itemID);
        CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(207, 232, 255));
    }
};

}  // namespace

TEST(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheirMenu) {
    Owner owner;
    ASSERT_TRUE(owner.Make());
    DrawnMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    static const char* const kTexts[] = {"Rename", "New Folder..."};
    // For an owner-drawn item the text argument is the item's data, not a string to show, so the
    // pointer itself must come back later, as the comparison by address checks.
    menu.AppendMenu(MF_OWNERDRAW, 11, reinterpret_cast<const char*>(kTexts[0]));
    menu.AppendMenu(MF_OWNERDRAW, 12, reinterpret_cast<const char*>(kTexts[1]));
    MENUITEMINFO info;
    // The mask names the fields to fill in; only the item data is asked for.
    info.fMask = MIIM_DATA;
    ASSERT_TRUE(menu.GetMenuItemInfo(12, &info));
    EXPECT_EQ(info.dwItemData, reinterpret_cast<ULONG_PTR>(kTexts[1]));
    // The popup closes itself once it has been drawn.
    QTimer closer;
    // No chooser is installed, so TrackPopupMenu shows a real popup and does not return until it
    // closes. The timer must therefore be running before the call; it looks every 5 ms and closes
    // the popup once two draws are recorded.
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (menu.drawn.size() < 2) return;
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    closer.start();
    // Closing the popup without a choice gives 0.
    EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 5, 5, &owner), 0);
    closer.stop();
    ASSERT_EQ(menu.measured.size(), 2u);
    EXPECT_EQ(menu.measured[0], std::make_pair(11u, reinterpret_cast<ULONG_PTR>(kTexts[0])));
    // Measuring happens once per item, but a repaint may draw an item again, so only a lower limit
    // is checked here.
    EXPECT_GE(menu.drawn.size(), 2u);
}

namespace {

// A window with a system menu that records the system commands it receives.
class Framed : public CWnd {
public:
    std::vector<UINT> commands;

    BOOL Make(DWORD style) {
        return CreateEx(0, AfxRegisterWndClass(0), "framed", style | WS_VISIBLE, 0, 0, 220, 140, nullptr, nullptr);
    }

protected:
    void OnSysCommand(UINT id, LPARAM lp) {
        commands.push_back(id);
        // Passing the command on keeps its normal effect; the next test relies on this for Close
        // to destroy the window.
        CWnd::OnSysCommand(id, lp);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Framed, CWnd)
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

}  // namespace

TEST(MenuTest, TheSystemMenuOpensFromTheWindowsContextMenuAndFromAltSpaceAndSendsTheChosenCommand) {
    struct Case {
        const char* how;
        bool fromChild;
        bool altSpace;
    };
    // A new window for each way of opening the menu, so that the recorded commands start out
    // empty. The two child cases check that the request climbs from the control to the window with
    // the system menu.
    for (const Case& c : {Case{"right click", false, false}, Case{"Alt+Space on the window", false, true},
                          Case{"Alt+Space in a child control", true, true}, Case{"right click on a child", true, false}}) {
        Framed window;
        ASSERT_TRUE(window.Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)) << c.how;
        // FALSE asks for the window's own menu to change; TRUE would reset it to the default.
        CMenu* menu = window.GetSystemMenu(FALSE);
        ASSERT_NE(menu, nullptr);
        menu->AppendMenu(MF_SEPARATOR);
        // The system uses the low four bits of a WM_SYSCOMMAND id, so the added id is a multiple
        // of 16.
        menu->AppendMenu(MF_STRING, 16, "&About Framed...");
        CWnd child;
        ASSERT_TRUE(child.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 60, 40), &window, 5));
        QWidget* target = test::WidgetOf(c.fromChild ? child : window);
        // Made before the input, so that it is already there when the menu opens.
        test::PopupClicker clicker("About");
        if (c.altSpace)
            QTest::keyClick(target, Qt::Key_Space, Qt::AltModifier);
        else
            QTest::mouseClick(target, Qt::RightButton, {}, QPoint(20, 20));
        EXPECT_TRUE(PumpUntil([&] { return !window.commands.empty() && window.commands.back() == 16; })) << c.how;
        EXPECT_EQ(clicker.popups, 1) << c.how;
        // The style has a minimize box but no maximize box, so the standard part is Minimize and
        // Close; the appended separator, shown as "-", and the About item follow.
        EXPECT_EQ(clicker.texts, (std::vector<std::string>{"Mi&nimize", "&Close", "-", "&About Framed..."})) << c.how;
        // The key asks for the menu with SC_KEYMENU first, as the frame's own keys do.
        const std::vector<UINT> expected = c.altSpace ? std::vector<UINT>{SC_KEYMENU, 16} : std::vector<UINT>{16};
        EXPECT_EQ(window.commands, expected) << c.how;
    }
}

TEST(MenuTest, AWindowWithoutASystemMenuShowsNoneAndPlainSpaceIsAKey) {
    Framed plain;
    ASSERT_TRUE(plain.Make(WS_POPUP | WS_CAPTION));
    // Held by pointer so that it can be removed before the second clicker below is made; the two
    // must not work on the same menu.
    auto clicker = std::make_unique<test::PopupClicker>("");
    QTest::mouseClick(test::WidgetOf(plain), Qt::RightButton, {}, QPoint(20, 20));
    QTest::keyClick(test::WidgetOf(plain), Qt::Key_Space, Qt::AltModifier);
    Pump();
    EXPECT_EQ(clicker->popups, 0);

    Framed framed;
    // This window does have a system menu, so what keeps it shut is the key and not the style.
    ASSERT_TRUE(framed.Make(WS_POPUP | WS_CAPTION | WS_SYSMENU));
    QTest::keyClick(test::WidgetOf(framed), Qt::Key_Space);
    QTest::keyClick(test::WidgetOf(framed), Qt::Key_Space, Qt::ControlModifier);
    Pump();
    EXPECT_EQ(clicker->popups, 0) << "only Alt+Space opens the menu";
    clicker.reset();
    // Dismissing the menu sends nothing; choosing Close closes the window.
    test::PopupClicker closer("Close");
    // Copied beforehand, because the check must use the old handle after the window is gone.
    const HWND hwnd = framed.m_hWnd;
    QTest::mouseClick(test::WidgetOf(framed), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
    // Without a minimize box in the style, Close is the only item.
    EXPECT_EQ(closer.texts, (std::vector<std::string>{"&Close"}));
}
