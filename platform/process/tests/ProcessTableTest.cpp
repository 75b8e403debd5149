/*
 * Runs a small idle helper under various names inside temporary suites and checks how the process
 * table finds, starts, waits for, kills and reaps it. The ScopedSuite that is current at a start
 * decides which suite the process belongs to, and lookups and kills by name are expected to stay
 * within it. installIdle must put the helper in place before ProcessTable::start looks for it, and
 * Started ends what is left when a test finishes. The tests of image names, processor times and
 * load work on fixed values, apart from one pair of real samples.
 */
#include "platform/process/ProcessTable.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/system/Clock.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::Clock;
using korvane::platform::CpuTimes;
using korvane::platform::ProcessTable;
using korvane::testkit::ChildProcess;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Upper limit for waits on something that must happen, wide enough for a loaded machine.
constexpr auto kGenerous = 20s;

// The helper program that waits until it is killed, built beside this test program.
fs::path idleChild() {
    // Resolved through the running binary, so the working directory of the test run does not
    // matter.
    return fs::read_symlink("/proc/self/exe").parent_path() / "korvane-idle-child";
}

// Installs the idle program into the current suite's program folder under the given name.
fs::path installIdle(const std::string& fileName, const fs::path& folder = ProcessTable::programFolder()) {
    // ADD_FAILURE rather than an ASSERT, which cannot be used in a function that returns a value.
    if (!fs::exists(idleChild())) {
        ADD_FAILURE() << "the helper " << idleChild() << " is not built";
        return {};
    }
    // The default folder is worked out anew at each call, so it follows the suite that is current
    // then.
    fs::create_directories(folder);
    const fs::path target = folder / fileName;
    fs::copy_file(idleChild(), target, fs::copy_options::overwrite_existing);
    return target;
}

// Kills whatever a test started, whichever suite is current when the test ends.
class Started {
public:
    // The result of kill is ignored because a test has often ended the process already; the wait
    // keeps the next test from meeting a process that is still dying.
    ~Started() {
        for (pid_t pid : m_pids) {
            ProcessTable::kill(pid);
            ProcessTable::waitForExit(pid, kGenerous);
        }
    }
    // A failed start is reported here and gives 0, which is not recorded and is one of the pids
    // kill is expected to refuse.
    pid_t add(std::optional<pid_t> pid) {
        EXPECT_TRUE(pid.has_value());
        if (!pid) return 0;
        m_pids.push_back(*pid);
        return *pid;
    }

private:
    std::vector<pid_t> m_pids;
};

bool contains(const std::vector<pid_t>& pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

}  // namespace

// The alarm ends the child by itself after two minutes, so a test run that crashes does not leave
// it waiting forever.
KORVANE_CHILD_ROLE(waitToBeKilled) {
    ::alarm(120);
    // pause returns once a signal handler has run, hence the loop.
    for (;;) ::pause();
}

TEST(ProcessTableTest, KillByNameLeavesAnotherSuitesProgramAlone) {
    Started started;
    ScopedSuite first;
    installIdle("SuiteIdle");
    const pid_t inFirst = started.add(ProcessTable::start("SuiteIdle"));
    {
        // From here to the end of the block the second suite is the current one, so the same name
        // must now lead to the second process alone; afterwards the first suite's copy is found
        // again.
        ScopedSuite second;
        installIdle("SuiteIdle");
        const pid_t inSecond = started.add(ProcessTable::start("SuiteIdle"));

        EXPECT_EQ(ProcessTable::findByName("suiteidle.exe"), std::vector<pid_t>{inSecond});
        EXPECT_EQ(ProcessTable::killByName("SUITEIDLE"), 1);
        EXPECT_TRUE(ProcessTable::waitForExit(inSecond, kGenerous));
        // A death by signal is reported the way shells do it, as 128 plus the signal number: 128 +
        // 9 = 137 for SIGKILL.
        EXPECT_EQ(ProcessTable::exitCode(inSecond), 128 + SIGKILL);
        EXPECT_FALSE(ProcessTable::isRunning("SuiteIdle"));

        // A zero time-out asks for the state at this moment without waiting.
        EXPECT_FALSE(ProcessTable::waitForExit(inFirst, 0ms)) << "the other suite's copy was killed";
    }
    EXPECT_EQ(ProcessTable::findByName("SuiteIdle"), std::vector<pid_t>{inFirst});
    EXPECT_EQ(ProcessTable::killByName("SuiteIdle.exe"), 1);
    EXPECT_TRUE(ProcessTable::waitForExit(inFirst, kGenerous));
    EXPECT_EQ(ProcessTable::killByName("SuiteIdle"), 0);
}

