// The filing page over a suite root of the test's own: the column walk of its two browsers,
// navigation, the views, the USB watch and button with a stick of the test's own, Backup
// Settings, Refresh, and dragging stores between the lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/wire/EventMessage.h"
#include "deskscreen/pages/filing/FilingPaths.h"
#include "deskscreen/pages/filing/LSFilingWindow.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UsbDrive.h"
#include "testkit/fixtures/ManualTime.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

using Page = CLSFilingWindow;

// Leaves a one-byte file behind, making its folders first because a stream cannot create them. The
// stream is a temporary, so the file is closed and on disk when the call returns.
void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// A real page over a folder tree in the test's own root. The constructor lays out the disk, points
// the USB sources at two files it controls and then creates the page. Tests act by sending
// messages as the windows would get them (Press, MoveOver, PressButton) and read the result from
// the columns, the filing record, the recorded message boxes and the sink. A change on disk
// reaches the page only with the next click, button or timer that makes it look.
class LSFilingWindowTest : public test::PageTest {
protected:
    // The order matters: the opening test reads the lists with no navigation before it, so the
    // folders and the USB sources have to be in place before the page is created.
    LSFilingWindowTest() {
        user = "C:\\users\\" + GetLoginName() + "\\";
        // The PC: a client with a project, a title and a mix, each holding a store.
        const std::string passes = user + "Automation Passes\\";
        Touch(Disk(user + "Snapshots\\First.rcl"));
        Touch(Disk(user + "Snapshots\\Second.rcl"));
        Touch(Disk(passes + "Acme\\Acme.rcl"));
        Touch(Disk(passes + "Acme\\Album\\Album.rcl"));
        Touch(Disk(passes + "Acme\\Album\\Song\\Song.rcl"));
        Touch(Disk(passes + "Acme\\Album\\Song\\Take 2\\Take.rcl"));
        // Bait for the column walk: a folder of this name stands beside Take 2 and must not appear
        // in the Mix column.
        fs::create_directories(Disk(passes + "Acme\\Album\\Song\\Snapshots"));
        // A second client, so that two can be selected at once. It holds no store of its own.
        fs::create_directories(Disk(passes + "Zenith"));
        // No stick until a test plugs one in.
        stick = suite.root() / "media" / "STICK";
        // The stick's folder exists from the start. Only the mounts file says whether it is
        // plugged in, so a test may fill it before or after PlugIn.
        fs::create_directories(stick);
        fs::create_directories(suite.root() / "sys" / "sdz");
        // PlugIn's mount line names a partition of this same sdz, so the two names must be changed
        // together.
        std::ofstream(suite.root() / "sys" / "sdz" / "removable") << "1\n";
        std::ofstream(suite.root() / "mounts") << "";
        platform::UsbDrive::setSources({suite.root() / "mounts", suite.root() / "sys"});
        OpenMain(main);
        page.Create("", WS_VISIBLE, CRect(0, 97, 640, 453), &main, CFilingWnd::kPageId);
    }
    // The sources are static and would outlive this fixture, so they are reset here. The page
    // still exists at this point, as members are destroyed after the destructor's body has run.
    ~LSFilingWindowTest() override { platform::UsbDrive::setSources({}); }
    // The record and the lists hold Windows paths; this gives the file behind such a path, for
    // making files and checking them on disk.
    fs::path Disk(const std::string& path) { return platform::SuiteRoot::mapPath(path); }
    CMacListBox& Col(int group, int column) { return page.GetColumn(group, column); }
    // Rows in the order shown, so comparing with a list checks the sorting and the fixed rows as
    // well as the names.
    std::vector<std::string> Texts(CMacListBox& list) {
        std::vector<std::string> t;
        for (int i = 0; i < list.GetCount(); ++i) t.push_back(list.GetItemText(i));
        return t;
    }
    // Both halves count: a dash row in an enabled column, or a disabled column with other rows, is
    // not taken as dashed.
    bool Dashed(CMacListBox& list) {
        return Texts(list) == std::vector<std::string>{"---"} && !list.IsWindowEnabled();
    }
    // Painting writes each row's text width, which clicks are judged by.
    void Paint(CMacListBox& list) { test::WidgetOf(list)->grab(); }
    // A point two pixels into the item's text at half its height. The paint must come first, as
    // the text rectangle depends on it. A missing item fails the test without ending it, because a
    // function that returns a value cannot use ASSERT.
    CPoint OnItem(CMacListBox& list, const std::string& text) {
        Paint(list);
        const int item = list.FindStringExact(-1, text.c_str());
        EXPECT_GE(item, 0) << text;
        const CRect r = list.GetItemTextRect(item);
        return CPoint(r.left + 2, r.top + r.Height() / 2);
    }
    // The press takes the route through the page, the release goes straight to the list. No move
    // comes between them, so a click never passes through the drag code.
    void Click(CMacListBox& list, const std::string& text, UINT flags = 0) {
        const CPoint p = OnItem(list, text);
        Press(list, p, flags);
        list.SendMessage(WM_LBUTTONUP, flags, MAKELPARAM(p.x, p.y));
    }
    // A press as the message loop delivers it: the page sees it first, then the list.
    void Press(CMacListBox& list, CPoint p, UINT flags = 0) {
        MSG msg{};
        msg.hwnd = list.m_hWnd;
        msg.message = WM_LBUTTONDOWN;
        msg.wParam = MK_LBUTTON | flags;
        msg.lParam = MAKELPARAM(p.x, p.y);
        // A true result means the page took the message, and the list must then not see it.
        if (!page.PreTranslateMessage(&msg)) list.SendMessage(WM_LBUTTONDOWN, msg.wParam, msg.lParam);
    }
    // The same route as Press, for moves made while the list still has the mouse. Once a drag
    // runs, the page holds the capture and tests send their moves to the page itself.
    void MoveOver(CMacListBox& list, CPoint p) {
        MSG msg{};
        msg.hwnd = list.m_hWnd;
        msg.message = WM_MOUSEMOVE;
        msg.wParam = MK_LBUTTON;
        msg.lParam = MAKELPARAM(p.x, p.y);
        if (!page.PreTranslateMessage(&msg)) list.SendMessage(WM_MOUSEMOVE, msg.wParam, msg.lParam);
    }
    // A point of a list in the page's coordinates, where the page gets the captured mouse.
    LPARAM InPage(CMacListBox& list, CPoint p) {
        // Both calls change the point in place, so it goes from the list to the screen and from
        // there to the page. The other order would give a point that belongs to neither window.
        list.ClientToScreen(&p);
        page.ScreenToClient(&p);
        return MAKELPARAM(p.x, p.y);
    }
    // Sends only the notice a button gives its page: the state in wParam, the button's address in
    // lParam. The button's own state stays as it was, so a test that wants it On sets that itself.
    void PressButton(CStaticBitmapButton& button, WPARAM state) {
        page.SendMessage(WM_BITMAPBUTTON, state, reinterpret_cast<LPARAM>(&button));
    }
    // Replaces the whole mounts file with a single line. The page learns of it from the next
    // Watch, or from a press of the USB button, which looks for the stick itself: several tests
    // press without a Watch.
    void PlugIn() { std::ofstream(suite.root() / "mounts") << "/dev/sdz1 " << stick.string() << " vfat rw 0 0\n"; }
    // Empties the mounts file but leaves the stick's folder and files on disk, so they can be
    // plugged in again.
    void Pull() { std::ofstream(suite.root() / "mounts") << ""; }
    // Moves the manual clock on by one watch period, so the page's USB timer falls due without
    // real waiting.
    void Watch() { test::AdvanceTimers(time, Page::kUsbWatchMs); }
    // A reference to the live record, so each call shows the current values. Copy a string out of
    // it to keep it over a later step.
    const FilingState& State() { return *page.GetFilingState(); }
    // This and the next method are not opposites. With one button enabled and the other disabled
    // both return false, so a half-set pair fails either check.
    bool LoadSaveEnabled() { return page.m_btnLoad.IsWindowEnabled() && page.m_btnSave.IsWindowEnabled(); }
    bool LoadSaveDisabled() { return !page.m_btnLoad.IsWindowEnabled() && !page.m_btnSave.IsWindowEnabled(); }
    std::string Passes() { return user + "Automation Passes\\"; }

