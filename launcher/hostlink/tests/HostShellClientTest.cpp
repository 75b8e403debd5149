// The launcher's commands to the embedded host's shell monitor, against the monitor's double on
// the suite's own ports, on the manual clock: what goes on the wire, how each kind of answer is
// taken, and that nothing happens on a computer without the host.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "launcher/hostlink/HostShellClient.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/host/HostShellMonitorDouble.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::HostShellMonitorDouble;
using Answer = HostShellMonitorDouble::Answer;

// Runs client commands against a double of the shell monitor while a manual clock supplies the
// time. MakeClient builds a client whose reporter appends to a list, and Send issues a command
// while the clock advances in steps, handing back the result and the clock time used. A test
// creates the double first, with the kind of answer it should give, then checks the result, the
// reported texts and what the double received. The clients' reporters point into the fixture, so a
// client must not outlive its test.
class HostShellClientTest : public ::testing::Test {
protected:
    CHostShellClient MakeClient(int newComputer) {
        return CHostShellClient(newComputer, CHostShellClient::ConfiguredHost(),
                                [this](const std::string& text) { reported.push_back(text); });
    }
    // One command while the clock moves; the clock time it took. The clock moves slowly
    // enough by default for the double's reply to come well inside the wait on a busy machine.
    bool Send(CHostShellClient& client, const char* image, std::int32_t action, bool report, std::uint64_t& took,
              std::chrono::milliseconds step = 1ms) {
        return time.runWhileTimeMoves([&] { return client.SendCommand(image, action, report); }, took, step);
    }

    // Declared before the suite, so the manual clock is in place before the suite is set up and
    // goes away after it.
    testkit::ManualTime time;
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    std::vector<std::string> reported;
};

// Follows a confirmed command from the record on the wire to the result, then sends a second one
// to show that the connection is reused.
TEST_F(HostShellClientTest, ACommandGoesOutAsTheRecordAndAConfirmedReplyIsSuccess) {
    HostShellMonitorDouble monitor(Answer::Done);
    CHostShellClient client = MakeClient(0);
    std::uint64_t took = 0;
    EXPECT_TRUE(Send(client, "HostWatchCE.exe", HostShellCommand::kStop, true, took));
    EXPECT_LT(took, CHostShellClient::kReplyWaitMs) << "a reply ends the wait";
    const auto received = monitor.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].frame.size(), 540u);
    ASSERT_TRUE(received[0].command.has_value());
    EXPECT_EQ(received[0].command->action, HostShellCommand::kStop);
    // The caller passes a bare image name; the full path on the host's disk is added while the
    // record is built.
    EXPECT_EQ(received[0].command->PathText(), "\\Hard Disk\\Korvane\\HostWatchCE.exe");
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(monitor.connections(), 1u);
    EXPECT_TRUE(Send(client, "DeskEngineCE.exe", HostShellCommand::kStart, true, took));
    EXPECT_EQ(monitor.connections(), 1u) << "the link stays open between commands";
}

// One way for the host not to confirm, with the command sent and the exact text the operator must
// see.
struct FailureCase {
    Answer answer;
    std::int32_t action;
    const char* message;
};

// The answer's numeric value indexes the table, so the names must stay in the order of the Answer
// enum. Failed with kStop gives "FailedStop". The test framework needs these names to be unique
// and free of spaces and punctuation.
std::string CaseName(const FailureCase& c) {
    static const char* const kAnswers[] = {"Done", "Failed", "Late", "Short", "Never"};
    return std::string(kAnswers[static_cast<int>(c.answer)]) + (c.action == HostShellCommand::kStart ? "Start" : "Stop");
}

class HostShellClientFailureTest : public HostShellClientTest, public ::testing::WithParamInterface<FailureCase> {};

// Sends the same command twice, with and without the report flag: both must fail, but only the
// first may reach the reporter.
TEST_P(HostShellClientFailureTest, AnAnswerThatIsNoConfirmationFailsAndIsReportedInTheWordsOfTheCommand) {
    const FailureCase& c = GetParam();
    HostShellMonitorDouble monitor(c.answer);
    CHostShellClient client = MakeClient(0);
    std::uint64_t took = 0;
    EXPECT_FALSE(Send(client, "HostWatchCE.exe", c.action, true, took));
    EXPECT_EQ(reported, std::vector<std::string>{c.message});
    // The 100 ms on top allows for the clock running past the deadline before the waiting thread
    // sees it, so up to 1600 ms passes.
    EXPECT_LE(took, CHostShellClient::kReplyWaitMs + 100) << "the wait for a reply is bounded";
    reported.clear();
    EXPECT_FALSE(Send(client, "HostWatchCE.exe", c.action, false, took));
    EXPECT_TRUE(reported.empty()) << "without the report flag nothing is shown";
}