TEST(ProcessTableTest, KillByPidSparesProcessesOutsideTheSuite) {
    ScopedSuite ours;
    std::optional<ChildProcess> stranger;
    {
        ScopedSuite other;
        // Started while the other suite is current, so the child belongs to that one; the optional
        // lets it outlive the block.
        stranger.emplace("waitToBeKilled");
    }
    const pid_t pid = stranger->pid();
    const std::string image = ProcessTable::imageName(fs::read_symlink("/proc/self/exe").string());
    EXPECT_FALSE(contains(ProcessTable::findByName(image), pid));

    // To kill(2), 0 means the caller's process group and -1 every process it may signal, so
    // passing either on would hit far more than one process.
    for (pid_t refused : {pid, ::getpid(), pid_t{0}, pid_t{-1}}) {
        EXPECT_FALSE(ProcessTable::kill(refused)) << refused;
    }
    EXPECT_FALSE(stranger->wait(0ms).has_value()) << "a process of another suite was killed";
}

TEST(ProcessTableTest, KillByPidEndsASuiteProcessThatIsNotOurChild) {
    ScopedSuite suite;
    // Started by the test kit and not by ProcessTable::start, so its end is collected through
    // helper.wait, not through the process table.
    ChildProcess helper("waitToBeKilled");
    const std::string image = ProcessTable::imageName(fs::read_symlink("/proc/self/exe").string());
    EXPECT_TRUE(contains(ProcessTable::findByName(image), helper.pid()));
    EXPECT_FALSE(contains(ProcessTable::findByName(image), ::getpid())) << "the caller is never listed";

    EXPECT_TRUE(ProcessTable::kill(helper.pid()));
    EXPECT_EQ(helper.wait(kGenerous), 128 + SIGKILL);
}

TEST(ProcessTableTest, StartsTheProgramFolderFileWhateverTheCase) {
    ScopedSuite suite;
    Started started;
    const fs::path program = installIdle("IdleProg");
    // A file outside the program folder that a name with a path in it would reach.
    installIdle("IdleProg", suite.root() / "C");

    for (const char* name : {"IdleProg", "idleprog", "IDLEPROG.EXE", "IdleProg.exe"}) {
        const pid_t pid = started.add(ProcessTable::start(name));
        // The exe link shows which file really runs, so a copy picked from the wrong folder would
        // be noticed even though its name is the same.
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/exe"), program) << name;
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd"), program.parent_path()) << name;
        EXPECT_TRUE(contains(ProcessTable::findByName("IdleProg"), pid)) << name << " inherits the suite root";
    }
    // IdleProgX shows that a matching beginning is not enough; the others hold separators of
    // either kind, are empty or name a folder.
    for (const char* name : {"Missing", "IdleProgX", "../IdleProg", "..\\IdleProg", "Korvane/IdleProg", "", ".", ".."}) {
        EXPECT_FALSE(ProcessTable::start(name).has_value()) << name;
    }
}

TEST(ProcessTableTest, StartsFromAnotherFolderWithArguments) {
    ScopedSuite suite;
    Started started;
    const fs::path folder = korvane::platform::SuiteRoot::mapPath("C:\\bravik\\");
    installIdle("Toast", folder);
    EXPECT_FALSE(ProcessTable::start("Toast").has_value()) << "not in the program folder";

    // The helper exits with the number it is given, so the code 7 below also proves that the
    // argument arrived.
    const pid_t pid = started.add(ProcessTable::start("toast", {"7"}, folder));
    EXPECT_TRUE(ProcessTable::waitForExit(pid, kGenerous));
    EXPECT_EQ(ProcessTable::exitCode(pid), 7);
}

TEST(ProcessTableTest, ExitCodesOfStartedPrograms) {
    ScopedSuite suite;
    Started started;
    installIdle("Exiter");
    // An exit status keeps the low eight bits: -3 becomes 256 - 3 = 253 and -1 becomes 255.
    const struct {
        const char* argument;
        int code;
    } cases[] = {{"0", 0}, {"1", 1}, {"120", 120}, {"-3", 253}, {"-1", 255}};
    for (const auto& c : cases) {
        const pid_t pid = started.add(ProcessTable::start("Exiter", {c.argument}));
        EXPECT_TRUE(ProcessTable::waitForExit(pid, kGenerous)) << c.argument;
        EXPECT_EQ(ProcessTable::exitCode(pid), c.code) << c.argument;
    }
    // The parent process exists but is no child, so there is no exit status to collect from it.
    EXPECT_EQ(ProcessTable::exitCode(::getppid()), std::nullopt) << "not a child of ours";
}