    testkit::ManualTime time{1000};
    std::string user;
    fs::path stick;
    // Declared before the page, so the parent window is destroyed after its child.
    CWnd main;
    // The sink comes from the base fixture. What the page sends to the console is read back from
    // it.
    Page page{sink};
};

TEST_F(LSFilingWindowTest, OpensOnThePcSnapshotsWithThePictureAbove) {
    EXPECT_EQ(Texts(Col(Page::Local, Page::Client)),
              (std::vector<std::string>{"#NEW#", "MIXES", "STORES", "Acme", "Zenith"}));
    // Row 2 is STORES, after #NEW# at 0 and MIXES at 1. That selection is why the Stores column
    // lists the Snapshots folder at opening.
    EXPECT_EQ(Col(Page::Local, Page::Client).GetSelectedItems(), std::vector<int>{2});
    for (int c : {Page::Project, Page::Title, Page::Mix}) EXPECT_TRUE(Dashed(Col(Page::Local, c))) << c;
    EXPECT_EQ(Texts(Col(Page::Local, Page::Stores)), (std::vector<std::string>{"First.rcl", "Second.rcl"}));
    EXPECT_EQ(State().strStoreFolder, user + "Snapshots\\");
    EXPECT_TRUE(LoadSaveEnabled());
    // View 0 shows the picture, 1 the stick's browser and 2 the network explorer, all in the same
    // upper area.
    EXPECT_EQ(page.GetViewMode(), 0);
    EXPECT_TRUE(page.GetPagePicture().IsWindowVisible());
    EXPECT_FALSE(page.GetUsbPanel().IsWindowVisible());
    EXPECT_FALSE(page.GetNetworkExplorer().IsWindowVisible());
    for (int c = Page::Client; c <= Page::Stores; ++c) EXPECT_FALSE(Col(Page::Usb, c).IsWindowVisible()) << c;
    EXPECT_EQ(page.GetNetworkButton().GetState(), CStaticBitmapButton::Disabled);
    EXPECT_FALSE(page.GetNetworkButton().IsWindowEnabled());
    EXPECT_EQ(page.GetNetworkExplorer().GetFilingState(), page.GetFilingState()) << "one record for both";
}

