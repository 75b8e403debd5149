// The filing window's base on its own: lists of a suite root's folders, the context menu, the
// in-place names, and the store load and snapshot save against DeskEngine's end of the link.

#include <gtest/gtest.h>

#include <functional>

#include <QTimer>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/base/StringConversions.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/StoreMessage.h"
#include "deskscreen/pages/filing/FilingPaths.h"
#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/pages/filing/SaveSnapshotDlg.h"
#include "deskscreen/pages/tests/PageTest.h"
#include "framework/windows/Menu.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "common/wire/EventMessage.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UsbDrive.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "common/gui/ProgressWnd.h"

namespace {

using namespace korvane;
using namespace std::chrono_literals;


// The main dialog's part: takes the status codes.
class CStatusOwner : public CWnd {
public:
    // Keeps each status code as a pair of wParam and lParam, in order of arrival, and still hands
    // the message on to CWnd. Tests compare the whole vector, or codes.back() when just the latest
    // report matters: a load that was sent leaves {2, 1}, and its success adds {2, 0}.
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg == CFilingWnd::kStatusCodeMessage) codes.emplace_back(static_cast<int>(wp), static_cast<int>(lp));
        return CWnd::WindowProc(msg, wp, lp);
    }
    std::vector<std::pair<int, int>> codes;
};

// Makes the parent folders first, because an ofstream does not create directories and would fail
// without a word. The file holds one byte, so it is not empty, and a file already there is
// overwritten.
void Touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Builds the page as the main dialog would: a status owner as parent, the page inside it, and a
// store list and a folder list as children. The sink stands for the engine's link, and message
// boxes end up in boxes, answered with the value of answer.
class FilingWndTest : public test::PageTest {
protected:
    FilingWndTest() {
        // The main window has to exist before the page, which takes it as its parent and reports
        // its status codes to it.
        OpenMain(main, CS_DBLCLKS);
        window.Create("", WS_VISIBLE, CRect(0, 97, 640, 453), &main, CFilingWnd::kPageId);
        stores().Create(WS_CHILD | WS_VISIBLE, CRect(502, 225, 624, 321), &window, 1015);
        // Kind 5 lists .rcl files only; kind 1, set on the other list below, lists folders under
        // its fixed rows. Tests that need another kind set it themselves before RefreshList.
        stores().m_nListKind = 5;
        folders.Create(WS_CHILD | WS_VISIBLE, CRect(14, 225, 136, 321), &window, 1006);
        folders.m_nListKind = 1;
        // Takes the place of a user at the popup menu: it records what the menu offers and returns
        // the command to run. The list is cleared on each call, so menuItems describes the latest
        // menu alone.
        CMenu::SetChooser([this](CMenu& menu, CWnd*) -> UINT {
            menuItems.clear();
            for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
                // The screen's menus draw their items: each keeps its text in its item data.
                MENUITEMINFO info{};
                info.fMask = MIIM_DATA;
                // TRUE asks for the item by position, not by command id, which matches the loop
                // counter; MF_BYPOSITION does the same for the state below.
                menu.GetMenuItemInfo(static_cast<UINT>(i), &info, TRUE);
                std::string text = info.dwItemData != 0 ? *reinterpret_cast<const std::string*>(info.dwItemData) : "";
                // An item without item data gives an empty text and is left out, so the expected
                // lists name just the rows that have words.
                if (text.empty()) continue;
                if (menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) text += " (greyed)";
                if (!text.empty()) menuItems.push_back(text);
            }
            return menuChoice;
        });
    }
    // The chooser is set on the class, not on one menu, and its lambda holds this. It must be
    // taken away before the fixture's members go, or a later menu would call into a dead object.
    ~FilingWndTest() override { CMenu::SetChooser(nullptr); }
    CMacListBox& stores() { return window.GetStoreList(); }
    const FilingState& state() { return *window.GetFilingState(); }
    // The page speaks in Windows paths, while the tests check real files. This turns the one into
    // the other under the suite root, so both sides look at the same place.
    std::filesystem::path Disk(const std::string& windowsPath) { return platform::SuiteRoot::mapPath(windowsPath); }
    std::vector<std::string> Texts(CMacListBox& list) {
        std::vector<std::string> t;
        for (int i = 0; i < list.GetCount(); ++i) t.push_back(list.GetItemText(i));
        return t;
    }
    std::optional<StoreMessage> NextStore() { return Next<StoreMessage>(); }
    // The press goes straight to the list, but the release is handed to the page's
    // PreTranslateMessage, as a message loop does before dispatching. Sending the release to the
    // list instead would bypass the page's own handling.
    void RightClick(CMacListBox& list, CPoint p) {
        list.SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(p.x, p.y));
        MSG msg{};
        msg.hwnd = list.m_hWnd;
        msg.message = WM_RBUTTONUP;
        msg.lParam = MAKELPARAM(p.x, p.y);
        window.PreTranslateMessage(&msg);
    }
    std::string Registry(std::string_view value) {
        std::string out;
        CCurrentUserRegistryObject().ReadString(SuiteRegistryKey, value, out, "");
        return out;
    }
    // Runs the snapshot dialog: types the name, ticks "Set As Custom" when asked, saves.
    int SaveAs(const std::string& name, bool custom = false) {
        // SaveSnapshot holds the caller until its dialog is done, so the typing has to be queued
        // beforehand. The zero timer fires once the dialog's event loop runs, and PumpUntil then
        // waits for the dialog to exist. The references it captures stay valid because SaveAs is
        // still on the stack.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(test::PumpUntil([&] { return window.GetSaveDialog() != nullptr; }));
            CSaveSnapshotDlg* dialog = window.GetSaveDialog();
            dialog->GetNameEdit().SetWindowText(name);
            if (custom) {
                dialog->GetSetAsCustomBox().SetCheck(BST_CHECKED);
                // SetCheck changes the box without notifying its parent, as in Win32. The
                // BN_CLICKED is therefore sent by hand, so that the dialog learns of the tick as
                // it would from a click.
                dialog->SendMessage(WM_COMMAND, MAKEWPARAM(1085, BN_CLICKED),
                                    reinterpret_cast<LPARAM>(dialog->GetSetAsCustomBox().m_hWnd));
            }
            dialog->OnBitmapButton(1, &dialog->GetSaveButton());
        });
        // The result is 1 even when the name is refused or the overwriting declined, so callers
        // tell a real save by GetOperationState or by the message sent, not by this value.
        return window.SaveSnapshot();
    }

    // Timers run on this clock and move only when a test advances it, so time-outs take no real
    // waiting. Members are destroyed in reverse order: the folder list goes before the page that
    // is its parent, and the page before main.
    testkit::ManualTime time{1000};
    CStatusOwner main;
    CFilingWnd window{sink};
    CMacListBox folders;
    std::vector<std::string> menuItems;
    // Zero means that the menu was closed without a choice, so by default a right click only
    // records the items.
    UINT menuChoice = 0;
};