TEST(ProcessTableTest, ProgramsStartedAndForgottenLeaveNoZombies) {
    ScopedSuite suite;
    installIdle("Quick");
    const std::optional<pid_t> pid = ProcessTable::start("Quick", {"0"});
    ASSERT_TRUE(pid.has_value());
    // Wait for the end without reaping: the program is then a zombie until someone reaps it.
    siginfo_t info{};
    // WNOWAIT leaves the status uncollected, so the process table still has something to reap.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(*pid), &info, WEXITED | WNOWAIT), 0);
    const fs::path entry = "/proc/" + std::to_string(*pid);
    ASSERT_TRUE(fs::exists(entry));

    // This call has to come before the check of the /proc entry, since it is the one expected to
    // reap the zombie. The exit code must still be known afterwards, although the kernel has let
    // go of it.
    EXPECT_FALSE(ProcessTable::isRunning("Quick")) << "a zombie does not run";
    EXPECT_FALSE(fs::exists(entry)) << "still a zombie";
    EXPECT_EQ(ProcessTable::exitCode(*pid), 0);
}

TEST(ProcessTableTest, ReapEndedReapsAProgramThatEndedAndKeepsItsCode) {
    ScopedSuite suite;
    installIdle("Quick");
    const std::optional<pid_t> pid = ProcessTable::start("Quick", {"3"});
    ASSERT_TRUE(pid.has_value());
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(*pid), &info, WEXITED | WNOWAIT), 0);
    const fs::path entry = "/proc/" + std::to_string(*pid);
    ASSERT_TRUE(fs::exists(entry)) << "a zombie until reaped";
    // Takes no pid: ended programs are collected without anyone asking about them, and the code 3
    // must outlast that.
    ProcessTable::reapEnded();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(ProcessTable::exitCode(*pid), 3);
}

TEST(ProcessTableTest, WaitOnARunningProgramEndsAtItsTimeOut) {
    ScopedSuite suite;
    Started started;
    installIdle("Sleeper");
    const pid_t pid = started.add(ProcessTable::start("Sleeper"));

    EXPECT_FALSE(ProcessTable::waitForExit(pid, 30ms));
    {
        // With manual time in place the five-minute wait runs out on the test's clock instead of
        // in real time; 300 s are the 300000 ms compared below.
        ManualTime time;
        EXPECT_FALSE(ProcessTable::waitForExit(pid, 300s));
        EXPECT_GE(time.now(), 300000u);
    }
    EXPECT_EQ(ProcessTable::exitCode(pid), std::nullopt) << "still running";
    EXPECT_TRUE(ProcessTable::isRunning("sleeper"));

    EXPECT_TRUE(ProcessTable::kill(pid));
    EXPECT_TRUE(ProcessTable::waitForExit(pid, kGenerous));
    // On a process that has ended, kill reports false while waitForExit still reports true, even
    // with no time to wait.
    EXPECT_FALSE(ProcessTable::kill(pid)) << "already gone";
    EXPECT_TRUE(ProcessTable::waitForExit(pid, 0ms));
}

TEST(ProcessTableTest, ListShowsTheSuitesProgramsByImageName) {
    ScopedSuite suite;
    Started started;
    installIdle("DeskLcd");
    const pid_t pid = started.add(ProcessTable::start("DeskLcd.exe"));

    const auto all = ProcessTable::list();
    const auto entry = std::find_if(all.begin(), all.end(), [&](const auto& info) { return info.pid == pid; });
    // Must stop the test here, since the next line dereferences the iterator.
    ASSERT_NE(entry, all.end());
    EXPECT_EQ(entry->imageName, "DeskLcd");
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const auto& info) { return info.pid == ::getpid(); }));
}