// Walks Acme, Album, Song, Take 2. Each click must fill the next column, leave the one after it
// dashed and list the stores of the folder just clicked, never those of a folder above or below.
TEST_F(LSFilingWindowTest, SelectingDownTheHierarchyFillsEachNextColumnAndMovesTheStoreFolder) {
    Click(Col(Page::Local, Page::Client), "Acme");
    EXPECT_EQ(Texts(Col(Page::Local, Page::Project)), (std::vector<std::string>{"#NEW#", "Album"}));
    EXPECT_TRUE(Dashed(Col(Page::Local, Page::Title)));
    EXPECT_EQ(Texts(Col(Page::Local, Page::Stores)), std::vector<std::string>{"Acme.rcl"});
    EXPECT_EQ(State().strStoreFolder, Passes() + "Acme\\");

    Click(Col(Page::Local, Page::Project), "Album");
    EXPECT_TRUE(Col(Page::Local, Page::Title).IsWindowEnabled());
    EXPECT_TRUE(Dashed(Col(Page::Local, Page::Mix)));
    EXPECT_EQ(Texts(Col(Page::Local, Page::Stores)), std::vector<std::string>{"Album.rcl"});

    Click(Col(Page::Local, Page::Title), "Song");
    EXPECT_EQ(Texts(Col(Page::Local, Page::Mix)), (std::vector<std::string>{"#NEW#", "Take 2"}))
        << "a folder named Snapshots is never listed";
    EXPECT_EQ(Texts(Col(Page::Local, Page::Stores)), std::vector<std::string>{"Song.rcl"});

    Click(Col(Page::Local, Page::Mix), "Take 2");
    EXPECT_EQ(Texts(Col(Page::Local, Page::Stores)), std::vector<std::string>{"Take.rcl"});
    EXPECT_EQ(State().strStoreFolder, Passes() + "Acme\\Album\\Song\\Take 2\\");
    EXPECT_TRUE(LoadSaveEnabled());

    Click(Col(Page::Local, Page::Stores), "Take.rcl");
    // The path is the store folder with the row's text behind it, so a folder that lagged one
    // level behind would show here.
    EXPECT_EQ(Col(Page::Local, Page::Stores).GetSelectedPath(), Passes() + "Acme\\Album\\Song\\Take 2\\Take.rcl")
        << "what Load loads";
}

