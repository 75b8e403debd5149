// The programs are stood in for by copies of the idle helper program, installed under their
// names into the suite's folders.

#include "common/process/ProcessControl.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/Clock.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using korvane::ProgramStart;
using korvane::platform::Clock;
using korvane::platform::ManualClock;
using korvane::platform::ProcessTable;
using korvane::platform::SuiteRoot;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// An upper limit for waits that normally end far sooner, so it adds no time to a passing test.
constexpr auto kGenerous = 20s;

using korvane::testkit::ExeOf;
using korvane::testkit::IdleChild;
using korvane::testkit::Install;
using korvane::testkit::Running;
using korvane::testkit::StartOldCopy;
// The kernel shows a process's working folder as a link, so this is where the program really runs,
// not what the caller asked for.
fs::path CwdOf(pid_t pid) { return fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"); }

// The kernel gives the command line as words that each end in a zero byte, so splitting at that
// byte keeps blanks inside a word and keeps empty words. The first word is the program's own name
// and is dropped. A process that is gone gives an empty list.
std::vector<std::string> ArgumentsOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
    if (!words.empty()) words.erase(words.begin());
    return words;
}

// A suite of its own, and nothing this test started outlives it.
class ProcessControlTest : public ::testing::Test {
protected:
    // The body runs before m_suite is destroyed, so the process list is still that of this test's
    // suite.
    ~ProcessControlTest() override {
        for (const auto& process : ProcessTable::list()) {
            ProcessTable::kill(process.pid);
            ProcessTable::waitForExit(process.pid, kGenerous);
        }
    }

    ScopedSuite m_suite;
};

// Runs in the started child. Each word is written with a zero byte after it, the one byte an
// argument cannot contain, so the reader can split the record again whatever the words hold.
KORVANE_CHILD_ROLE(recordArguments) {
    const fs::path record = SuiteRoot::path() / "arguments";
    {
        std::ofstream out(record.string() + ".part", std::ios::binary);
        for (const std::string& word : args) out << word << '\0';
    }
    // Renamed only after the inner block has closed the stream: the test waits for the final name
    // and must not find a half-written record.
    fs::rename(record.string() + ".part", record);
    return 0;
}

TEST_F(ProcessControlTest, RestartReplacesARunningCopyOnlyWhenAskedToKill) {
    Install("PreampLink");
    // Each round begins with one old copy. With the kill flag a single new process must be left;
    // without it the old and the new copy run side by side, which makes two.
    for (const bool kill : {true, false}) {
        SCOPED_TRACE(kill ? "kill" : "no kill");
        const pid_t old = StartOldCopy("PreampLink");

        EXPECT_EQ(korvane::RestartProgram("C:\\Korvane\\", "PreampLink.exe", {}, kill, true), ProgramStart::Started);

        const std::vector<pid_t> running = Running("PreampLink");
        if (kill) {
            // Death by a signal is reported as 128 plus its number, here 128 + 9 = 137, so a copy
            // that ended by itself would not pass.
            EXPECT_EQ(ProcessTable::exitCode(old), 128 + SIGKILL) << "the old copy was not killed";
            ASSERT_EQ(running.size(), 1u);
            EXPECT_NE(running[0], old);
        } else {
            EXPECT_EQ(running.size(), 2u);
            EXPECT_NE(std::find(running.begin(), running.end(), old), running.end());
        }
        // All are killed before the first wait, so they end side by side. The next round counts
        // copies and must therefore start with none.
        for (const pid_t pid : running) ProcessTable::kill(pid);
        for (const pid_t pid : running) ProcessTable::waitForExit(pid, kGenerous);
    }
}