TEST(ProcessTableTest, ImageNamesDropFolderAndExeWhateverTheCase) {
    // Both kinds of separator count, and one .exe at most is dropped: Viewer.exe.exe keeps its
    // first. A bare .exe stays whole, as nothing would be left of it.
    const struct {
        const char* file;
        const char* image;
    } cases[] = {
        {"C:\\Korvane\\DeskEngine.exe", "DeskEngine"},
        {"/opt/korvane/C/Korvane/MixEngine", "MixEngine"},
        {"HuiLink.EXE", "HuiLink"},
        {"Viewer.exe.exe", "Viewer.exe"},
        {".exe", ".exe"},
        {"KorvaneConsoleScreen_CE.exe", "KorvaneConsoleScreen_CE"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProcessTable::imageName(c.file), c.image) << c.file;
    EXPECT_TRUE(ProcessTable::sameImage("mixengine.exe", "C:\\Korvane\\MixEngine"));
    // Both sides are reduced to image names and then compared whole, so a shared beginning does
    // not match.
    EXPECT_FALSE(ProcessTable::sameImage("DeskEngine", "DeskEngineCE.exe"));
}

TEST(ProcessTableTest, ProcessorTotalsFromProcStat) {
    // In the first case busy is 100 + 20 + 30 + 6 + 7 + 8 = 171, and 400 + 50 more give the total
    // of 621; adding the last two columns would count guest time twice. An empty busy marks text
    // that must be rejected: a single core's line, a count that is no number, or fewer than four
    // counts.
    const struct {
        const char* text;
        std::optional<std::uint64_t> busy;
        std::uint64_t total;
    } cases[] = {
        // idle and iowait are not busy; the guest columns are already in user and nice
        {"cpu  100 20 30 400 50 6 7 8 9 10\ncpu0 1 1 1 1 1 1 1 1 0 0\n", 171, 621},
        {"cpu 1 2 3 4\n", 6, 10},
        {"cpu0 1 2 3 4\n", std::nullopt, 0},
        {"cpu  1 2 x 4\n", std::nullopt, 0},
        {"cpu  1 2 3\n", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto times = ProcessTable::parseCpuTimes(c.text);
        ASSERT_EQ(times.has_value(), c.busy.has_value()) << c.text;
        if (!times) continue;
        EXPECT_EQ(times->busy, *c.busy) << c.text;
        EXPECT_EQ(times->total, c.total) << c.text;
    }
}

TEST(ProcessTableTest, ProcessorLoadBetweenTwoSamples) {
    // Busy grew by 50 while the total grew by 100, which makes 50 percent. With no growth in the
    // total there is nothing to divide by, so the load is 0.
    EXPECT_DOUBLE_EQ(ProcessTable::cpuLoadPercent({100, 1000}, {150, 1100}), 50.0);
    EXPECT_DOUBLE_EQ(ProcessTable::cpuLoadPercent({100, 1000}, {200, 1100}), 100.0);
    EXPECT_DOUBLE_EQ(ProcessTable::cpuLoadPercent({100, 1000}, {100, 1000}), 0.0) << "no time passed";
    EXPECT_DOUBLE_EQ(ProcessTable::cpuLoadPercent({100, 1000}, {50, 500}), 0.0) << "counters went back";

    const CpuTimes first = ProcessTable::machineCpuTimes();
    const CpuTimes second = ProcessTable::machineCpuTimes();
    EXPECT_GT(first.total, 0u);
    EXPECT_LE(first.busy, first.total);
    // Two samples this close together may be equal, so a load of exactly 0 has to pass.
    const double load = ProcessTable::cpuLoadPercent(first, second);
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 100.0);
}


TEST(ProcessTableListMatchingTest, GivesTheSuitesProcessesOfTheWantedImagesOnly) {
    ScopedSuite suite;
    Started started;
    installIdle("DeskScreen");
    installIdle("HuiLink");
    const pid_t screen = started.add(ProcessTable::start("DeskScreen"));
    started.add(ProcessTable::start("HuiLink"));
    // Records the names offered to the filter, to show that HuiLink was turned down by the filter
    // and not skipped before it.
    std::vector<std::string> asked;
    const auto found = ProcessTable::listMatching([&](std::string_view image) {
        asked.emplace_back(image);
        return ProcessTable::sameImage(image, "deskscreen.exe");
    });
    // Ends the test on a wrong count, because found[0] is read next.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, screen);
    EXPECT_EQ(found[0].imageName, "DeskScreen");
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), "HuiLink") != asked.end()) << "every image is offered";
    EXPECT_EQ(ProcessTable::listMatching([](std::string_view) { return false; }).size(), 0u);
}