// The cases run one after another on the same page, so each also checks that nothing is left over
// from the one before. The last brings back the opening state.
TEST_F(LSFilingWindowTest, TheFixedRowsAndSeveralClientsSetTheColumnsAndButtons) {
    struct Case {
        std::vector<std::string> clicks;  // the second and later with Ctrl
        std::string storeFolder;          // after the user folder, or "passes"
        // True expects the Mix column enabled with no rows, as General Mixes has no files here.
        // False expects it dashed.
        bool mixEnabledEmpty;
        bool storesDashed;
        bool loadSave;
    };
    const std::vector<Case> cases = {
        {{"MIXES"}, "General Mixes\\", true, true, false},
        {{"#NEW#"}, "passes", false, true, false},
        {{"Acme", "Zenith"}, "passes", false, true, false},
        {{"STORES"}, "Snapshots\\", false, false, true},
    };
    for (const auto& c : cases) {
        CMacListBox& client = Col(Page::Local, Page::Client);
        // The first click is plain and so drops the selection of the case before; the later ones
        // add to it with Ctrl. Acme and Zenith together name no single client, so the store folder
        // falls back to the one above both.
        for (std::size_t i = 0; i < c.clicks.size(); ++i) Click(client, c.clicks[i], i == 0 ? 0 : MK_CONTROL);
        // The word passes is a marker in the table and stands for the whole folder path; the other
        // entries are joined to the user folder.
        const std::string expected = c.storeFolder == "passes" ? Passes() : user + c.storeFolder;
        EXPECT_EQ(State().strStoreFolder, expected) << c.clicks[0];
        CMacListBox& mix = Col(Page::Local, Page::Mix);
        if (c.mixEnabledEmpty) EXPECT_TRUE(mix.IsWindowEnabled() && mix.GetCount() == 0) << c.clicks[0];
        else EXPECT_TRUE(Dashed(mix)) << c.clicks[0];
        EXPECT_EQ(Dashed(Col(Page::Local, Page::Stores)), c.storesDashed) << c.clicks[0];
        EXPECT_TRUE(c.loadSave ? LoadSaveEnabled() : LoadSaveDisabled()) << c.clicks[0];
    }
}

TEST_F(LSFilingWindowTest, TheSameProjectAgainRefillsAndNewTwiceChangesNothing) {
    Click(Col(Page::Local, Page::Client), "Acme");
    Click(Col(Page::Local, Page::Project), "Album");
    // Added on disk without telling the page. Only a click on the row already selected can bring
    // Bridge and Later.rcl into the lists, so that click must not be skipped as no change.
    fs::create_directories(Disk(Passes() + "Acme\\Album\\Bridge"));
    Touch(Disk(Passes() + "Acme\\Album\\Later.rcl"));
    Click(Col(Page::Local, Page::Project), "Album");
    EXPECT_EQ(Texts(Col(Page::Local, Page::Title)), (std::vector<std::string>{"#NEW#", "Bridge", "Song"}));
    EXPECT_EQ(Texts(Col(Page::Local, Page::Stores)), (std::vector<std::string>{"Album.rcl", "Later.rcl"}));

    // #NEW# names no folder, so the Title column is dashed and the store folder goes back up from
    // Album to Acme. The second click must leave both as they are.
    Click(Col(Page::Local, Page::Project), "#NEW#");
    EXPECT_TRUE(Dashed(Col(Page::Local, Page::Title)));
    EXPECT_EQ(State().strStoreFolder, Passes() + "Acme\\");
    Click(Col(Page::Local, Page::Project), "#NEW#");
    EXPECT_TRUE(Dashed(Col(Page::Local, Page::Title)));
    EXPECT_EQ(State().strStoreFolder, Passes() + "Acme\\");
}