TEST_F(FilingWndTest, TheFoldersAreTheUsersOnTheSystemDrive) {
    const std::string user = "C:\\users\\" + GetLoginName() + "\\";
    EXPECT_EQ(state().strUserFolder, user);
    EXPECT_EQ(state().strStoreFolder, user + "Snapshots\\");
    EXPECT_EQ(state().strPassesFolder, user + "Automation Passes\\");
    EXPECT_EQ(state().strUncPrefix, "\\\\");
    EXPECT_EQ(state().strNetworkRoot, "\\\\");
    EXPECT_TRUE(std::filesystem::is_directory(Disk(user + "Snapshots")));
    EXPECT_TRUE(std::filesystem::is_directory(Disk(user + "Automation Passes")));
}

// One folder is listed under four kinds. Kind 0 shows files and folders, 1 and 2 folders below
// their fixed rows, and 5 the .rcl files whatever the case of the extension. Names sort without
// regard to case, so notes.txt comes before Verse.rcl.
TEST_F(FilingWndTest, ListsFollowTheirKind) {
    const std::string base = state().strUserFolder + "Work\\";
    Touch(Disk(base + "Client A\\x.txt"));
    Touch(Disk(base + "Snapshots\\hidden.rcl"));
    // The name is joined to the mapped path instead of going through Disk, so its lower case
    // reaches the disk as written and makes a second folder beside "Snapshots". The lists are
    // expected to leave out the folder spelled "Snapshots" and to show this one.
    Touch(Disk(base) / "snapshots" / "shown.rcl");
    Touch(Disk(base + "Verse.rcl"));
    Touch(Disk(base + "LOUD.RCL"));
    Touch(Disk(base + "notes.txt"));
    struct Case {
        int kind;
        std::vector<std::string> texts;
    } cases[] = {
        {0, {"Client A", "LOUD.RCL", "notes.txt", "snapshots", "Verse.rcl"}},
        {1, {"#NEW#", "MIXES", "STORES", "Client A", "snapshots"}},
        {2, {"#NEW#", "Client A", "snapshots"}},
        {5, {"LOUD.RCL", "Verse.rcl"}},
    };
    for (const auto& c : cases) {
        folders.m_nListKind = c.kind;
        folders.m_strFolder = base;
        window.RefreshList(&folders);
        EXPECT_EQ(Texts(folders), c.texts) << "kind " << c.kind;
    }
    // A folder that does not exist still gives the fixed rows and nothing else, so a stale path
    // leaves a usable list.
    folders.m_nListKind = 1;
    folders.m_strFolder = base + "missing\\";
    window.RefreshList(&folders);
    EXPECT_EQ(Texts(folders), (std::vector<std::string>{"#NEW#", "MIXES", "STORES"})) << "a missing folder";
}

