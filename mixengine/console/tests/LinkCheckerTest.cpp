/*
 * Runs the file-server and automation link checkers, and the draining of a link's input, against a
 * simulated link server. The link settings are written first, since the checkers take their link
 * number from them, and the simulator is then started on that same number. Results are judged both
 * by what the checker returns and by the requests the simulator recorded, including the order of
 * the time-outs set. Calls that may wait run inside runWhileTimeMoves under a ManualTime clock.
 */
#include "mixengine/console/FileServerLinkChecker.h"

#include "mixengine/console/AutomationLinkChecker.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/registry/ServerSettings.h"
#include "platform/bus/WindowDirectory.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::ConsoleLinkSimulator;
using testkit::ManualTime;
using testkit::ScopedSuite;
using State = ConsoleLinkSimulator::State;

// Differs from the 5 seconds of the boot check, so the recorded requests show which of the two
// time-outs was set last.
constexpr int kNormalTimeout = 37;

// Reads the settings before changing them, so the fields not named here keep their values. Entry 0
// is the file server's link; the automation test uses entry 1.
void WriteLinkSettings() {
    ServerSettings settings;
    ReadServerSettings(settings);
    settings.LinkType[0] = ServerSettings::SocketLinkType;
    settings.LinkNumber[0] = 2;
    settings.Timeout = kNormalTimeout;
    WriteServerSettings(settings);
}

// Gives the time-outs in the order they were set, which the tests rely on. The four data bytes are
// little-endian, so 25 00 00 00 is 37. The top byte is cast before its shift, because 0x80 or more
// shifted by 24 would reach the sign bit of an int.
std::vector<std::uint32_t> TimeoutsSet(const State& state) {
    std::vector<std::uint32_t> seconds;
    for (const auto& request : state.serviceRequests)
        if (request.code == ConsoleLinkSimulator::kSetTimeout && request.data.size() == 4)
            seconds.push_back(request.data[0] | request.data[1] << 8 | request.data[2] << 16 |
                              static_cast<std::uint32_t>(request.data[3]) << 24);
    return seconds;
}

// Counts the requests by which a checker clears the link before its check.
unsigned Clears(const State& state) {
    unsigned n = 0;
    for (const auto& request : state.serviceRequests)
        if (request.code == ConsoleLinkSimulator::kLinkControl0) ++n;
    return n;
}

TEST(LinkCheckerTest, TheFileServerCheckPassesOnAnswer24AndAlwaysLeavesTheNormalTimeOut) {
    struct Case {
        const char* what;
        std::uint8_t reply;
        bool engineWindow;
        bool passes;
        unsigned clears;
    };
    // The second case shows that a wrong answer fails the check but still restores the time-out.
    // The third shows that MixEngine's window suppresses only the clearing: the check itself is
    // still made once.
    const Case cases[] = {
        {"answer 24", 24, false, true, 1},
        {"another answer", 23, false, false, 1},
        {"MixEngine's window exists: no clearing first", 24, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        ManualTime time;
        WriteLinkSettings();
        ConsoleLinkSimulator::Options options;
        options.fileServerReply = c.reply;
        ConsoleLinkSimulator server(2, options);
        std::optional<platform::WindowHandle> window;
        // The window has to exist before the checker is made and run, as its presence decides
        // whether the link is cleared.
        if (c.engineWindow) window = platform::WindowDirectory::add("MixEngineUniqueClass", "MixEng Hidden Window");
        {
            CFileServerLinkChecker checker(CFileServerLinkChecker::kBootCheckTimeoutSeconds);
            EXPECT_EQ(checker.GetCheckedLink(), 2);
            EXPECT_EQ(checker.GetNormalTimeout(), kNormalTimeout);
            std::uint64_t elapsed = 0;
            EXPECT_EQ(time.runWhileTimeMoves([&] { return checker.Check(); }, elapsed), c.passes);
            // Copied while the checker is still alive, so the normal time-out seen below was
            // restored by then and not by the checker's destructor.
            const State state = server.state();
            EXPECT_EQ(state.fileServerChecks, 1u);
            EXPECT_EQ(Clears(state), c.clears);
            const auto timeouts = TimeoutsSet(state);
            // Guards the index size() - 2 below. Earlier time-outs may come before the last pair,
            // which must be 5 and then 37.
            ASSERT_GE(timeouts.size(), 2u);
            EXPECT_EQ(timeouts[timeouts.size() - 2], 5u) << "the check ran with the check time-out";
            EXPECT_EQ(timeouts.back(), static_cast<std::uint32_t>(kNormalTimeout));
        }
        if (window) platform::WindowDirectory::remove(*window);
    }
}

TEST(LinkCheckerTest, ACheckerWhoseLinkServerIsAbsentReportsFalse) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    WriteLinkSettings();
    std::uint64_t elapsed = 0;
    const bool passed = time.runWhileTimeMoves(
        [] {
            // No simulator runs in this test. The result is false only if the link is not open and
            // the check fails too, so one expectation covers both.
            CFileServerLinkChecker checker(CFileServerLinkChecker::kBootCheckTimeoutSeconds);
            return checker.IsOpen() || checker.Check();
        },
        elapsed);
    EXPECT_FALSE(passed);
}