TEST_F(LSFilingWindowTest, NavigatingWalksThePathOrTakesTheFixedRows) {
    // Written with a small a on purpose, while the disk has Album. The record must end with the
    // spelling on disk, not the one passed in.
    const std::string deep = Passes() + "Acme\\album\\Song\\Take 2\\";
    page.NavigateLocal(deep, false);
    EXPECT_EQ(State().strStoreFolder, Passes() + "Acme\\Album\\Song\\Take 2\\") << "names found without regard to case";
    EXPECT_EQ(Col(Page::Local, Page::Mix).GetSelectedItems().size(), 1u) << "the Mix level searched in the Mix column";
    EXPECT_EQ(Texts(Col(Page::Local, Page::Stores)), std::vector<std::string>{"Take.rcl"});

    // The same folder without force: nothing is reset.
    Click(Col(Page::Local, Page::Stores), "Take.rcl");
    // The current item stays at 0, the index of Take.rcl. A refill of the column would have lost
    // it.
    page.NavigateLocal(State().strStoreFolder, false);
    EXPECT_EQ(Col(Page::Local, Page::Stores).m_nCurrentItem, 0);

    page.NavigateLocal(user + "General Mixes\\", false);
    EXPECT_EQ(Col(Page::Local, Page::Client).GetSelectedItems(), std::vector<int>{1});
    page.NavigateLocal(user + "Snapshots\\", false);
    EXPECT_EQ(Col(Page::Local, Page::Client).GetSelectedItems(), std::vector<int>{2});

    // The walk stops at the last name it finds: Acme is selected, Missing is not, and the store
    // folder ends at Acme. The Title column may then be empty or hold just its dash row, hence at
    // most one.
    page.NavigateLocal(Passes() + "Acme\\Missing\\", false);
    EXPECT_EQ(State().strStoreFolder, Passes() + "Acme\\") << "a missing name leaves its column unselected";
    EXPECT_TRUE(Col(Page::Local, Page::Title).GetCount() <= 1);
}

TEST_F(LSFilingWindowTest, RefreshEmptiesThePcBrowser) {
    Click(Col(Page::Local, Page::Client), "Acme");
    // Touch makes the client folder on its way to the file. Newcomer must then appear in sorted
    // order, between Acme and Zenith.
    Touch(Disk(Passes() + "Newcomer\\x.rcl"));
    PressButton(page.GetRefreshButton(), 1);
    EXPECT_EQ(Texts(Col(Page::Local, Page::Client)),
              (std::vector<std::string>{"#NEW#", "MIXES", "STORES", "Acme", "Newcomer", "Zenith"}));
    // The list is read again but no row is selected afterwards. With nothing chosen there is no
    // folder to list, which dashes the stores and disables Load and Save.
    EXPECT_TRUE(Col(Page::Local, Page::Client).GetSelectedItems().empty());
    EXPECT_TRUE(Dashed(Col(Page::Local, Page::Stores)));
    EXPECT_TRUE(LoadSaveDisabled());
}

TEST_F(LSFilingWindowTest, TheUsbWatchFollowsTheStickAndTheButtonOpensItsBrowser) {
    Watch();
    EXPECT_EQ(page.GetUsbButton().GetState(), CStaticBitmapButton::Disabled);
    EXPECT_FALSE(page.GetUsbButton().IsWindowEnabled());

    PlugIn();
    // A stick laid out under the older folder name, with no Korvane Files yet. Pressing the button
    // has to rename the folder and add Snapshots before it lists anything.
    fs::create_directories(stick / "Automation Passes" / "Band");
    Watch();
    EXPECT_TRUE(page.GetUsbButton().IsWindowEnabled());
    EXPECT_EQ(page.GetUsbButton().GetState(), CStaticBitmapButton::Off);
    EXPECT_EQ(page.GetViewMode(), 0) << "plugging in does not open the view";

    PressButton(page.GetUsbButton(), 1);
    EXPECT_TRUE(fs::is_directory(stick / "Korvane Files" / "Band")) << "the older folder renamed";
    EXPECT_TRUE(fs::is_directory(stick / "Korvane Files" / "Snapshots"));
    EXPECT_EQ(page.GetViewMode(), 1);
    EXPECT_TRUE(page.GetUsbPanel().IsWindowVisible());
    EXPECT_FALSE(page.GetPagePicture().IsWindowVisible());
    EXPECT_EQ(page.GetUsbButton().GetState(), CStaticBitmapButton::On);
    EXPECT_TRUE(Col(Page::Usb, Page::Stores).IsWindowVisible());
    EXPECT_EQ(Texts(Col(Page::Usb, Page::Client)), (std::vector<std::string>{"#NEW#", "MIXES", "STORES", "Band"}));
    // A copy, as State() gives the live record. The folder expected next is built from it, so the
    // test depends on no drive letter.
    const std::string usbRoot = State().strUsbRoot;
    EXPECT_EQ(State().strUsbFolder, usbRoot + "Snapshots\\");
    EXPECT_TRUE(LoadSaveDisabled()) << "the stick's browser never loads or saves";

    Click(Col(Page::Usb, Page::Client), "Band");
    EXPECT_TRUE(LoadSaveDisabled());
    EXPECT_EQ(State().strStoreFolder, user + "Snapshots\\") << "the PC's store folder is not the stick's";

    // Pulling the stick only changes the file. The page closes the view, hides the columns and
    // disables the button at the next tick of the watch.
    Pull();
    Watch();
    EXPECT_EQ(page.GetViewMode(), 0);
    EXPECT_TRUE(page.GetPagePicture().IsWindowVisible());
    EXPECT_FALSE(Col(Page::Usb, Page::Stores).IsWindowVisible());
    EXPECT_FALSE(page.GetUsbButton().IsWindowEnabled());
}

