// The filing window's clipboard, paste questions, deletes and drop rules, with the file work on
// its worker, over folders of a suite root of the test's own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/pages/filing/FolderRoutines.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/Trash.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class FileOperationsTest : public ::testing::Test {
protected:
    FileOperationsTest() {
        res::RegisterDeskScreenResources();
        main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr);
        window.Create("", WS_VISIBLE, CRect(0, 97, 640, 453), &main, CFilingWnd::kPageId);
        Make(window.GetStoreList(), 1015, 5, "C:\\pc\\Stores\\");
        Make(window.GetSecondList(), 1014, 5, "E:\\usb\\Stores\\");
        Make(folders, 1007, 2, "C:\\pc\\Projects\\");
        CMessageBox::SetAnswerer([this](const MessageBoxRequest& r) -> std::optional<int> {
            boxes.push_back(r);
            if (answers.empty()) return IDYES;
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    ~FileOperationsTest() override { CMessageBox::SetAnswerer(nullptr); }
    void Make(CMacListBox& list, UINT id, int kind, const std::string& folder) {
        list.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 122, 96), &window, id);
        list.m_nListKind = kind;
        list.m_strFolder = folder;
        fs::create_directories(Disk(folder));
    }
    fs::path Disk(const std::string& path) { return platform::SuiteRoot::mapPath(path); }
    void Select(CMacListBox& list, std::vector<std::string> names) {
        window.RefreshList(&list);
        list.SetSel(-1, FALSE);
        for (const auto& n : names) list.SetSel(list.FindStringExact(-1, n.c_str()), TRUE);
    }
    void WaitForJob() { ASSERT_TRUE(test::PumpUntil([&] { return !window.IsJobRunning(); })); }
    std::vector<std::string> Captions() {
        std::vector<std::string> c;
        for (const auto& b : boxes) c.push_back(b.caption);
        return c;
    }

    testkit::ScopedSuite suite;
    CWnd main;
    CFilingWnd window;
    CMacListBox folders;
    std::vector<MessageBoxRequest> boxes;
    std::vector<int> answers;
};

TEST_F(FileOperationsTest, PasteAnswersGovernEachExistingFile) {
    for (const char* n : {"a.rcl", "b.rcl", "c.rcl"}) {
        Write(Disk(std::string("C:\\pc\\Stores\\") + n), std::string("new ") + n);
        Write(Disk(std::string("E:\\usb\\Stores\\") + n), std::string("old ") + n);
    }
    const struct {
        std::vector<int> answers;
        std::vector<std::string> contents;  // a, b, c on the stick afterwards
        int questions;
    } cases[] = {
        {{IDYES, IDNO, IDYES}, {"new a.rcl", "old b.rcl", "new c.rcl"}, 3},
        {{IDYESTOALL}, {"new a.rcl", "new b.rcl", "new c.rcl"}, 1},
        {{IDYES, IDCANCEL}, {"old a.rcl", "old b.rcl", "old c.rcl"}, 2},
    };
    for (const auto& c : cases) {
        for (const char* n : {"a.rcl", "b.rcl", "c.rcl"}) Write(Disk(std::string("E:\\usb\\Stores\\") + n), std::string("old ") + n);
        boxes.clear();
        answers = c.answers;
        Select(window.GetStoreList(), {"a.rcl", "b.rcl", "c.rcl"});
        window.CopySelection(&window.GetStoreList());
        window.PasteItems(&window.GetSecondList(), -1);
        WaitForJob();
        std::vector<std::string> got;
        for (const char* n : {"a.rcl", "b.rcl", "c.rcl"}) got.push_back(Read(Disk(std::string("E:\\usb\\Stores\\") + n)));
        EXPECT_EQ(got, c.contents) << c.answers.size();
        EXPECT_EQ(static_cast<int>(boxes.size()), c.questions);
        EXPECT_EQ(boxes.front().caption, "Confirm File Replace");
    }
}

TEST_F(FileOperationsTest, CutAndPasteMovesAndTheSameFolderIsLeftAlone) {
    Write(Disk("C:\\pc\\Stores\\move.rcl"), "m");
    Select(window.GetStoreList(), {"move.rcl"});
    window.CutSelection(&window.GetStoreList());
    EXPECT_EQ(window.GetStoreList().GetListItemData(0)->cutMark, 1);
    window.PasteItems(&window.GetStoreList(), -1);
    WaitForJob();
    EXPECT_TRUE(fs::exists(Disk("C:\\pc\\Stores\\move.rcl"))) << "source and destination equal: skipped";
    window.PasteItems(&window.GetSecondList(), -1);
    WaitForJob();
    EXPECT_FALSE(fs::exists(Disk("C:\\pc\\Stores\\move.rcl")));
    EXPECT_EQ(Read(Disk("E:\\usb\\Stores\\move.rcl")), "m");
}

TEST_F(FileOperationsTest, ListKindsRefuseWhatDoesNotBelong) {
    Write(Disk("C:\\pc\\Projects\\Song\\s.rcl"), "s");
    Write(Disk("C:\\pc\\Stores\\x.rcl"), "x");
    Select(folders, {"Song"});
    window.CopySelection(&folders);
    window.PasteItems(&window.GetSecondList(), -1);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Copy or Move not allowed"}));
    EXPECT_EQ(boxes[0].text, "Only Snapshot files can be in the Stores column");
    boxes.clear();
    Select(window.GetStoreList(), {"x.rcl"});
    window.CopySelection(&window.GetStoreList());
    window.PasteItems(&folders, -1);
    EXPECT_EQ(boxes.at(0).text, "Snapshot files can only be in the Stores column");
    EXPECT_FALSE(window.IsJobRunning());
}