TEST_F(FilingWndTest, TheContextMenuOffersWhatTheRowAllows) {
    folders.m_strFolder = state().strUserFolder + "Work\\";
    Touch(Disk(folders.m_strFolder + "Client\\a"));
    window.RefreshList(&folders);
    // Painting the list once into a pixmap comes before the clicks, which are aimed at its rows by
    // pixel position.
    test::WidgetOf(folders)->grab();
    // Rows are 12 pixels high and the point is the middle of one: row 3 gives y = 3 * 12 + 6 = 42.
    // With three fixed rows and "Client" the list ends at 48, so the y of 80 used in the cases
    // lies on empty space.
    auto rowPoint = [&](int row) { return CPoint(3, row * 12 + 6); };
    const struct {
        CPoint at;
        std::vector<std::string> items;
    } cases[] = {
        {CPoint(3, 80), {"Paste (greyed)", "Refresh"}},
        {rowPoint(0), {"New Folder...", "Refresh"}},
        {rowPoint(1), {"Paste (greyed)", "Refresh"}},
        {rowPoint(3), {"Cut", "Copy", "Paste (greyed)", "Delete", "Rename", "Refresh"}},
    };
    // The fixed rows never offer Cut, Delete or Rename: row 0 makes a folder, row 1 acts like
    // empty space, and row 3, a real folder, gets the full menu. Paste is greyed throughout
    // because nothing has been copied yet.
    for (const auto& c : cases) {
        RightClick(folders, c.at);
        EXPECT_EQ(menuItems, c.items) << c.at.y;
    }
    menuChoice = 3;  // Copy
    RightClick(folders, rowPoint(3));
    // The clipboard keeps the bare name, without the folder's path.
    EXPECT_EQ(window.GetClipboardNames(), (std::vector<std::string>{"Client"}));
    RightClick(folders, CPoint(3, 80));
    EXPECT_EQ(menuItems.front(), "Paste") << "something was copied";
}

// An MFC dialog takes Escape as Cancel and would close. The page returns TRUE to swallow the key,
// even though the message is addressed to a child list and not to the page.
TEST_F(FilingWndTest, EscapeNeverReachesTheDialog) {
    MSG msg{};
    msg.hwnd = folders.m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_ESCAPE;
    EXPECT_TRUE(window.PreTranslateMessage(&msg));
}

TEST_F(FilingWndTest, RenamesKeepTheExtensionAndRefuseNamesThatLeaveTheFolder) {
    stores().m_strFolder = state().strStoreFolder;
    Touch(Disk(stores().m_strFolder + "Verse.rcl"));
    Touch(Disk(stores().m_strFolder + "Taken.rcl"));
    window.RefreshList(&stores());
    // Sets m_nRenaming by hand because no in-place edit is opened here. The row is looked up by
    // its present text, so the second rename, from Chorus.rcl, counts on the first having updated
    // the list without another RefreshList.
    auto rename = [&](const std::string& from, const std::string& to) {
        const int item = stores().FindStringExact(-1, from.c_str());
        stores().m_nRenaming = 1;
        return window.CreateOrRenameItem(&stores(), item, stores().m_strFolder, to, true);
    };
    EXPECT_TRUE(rename("Verse.rcl", "Chorus"));
    EXPECT_TRUE(std::filesystem::exists(Disk(stores().m_strFolder + "Chorus.rcl"))) << "the extension is kept";
    EXPECT_TRUE(rename("Chorus.rcl", "Chorus.bak"));
    EXPECT_TRUE(std::filesystem::exists(Disk(stores().m_strFolder + "Chorus.bak"))) << "a typed extension wins";
    boxes.clear();
    // The new name equals the old one, so the target exists already and the rename is refused like
    // any other clash.
    EXPECT_FALSE(rename("Taken.rcl", "Taken.rcl"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot rename folder Taken.rcl: A folder with the name you specified already exists. "
                             "Please choose a different folder name.")
        << "the in-place edit always names a folder";
    // These names would climb out of the folder, reach into another, or are as long as MAX_PATH.
    // Each one must give exactly one box, and the file must still be there after the last.
    for (const std::string& bad : std::vector<std::string>{"..", ".", "..\\..\\escape", "a/b", std::string(260, 'n')}) {
        boxes.clear();
        EXPECT_FALSE(rename("Taken.rcl", bad)) << bad;
        EXPECT_EQ(boxes.size(), 1u) << bad;
    }
    EXPECT_TRUE(std::filesystem::exists(Disk(stores().m_strFolder + "Taken.rcl")));
}

TEST_F(FilingWndTest, ANewFolderIsNamedOnTheNewRow) {
    folders.m_strFolder = state().strPassesFolder;
    window.RefreshList(&folders);
    // Row 0 is #NEW#, as the list is of kind 1. Ending the edit with 1 accepts the typed text, and
    // the page then makes the folder on disk and adds its row to the list.
    folders.StartLabelEdit(0);
    folders.SetCaretIndex(0);
    folders.GetEdit()->SetWindowText("Client B");
    folders.SendMessage(CLabelEdit::kEndEditMessage, 1);
    EXPECT_TRUE(std::filesystem::is_directory(Disk(state().strPassesFolder + "Client B")));
    EXPECT_GE(folders.FindStringExact(-1, "Client B"), 0);
}

// LoadStore returns 1 only when a request went out; a declined question, a missing file and a load
// already under way all give 0. Its second argument decides whether the operator is asked first.
TEST_F(FilingWndTest, ALoadAsksSendsRemembersAndWaitsForTheAnswer) {
    const std::string store = state().strStoreFolder + "Verse.rcl";
    Touch(Disk(store));
    answer = IDCANCEL;
    EXPECT_EQ(window.LoadStore(store, true), 0);
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::Idle);
    ASSERT_EQ(boxes.size(), 1u);
    // The question names the store without its folder and extension: ...\Snapshots\Verse.rcl
    // becomes Verse.
    EXPECT_EQ(boxes[0].text, "Do you wish to load: Verse ?");
    EXPECT_EQ(window.LoadStore(state().strStoreFolder + "Missing.rcl", false), 0) << "a missing store: nothing";

    answer = IDOK;
    EXPECT_EQ(window.LoadStore(store, true), 1);
    const auto sent = NextStore();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->action, 0);
    EXPECT_EQ(WideToAnsi(sent->path), store);
    // The store is remembered when the request is sent, before the engine has answered.
    EXPECT_EQ(Registry("Last Store"), store);
    EXPECT_EQ(main.codes, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(window.LoadStore(store, false), 0) << "busy";

    // Status 3 from the engine is what ends the wait; until then the page stays busy, as the
    // refused second load shows.
    window.SendMessage(CFilingWnd::kFilingStoreStatusMessage, 3);
    EXPECT_EQ(main.codes.back(), std::make_pair(2, 0)) << "Snapshot Loaded Successfully";
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::Idle);
}