TEST_F(LSFilingWindowTest, TheUsbButtonWithoutADriveOnlySaysSo) {
    // The notice goes straight to the page, so its handler runs although no stick was ever seen.
    // It must leave the button Off, not On, and the view unchanged.
    PressButton(page.GetUsbButton(), 1);
    // ASSERT, because the next line reads the first box and there must be one.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("USB drive/stick not found"), std::string::npos);
    EXPECT_EQ(page.GetViewMode(), 0);
    EXPECT_EQ(page.GetUsbButton().GetState(), CStaticBitmapButton::Off);
    EXPECT_TRUE(State().strUsbRoot.empty());
    EXPECT_FALSE(fs::exists(Disk("D:\\Korvane Files"))) << "nothing made on a drive that is not there";
}

TEST_F(LSFilingWindowTest, BackupSettingsAsksTheConsoleOnlyWithAStickAndAnAnswer) {
    PressButton(page.GetBackupButton(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Backup Settings");
    EXPECT_EQ(boxes[0].iconId, CFilingWnd::kFailureIcon);
    EXPECT_TRUE(NothingSent()) << "no stick: nothing sent";

    PlugIn();
    // One answer to the box, the request number the page must then hold, and whether an event goes
    // out.
    struct Case {
        int answer;
        int request;
        bool sent;
    };
    for (const Case& c : {Case{IDCUSTOM1, 1, true}, Case{IDCUSTOM2, 2, true}, Case{IDCUSTOM3, 0, false},
                          Case{IDCANCEL, 0, false}}) {
        boxes.clear();
        answer = c.answer;
        // Seven is none of the expected results, so a handler that left the old request in place
        // on Cancel would be caught.
        page.SetBackupRestoreRequest(7);
        PressButton(page.GetBackupButton(), 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Backup/Restore Default Settings File");
        EXPECT_EQ(boxes[0].buttonTexts, (std::vector<std::string>{"Backup Settings", "Restore Settings", "Cancel"}));
        EXPECT_EQ(page.GetBackupRestoreRequest(), c.request) << c.answer;
        // Read in every round, also where nothing is expected. An empty result means that nothing
        // was sent.
        const auto bytes = sink.Next();
        ASSERT_EQ(!bytes.empty(), c.sent) << c.answer;
        if (c.sent) {
            const auto event = EventMessage::decode(bytes);
            ASSERT_TRUE(event.ok());
            // Backup and restore send the same event. Which of the two was chosen is told only by
            // the page's request number, 1 or 2.
            EXPECT_EQ(event.value().code, 34);
            EXPECT_EQ(event.value().argument, 4);
            EXPECT_EQ(event.value().data[0], 1);
        }
    }
}

TEST_F(LSFilingWindowTest, TheNetworkButtonAndUsbButtonShareTheUpperHalf) {
    PlugIn();
    PressButton(page.GetUsbButton(), 1);
    ASSERT_EQ(page.GetViewMode(), 1);
    // Set by hand, as PressButton sends just the notice and leaves the button's state alone.
    page.GetNetworkButton().SetState(CStaticBitmapButton::On);
    PressButton(page.GetNetworkButton(), 1);
    EXPECT_EQ(page.GetViewMode(), 2);
    EXPECT_TRUE(page.GetNetworkExplorer().IsWindowVisible());
    EXPECT_FALSE(page.GetUsbPanel().IsWindowVisible());
    EXPECT_EQ(page.GetUsbButton().GetState(), CStaticBitmapButton::Off);
    EXPECT_EQ(page.SelectView(2), 0) << "no change";
    // State 0 is the button coming up. The page goes back to the picture, view 0, and not to the
    // stick's browser that was open before.
    PressButton(page.GetNetworkButton(), 0);
    EXPECT_EQ(page.GetViewMode(), 0);
    EXPECT_FALSE(page.GetNetworkExplorer().IsWindowVisible());
    EXPECT_TRUE(page.GetPagePicture().IsWindowVisible());
}

TEST_F(LSFilingWindowTest, ARecordAlreadyInTheNetworkViewShowsOnlyTheExplorer) {
    // Written into the record directly, past SelectView, so ApplyFilingState alone has to bring
    // the windows in line with it.
    page.GetFilingState()->nViewMode = 2;
    page.ApplyFilingState();
    EXPECT_EQ(page.GetViewMode(), 2);
    EXPECT_TRUE(page.GetNetworkExplorer().IsWindowVisible());
    EXPECT_FALSE(page.GetPagePicture().IsWindowVisible()) << "the picture shown before is hidden";
}

// A key as the message loop delivers it: each window from the list up to the page first.
bool Key(CWnd& list, CWnd& page, UINT vk) {
    MSG msg{};
    msg.hwnd = list.m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = vk;
    // Starts at the list's parent, not the list itself, and ends once the page has been asked, so
    // the main window never sees the key.
    for (CWnd* w = list.GetParent(); w != nullptr; w = w->GetParent()) {
        if (w->PreTranslateMessage(&msg)) return true;
        if (w == &page) break;
    }
    // No window took the key. It is not passed on to the list, as the tests are about the windows
    // above it.
    return false;
}

TEST_F(LSFilingWindowTest, DeleteKnowsWhichColumnsItemsGoToTheTrash) {
    PlugIn();
    // The store must be on the stick before the button is pressed, because that press fills the
    // stick's columns.
    Touch(stick / "Korvane Files" / "Snapshots" / "Gig.rcl");
    PressButton(page.GetUsbButton(), 1);
    // Every question is answered with No, so nothing is deleted and the test looks only at what
    // the box says.
    answer = IDNO;
    struct Case {
        int group;
        const char* store;
        bool usbNote;
    };
    for (const Case& c : {Case{Page::Usb, "Gig.rcl", true}, Case{Page::Local, "First.rcl", false}}) {
        boxes.clear();
        CMacListBox& stores = Col(c.group, Page::Stores);
        Click(stores, c.store);
        Key(stores, page, VK_DELETE);
        ASSERT_EQ(boxes.size(), 1u) << c.store;
        EXPECT_EQ(boxes[0].caption, "Confirm File Delete");
        EXPECT_EQ(boxes[0].text.find("NB:Items deleted from USB") != std::string::npos, c.usbNote) << c.store;
    }
    // A key in the network explorer's column is acted on by the explorer alone.
    fs::create_directories(Disk("\\\\Studio\\Share"));
    page.GetNetworkExplorer().NavigateTo("\\\\", true);
    CMacListBox& machines = page.GetNetworkExplorer().GetColumn(0);
    ASSERT_EQ(machines.GetCount(), 1);
    machines.SetSel(0, TRUE);
    boxes.clear();
    Key(machines, page, VK_DELETE);
    // Exactly one question. If the page had acted on the key as well as the explorer, there would
    // be two.
    EXPECT_EQ(boxes.size(), 1u);
}

// Dragging: a store of the stick onto the PC's Stores column is copied there; a drop the
// columns' kinds refuse does nothing.
class FilingDragTest : public LSFilingWindowTest {
protected:
    // The base fixture has already created the page, so this plugs in the stick, puts a store on
    // it and opens the view, in that order, for the press to list Gig.rcl.
    FilingDragTest() {
        PlugIn();
        Touch(stick / "Korvane Files" / "Snapshots" / "Gig.rcl");
        PressButton(page.GetUsbButton(), 1);
    }
    // The press selects Gig.rcl and the move of three pixels along the same row starts the drag.
    // From then on messages go to the page.
    void StartDrag() {
        CMacListBox& usbStores = Col(Page::Usb, Page::Stores);
        const CPoint at = OnItem(usbStores, "Gig.rcl");
        Press(usbStores, at);
        MoveOver(usbStores, CPoint(at.x + 3, at.y));
    }
    // The move comes first so that the page judges the drop at this very point, then the button
    // goes up there. Both are in page coordinates because the page has the mouse.
    void Release(CMacListBox& over, CPoint p) {
        page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, InPage(over, p));
        page.SendMessage(WM_LBUTTONUP, 0, InPage(over, p));
    }
};

TEST_F(FilingDragTest, AStoreDroppedOnThePcStoresIsCopiedThere) {
    StartDrag();
    ASSERT_TRUE(page.IsDragging());
    EXPECT_EQ(page.GetDragSource(), &Col(Page::Usb, Page::Stores));
    EXPECT_TRUE(page.GetDragPicture().IsWindowVisible());
    CMacListBox& pcStores = Col(Page::Local, Page::Stores);
    const CPoint below(20, 90);  // below the two stores: no item
    // An extra move before the release, so that the refusal can be checked while the drag still
    // runs.
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, InPage(pcStores, below));
    EXPECT_FALSE(page.IsDropRefused());
    Release(pcStores, below);
    EXPECT_FALSE(page.IsDragging());
    EXPECT_FALSE(page.GetDragPicture().IsWindowVisible());
    // The copy runs as a job that goes on after the drop, so messages are pumped until it ends.
    // Looking for the file earlier could miss it.
    ASSERT_TRUE(test::PumpUntil([&] { return !page.IsJobRunning(); }));
    EXPECT_TRUE(fs::exists(Disk(user + "Snapshots\\Gig.rcl")));
    EXPECT_TRUE(fs::exists(stick / "Korvane Files" / "Snapshots" / "Gig.rcl")) << "a drop copies";
}

TEST_F(FilingDragTest, ADropTheKindsRefuseShowsNoEntryAndDoesNothing) {
    StartDrag();
    ASSERT_TRUE(page.IsDragging());
    CMacListBox& pcClient = Col(Page::Local, Page::Client);
    const CPoint onStores = OnItem(pcClient, "STORES");
    page.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, InPage(pcClient, onStores));
    EXPECT_TRUE(page.IsDropRefused());
    Release(pcClient, onStores);
    EXPECT_FALSE(page.IsDragging());
    // A refused drop starts no job and shows no box; the refusal during the move is all the user
    // sees.
    EXPECT_FALSE(page.IsJobRunning());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(fs::exists(Disk(Passes() + "Gig.rcl")));
}

