// A stopped peer holds up nothing: the whole suite as ./run starts it, headless on the simulated
// console with the automation system on, and one other program stopped (as a hung one is) for
// 20 s while the console's faders move and its keys are pressed. DeskEngine's main loop, which
// waits on nothing outside DeskEngine, has no pass held up meanwhile (its own accounting warns of
// any pass held waiting longer than the shortest quarter frame), and once the program goes on
// the console is served as before: a key lights its lamp, DeskEngine is the one that ran, and a
// stopped MixEngine is attached again.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/StartedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Only a hang fails on these: the suite boots under the sanitizers on a shared machine.
constexpr auto kUp = 90s;
constexpr auto kStopped = 20s;
constexpr auto kServedAgain = 30s;

// The keyboard panel and its automation mix-step key, whose lamp follows the key while the
// automation system is on: a round trip through DeskEngine's loop that needs no other program.
constexpr const char* kKeyboard = "10 8";
constexpr int kLampKey = 11;

constexpr const char* kHeld = "main loop was held";
constexpr const char* kPassFailed = "A pass of the engine's main loop failed";

// The suite's process running the named program (its executable's file name), if one does.
std::optional<pid_t> ProcessOf(const fs::path& root, const std::string& program) {
    for (const testkit::StartedSuite::Process& process : testkit::StartedSuite::processesOf(root))
        if (process.program == program) return process.pid;
    return std::nullopt;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

class StoppedPeerTest : public ::testing::TestWithParam<const char*> {
protected:
    StoppedPeerTest() {
        CLocalMachineRegistryObject machine;
        machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
        machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
        machine.WriteDword(SuiteRegistryKey, "HUI Vista Wait", 0);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        // The console simulator's commands come from a FIFO the test holds open both ways, so the
        // simulator never meets its end.
        m_Input = m_Suite.root() / "console.in";
        EXPECT_EQ(::mkfifo(m_Input.c_str(), 0600), 0);
        m_nInput = ::open(m_Input.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(m_nInput, 0);
        if (const char* before = std::getenv("KORVANE_CONSOLE_INPUT")) m_PreviousInput = before;
        ::setenv("KORVANE_CONSOLE_INPUT", m_Input.c_str(), 1);
    }
    ~StoppedPeerTest() override {
        StopDriving();
        m_Script.reset();
        if (m_nInput >= 0) ::close(m_nInput);
        if (m_PreviousInput)
            ::setenv("KORVANE_CONSOLE_INPUT", m_PreviousInput->c_str(), 1);
        else
            ::unsetenv("KORVANE_CONSOLE_INPUT");
        if (HasFailure()) {
            std::cerr << "--- what ./run printed\n" << testkit::fileText(m_Suite.root() / "start-suite.out");
            std::cerr << "--- DeskEngine's log\n" << testkit::fileText(Log("DeskEngine"));
        }
    }

    fs::path Log(const std::string& program) const { return m_Suite.root() / "log" / (program + ".log"); }
    std::string LogText(const std::string& program) const { return testkit::fileText(Log(program)); }

    void Console(const std::string& line) {
        const std::lock_guard guard(m_InputLock);
        const std::string text = line + "\n";
        // A line is far shorter than a FIFO's atomic write, so lines from two threads never mix.
        ASSERT_EQ(::write(m_nInput, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The keyboard's lamp as the simulator shows it, asked for once.
    std::optional<int> Lamp(int lamp) {
        const fs::path log = Log("console-sim");
        const std::size_t before = Count(testkit::fileText(log), "\nlamps=");
        Console(std::string("show ") + kKeyboard);
        std::string line;
        if (!testkit::eventually(
                [&] {
                    const std::string text = testkit::fileText(log);
                    if (Count(text, "\nlamps=") <= before) return false;
                    const std::size_t start = text.rfind("\nlamps=") + 1;
                    line = text.substr(start, text.find('\n', start) - start);
                    return true;
                },
                10s))
            return std::nullopt;
        // "lamps=<lamp>:<state>,<lamp>:<state>, display=..."
        std::istringstream lamps(line.substr(6, line.find(' ') - 6));
        for (std::string entry; std::getline(lamps, entry, ',');) {
            const std::size_t colon = entry.find(':');
            if (colon != std::string::npos && entry.substr(0, colon) == std::to_string(lamp))
                return std::atoi(entry.c_str() + colon + 1);
        }
        return 0;
    }

    // The key pressed lights its lamp and released puts it out, each within the time given.
    ::testing::AssertionResult KeyLightsItsLamp(std::chrono::milliseconds within) {
        for (const auto& [action, state] : {std::pair{"press", 1}, std::pair{"release", 0}}) {
            Console(std::string(action) + " " + kKeyboard + " 0 " + std::to_string(kLampKey));
            if (!testkit::eventually([&] { return Lamp(kLampKey) == state; }, within))
                return ::testing::AssertionFailure() << "the key's " << action << " never reached its lamp";
        }
        return ::testing::AssertionSuccess();
    }

    // The operator's hands: a fader moving all the time and the keys pressed between, until
    // StopDriving.
    void StartDriving() {
        m_Driver = std::thread([this] {
            for (int step = 0; !m_bStopDriving.load(); ++step) {
                const int position = (step * 97) % 4096;
                Console("fader 0 0 " + std::to_string(step % 8) + " " + std::to_string(position));
                if (step % 10 == 0) Console(std::string(step % 20 == 0 ? "press " : "release ") + kKeyboard + " 0 " + std::to_string(kLampKey));
                std::this_thread::sleep_for(10ms);  // the pace of a hand, not a wait for anything
            }
            Console(std::string("release ") + kKeyboard + " 0 " + std::to_string(kLampKey));
        });
    }
    void StopDriving() {
        m_bStopDriving = true;
        if (m_Driver.joinable()) m_Driver.join();
        m_bStopDriving = false;
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    fs::path m_Input;
    int m_nInput = -1;
    std::optional<std::string> m_PreviousInput;
    std::mutex m_InputLock;
    std::thread m_Driver;
    std::atomic<bool> m_bStopDriving{false};
    std::optional<testkit::StartedSuite> m_Script;
};

TEST_P(StoppedPeerTest, HoldsUpNoPassOfDeskEnginesLoopAndNothingIsLostWhenItGoesOn) {
    const std::string peer = GetParam();
    m_Script.emplace(KORVANE_START_SUITE, fs::read_symlink("/proc/self/exe").parent_path().parent_path(),
                     m_Suite.root() / "start-suite.out");
    ASSERT_TRUE(m_Script->started());
    ASSERT_TRUE(testkit::eventually(
        [&] {
            const std::string engine = LogText("DeskEngine");
            return engine.find("Entering Main Loop") != std::string::npos && engine.find("MixEngine greeted") != std::string::npos &&
                   ProcessOf(m_Suite.root(), peer).has_value();
        },
        kUp))
        << "the suite comes up with " << peer;
    const std::optional<pid_t> engine = ProcessOf(m_Suite.root(), "DeskEngine");
    ASSERT_TRUE(engine.has_value());
    ASSERT_TRUE(KeyLightsItsLamp(kServedAgain)) << "the console is served before anything stops";
    const std::size_t greeted = Count(LogText("DeskEngine"), "MixEngine greeted");

    const pid_t stopped = *ProcessOf(m_Suite.root(), peer);
    StartDriving();
    ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
    // The stop is measured by the clock: 20 s of the operator's hands while the peer takes nothing.
    const auto until = std::chrono::steady_clock::now() + kStopped;
    while (std::chrono::steady_clock::now() < until && !HasFailure()) std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::kill(stopped, SIGCONT), 0);
    StopDriving();

    EXPECT_TRUE(KeyLightsItsLamp(kServedAgain)) << "the console is served after " << peer << " goes on";
    EXPECT_EQ(ProcessOf(m_Suite.root(), "DeskEngine"), engine) << "DeskEngine ran on";
    if (peer == "MixEngine" && Count(LogText("DeskEngine"), "automation link to MixEngine was lost") > 0) {
        EXPECT_TRUE(testkit::eventually([&] { return Count(LogText("DeskEngine"), "MixEngine greeted") > greeted; }, kUp))
            << "a MixEngine dropped while it was stopped is attached again";
    }
    const std::string log = LogText("DeskEngine");
    EXPECT_EQ(Count(log, kHeld), 0u) << "a pass of DeskEngine's loop was held while " << peer << " was stopped";
    EXPECT_EQ(Count(log, kPassFailed), 0u) << "a pass of DeskEngine's loop failed while " << peer << " was stopped";
}

// Every other program of the suite and the console link's simulator; DeskLcd ends at once with a
// single monitor, and the panels' simulator is the console itself.
INSTANTIATE_TEST_SUITE_P(EachPeer, StoppedPeerTest,
                         ::testing::Values("DeskScreen", "MixEngine", "HuiLink", "PreampLink", "PreampHuiLink",
                                           "SuiteLauncher", "korvane-console-link-sim"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name;
                             for (const char c : std::string(info.param))
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             return name;
                         });

}  // namespace
}  // namespace korvane