TEST(LinkCheckerTest, TheAutomationCheckNeedsTheProbeAndThenAnswer47) {
    struct Case {
        const char* what;
        bool probeAnswered;
        std::uint8_t reply;
        bool passes;
        unsigned checks;
    };
    // The middle case would pass the check if it were made, since its reply is 47. The zero count
    // therefore shows that the unanswered probe alone stops it.
    const Case cases[] = {
        {"probe and check answered", true, 47, true, 1},
        {"the probe unanswered: no check", false, 47, false, 0},
        {"another answer to the check", true, 46, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        ManualTime time;
        ServerSettings settings;
        ReadServerSettings(settings);
        settings.LinkType[1] = ServerSettings::SocketLinkType;
        settings.LinkNumber[1] = 3;
        WriteServerSettings(settings);
        ConsoleLinkSimulator::Options options;
        options.automationReply = c.reply;
        // An empty probe reply makes the simulator leave the probe unanswered.
        if (!c.probeAnswered) options.probeReply.reset();
        ConsoleLinkSimulator server(3, options);
        CAutomationLinkChecker checker(2);
        std::uint64_t elapsed = 0;
        EXPECT_EQ(time.runWhileTimeMoves([&] { return checker.Check(); }, elapsed), c.passes);
        EXPECT_EQ(server.state().automationChecks, c.checks);
        // Holds for the failing cases too, so the configured time-out is put back even when the
        // probe gets no answer.
        EXPECT_EQ(TimeoutsSet(server.state()).back(), static_cast<std::uint32_t>(settings.Timeout));
    }
}

TEST(LinkCheckerTest, DrainingReadsWhatWaitsUntilTheLinkIsQuiet) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    WriteLinkSettings();
    ConsoleLinkSimulator server(2);
    CTransputerLink link(2);
    ASSERT_TRUE(link.IsOpen());
    // The filler 0x55 is 85, which cannot be mistaken for the answer 24 expected at the end.
    const std::vector<std::uint8_t> stale(300, 0x55);
    ASSERT_TRUE(server.send(stale));
    // Waits until all 300 bytes have arrived. Draining sooner could find the link quiet too early
    // and leave the later bytes to be read as an answer.
    ASSERT_TRUE(testkit::eventually([&] { return link.BytesAvailable() >= 300; }));
    std::uint64_t elapsed = 0;
    time.runWhileTimeMoves(
        [&] {
            link.DrainInput();
            return 0;
        },
        elapsed);
    EXPECT_EQ(link.BytesAvailable(), 0);
    // An empty input alone does not show that the link still works, so a real check request
    // follows and its answer must be the first byte read.
    link.WriteTag(65);
    std::uint8_t answer = 0;
    link.ReadTag(answer);
    EXPECT_EQ(answer, 24) << "the next answer is the check's, not a stale byte";
}

}  // namespace
}  // namespace korvane