TEST_F(ProcessControlTest, RestartFromAPathStartsTheFileOfItsFolderWithoutArguments) {
    const fs::path deskEngine = Install("DeskEngine");
    const fs::path mixEngine = Install("MixEngine", "C:\\Bravik\\");
    // The rows differ in letter case, separator and the .exe ending, yet must lead to the same
    // installed file.
    const struct {
        const char* path;
        const char* image;
        fs::path file;
    } started[] = {
        {"C:\\Korvane\\DeskEngine.exe", "DeskEngine", deskEngine},
        {"c:\\korvane\\deskengine", "DeskEngine", deskEngine},
        {"DeskEngine", "DeskEngine", deskEngine},  // no folder: the program folder, never a search
        {"C:\\bravik\\Mixengine.exe", "MixEngine", mixEngine},
        {"C:/Bravik/MixEngine", "MixEngine", mixEngine},
    };
    // No row cleans up after itself. The kill flag has to end the copy left by the row before,
    // which is why each row can expect exactly one.
    for (const auto& c : started) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(korvane::RestartProgramFromPath(c.path, true, false), ProgramStart::Started);
        const std::vector<pid_t> running = Running(c.image);
        ASSERT_EQ(running.size(), 1u) << "the kill flag leaves one copy";
        EXPECT_EQ(ExeOf(running[0]), c.file);
        EXPECT_EQ(CwdOf(running[0]), c.file.parent_path());
        EXPECT_TRUE(ArgumentsOf(running[0]).empty());
    }

    // The first two name no file, so SplitProgramPath turns them down. The others do split, but
    // the text after the last separator is taken whole: "DeskEngine.exe GetInfo" is looked for as
    // one file name and not found.
    const char* refused[] = {
        "",
        "C:\\Korvane\\",
        "C:\\Korvane\\Missing.exe",
        "C:\\Bravik\\DeskEngine.exe",              // not in that folder
        "C:\\Korvane\\DeskEngine.exe GetInfo",     // nothing after the name is an argument
        "C:\\Korvane\\DeskEngine; DeskEngine",     // nor a command
    };
    for (const char* path : refused) {
        EXPECT_EQ(korvane::RestartProgramFromPath(path, false, false), ProgramStart::CannotStart) << path;
    }
    // The copy from the third row above is still there, because the MixEngine rows kill only their
    // own image.
    EXPECT_EQ(Running("DeskEngine").size(), 1u) << "a refused path started or killed something";
}

TEST_F(ProcessControlTest, ArgumentsArePassedAsTheyStand) {
    // This test program stands in for the started one: its role writes down what it was given.
    const fs::path folder = SuiteRoot::mapPath("C:\\Korvane\\");
    fs::create_directories(folder);
    // A link under the program's name is enough, since starting it runs this test binary.
    fs::create_symlink(fs::read_symlink("/proc/self/exe"), folder / "FaultDigest");
    // A shell would change all but the first word: the blank would split, the dollar form would
    // run a command, the star could turn into file names and the empty word would vanish.
    const std::vector<std::string> arguments{"GetInfo", "a b", "$(touch x); y", "*", ""};
    // The first word picks the role the child plays; the role receives only the words after it, so
    // the record is compared with the arguments alone.
    std::vector<std::string> words{"--korvane-child=recordArguments"};
    words.insert(words.end(), arguments.begin(), arguments.end());

    EXPECT_EQ(korvane::StartProgram("c:\\korvane\\", "FaultDigest.exe", words, false), ProgramStart::Started);

    const fs::path record = SuiteRoot::path() / "arguments";
    // A result of Started does not mean that the child has finished, so its record has to be
    // waited for.
    ASSERT_TRUE(korvane::testkit::eventually([&] { return fs::exists(record); }, kGenerous));
    std::ifstream in(record, std::ios::binary);
    std::vector<std::string> received;
    for (std::string word; std::getline(in, word, '\0');) received.push_back(word);
    EXPECT_EQ(received, arguments);
    // The child's working folder is this one, so a touch run by a shell would have left its file
    // here.
    EXPECT_FALSE(fs::exists(folder / "x"));
}

