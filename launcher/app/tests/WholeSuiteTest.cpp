// The whole suite as ./run starts it (scripts/start-suite over this build's programs), headless
// on the simulated console in a suite root of its own: every program comes up, MixEngine attached
// to DeskEngine; Ctrl-C during the console's boot and when the suite is up ends every process of
// the suite root, the second after DeskEngine has saved.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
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
constexpr auto kUp = 100s;
constexpr auto kEnd = 60s;

// The suite's processes, each as "pid name".
std::vector<std::string> ProcessesOf(const fs::path& root) {
    std::vector<std::string> found;
    for (const testkit::StartedSuite::Process& process : testkit::StartedSuite::processesOf(root))
        found.push_back(std::to_string(process.pid) + " " + process.name);
    return found;
}

class WholeSuiteTest : public ::testing::Test {
protected:
    WholeSuiteTest() {
        // Every peer on this computer, no wait for the computer's up-time.
        CLocalMachineRegistryObject machine;
        machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
        machine.WriteDword(SuiteRegistryKey, NewComputerValueName, 1);
        machine.WriteDword(SuiteRegistryKey, "HUI Vista Wait", 0);
        CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
    }
    ~WholeSuiteTest() override {
        if (HasFailure()) std::cerr << "--- what ./run printed\n" << testkit::fileText(Output());
    }

    fs::path Output() const { return m_Suite.root() / "start-suite.out"; }
    fs::path Log(const std::string& program) const { return m_Suite.root() / "log" / (program + ".log"); }
    bool Logged(const std::string& program, const std::string& text) const {
        return testkit::fileText(Log(program)).find(text) != std::string::npos;
    }

    void StartSuite() {
        m_Script.emplace(KORVANE_START_SUITE, fs::read_symlink("/proc/self/exe").parent_path().parent_path(), Output());
        ASSERT_TRUE(m_Script->started());
    }
    // Ctrl-C, as the terminal sends it to the script; the time the script took to end.
    std::chrono::milliseconds Interrupt() {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(m_Script->interrupt(kEnd)) << "./run ends on Ctrl-C";
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    void ExpectNothingLeft() {
        std::vector<std::string> left;
        // A killed process takes the kernel a moment to tear down.
        testkit::eventually([&] { return (left = ProcessesOf(m_Suite.root())).empty(); }, 10s);
        std::ostringstream names;
        for (const std::string& process : left) names << process << "; ";
        EXPECT_TRUE(left.empty()) << "left running: " << names.str();
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    // Ends the suite's whole process group when the test ends, however it ends.
    std::optional<testkit::StartedSuite> m_Script;
};

TEST_F(WholeSuiteTest, CtrlCDuringTheConsolesBootEndsEveryProgramOfTheSuite) {
    StartSuite();
    ASSERT_TRUE(testkit::eventually([&] { return Logged("DeskEngine", "Booting Console"); }, kUp));
    const auto took = Interrupt();
    std::cout << "the stop during the boot took " << took.count() << " ms\n";
    ExpectNothingLeft();
}

TEST_F(WholeSuiteTest, EveryProgramComesUpAndCtrlCEndsThemAfterDeskEnginesSave) {
    StartSuite();
    ASSERT_TRUE(testkit::eventually(
        [&] {
            return Logged("DeskEngine", "Entering Main Loop") &&
                   Logged("MixEngine", "The automation engine is attached to DeskEngine");
        },
        kUp))
        << "DeskEngine's main loop runs and MixEngine is attached";
    // DeskLcd ends at once with a single monitor, as here.
    for (const char* program : {"DeskScreen", "DeskEngine", "HuiLink", "PreampLink", "PreampHuiLink"}) {
        EXPECT_TRUE(testkit::eventually([&] { return Logged("SuiteLauncher", std::string(program) + " Process is RUNNING"); }, kUp))
            << program;
    }
    const fs::path setup = m_Suite.root() / "C" / "Korvane" / "default.rcl";
    std::error_code none;
    const fs::file_time_type before = fs::last_write_time(setup, none);
    const auto took = Interrupt();
    std::cout << "the stop of the running suite took " << took.count() << " ms\n";
    std::error_code error;
    const fs::file_time_type after = fs::last_write_time(setup, error);
    EXPECT_TRUE(!error && after != before) << "DeskEngine saved its mix setup before it was ended";
    EXPECT_TRUE(Logged("MixEngine", "Starting MixEngine"));
    EXPECT_TRUE(Logged("SuiteLauncher", "Ending the suite"));
    EXPECT_TRUE(Logged("SuiteLauncher", "The suite has ended"));
    // An idle suite's logs hold what happened, not routine: no warning on a first start.
    for (const char* program : {"DeskEngine", "DeskScreen", "MixEngine", "SuiteLauncher"})
        EXPECT_EQ(testkit::fileText(Log(program)).find("warning:"), std::string::npos) << testkit::fileText(Log(program));
    ExpectNothingLeft();
}

}  // namespace
}  // namespace korvane
