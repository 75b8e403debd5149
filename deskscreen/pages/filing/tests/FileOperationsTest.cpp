// The filing window's clipboard, paste questions, deletes and drop rules, with the file work on
// its worker, over folders of a suite root of the test's own; and the folder routines' copies and
// moves against links planted where they read or write.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "deskscreen/pages/filing/FilingWnd.h"
#include "deskscreen/pages/filing/FolderRoutines.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/Trash.h"
#include "platform/system/UniqueFd.h"
#include "deskscreen/pages/tests/MemoryPageSink.h"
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

// Every file below a folder of the test's root that no drive reaches, with its bytes: what a copy
// must leave as it was. Links are listed as such, never followed.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(folder).string();
        if (it->is_symlink()) files[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) files[name] = Read(it->path());
        else files[name] = "folder";
    }
    return files;
}

// The names below a folder, links as links.
std::set<std::string> Tree(const fs::path& folder) {
    std::set<std::string> names;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        names.insert(it->path().lexically_relative(folder).string() + (it->is_symlink() ? "@" : ""));
    return names;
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
    // No engine on the console link: nothing the window does reaches one.
    test::CMemoryPageSink sink{test::CMemoryPageSink::Closed};
    CFilingWnd window{sink};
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

// A hostile stick, copied both ways on the page. Its drive letter is a link to its mount point,
// as the USB watch makes it; on each side a link at the old temporary name waits where the copy
// lands, and the copied folder holds a link to a secret (and, on the stick, one to its own
// folder). Nothing outside is read or written, the rest is copied, and the page's report names
// each link it skipped.
TEST_F(FileOperationsTest, AHostileStickIsCopiedBothWaysAndThePageSaysWhatItSkipped) {
    const fs::path stick = suite.root() / "media" / "STICK";
    const fs::path outside = suite.root() / "outside";
    fs::create_directories(stick);
    fs::create_directory_symlink(stick, platform::SuiteRoot::drive('F'));
    Write(outside / "victim.rcl", "victim");
    Write(outside / "secret.rcl", "secret");
    CMacListBox stickFolders;
    Make(stickFolders, 1008, 2, "F:\\Projects\\");

    Write(stick / "Projects" / "Song" / "take.rcl", "take");
    fs::create_symlink(outside / "secret.rcl", stick / "Projects" / "Song" / "linked.rcl");
    fs::create_directory_symlink(stick / "Projects" / "Song", stick / "Projects" / "Song" / "loop");
    fs::create_directories(Disk("C:\\pc\\Projects\\Song"));
    fs::create_symlink(outside / "victim.rcl", Disk("C:\\pc\\Projects\\Song") / "take.rcl.copying");

    Write(Disk("C:\\pc\\Projects\\Mine\\m.rcl"), "m");
    fs::create_symlink(outside / "secret.rcl", Disk("C:\\pc\\Projects\\Mine") / "linked.rcl");
    fs::create_directories(stick / "Projects" / "Mine");
    fs::create_symlink(outside / "victim.rcl", stick / "Projects" / "Mine" / "m.rcl.copying");
    const auto before = Snapshot(outside);

    const struct {
        CMacListBox* from;
        CMacListBox* to;
        const char* folder;
        fs::path landed;  // the copied file
        std::string content;
        std::string report;
    } directions[] = {
        {&stickFolders, &folders, "Song", Disk("C:\\pc\\Projects\\Song\\take.rcl"), "take",
         "These items could not be copied:\r\nF:\\Projects\\Song\\linked.rcl: a link; links are skipped"
         "\r\nF:\\Projects\\Song\\loop: a link; links are skipped"},
        {&folders, &stickFolders, "Mine", stick / "Projects" / "Mine" / "m.rcl", "m",
         "These items could not be copied:\r\nC:\\pc\\Projects\\Mine\\linked.rcl: a link; links are skipped"},
    };
    for (const auto& d : directions) {
        SCOPED_TRACE(d.folder);
        boxes.clear();
        Select(*d.from, {d.folder});
        window.CopySelection(d.from);
        window.PasteItems(d.to, -1);
        WaitForJob();
        EXPECT_EQ(Captions(), (std::vector<std::string>{"Confirm Folder Replace", "File Operation Failed"}));
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, d.report);
        EXPECT_EQ(Read(d.landed), d.content);
        EXPECT_FALSE(fs::exists(fs::symlink_status(d.landed.parent_path() / "linked.rcl")));
        EXPECT_EQ(Snapshot(outside), before);
    }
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

// --- hostile links ---------------------------------------------------------------------------------

// A copy walks its folders from the drive's folder: one the root has no folder for yet is made,
// with the folders below it, as any missing folder on the way is.
TEST(FolderCopyTest, TheFoldersOfTheDestinationAreMadeFromItsDriveDown) {
    testkit::ScopedSuite suite;
    Write(platform::SuiteRoot::mapPath("C:\\src\\a.rcl"), "a");
    ASSERT_FALSE(fs::exists(platform::SuiteRoot::drive('G')));
    EXPECT_EQ(CopyOrMoveFile("C:\\src\\a.rcl", "G:\\new\\deeper\\a.rcl", true), FileFailures{});
    EXPECT_EQ(Read(platform::SuiteRoot::drive('G') / "new" / "deeper" / "a.rcl"), "a");
}

// Links planted where a copy reads or writes: at the old temporary name beside the destination,
// at the destination itself, inside the copied folder (to a file outside and to its own folder),
// and where a copied sub-folder goes. Nothing outside is read or written, what is no link is
// copied (or moved), and every link passed by is reported as skipped.
TEST(FolderLinksTest, CopiesAndMovesReadNoLinkAndWriteThroughNone) {
    testkit::ScopedSuite suite;
    const auto disk = [](const std::string& p) { return platform::SuiteRoot::mapPath(p); };
    const fs::path outside = suite.root() / "outside";
    const struct Case {
        const char* what;
        const char* file;  // the file copied or moved, or none for the whole folder C:\src
        bool copy;
        std::function<void()> plant;
        std::set<std::string> copied;   // below C:\dst\ afterwards
        std::set<std::string> left;     // below C:\src\ afterwards
        std::vector<std::string> failures;
    } cases[] = {
        {"a link at the old temporary name", "a.rcl", true,
         [&] { fs::create_symlink(outside / "victim.rcl", disk("C:\\dst") / "a.rcl.copying"); },
         {"a.rcl", "a.rcl.copying@"}, {"a.rcl", "Sub", "Sub/s.rcl"}, {}},
        {"a link at the destination itself is replaced", "a.rcl", true,
         [&] { fs::create_symlink(disk("C:\\src\\Sub\\s.rcl"), disk("C:\\dst") / "a.rcl"); },
         {"a.rcl"}, {"a.rcl", "Sub", "Sub/s.rcl"}, {}},
        {"a file that is a link", "l.rcl", true,
         [&] { fs::create_symlink("Sub/s.rcl", disk("C:\\src\\l.rcl")); },
         {}, {"a.rcl", "l.rcl@", "Sub", "Sub/s.rcl"}, {"C:\\src\\l.rcl: a link; links are skipped"}},
        {"links inside the copied folder", nullptr, true,
         [&] {
             fs::create_symlink(outside / "secret.rcl", disk("C:\\src") / "linked.rcl");
             fs::create_directory_symlink(disk("C:\\src"), disk("C:\\src\\Sub") / "loop");
         },
         {"a.rcl", "Sub", "Sub/s.rcl"}, {"a.rcl", "linked.rcl@", "Sub", "Sub/loop@", "Sub/s.rcl"},
         {"C:\\src\\Sub\\loop: a link; links are skipped", "C:\\src\\linked.rcl: a link; links are skipped"}},
        {"a link where a copied folder goes", nullptr, true,
         [&] { fs::create_directory_symlink(outside, disk("C:\\dst") / "Sub"); },
         {"a.rcl", "Sub@"}, {"a.rcl", "Sub", "Sub/s.rcl"}, {"C:\\dst\\Sub\\: a link; links are skipped"}},
        {"a move without links removes the emptied folders", nullptr, false, [] {},
         {"a.rcl", "Sub", "Sub/s.rcl"}, {}, {}},
        {"a move leaves the link and its folder", nullptr, false,
         [&] { fs::create_symlink(outside / "secret.rcl", disk("C:\\src\\Sub") / "linked.rcl"); },
         {"a.rcl", "Sub", "Sub/s.rcl"}, {"Sub", "Sub/linked.rcl@"},
         {"C:\\src\\Sub\\linked.rcl: a link; links are skipped"}},
        {"a move of a file that is a link", "l.rcl", false,
         [&] { fs::create_symlink("Sub/s.rcl", disk("C:\\src\\l.rcl")); },
         {}, {"a.rcl", "l.rcl@", "Sub", "Sub/s.rcl"}, {"C:\\src\\l.rcl: a link; links are skipped"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* folder : {"C:\\src", "C:\\dst"}) fs::remove_all(disk(folder));
        fs::remove_all(outside);
        Write(outside / "victim.rcl", "victim");
        Write(outside / "secret.rcl", "secret");
        Write(disk("C:\\src\\a.rcl"), "a");
        Write(disk("C:\\src\\Sub\\s.rcl"), "s");
        fs::create_directories(disk("C:\\dst"));
        c.plant();
        const auto before = Snapshot(outside);
        const FileFailures failures =
            c.file == nullptr ? CopyOrMoveFolder("C:\\src\\", "C:\\dst\\", c.copy)
                              : CopyOrMoveFile(std::string("C:\\src\\") + c.file, std::string("C:\\dst\\") + c.file, c.copy);
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(Snapshot(outside), before) << "nothing outside read through or written";
        EXPECT_EQ(Tree(disk("C:\\dst")), c.copied);
        EXPECT_EQ(fs::exists(disk("C:\\src")) ? Tree(disk("C:\\src")) : std::set<std::string>{}, c.left);
        if (c.copied.contains("a.rcl")) {
            EXPECT_EQ(Read(disk("C:\\dst\\a.rcl")), "a");
        }
        EXPECT_EQ(Read(fs::exists(disk("C:\\src\\Sub\\s.rcl")) ? disk("C:\\src\\Sub\\s.rcl") : disk("C:\\dst\\Sub\\s.rcl")), "s")
            << "a link's target of the drive keeps its bytes";
        if (c.copied.contains("Sub/s.rcl")) {
            EXPECT_EQ(Read(disk("C:\\dst\\Sub\\s.rcl")), "s");
        }
    }
}

// The start-up move of the store folder on a tree a second account prepared: a link at the old
// temporary name in the store folder and a link to a secret in the old folder. The store is
// written into the store folder only, the secret is not copied into it, and the old folder stays
// (a link in it was left), so the start says why in its log.
TEST(FolderLinksTest, TheStartUpMoveOfTheStoreFolderFollowsNoLink) {
    testkit::ScopedSuite suite;
    const auto disk = [](const std::string& p) { return platform::SuiteRoot::mapPath(p); };
    const fs::path outside = suite.root() / "outside";
    Write(outside / "victim.rcl", "victim");
    Write(outside / "secret.rcl", "secret");
    Write(disk("C:\\Korvane\\General Stores\\victim.rcl"), "the operator's store");
    fs::create_symlink(outside / "secret.rcl", disk("C:\\Korvane\\General Stores") / "linked.rcl");
    fs::create_directories(disk("C:\\users\\me\\Snapshots"));
    fs::create_symlink(outside / "victim.rcl", disk("C:\\users\\me\\Snapshots") / "victim.rcl.copying");

    EXPECT_EQ(MoveOldFolder("C:\\Korvane\\General Stores\\", "C:\\users\\me\\Snapshots\\"),
              FileFailures{"C:\\Korvane\\General Stores\\linked.rcl: a link; links are skipped"});
    EXPECT_EQ(Read(outside / "victim.rcl"), "victim");
    EXPECT_EQ(Read(disk("C:\\users\\me\\Snapshots\\victim.rcl")), "the operator's store");
    EXPECT_FALSE(fs::exists(fs::symlink_status(disk("C:\\users\\me\\Snapshots") / "linked.rcl")));
    EXPECT_EQ(Read(disk("C:\\Korvane\\General Stores\\victim.rcl")), "the operator's store") << "the old folder stays";
    EXPECT_FALSE(TreeCopied("C:\\Korvane\\General Stores\\", "C:\\users\\me\\Snapshots\\"));
}

// A folder swapped for a link while the copy is inside it. The kernel holds the copy's open of
// the folder's first file until the test answers (a permission event of fanotify, which needs the
// administrator's rights); meanwhile the folder is moved away and a link put in its place, to
// another folder of the drive that holds a file named as the folder's second one. The copy goes
// on in the folder it opened: it copies that folder's own second file and nothing of the other.
TEST(FolderLinksTest, AFolderSwappedForALinkDuringTheCopyIsNotFollowed) {
    testkit::ScopedSuite suite;
    const auto disk = [](const std::string& p) { return platform::SuiteRoot::mapPath(p); };
    Write(disk("C:\\src\\Sub\\a.rcl"), "a");
    Write(disk("C:\\src\\Sub\\b.rcl"), "b of the copied folder");
    Write(disk("C:\\Private\\b.rcl"), "private");
    const fs::path sub = disk("C:\\src\\Sub");
    const fs::path moved = disk("C:\\src") / "Moved";
    const fs::path hidden = disk("C:\\Private");
    const platform::UniqueFd watch(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC));
    if (!watch) GTEST_SKIP() << "fanotify's permission events need the administrator's rights";
    ASSERT_EQ(::fanotify_mark(watch.get(), FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD, sub.c_str()), 0);
    const platform::UniqueFd stop(::eventfd(0, EFD_CLOEXEC));
    ASSERT_TRUE(stop.valid());
    int swaps = 0;
    std::thread answerer([&] {
        for (;;) {
            pollfd ready[2] = {{watch.get(), POLLIN, 0}, {stop.get(), POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0) continue;
            if ((ready[1].revents & POLLIN) != 0) return;
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t got = ::read(watch.get(), buffer, sizeof buffer);
            for (auto* e = reinterpret_cast<fanotify_event_metadata*>(buffer); got > 0 && FAN_EVENT_OK(e, got);
                 e = FAN_EVENT_NEXT(e, got)) {
                if (swaps++ == 0) {
                    fs::rename(sub, moved);
                    fs::create_directory_symlink(hidden, sub);
                }
                const fanotify_response allow{e->fd, FAN_ALLOW};
                EXPECT_EQ(::write(watch.get(), &allow, sizeof allow), static_cast<ssize_t>(sizeof allow));
                ::close(e->fd);
            }
        }
    });
    const FileFailures failures = CopyOrMoveFolder("C:\\src\\", "C:\\dst\\", true);
    const std::uint64_t one = 1;
    EXPECT_EQ(::write(stop.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
    answerer.join();
    EXPECT_EQ(swaps, 2) << "each of the folder's files opened once, the first before the swap";
    EXPECT_TRUE(failures.empty()) << failures.front();
    EXPECT_EQ(Read(disk("C:\\dst\\Sub\\a.rcl")), "a");
    EXPECT_EQ(Read(disk("C:\\dst\\Sub\\b.rcl")), "b of the copied folder");
    EXPECT_EQ(Read(hidden / "b.rcl"), "private");
    EXPECT_TRUE(fs::is_symlink(sub));
}

}  // namespace