TEST(ProcessControl, SplitProgramPathCutsAtTheLastSeparator) {
    const struct {
        const char* path;
        bool split;
        const char* folder;
        const char* file;
    } cases[] = {
        {"C:\\Korvane\\DeskEngine.exe", true, "C:\\Korvane\\", "DeskEngine.exe"},
        {"C:\\Korvane\\DeskEngine", true, "C:\\Korvane\\", "DeskEngine"},
        {"DeskEngine.exe", true, "", "DeskEngine.exe"},
        {"C:\\Korvane\\DeskEngine.exe -x", true, "C:\\Korvane\\", "DeskEngine.exe -x"},
        {"/srv/korvane/C/Korvane/DeskEngine", true, "/srv/korvane/C/Korvane/", "DeskEngine"},
        {"C:\\a/b\\Prog", true, "C:\\a/b\\", "Prog"},
        {"C:\\Korvane\\", false, "unchanged", "unchanged"},
        {"", false, "unchanged", "unchanged"},
    };
    // Both outputs are preset to show that a refusal leaves them alone, as SplitProgramPath writes
    // them only once it has a non-empty name. A path without a folder must still replace the
    // preset with an empty string.
    for (const auto& c : cases) {
        std::string folder = "unchanged";
        std::string file = "unchanged";
        EXPECT_EQ(korvane::SplitProgramPath(c.path, folder, file), c.split) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(file, c.file) << c.path;
    }
}

TEST_F(ProcessControlTest, AProgramThatCannotBeStartedReportsFailure) {
    const fs::path folder = SuiteRoot::mapPath("C:\\Korvane\\");
    // Three different obstacles: a folder in place of a file, a file without execute permission,
    // and one that may be executed but has no format the kernel can run.
    fs::create_directories(folder / "AFolder");
    std::ofstream(folder / "NotAProgram") << "text";
    fs::permissions(folder / "NotAProgram", fs::perms::owner_read | fs::perms::owner_write);
    std::ofstream(folder / "Garbage") << "\x01\x02 not a program";
    fs::permissions(folder / "Garbage", fs::perms::owner_all);

    // The last three are not plain file names: an empty one, the parent folder and a name with a
    // folder in it. They have to fail although the folder itself exists.
    for (const char* file : {"Missing", "AFolder", "NotAProgram", "Garbage", "", "..", "Korvane\\DeskEngine"}) {
        EXPECT_EQ(korvane::StartProgram("C:\\Korvane\\", file, {}, false), ProgramStart::CannotStart) << file;
        // No copy of these images runs, so the kill step returns 0 and the result is again that of
        // StartProgram, not OldCopyRunning.
        EXPECT_EQ(korvane::RestartProgram("C:\\Korvane\\", file, {}, true, false), ProgramStart::CannotStart) << file;
    }
    EXPECT_EQ(korvane::StartProgram("C:\\NoSuchFolder\\", "NotAProgram", {}, false), ProgramStart::CannotStart);
}