TEST_F(FilingDragTest, ADragStartsOnlyFromASelectedItemOtherThanNew) {
    CMacListBox& project = Col(Page::Local, Page::Project);
    Click(Col(Page::Local, Page::Client), "Acme");
    const CPoint onNew = OnItem(project, "#NEW#");
    Press(project, onNew);
    MoveOver(project, CPoint(onNew.x + 4, onNew.y));
    EXPECT_FALSE(page.IsDragging()) << "#NEW# is not dragged";
    // Sent to the list, as no drag started and the page never took the mouse. It ends this press
    // before the next one begins.
    project.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(onNew.x + 4, onNew.y));

    const CPoint empty(60, 80);  // outside every item: a band selection starts
    Press(project, empty);
    MoveOver(project, CPoint(empty.x + 5, empty.y + 5));
    EXPECT_FALSE(page.IsDragging());
    project.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(empty.x + 5, empty.y + 5));

    // The counterpart to the two refusals above: the same small move, this time from a real
    // folder, must start a drag. Without it the test would pass if no drag ever started.
    const CPoint onAlbum = OnItem(project, "Album");
    Press(project, onAlbum);
    MoveOver(project, CPoint(onAlbum.x + 4, onAlbum.y));
    EXPECT_TRUE(page.IsDragging());
    EXPECT_EQ(page.m_nPcList, 1) << "a PC column";
    // Ends the drag through the page, which now has the mouse, over the very item it came from.
    page.SendMessage(WM_LBUTTONUP, 0, InPage(project, onAlbum));
}

}  // namespace