TEST_F(FilingWndTest, TheCustomStoreInAnotherCaseLeavesLastStore) {
    const std::string store = state().strStoreFolder + "Custom1.rcl";
    Touch(Disk(store));
    CCurrentUserRegistryObject registry;
    // The registry holds the path in capitals while the file is opened as Custom1.rcl. The two
    // must count as the same store, or loading the custom store would replace "Last Store".
    registry.WriteString(SuiteRegistryKey, "Custom Store", QString::fromStdString(store).toUpper().toStdString());
    registry.WriteString(SuiteRegistryKey, "Last Store", "before");
    EXPECT_EQ(window.LoadStore(store, false), 1);
    EXPECT_EQ(Registry("Last Store"), "before");
}

TEST_F(FilingWndTest, WithoutTheEngineALoadIsRefusedAndNeverReportedAsDone) {
    const std::string store = state().strStoreFolder + "Verse.rcl";
    Touch(Disk(store));
    // With the link closed the load fails before the wait begins. No status code reaches main, so
    // no "Loading" is shown that nobody would take down.
    sink.SetOpen(false);
    EXPECT_EQ(window.LoadStore(store, false), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Load Store");
    EXPECT_TRUE(main.codes.empty());
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::Idle);
}

TEST_F(FilingWndTest, AnUnansweredRequestEndsAfterItsTimeOutOrADisconnect) {
    const std::string store = state().strStoreFolder + "Verse.rcl";
    Touch(Disk(store));
    ASSERT_EQ(window.LoadStore(store, false), 1);
    // Advances one check at a time, so that the page's timer fires n times in turn instead of once
    // for one long jump.
    auto seconds = [&](int n) {
        for (int i = 0; i < n; ++i) test::AdvanceTimers(time, CFilingWnd::kReplyCheckMs);
    };
    // Tests both sides of the limit: one check short of kReplyTimeoutChecks the page still waits,
    // and the next check ends the wait.
    seconds(CFilingWnd::kReplyTimeoutChecks - 1);
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::LoadAwaited) << "still within the time-out";
    seconds(1);
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::Idle);
    EXPECT_EQ(main.codes.back(), std::make_pair(5, 0)) << "the status window goes";

    ASSERT_EQ(window.LoadStore(store, false), 1);
    // The same timer also looks at the link, so a disconnect is noticed at the next check, long
    // before the time-out would run out.
    sink.SetOpen(false);
    test::AdvanceTimers(time, CFilingWnd::kReplyCheckMs);
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::Idle) << "the engine went away";
}