TEST_F(ProcessControlTest, KillEndsEveryCopyOfTheImageAndNothingElse) {
    Install("HuiLink");
    Install("LogicLink");
    const std::vector<pid_t> copies{StartOldCopy("HuiLink"), StartOldCopy("HuiLink"), StartOldCopy("HuiLink")};
    const pid_t other = StartOldCopy("LogicLink");

    // Other letter case and an added .exe, to show that the image name still matches all three
    // copies.
    EXPECT_EQ(korvane::KillProgram(5000, "huilink.EXE"), 0);

    for (const pid_t pid : copies) EXPECT_EQ(ProcessTable::exitCode(pid), 128 + SIGKILL);
    EXPECT_TRUE(Running("HuiLink").empty());
    EXPECT_EQ(Running("LogicLink"), std::vector<pid_t>{other});
    // Even a time-out of 0 allows one look. With no copy found, KillProgram returns 0 before it
    // asks how much time is left.
    EXPECT_EQ(korvane::KillProgram(0, "HuiLink"), 0) << "nothing left to kill";
    EXPECT_EQ(korvane::KillProgram(0, "NeverInstalled"), 0);

    // A program that ends the older copies of itself survives the call.
    Install("DeskScreen");
    const pid_t olderScreen = StartOldCopy("DeskScreen");
    // The image name of this very test program. The process table leaves out the caller, so the
    // kill finds no copy and returns 0 while the test goes on.
    const std::string self = ProcessTable::imageName(fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(korvane::KillProgram(5000, self), 0);
    EXPECT_EQ(korvane::KillProgram(5000, "DESKSCREEN.exe"), 0);
    EXPECT_EQ(ProcessTable::exitCode(olderScreen), 128 + SIGKILL);
    EXPECT_FALSE(korvane::FindProcessByName("deskscreen", 0));
}

// The file gives sizes in pages. The product is formed before the shift, so bytes become MiB:
// 131072 pages of 4096 bytes are 536870912 bytes, and shifted right by 20 that is 512. An
// unreadable file gives 0.
long ResidentMiB(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE) >> 20;
}

// An installed program's copy holding 512 MiB, which the kernel takes a while to free once it
// is killed; nullopt when it did not start or never filled its memory.
std::optional<pid_t> StartFilledCopy(const std::string& program) {
    constexpr long kResident = 512;
    const std::optional<pid_t> copy = ProcessTable::start(program, {"--resident", std::to_string(kResident)});
    // Having started is not enough: a copy killed before its memory is filled could end almost at
    // once, and the tests that need a slow end would see nothing.
    if (copy && !korvane::testkit::eventually([&] { return ResidentMiB(*copy) >= kResident; })) return std::nullopt;
    return copy;
}

// The main thread's flags say its exit is under way (PF_EXITING), or it has ended.
bool EndBegun(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The program name stands in brackets and may itself contain blanks or brackets, so the fields
    // are counted from the last closing one. An empty line means that the process is gone, which
    // counts as ended.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return true;
    char state = 0;
    unsigned long flags = 0;
    // After the name come the state, five numbers that are skipped and then the flags. Skipped
    // fields do not count in sscanf's result, so a complete read gives 2.
    if (std::sscanf(stat.c_str() + close + 1, " %c %*d %*d %*d %*d %*d %lu", &state, &flags) != 2) return true;
    // Z marks a process that has ended but has not yet been collected by its parent.
    return state == 'Z' || (flags & 0x4) != 0;
}

// A copy whose end began before the call (killed by another program) is in no process list,
// yet holds its files and locks until the kernel has freed its memory: the call returns only
// once that end is done, so that the copy started next finds them free.
TEST_F(ProcessControlTest, KillWaitsForACopyWhoseEndHadAlreadyBegun) {
    Install("MixEngine");
    const std::optional<pid_t> copy = StartFilledCopy("MixEngine");
    ASSERT_TRUE(copy) << "not started, or its memory never filled";
    // A direct signal, as another program would send it, so that KillProgram has no part in this
    // end.
    ASSERT_EQ(::kill(*copy, SIGKILL), 0);
    // The signal takes effect some time after the call above returns. Without this wait
    // KillProgram might still find the copy running and kill it itself, which is a different path
    // from the one tested here.
    ASSERT_TRUE(korvane::testkit::eventually([&] { return EndBegun(*copy); }));

    EXPECT_EQ(korvane::KillProgram(5000, "MixEngine"), 0);
    // A wait of 0 ms only looks, so true means that the copy had already ended.
    EXPECT_TRUE(ProcessTable::waitForExit(*copy, 0ms)) << "the call returned while the copy was still ending";
}