// Late is left out because it needs its reply released by hand; it has a test of its own below.
INSTANTIATE_TEST_SUITE_P(
    Answers, HostShellClientFailureTest,
    ::testing::Values(FailureCase{Answer::Failed, HostShellCommand::kStop, "Cannot Stop CE Host Shell, Please Reset Host: HostWatchCE.exe"},
                      FailureCase{Answer::Failed, HostShellCommand::kStart, "Cannot Start CE Host Shell, Please Reset Host: HostWatchCE.exe"},
                      FailureCase{Answer::Short, HostShellCommand::kStop, "Cannot Stop CE Host Shell, Please Reset Host: HostWatchCE.exe"},
                      FailureCase{Answer::Never, HostShellCommand::kStart, "Cannot Start CE Host Shell, Please Reset Host: HostWatchCE.exe"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return CaseName(info.param); });

// Checks the lower bound, that the client does not give up early. With steps of 50 ms the clock
// needs 30 of them to reach the 1500 ms wait.
TEST_F(HostShellClientTest, NoReplyAnswersAfterTheWholeWait) {
    HostShellMonitorDouble monitor(Answer::Never);
    CHostShellClient client = MakeClient(0);
    std::uint64_t took = 0;
    EXPECT_FALSE(Send(client, "HostWatchCE.exe", HostShellCommand::kStart, false, took, 50ms));
    EXPECT_GE(took, CHostShellClient::kReplyWaitMs);
}

// Uses opposite answers to tell the replies apart: the held one confirms and the next one refuses,
// so a true result for the second command could only come from the stale reply.
TEST_F(HostShellClientTest, ALateReplyNeverAnswersTheNextCommand) {
    HostShellMonitorDouble monitor(Answer::Late);
    CHostShellClient client = MakeClient(0);
    std::uint64_t took = 0;
    EXPECT_FALSE(Send(client, "HostWatchCE.exe", HostShellCommand::kStart, false, took, 50ms));
    // The confirmation of the first command comes now, after its wait.
    ASSERT_EQ(monitor.releaseHeld(), 1u);
    // The stale reply has to be in the link's queue before the next command starts. Otherwise
    // there would be nothing to drop and the test would prove nothing.
    ASSERT_TRUE(testkit::eventually([&] { return client.Link().GetPacketCount() == 1; }));
    monitor.setAnswer(Answer::Failed);
    EXPECT_FALSE(Send(client, "DeskEngineCE.exe", HostShellCommand::kStop, true, took))
        << "the stale confirmation is not this command's reply";
    EXPECT_EQ(reported, std::vector<std::string>{"Cannot Stop CE Host Shell, Please Reset Host: DeskEngineCE.exe"});
    // A third command shows that the exchange is still in step: the refusal was consumed by its
    // own command and does not spoil this one.
    monitor.setAnswer(Answer::Done);
    EXPECT_TRUE(Send(client, "DeskEngineCE.exe", HostShellCommand::kStop, true, took));
}

// The monitor is listening and would confirm, so zero connections means the client did not try.
// SendCommand is called directly, without moving the clock, because it must return before any
// wait.
TEST_F(HostShellClientTest, WithoutTheEmbeddedHostNothingIsSentOrConnected) {
    HostShellMonitorDouble monitor(Answer::Done);
    CHostShellClient client = MakeClient(1);
    EXPECT_FALSE(client.Connect());
    EXPECT_FALSE(client.SendCommand("HostWatchCE.exe", HostShellCommand::kStop, true));
    EXPECT_TRUE(reported.empty());
    EXPECT_FALSE(client.Link().IsOpen());
    EXPECT_EQ(monitor.connections(), 0u);
}

// A link that cannot open ends in the same report as a refused command, so the operator is told
// even though nothing was exchanged.
TEST_F(HostShellClientTest, AnUnreachableHostFailsAndSaysSo) {
    CHostShellClient client = MakeClient(0);  // nothing listens on the port
    std::uint64_t took = 0;
    EXPECT_FALSE(Send(client, "HostWatchCE.exe", HostShellCommand::kStart, true, took, 50ms));
    EXPECT_EQ(reported, std::vector<std::string>{"Cannot Start CE Host Shell, Please Reset Host: HostWatchCE.exe"});
}

}  // namespace
}  // namespace korvane