TEST_F(FileOperationsTest, AFolderIsNeverPastedIntoItself) {
    Write(Disk("C:\\pc\\Projects\\Song\\Take\\t.txt"), "t");
    Select(folders, {"Song"});
    window.CopySelection(&folders);
    folders.m_strFolder = "C:\\pc\\Projects\\Song\\";
    window.PasteItems(&folders, -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Copy or Move not allowed");
    EXPECT_FALSE(window.IsJobRunning());
    EXPECT_FALSE(fs::exists(Disk("C:\\pc\\Projects\\Song\\Song")));
    EXPECT_FALSE(CopyOrMoveFolder("C:\\pc\\Projects\\Song\\", "C:\\pc\\Projects\\Song\\Take\\", true).empty());
}

TEST_F(FileOperationsTest, DeletesAskGuardTheFixedRowsAndUseTheTrashOnThePcOnly) {
    Write(Disk("C:\\pc\\Projects\\One\\f.txt"), "1");
    Write(Disk("C:\\pc\\Projects\\Two\\f.txt"), "2");
    window.m_nPcList = 1;
    Select(folders, {"One"});
    answers = {IDNO};
    window.DeleteSelection(&folders);
    WaitForJob();
    EXPECT_EQ(boxes.at(0).caption, "Confirm Folder Delete");
    EXPECT_EQ(boxes.at(0).text, "Are you sure you want to remove the folder 'One' and all its contents?");
    EXPECT_TRUE(fs::exists(Disk("C:\\pc\\Projects\\One")));

    boxes.clear();
    Select(folders, {"#NEW#", "One", "Two"});
    window.DeleteSelection(&folders);
    WaitForJob();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Confirm Multiple Delete", "System Folder"}));
    EXPECT_EQ(boxes[0].text, "Are you sure you want to delete these 3 items?");
    EXPECT_FALSE(fs::exists(Disk("C:\\pc\\Projects\\One")));
    EXPECT_TRUE(fs::exists(platform::Trash::location() / "files" / "One" / "f.txt")) << "on the PC: the trash";

    Write(Disk("E:\\usb\\Stores\\gone.rcl"), "g");
    window.m_nPcList = 0;
    boxes.clear();
    Select(window.GetSecondList(), {"gone.rcl"});
    window.DeleteSelection(&window.GetSecondList());
    WaitForJob();
    EXPECT_EQ(boxes.at(0).text,
              "Are you sure you want to remove the file 'gone.rcl'?\nNB:Items deleted from USB aren't moved to the Recycle Bin");
    EXPECT_FALSE(fs::exists(Disk("E:\\usb\\Stores\\gone.rcl")));
    EXPECT_FALSE(fs::exists(platform::Trash::location() / "files" / "gone.rcl")) << "off the PC: deleted";
}

TEST_F(FileOperationsTest, FailuresAreCollectedAndReported) {
    Write(Disk("C:\\pc\\Stores\\a.rcl"), "a");
    Select(window.GetStoreList(), {"a.rcl"});
    fs::remove(Disk("C:\\pc\\Stores\\a.rcl"));
    window.m_nPcList = 0;
    window.DeleteSelection(&window.GetStoreList());
    WaitForJob();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].caption, "File Operation Failed");
    EXPECT_NE(boxes[1].text.find("a.rcl"), std::string::npos);
}

TEST(DropRulesTest, ListKindsDecideWhereADragMayLand) {
    const struct {
        int target, source, item;
        bool same, allowed;
    } cases[] = {
        {0, 3, 2, false, true},  {0, 0, 2, true, false},  {2, 2, -1, false, true}, {2, 3, -1, false, false},
        {1, 2, 3, false, true},  {2, 3, 3, false, true},   {3, 4, 3, false, true},  {3, 5, 3, false, true},
        {2, 1, 3, false, false}, {3, 2, 3, false, false},  {5, 3, 0, false, false}, {2, 3, 0, false, false},
        {4, 0, 0, false, true},  {4, 3, 0, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFilingWnd::DropAllowed(c.target, c.source, c.item, c.same), c.allowed)
            << c.target << " " << c.source << " " << c.item;
}

TEST(FolderMoveTest, AnOlderFolderGoesOnlyAfterACheckedCopy) {
    testkit::ScopedSuite suite;
    const auto disk = [](const std::string& p) { return platform::SuiteRoot::mapPath(p); };
    Write(disk("C:\\Korvane\\General Stores\\Mix\\one.rcl"), "1");
    Write(disk("C:\\Korvane\\General Stores\\two.rcl"), "22");
    EXPECT_TRUE(MoveOldFolder("C:\\Korvane\\General Stores\\", "C:\\users\\me\\Snapshots\\").empty());
    EXPECT_EQ(Read(disk("C:\\users\\me\\Snapshots\\Mix\\one.rcl")), "1");
    EXPECT_EQ(Read(disk("C:\\users\\me\\Snapshots\\two.rcl")), "22");
    EXPECT_FALSE(fs::exists(disk("C:\\Korvane\\General Stores")));
    EXPECT_TRUE(MoveOldFolder("C:\\Korvane\\Clients\\", "C:\\users\\me\\Clients\\").empty()) << "nothing to move";

    // A destination that cannot take the copy: the old folder stays whole.
    Write(disk("C:\\Korvane\\Clients\\c.rcl"), "c");
    Write(disk("C:\\users\\me\\Blocked"), "a file where the folder should go");
    EXPECT_FALSE(MoveOldFolder("C:\\Korvane\\Clients\\", "C:\\users\\me\\Blocked\\").empty());
    EXPECT_EQ(Read(disk("C:\\Korvane\\Clients\\c.rcl")), "c");
}

}  // namespace
