// The network explorer over the suite root's network folder: the walk along a path, the row of
// columns that grows and scrolls, and the path line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "deskscreen/pages/filing/NetworkExplorerWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "deskscreen/pages/tests/MemoryPageSink.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

// A share six folders deep, with a file beside the first folder.
constexpr const char* kDeep = "\\\\Studio\\Share\\a\\b\\c\\d\\";

// Runs a real explorer window in a popup parent, over folders and a file made on disk below the
// suite root. The fixture builds both, and its helpers read the columns and the path line or
// imitate a user's selection. The window is handed the address of the FilingState when it is
// created and writes the folder it reaches there, so the tests compare the columns, the path line
// and that state. googletest builds a new fixture for each test, so columns, scroll position and
// state start afresh.
class NetworkExplorerTest : public ::testing::Test {
protected:
    NetworkExplorerTest() {
        res::RegisterDeskScreenResources();
        fs::create_directories(platform::SuiteRoot::mapPath(std::string(kDeep) + "e"));
        fs::create_directories(platform::SuiteRoot::mapPath("\\\\Studio\\Other"));
        std::ofstream(platform::SuiteRoot::mapPath("\\\\Studio\\Share\\notes.rcl")) << "x";
        main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr);
        explorer.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 640, 178), &main, 1047, &state);
        // Any message box gets its default answer at once, so none can hold the test up waiting
        // for a click. The answerer is set on the class and would outlast this window, hence the
        // reset in the destructor.
        CMessageBox::SetAnswerer([](const MessageBoxRequest& r) -> std::optional<int> { return r.defaultId; });
    }
    ~NetworkExplorerTest() override { CMessageBox::SetAnswerer(nullptr); }
    std::vector<std::string> Texts(CMacListBox& list) {
        std::vector<std::string> t;
        for (int i = 0; i < list.GetCount(); ++i) t.push_back(list.GetItemText(i));
        return t;
    }
    // Replaces the column's selection, where -1 with FALSE clears every item. Each name has to be
    // in the list: a failed search gives -1, and SetSel would then select all the items. Setting a
    // selection from code sends no notification, so the LBN_SELCHANGE command is sent by hand.
    void Select(int column, std::vector<std::string> names) {
        CMacListBox& list = explorer.GetColumn(column);
        list.SetSel(-1, FALSE);
        for (const auto& n : names) list.SetSel(list.FindStringExact(-1, n.c_str()), TRUE);
        explorer.SendMessage(WM_COMMAND, MAKEWPARAM(list.GetDlgCtrlID(), LBN_SELCHANGE),
                             reinterpret_cast<LPARAM>(list.m_hWnd));
    }
    std::string PathLine() {
        std::string text;
        explorer.GetPathLine().GetWindowText(text);
        return text;
    }
    int Left(int column) {
        CRect r;
        explorer.GetColumn(column).GetWindowRect(&r);
        explorer.ScreenToClient(&r);
        return r.left;
    }

    // The order of the members matters: they are destroyed from the last to the first. The
    // explorer goes before the sink it refers to, its parent window and the state it points at,
    // and the suite goes last.
    testkit::ScopedSuite suite;
    FilingState state;
    CWnd main;
    // No engine on the console link: nothing the window does reaches one.
    test::CMemoryPageSink sink{test::CMemoryPageSink::Closed};
    CNetworkExplorerWindow explorer{sink};
};

TEST_F(NetworkExplorerTest, TheWalkSelectsEachLevelAndListsFilesAndFolders) {
    ASSERT_EQ(explorer.GetColumnCount(), 5);
    // Create alone has set the prefix, since no walk has run yet.
    EXPECT_EQ(state.strUncPrefix, "\\\\");
    explorer.NavigateTo("\\\\Studio\\Share\\", true);
    EXPECT_EQ(Texts(explorer.GetColumn(0)), std::vector<std::string>{"Studio"});
    EXPECT_EQ(Texts(explorer.GetColumn(1)), (std::vector<std::string>{"Other", "Share"}));
    EXPECT_EQ(Texts(explorer.GetColumn(2)), (std::vector<std::string>{"a", "notes.rcl"})) << "files too";
    EXPECT_EQ(state.strNetworkRoot, "\\\\Studio\\Share\\");
    EXPECT_EQ(PathLine(), "\\\\Studio\\Share\\");

    // The walk still finds Studio and lists its two folders, but "Nowhere" matches neither. Column
    // 2, which held two entries from the walk before, must be emptied.
    explorer.NavigateTo("\\\\Studio\\Nowhere\\", true);
    EXPECT_EQ(explorer.GetColumn(1).GetCount(), 2);
    EXPECT_EQ(explorer.GetColumn(2).GetCount(), 0) << "a missing name ends the walk";
}