// Killed, a copy leaves the process list at once but ends only once its memory is freed: a
// time-out that runs out before then is a failure to kill, never a success.
TEST_F(ProcessControlTest, AKilledCopyStillEndingWhenTheTimeOutRunsOutIsAFailure) {
    Install("MixEngine");
    const std::optional<pid_t> copy = StartFilledCopy("MixEngine");
    ASSERT_TRUE(copy) << "not started, or its memory never filled";

    const int result = korvane::KillProgram(1, "MixEngine");
    const bool ended = ProcessTable::waitForExit(*copy, 0ms);
    // How fast 512 MiB are freed depends on the machine, so both results are allowed. Only a
    // result of 0 with the copy still there fails.
    EXPECT_TRUE(result == 1 || ended) << "reported ended while the copy was still ending";
    // The copy has to be gone before the last call, whose 1 ms could otherwise run out again.
    EXPECT_TRUE(ProcessTable::waitForExit(*copy, kGenerous));
    EXPECT_EQ(korvane::KillProgram(1, "MixEngine"), 0) << "gone now";
}

TEST_F(ProcessControlTest, IsProgramRunningLooksUntilItsTimeOut) {
    Install("DeskScreen");
    StartOldCopy("DeskScreen");
    const std::string self = ProcessTable::imageName(fs::read_symlink("/proc/self/exe").string());

    // The program was started on real time. From here the suite clock is the test's own and moves
    // with the sleeps of the scan loop, so long time-outs cost no real waiting.
    korvane::testkit::ManualTime time(1000);
    ManualClock& clock = time.clock();
    // The loop gives up once the time passed plus 10 reaches the time-out. For 10 that is 0 + 10
    // after the first scan, so it does not sleep; for 2000 it is 1990 + 10, so the wait ends at
    // 1990.
    const struct {
        std::uint32_t timeoutMs;
        const std::string image;
        bool running;
        std::uint64_t waitedAtLeast;
        std::uint64_t waitedAtMost;
    } cases[] = {
        {300000, "DeskScreen.exe", true, 0, 0},  // found by the first scan
        {0, "DeskScreen", true, 0, 0},
        {0, "HuiLink", false, 0, 0},  // one scan and no wait
        {1, "HuiLink", false, 0, 0},
        {10, "HuiLink", false, 0, 0},
        {2000, "HuiLink", false, 1990, 2000},
        {2000, self, false, 1990, 2000},  // the calling process never counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image + " within " + std::to_string(c.timeoutMs));
        const std::uint64_t before = clock.uptimeMs();
        EXPECT_EQ(korvane::IsProgramRunning(c.timeoutMs, c.image), c.running);
        EXPECT_GE(clock.uptimeMs() - before, c.waitedAtLeast);
        EXPECT_LE(clock.uptimeMs() - before, c.waitedAtMost);
    }
}

TEST_F(ProcessControlTest, IsProgramRunningSeesAProgramThatStartsWhileItLooks) {
    Install("SuiteLauncher");
    // Looks from a second thread on real time. Whether the first scan comes before or after the
    // start is left open, and the result has to be true either way.
    auto looking = std::async(std::launch::async, [] { return korvane::IsProgramRunning(20000, "SuiteLauncher"); });
    StartOldCopy("SuiteLauncher");
    ASSERT_EQ(looking.wait_for(kGenerous), std::future_status::ready);
    EXPECT_TRUE(looking.get());
}

TEST_F(ProcessControlTest, FindProcessByNameIgnoresLetterCase) {
    Install("BravikPlus");
    StartOldCopy("BravikPlus");
    // Own time again, so the name that is not found uses up its 100 ms without a real wait.
    korvane::testkit::ManualTime time(1000);
    for (const char* name : {"BravikPlus.exe", "BRAVIKPLUS.EXE", "bravikplus"}) {
        EXPECT_TRUE(korvane::FindProcessByName(name, 100)) << name;
    }
    // One letter short: a name has to match as a whole, not just at its start.
    EXPECT_FALSE(korvane::FindProcessByName("BravikPlu", 100));
}

}  // namespace