TEST_F(FilingWndTest, ALoadTheEngineRefusesEndsTheWaitAtOnceAndSaysWhy) {
    const std::string store = state().strStoreFolder + "Verse.rcl";
    Touch(Disk(store));
    struct Case {
        const char* what;
        int status;  // what the engine said before: 0 none (the operator's load), 4 it loads on its own
        std::string cause;
        std::string text;
    } cases[] = {
        {"the operator's load", 0, "the file is empty", "'Verse' was not loaded: the file is empty."},
        {"the engine's own load at start-up", 4, "the name lies outside the suite's folders",
         "The store was not loaded: the name lies outside the suite's folders."},
        {"no cause given", 0, "", "'Verse' was not loaded: the console engine refused it."},
    };
    // The message depends on who began the load. The page's own request is named in it, a load the
    // engine began on its own is called "The store", and an empty cause is replaced by a standard
    // phrase.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        main.codes.clear();
        if (c.status == 4) {
            window.SendMessage(CFilingWnd::kFilingStoreStatusMessage, 4);
            EXPECT_EQ(window.GetOperationState(), CFilingWnd::EngineLoading);
        } else {
            ASSERT_EQ(window.LoadStore(store, false), 1);
            EXPECT_EQ(window.GetOperationState(), CFilingWnd::LoadAwaited);
            // Takes the request off the sink, so that the NextStore at the end of the round sees
            // the later load and not this one.
            ASSERT_TRUE(NextStore());
        }
        // The refusal is posted, not handled on the spot, so the box appears only once messages
        // are pumped.
        window.PostStoreRefusal(c.cause);
        ASSERT_TRUE(test::PumpUntil([&] { return !boxes.empty(); }));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, "Load Store");
        if (c.status == 4) {
            // The engine goes on with the default store: its status 3 ends the start-up as ever.
            EXPECT_EQ(window.GetOperationState(), CFilingWnd::EngineLoading);
            // The same status 3 is reported by state: 6 after the engine's own loading, but 2
            // after a load the operator asked for.
            window.SendMessage(CFilingWnd::kFilingStoreStatusMessage, 3);
            EXPECT_EQ(main.codes.back(), std::make_pair(6, 0)) << "Console Restored Successfully";
        } else {
            EXPECT_EQ(main.codes.back(), std::make_pair(5, 0)) << "\"Loading Snapshot\" goes at once";
        }
        EXPECT_EQ(window.GetOperationState(), CFilingWnd::Idle);
        // Loads go on at once: no time-out is left to run.
        ASSERT_EQ(window.LoadStore(store, false), 1);
        window.SendMessage(CFilingWnd::kFilingStoreStatusMessage, 3);
        EXPECT_EQ(main.codes.back(), std::make_pair(2, 0));
        ASSERT_TRUE(NextStore());
    }
}

// Runs the refusal against a save: first while the page waits, then after the wait has given up.
// Both messages must name the snapshot.
TEST_F(FilingWndTest, ASaveTheEngineRefusesEndsTheSavingWaitAtOnceAndSaysWhy) {
    ASSERT_EQ(SaveAs("Chorus"), 1);
    ASSERT_TRUE(NextStore());
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::SaveAwaited);
    EXPECT_EQ(main.codes.back(), std::make_pair(3, 1)) << "\"Saving\" is shown";
    boxes.clear();
    window.PostStoreRefusal("is a directory");
    ASSERT_TRUE(test::PumpUntil([&] { return !boxes.empty(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "'Chorus' was not saved: is a directory.");
    EXPECT_EQ(boxes[0].caption, "Save Snapshot");
    EXPECT_EQ(main.codes.back(), std::make_pair(5, 0)) << "\"Saving\" goes at once";
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::Idle);

    // No time-out is left to run: the whole wait passes without a word, and the next save goes.
    for (int i = 0; i < CFilingWnd::kReplyTimeoutChecks; ++i) test::AdvanceTimers(time, CFilingWnd::kReplyCheckMs);
    EXPECT_EQ(boxes.size(), 1u);
    ASSERT_EQ(SaveAs("Chorus"), 1);
    ASSERT_TRUE(NextStore());
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::SaveAwaited);

    // A refusal that comes after the wait gave up is still the save's.
    for (int i = 0; i < CFilingWnd::kReplyTimeoutChecks; ++i) test::AdvanceTimers(time, CFilingWnd::kReplyCheckMs);
    ASSERT_EQ(window.GetOperationState(), CFilingWnd::Idle);
    // Cleared after the wait has run out, so that the box checked below can only be the refusal's.
    // The page is Idle by then, yet it still knows which save was meant.
    boxes.clear();
    window.PostStoreRefusal("");
    ASSERT_TRUE(test::PumpUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, "'Chorus' was not saved: the console engine refused it.");
}

TEST_F(FilingWndTest, ASnapshotIsCleanedChecksCustomAndAsksBeforeOverwriting) {
    // The question mark and the asterisk each become an underscore, and the extension is added:
    // "Verse? 1*" is sent as "Verse_ 1_.rcl". Action 1 marks a save, where a load sends 0.
    EXPECT_EQ(SaveAs("Verse? 1*"), 1);
    auto sent = NextStore();
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->action, 1);
    EXPECT_EQ(WideToAnsi(sent->path), state().strStoreFolder + "Verse_ 1_.rcl");
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::SaveAwaited);
    EXPECT_EQ(main.codes, (std::vector<std::pair<int, int>>{{3, 1}}));
    window.SendMessage(CFilingWnd::kFilingStoreStatusMessage, 3);
    EXPECT_EQ(main.codes.back(), std::make_pair(3, 0));

    // "Custom" is kept for the custom store and is refused in either case while the box is not
    // ticked. "../up" is refused even though cleaning would leave ".._up", with no separator in
    // it.
    for (const char* refused : {"Custom", "custom", "..", "a\\b", "../up"}) {
        boxes.clear();
        EXPECT_EQ(SaveAs(refused), 1);
        EXPECT_EQ(boxes.size(), 1u) << refused;
        EXPECT_EQ(window.GetOperationState(), CFilingWnd::Idle);
    }
    EXPECT_EQ(boxes.back().caption, "Error");

    Touch(Disk(state().strStoreFolder + "Taken.rcl"));
    answer = IDNO;
    boxes.clear();
    EXPECT_EQ(SaveAs("Taken"), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "'Taken' already exists. Do you wish to overwrite?");
    EXPECT_EQ(window.GetOperationState(), CFilingWnd::Idle);

    answer = IDYES;
    // With the box ticked the same word is allowed, and the full path of the new store is written
    // to "Custom Store" in the spelling typed.
    EXPECT_EQ(SaveAs("CUSTOM", true), 1) << "capitals are accepted";
    sent = NextStore();
    ASSERT_TRUE(sent);
    EXPECT_EQ(Registry("Custom Store"), state().strStoreFolder + "CUSTOM.rcl");
}