TEST_F(NetworkExplorerTest, ASelectionInTheFifthColumnAddsAColumnAndScrollsTheRow) {
    // Each level fills the next column: Studio, its shares, the contents of Share, of a, and of b.
    // The path therefore uses up the five starting columns exactly, with "c" in the last.
    explorer.NavigateTo("\\\\Studio\\Share\\a\\b\\", true);
    ASSERT_EQ(Texts(explorer.GetColumn(4)), std::vector<std::string>{"c"});
    Select(4, {"c"});
    ASSERT_EQ(explorer.GetColumnCount(), 6);
    EXPECT_EQ(Texts(explorer.GetColumn(5)), std::vector<std::string>{"d"});
    EXPECT_EQ(explorer.GetFirstShown(), 1);
    EXPECT_FALSE(explorer.GetColumn(0).IsWindowVisible());
    EXPECT_TRUE(explorer.GetColumn(5).IsWindowVisible());
    // The view holds five columns at a pitch of 122: column 1 now stands at 14, where column 0
    // stood, and column 5 at 14 + 4 * 122 = 502.
    EXPECT_EQ(Left(1), 14);
    EXPECT_EQ(Left(5), 502);
    EXPECT_TRUE(explorer.GetLeftArrow().IsWindowVisible());
    EXPECT_TRUE(explorer.GetRightArrow().IsWindowVisible());
    EXPECT_FALSE(explorer.GetRightArrow().IsWindowEnabled()) << "the row ends at the view";
    EXPECT_TRUE(explorer.GetLeftArrow().IsWindowEnabled());

    // A press on an arrow reaches the explorer as WM_BITMAPBUTTON with the button's address in
    // lParam. One press moves the row by one column.
    explorer.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&explorer.GetLeftArrow()));
    EXPECT_EQ(explorer.GetFirstShown(), 0);
    EXPECT_TRUE(explorer.GetColumn(0).IsWindowVisible());
    EXPECT_FALSE(explorer.GetColumn(5).IsWindowVisible());
    EXPECT_EQ(Left(0), 14);
    EXPECT_FALSE(explorer.GetLeftArrow().IsWindowEnabled());
    EXPECT_TRUE(explorer.GetRightArrow().IsWindowEnabled());
    EXPECT_TRUE(explorer.GetRightArrow().IsWindowVisible()) << "the last selection was in the fifth column";

    // A selection further left changes what happens on the return to the start. One step right and
    // one back brings the first column to 0 again, and this time both arrows are hidden.
    Select(1, {"Share"});
    explorer.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&explorer.GetRightArrow()));
    explorer.SendMessage(WM_BITMAPBUTTON, 1, reinterpret_cast<LPARAM>(&explorer.GetLeftArrow()));
    EXPECT_FALSE(explorer.GetRightArrow().IsWindowVisible()) << "back at the start from the second column";
    EXPECT_FALSE(explorer.GetLeftArrow().IsWindowVisible());
}

TEST_F(NetworkExplorerTest, SeveralItemsOrAFileShowTheirPathAndClearTheColumnsToTheRight) {
    explorer.NavigateTo("\\\\Studio\\Share\\a\\", true);
    ASSERT_GT(explorer.GetColumn(3).GetCount(), 0);
    // With two items selected there is no single folder to open, so the path falls back to the
    // folder that holds them, without its closing backslash.
    Select(2, {"a", "notes.rcl"});
    EXPECT_EQ(PathLine(), "\\\\Studio\\Share");
    EXPECT_EQ(state.strNetworkRoot, "\\\\Studio\\Share");
    EXPECT_EQ(explorer.GetColumn(3).GetCount(), 0);

    // Walks again because the selection above moved the root and emptied column 3. The root must
    // be back at a for the check that a file leaves it alone.
    explorer.NavigateTo("\\\\Studio\\Share\\a\\", true);
    Select(2, {"notes.rcl"});
    EXPECT_EQ(PathLine(), "\\\\Studio\\Share\\notes.rcl");
    EXPECT_EQ(state.strNetworkRoot, "\\\\Studio\\Share\\a\\") << "a file leaves the root where it was";
    EXPECT_EQ(explorer.GetColumn(3).GetCount(), 0);

    // Column 0 has no folder above it, so its path is the bare prefix. Dropping a closing
    // backslash, as for Share above, would damage it.
    Select(0, {});
    EXPECT_EQ(PathLine(), "\\\\") << "nothing selected: the column's folder";
    EXPECT_EQ(state.strNetworkRoot, "\\\\") << "the UNC prefix keeps its backslashes";
}

}  // namespace