TEST(SnapshotNameTest, CleaningIsByCodePoint) {
    const struct {
        const char* typed;
        const char* cleaned;
    } cases[] = {
        {"Verse 1", "Verse 1"},
        {"a/b?c", "a_b_c"},
        {"#$%&'()+,-.;=@_", "#$%&'()+,-.;=@_"},
        {"\"*:<>[]^`{}~|!", "______________"},
        {"Caf\xC3\xA9", "Caf_"},        // U+00E9
        {"\xC5\x81\xC5\xBC", "__"},     // U+0141, U+017C: their low bytes would pass as "A" and "|"
    };
    // One character gives one underscore however many bytes it takes in UTF-8: the five bytes of
    // the third-last kind of row, "Caf" and U+00E9, come out as the four characters "Caf_".
    for (const auto& c : cases) EXPECT_EQ(CleanSnapshotName(c.typed), c.cleaned) << c.typed;
}

// The settings backup and restore with a stick of the test's own: a mount table naming a
// folder of the suite, on a device whose removable flag is set.
class BackupRestoreTest : public FilingWndTest {
protected:
    BackupRestoreTest() {
        stick = suite.root() / "media" / "STICK";
        std::filesystem::create_directories(stick);
        std::filesystem::create_directories(suite.root() / "sys" / "sdz");
        std::ofstream(suite.root() / "sys" / "sdz" / "removable") << "1\n";
        // Points the stick detection at the test's own files instead of the system's. The
        // removable flag belongs to the disk sdz, while the mount table names its partition sdz1.
        platform::UsbDrive::setSources({suite.root() / "mounts", suite.root() / "sys"});
        // An empty mount table means that no stick is present, although its folder exists; PlugIn
        // makes it appear.
        std::ofstream(suite.root() / "mounts") << "";
        std::filesystem::create_directories(Disk("C:\\Korvane"));
        std::ofstream(Disk("C:\\Korvane\\default.rcl")) << "settings v1";
    }
    // The sources are static and would outlive the test, pointing into its suite root.
    ~BackupRestoreTest() override { platform::UsbDrive::setSources({}); }
    void PlugIn() { std::ofstream(suite.root() / "mounts") << "/dev/sdz1 " << stick.string() << " vfat rw 0 0\n"; }
    // A missing file reads as an empty string, so a comparison with expected text fails plainly
    // instead of throwing.
    std::string Read(const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The engine's answer to the request (1 backup, 2 restore), and the page's work on it to its
    // end: the copy runs on the worker, its end comes to the GUI thread.
    void Run(int request) {
        // The request has to be set anew for each run, since a successful backup resets it to 0.
        // When nothing is started no job is running, and the wait ends at once.
        window.SetBackupRestoreRequest(request);
        window.BackupRestoreSettings();
        ASSERT_TRUE(test::PumpUntil([&] { return !window.IsJobRunning(); }));
    }
    // The engine's answer: event 34 with the value 0.
    bool Finished() {
        // Takes one message off the sink, so a NothingSent after it proves that the engine was
        // answered just once.
        const auto bytes = sink.Next();
        if (bytes.empty()) return false;
        const auto e = EventMessage::decode(bytes);
        return e.ok() && e.value().code == 34 && e.value().data[0] == 0;
    }

    std::filesystem::path stick;
};

TEST_F(BackupRestoreTest, WithoutAStickNothingIsCopiedAndTheEngineIsAnswered) {
    Run(1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Backup Settings");
    EXPECT_EQ(boxes[0].iconId, CFilingWnd::kFailureIcon);
    EXPECT_TRUE(Finished());
    EXPECT_EQ(window.GetBackupRestoreRequest(), 1) << "left for the next press";
}

TEST_F(BackupRestoreTest, ABackupLandsOnTheStickAndASecondOverwritesIt) {
    PlugIn();
    // An older folder name on the stick, with a folder inside. Finding Client under "Korvane
    // Files" afterwards shows that its contents were carried over.
    std::filesystem::create_directories(stick / "Automation Passes" / "Client");
    Run(1);
    const auto copy = stick / "Korvane Files" / "_DefaultStoreBackup_" / "default.rcl";
    EXPECT_EQ(Read(copy), "settings v1");
    EXPECT_TRUE(std::filesystem::is_directory(stick / "Korvane Files" / "Client")) << "the old folder renamed";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Settings backup completed successfully.");
    EXPECT_TRUE(Finished());
    EXPECT_EQ(window.GetBackupRestoreRequest(), 0);
    std::ofstream(Disk("C:\\Korvane\\default.rcl")) << "settings v2";
    Run(1);
    EXPECT_EQ(Read(copy), "settings v2");
    EXPECT_TRUE(Finished());
}

TEST_F(BackupRestoreTest, ARestoreWithoutABackupSaysSo) {
    PlugIn();
    // The suite's folder is on the stick but holds no backup, so the stick itself is found and
    // only the file is missing.
    std::filesystem::create_directories(stick / "Korvane Files");
    Run(2);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No backup file found. Please create a backup before restoring.");
    EXPECT_TRUE(Finished());
}

TEST_F(BackupRestoreTest, ARestoreKeepsThePreviousFileAndRestartsInsteadOfAnswering) {
    PlugIn();
    std::filesystem::create_directories(stick / "Korvane Files" / "_DefaultStoreBackup_");
    std::ofstream(stick / "Korvane Files" / "_DefaultStoreBackup_" / "default.rcl") << "backed up";
    Run(2);
    EXPECT_EQ(Read(Disk("C:\\Korvane\\default.rcl")), "backed up");
    // The settings in use are kept beside the restored file under the added ending .previous, so
    // the old state can still be recovered.
    EXPECT_EQ(Read(Disk("C:\\Korvane\\default.rcl.previous")), "settings v1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Restore Settings");
    EXPECT_EQ(boxes[0].iconId, CFilingWnd::kSuccessIcon);
    EXPECT_TRUE(NothingSent()) << "the software restarts: the engine gets no answer";
}

// The copy runs on a worker of its own: the GUI thread returns at once and, without handling a
// message, sees the copy land on the stick; the progress window shows from the start, follows the
// worker's messages on the GUI thread and reaches its end, and only then are the result shown and
// the engine answered. Meanwhile the page is disabled and a second copy is refused.
TEST_F(BackupRestoreTest, ACopyRunsOffTheGuiThreadWithItsProgressShownAndOneAtATime) {
    PlugIn();
    // Several of the reader's pieces, each with a byte of its own.
    std::vector<char> settings(3 * 256 * 1024 + 1000);
    // The letters repeat every 26 bytes, and 256 KiB is no multiple of 26, so the four pieces
    // begin with a, g, m and s. Pieces that are swapped or written twice therefore change the
    // result. The size is 787432 bytes, with a last piece of 1000.
    for (std::size_t i = 0; i < settings.size(); ++i) settings[i] = static_cast<char>('a' + i * 7 % 26);
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the backup starts.
    std::ofstream(Disk("C:\\Korvane\\default.rcl"), std::ios::binary).write(settings.data(), static_cast<std::streamsize>(settings.size()));
    const auto copy = stick / "Korvane Files" / "_DefaultStoreBackup_" / "default.rcl";
    const std::string expected(settings.begin(), settings.end());

    // Run is not used here because it pumps messages to the end, and the state in between is what
    // this test looks at.
    window.SetBackupRestoreRequest(1);
    window.BackupRestoreSettings();
    EXPECT_TRUE(window.IsJobRunning());
    EXPECT_FALSE(window.IsWindowEnabled()) << "the page is disabled while it copies";
    // The pointer is used again after the job has ended, so the progress window must be hidden at
    // the end and not destroyed.
    CProgressWnd* progress = window.GetSettingsCopyProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->IsWindowVisible());
    EXPECT_EQ(progress->GetPos(), 0);
    EXPECT_NE(progress->Text().find("Backing up the settings"), std::string::npos) << progress->Text();
    // The copy's own thread, which cannot end before the GUI thread has taken its end.
    EXPECT_TRUE(testkit::eventually([] { return testkit::threadsNamed(CFilingWnd::kSettingsCopyThreadName).size() == 1; }));

    // The GUI thread handles nothing here: the copy still ends on the stick.
    ASSERT_TRUE(testkit::eventually([&] { return std::filesystem::exists(copy) && Read(copy) == expected; }));
    EXPECT_TRUE(window.IsJobRunning()) << "its end waits for the GUI thread";
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(NothingSent()) << "the engine is answered at the end";
    EXPECT_EQ(progress->GetPos(), 0) << "the bar moves on the GUI thread only";

    // Asks for the opposite direction while the backup is still under way. If it ran, it would
    // touch both files the first copy is using.
    window.SetBackupRestoreRequest(2);
    window.BackupRestoreSettings();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Restore Settings");
    EXPECT_EQ(boxes[0].iconId, CFilingWnd::kFailureIcon);
    EXPECT_TRUE(NothingSent()) << "the copy under way answers the engine at its end";
    EXPECT_EQ(Read(Disk("C:\\Korvane\\default.rcl")), expected) << "no restore was started";

    // Pumping delivers the worker's progress and its end together, which is when the page is
    // enabled again, the result shown and the answer sent.
    ASSERT_TRUE(test::PumpUntil([&] { return !window.IsJobRunning(); }));
    EXPECT_EQ(progress->GetPos(), CFilingWnd::kCopyProgressEnd);
    EXPECT_FALSE(progress->IsWindowVisible());
    EXPECT_TRUE(window.IsWindowEnabled());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Settings backup completed successfully.");
    EXPECT_TRUE(Finished());
    EXPECT_TRUE(NothingSent()) << "one answer, for the one copy";
}

// A file job under way refuses the settings copy too, and the engine is answered at once: no
// copy of the settings would answer it later.
TEST_F(BackupRestoreTest, ASettingsCopyAskedForDuringAFileJobIsRefusedAndAnswered) {
    PlugIn();
    // The job's end waits for the GUI thread, which the test does not give it yet.
    const std::string source = state().strUserFolder + "Work\\";
    Touch(Disk(source + "old.rcl"));
    // Any job that holds the page will do; a deletion is used because its effect can be checked at
    // the end, apart from the refused copy.
    window.StartDeleteJob({source}, nullptr);
    ASSERT_TRUE(window.IsJobRunning());
    window.SetBackupRestoreRequest(1);
    window.BackupRestoreSettings();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Backup Settings");
    // Checked before any pumping, so the answer must have been sent by BackupRestoreSettings
    // itself and not by the end of the job.
    EXPECT_TRUE(Finished());
    ASSERT_TRUE(test::PumpUntil([&] { return !window.IsJobRunning(); }));
    EXPECT_FALSE(std::filesystem::exists(Disk(source))) << "the job itself went on";
    EXPECT_FALSE(std::filesystem::exists(stick / "Korvane Files" / "_DefaultStoreBackup_" / "default.rcl"));
}

// A hostile stick: links where the backup's folder or file should be. Nothing outside the stick
// is read or written through them, the settings stay as they were, and the engine is answered.
TEST_F(BackupRestoreTest, LinksOnTheStickAreNeverFollowedOutOfIt) {
    namespace fs = std::filesystem;
    const fs::path outside = suite.root() / "outside";
    fs::create_directories(outside);
    // It bears the same name as the backup, so following a link would either read this text into
    // the settings or overwrite it.
    std::ofstream(outside / "default.rcl") << "not the stick's";
    const fs::path folder = stick / "Korvane Files" / "_DefaultStoreBackup_";
    // Each case plants its link just before its run. The last one stays on the stick and is
    // refused all the same: a restore takes no link as its source, wherever it leads.
    struct Case {
        const char* what;
        int request;  // 1 backup, 2 restore
        std::function<void()> plant;
    } const cases[] = {
        {"backup into a folder linked out of the stick", 1,
         [&] {
             fs::create_directories(stick / "Korvane Files");
             fs::create_directory_symlink(outside, folder);
         }},
        {"backup onto a file linked out of the stick", 1,
         [&] {
             fs::create_directories(folder);
             fs::create_symlink(outside / "default.rcl", folder / "default.rcl");
         }},
        {"restore from a file linked out of the stick", 2,
         [&] {
             fs::create_directories(folder);
             fs::create_symlink(outside / "default.rcl", folder / "default.rcl");
         }},
        {"restore from a link to another file of the stick", 2,
         [&] {
             fs::create_directories(folder);
             std::ofstream(stick / "other.rcl") << "elsewhere on the stick";
             fs::create_symlink(stick / "other.rcl", folder / "default.rcl");
         }},
    };
    PlugIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left. remove_all deletes a link itself and not what it
        // points at, so the outside folder survives from case to case.
        fs::remove_all(stick / "Korvane Files");
        c.plant();
        boxes.clear();
        Run(c.request);
        EXPECT_EQ(Read(outside / "default.rcl"), "not the stick's");
        EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "default.rcl");
        // Together with the text and the name checked above, a count of one shows that nothing was
        // changed, renamed or added outside the stick.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator{}), 1) << "nothing made there";
        EXPECT_EQ(Read(Disk("C:\\Korvane\\default.rcl")), "settings v1");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].iconId, CFilingWnd::kFailureIcon) << boxes[0].text;
        EXPECT_TRUE(Finished());
    }
}

// A link that stays on the stick where the backup goes is replaced by the backup itself: the file
// it pointed at keeps its bytes.
TEST_F(BackupRestoreTest, ABackupReplacesALinkOnTheStickInsteadOfWritingThroughIt) {
    namespace fs = std::filesystem;
    PlugIn();
    const fs::path folder = stick / "Korvane Files" / "_DefaultStoreBackup_";
    fs::create_directories(folder);
    std::ofstream(stick / "other.rcl") << "elsewhere on the stick";
    fs::create_symlink(stick / "other.rcl", folder / "default.rcl");
    Run(1);
    // is_symlink looks at the entry itself. Read follows links, so without this check a backup
    // written through the link would give the same text here.
    EXPECT_FALSE(fs::is_symlink(folder / "default.rcl"));
    EXPECT_EQ(Read(folder / "default.rcl"), "settings v1");
    EXPECT_EQ(Read(stick / "other.rcl"), "elsewhere on the stick");
    EXPECT_TRUE(Finished());
}

}  // namespace
