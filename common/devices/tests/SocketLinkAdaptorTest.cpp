/*
 * Runs the socket link adaptor against a simulated console server and checks both ends: what the
 * adaptor returns, throws or traces, and what the server recorded. A test starts the server for a
 * link number, opens the adaptor on the same number and makes its calls, mostly through the device
 * base. Where a call does not wait for an answer, the test waits for the server's state to catch
 * up before reading it. Calls that run into timeouts are driven by a manual clock, and reads meant
 * to block run on a second thread.
 */
#include "common/devices/SocketLinkAdaptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "common/registry/RegLM.h"
#include "common/devices/GenericSocketAdaptor.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CGenericCommunicationsDevice;
using korvane::CSocketLinkAdaptor;
using korvane::testkit::ConsoleLinkSimulator;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using korvane::testkit::thrownCode;
using korvane::testkit::DebugCapture;
using korvane::testkit::EventLogCapture;
using Code = korvane::CGenericCommunicationsDeviceError::ErrorCode;
using Bytes = std::vector<std::uint8_t>;
using State = ConsoleLinkSimulator::State;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 20s;

// Compares whole texts, so the expected string must include the trailing newline, and a longer
// line that merely contains it is not counted.
std::size_t countOf(const DebugCapture& capture, const std::string& text) {
    const auto texts = capture.texts();
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

// Owners hold their console link through the device base and call it there.
struct LinkOwner {
    CSocketLinkAdaptor adaptor{false};
    // Bound to this object's own adaptor. A copied LinkOwner would still refer to the original's
    // adaptor, so tests build one in place.
    CGenericCommunicationsDevice& device = adaptor;
};

}  // namespace

TEST(SocketLinkAdaptorTest, LinkNUsesDataPort1000Plus2NAndServicePort1001Plus2N) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    ConsoleLinkSimulator server(3);
    EXPECT_EQ(CSocketLinkAdaptor::DataPortOf(3), 1006);
    EXPECT_EQ(CSocketLinkAdaptor::ServicePortOf(3), 1007);
    DebugCapture trace;
    LinkOwner owner;
    owner.device.Open(3);
    EXPECT_TRUE(owner.device.IsOpen());
    EXPECT_EQ(owner.device.GetLinkNumber(), 3);
    EXPECT_EQ(owner.device.GetHandle(), -1);
    EXPECT_EQ(owner.device.GetLinkDelay(), 0);
    EXPECT_TRUE(server.waitFor([](const State& s) { return s.dataConnected && s.serviceConnected; }, kWait));
    EXPECT_EQ(countOf(trace, "Socket Attached : 1\n"), 1u);

    // Link 2's ports have no server: the adaptor stays closed and says why, without an error.
    CSocketLinkAdaptor other(true);
    // Link 2 means ports 1004 and 1005. This adaptor was built with true and traces the message
    // twice before Open returns; the one built with false in the lost-server test traces it eight
    // times.
    other.Open(2);
    EXPECT_FALSE(other.IsOpen());
    EXPECT_EQ(countOf(trace, "data server not ready yet\n"), 2u);
    EXPECT_EQ(countOf(trace, "Socket Attached : 0\n"), 1u);
}

TEST(SocketLinkAdaptorTest, EachWriteIsOneMessageOfLengthAndBytes) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator server(0);
    LinkOwner owner;
    owner.device.Open(0);
    ASSERT_TRUE(owner.device.IsOpen());
    const Bytes data{0x30, 0x31, 0x32, 0x33, 0x34};
    owner.device.Write(data.data(), 5);
    // A write of no bytes still goes out as a message of length 0, which is why two sizes are
    // expected but only 5 link bytes.
    owner.device.Write(data.data(), 0);
    ASSERT_TRUE(server.waitFor([](const State& s) { return s.dataMessageSizes.size() == 2; }, kWait));
    const State state = server.state();
    EXPECT_EQ(state.dataMessageSizes, (std::vector<std::uint32_t>{5, 0}));
    EXPECT_EQ(state.otherTags, data) << "the console got the five bytes as they were";
    EXPECT_EQ(state.linkBytes, 5u);
    EXPECT_EQ(thrownCode([&] { owner.device.Write(data.data(), -1); }), Code::GenericLinkError);
}

TEST(SocketLinkAdaptorTest, ServiceRequestsCarryTheirCodeAndWaitForTheAnswer) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator server(1);
    LinkOwner owner;
    owner.device.Open(1);
    ASSERT_TRUE(owner.device.IsOpen());
    // The 30 travels as four bytes, lowest first: 0x1E, 0, 0, 0. LinkControl1 sends its code
    // without data, and -1 becomes four 0xFF bytes.
    owner.device.SetTimeout(30);
    owner.device.LinkControl1();
    owner.device.SetTimeout(-1);
    using Request = ConsoleLinkSimulator::ServiceRequest;
    // Each call returned after its answer, so the server holds every request already.
    const std::vector<Request> expected{
        {0x222820, {0x1E, 0, 0, 0}}, {0x222810, {}}, {0x222820, {0xFF, 0xFF, 0xFF, 0xFF}}};
    EXPECT_EQ(server.state().serviceRequests, expected);
    EXPECT_EQ(owner.adaptor.GetDataTimeout(), -1);
    EXPECT_EQ(owner.adaptor.GetServiceTimeout(), -1);
    // SetTimeout takes seconds while the getters give milliseconds, so 30 reads back as 30000 on
    // both sockets. The -1 above is not scaled.
    owner.device.SetTimeout(30);
    EXPECT_EQ(owner.adaptor.GetDataTimeout(), 30000);
    EXPECT_EQ(owner.adaptor.GetServiceTimeout(), 30000);
}

TEST(SocketLinkAdaptorTest, LinkControl0DropsWhatTheLinkStillCarries) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    ConsoleLinkSimulator server(0);
    LinkOwner owner;
    owner.device.Open(0);
    ASSERT_TRUE(owner.device.IsOpen());
    const Bytes junk(20, 0x77);
    ASSERT_TRUE(server.send(junk));
    time.runWhileTimeMoves([&] { owner.device.LinkControl0(); });
    EXPECT_EQ(server.state().serviceRequests.back().code, 0x222828u);
    EXPECT_EQ(owner.device.BytesAvailable(), 0);
    // A leftover 0x77 is 119 and would be read in place of the reply, which has to be 47 for this
    // check to succeed.
    EXPECT_TRUE(owner.device.CheckAutomationLink()) << "the answer is not mixed up with old bytes";
}

TEST(SocketLinkAdaptorTest, LinkChecksAreAnsweredByTheConsole) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator server(0);
    struct Case {
        std::uint8_t automationReply;
        std::uint8_t fileServerReply;
        bool automation;
        bool fileServer;
        std::size_t entries;
    };
    // The good replies are 47 and 24. The second row is off by one in both, so both checks must
    // return false and leave two log entries between them.
    const Case cases[] = {
        {47, 24, true, true, 0},
        {46, 25, false, false, 2},
    };
    for (const Case& c : cases) {
        ConsoleLinkSimulator::Options options;
        options.automationReply = c.automationReply;
        options.fileServerReply = c.fileServerReply;
        server.setOptions(options);
        EventLogCapture log;
        CSocketLinkAdaptor adaptor(false);
        adaptor.Open(0);
        ASSERT_TRUE(adaptor.IsOpen());
        EXPECT_EQ(adaptor.CheckAutomationLink(), c.automation);
        EXPECT_EQ(adaptor.CheckFileServerLink(), c.fileServer);
        EXPECT_EQ(log.entries().size(), c.entries);
        EXPECT_EQ(server.state().wrongMarkers, 0u);
    }
}

TEST(SocketLinkAdaptorTest, ProbeLinkFindsAConsoleThatAnswersAndGivesUpOnASilentOne) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    ConsoleLinkSimulator server(0);
    LinkOwner owner;
    owner.device.Open(0);
    ASSERT_TRUE(owner.device.IsOpen());
    EXPECT_EQ(owner.device.ProbeLink(3), 1);
    State state = server.state();
    EXPECT_EQ(state.probeWords, std::vector<std::uint32_t>{0x80000000});
    // The 3 reaches the console as a timeout request, with the code SetTimeout uses, and it is the
    // first request of this connection.
    EXPECT_EQ(state.serviceRequests.front(), (ConsoleLinkSimulator::ServiceRequest{0x222820, {3, 0, 0, 0}}));

    ConsoleLinkSimulator::Options silent;
    silent.probeReply.reset();
    server.setOptions(silent);
    std::uint64_t elapsed = 0;
    EXPECT_EQ(time.runWhileTimeMoves([&] { return owner.device.ProbeLink(3); }, elapsed), 0);
    state = server.state();
    // The list still holds the word of the first probe: 1 answered and 3 unanswered attempts make
    // 4.
    EXPECT_EQ(state.probeWords.size(), 4u);
    // Each attempt waits the probe's 3 s for an answer, and 500 ms pass before the next.
    EXPECT_GE(elapsed, 3 * 3000u + 2 * 500u);
}

TEST(SocketLinkAdaptorTest, SendFileReachesTheConsoleWholeWithProgress) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    ConsoleLinkSimulator server(0);
    LinkOwner owner;
    owner.device.Open(0);
    ASSERT_TRUE(owner.device.IsOpen());
    Bytes image(70000);
    // The period of 253 does not divide the block size, so the three blocks start with different
    // values (0, 131 and 9) and a swapped or repeated block would fail the comparison.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i % 253);
    const auto path = korvane::platform::SuiteRoot::mapPath("C:\\Korvane\\Boot\\console.btl");
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file is written out
    // before SendFile opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 70000);

    // Must come before SendFile, so that the server takes what follows as a file and not as tags.
    server.expectFile(true);
    std::vector<std::uint64_t> positions;
    owner.device.SendFile("C:\\Korvane\\Boot\\console.btl", true,
                          [&](std::uint64_t sent, std::uint64_t) { positions.push_back(sent); });
    ASSERT_TRUE(server.waitFor([](const State& s) { return !s.files.empty(); }, kWait));
    const State state = server.state();
    // Four bytes go first, then the file in blocks of up to 32768: 2 * 32768 + 4464 = 70000.
    // Progress is reported once at 0 and then after each block.
    EXPECT_EQ(state.dataMessageSizes, (std::vector<std::uint32_t>{4, 32768, 32768, 4464}));
    EXPECT_EQ(state.files[0], image);
    EXPECT_EQ(positions, (std::vector<std::uint64_t>{0, 32768, 65536, 70000}));
    // The link is back to tags after the file.
    EXPECT_TRUE(owner.device.CheckFileServerLink());
}

TEST(SocketLinkAdaptorTest, AServerThatGoesEndsTheReadAndTheNextOpenFails) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    auto server = std::make_unique<ConsoleLinkSimulator>(0);
    LinkOwner owner;
    owner.device.Open(0);
    ASSERT_TRUE(owner.device.IsOpen());
    owner.device.SetTimeout(-1);
    // Declared after owner, so on an early return it is destroyed first. A future from std::async
    // waits for its thread in its destructor, so the adaptor outlives the read.
    std::future<std::optional<int>> reading = std::async(std::launch::async, [&] {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        return thrownCode([&] { owner.device.Read(&byte, 1, got); });
    });
    // The timeout of -1 gives the read no deadline, so what ends it is the lost connection.
    server->stop();
    ASSERT_EQ(reading.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(reading.get(), Code::SocketClosedError);
    server.reset();

    // Started only now, so that the eight messages counted below come from the second Open alone.
    DebugCapture trace;
    owner.device.Close();
    EXPECT_FALSE(owner.device.IsOpen());
    owner.device.Open(0);
    EXPECT_FALSE(owner.device.IsOpen());
    EXPECT_EQ(countOf(trace, "data server not ready yet\n"), 8u);
    // On a closed link the error code depends on the call: SocketClosedError here,
    // GenericLinkError from Write.
    EXPECT_EQ(thrownCode([&] { (void)owner.device.BytesAvailable(); }), Code::SocketClosedError);
    const std::uint8_t byte = 0;
    EXPECT_EQ(thrownCode([&] { owner.device.Write(&byte, 1); }), Code::GenericLinkError);
}

TEST(SocketLinkAdaptorTest, AbortEndsABlockedReadUntilReset) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator server(0);
    LinkOwner owner;
    owner.device.Open(0);
    ASSERT_TRUE(owner.device.IsOpen());
    owner.device.SetTimeout(-1);
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    std::future<std::optional<int>> reading =
        std::async(std::launch::async, [&] { return thrownCode([&] { owner.device.Read(&byte, 1, got); }); });
    // Shows that the read has not returned by itself. std::launch::async matters here, because a
    // deferred future would report another status.
    EXPECT_EQ(reading.wait_for(20ms), std::future_status::timeout);
    owner.device.Abort();
    ASSERT_EQ(reading.wait_for(kWait), std::future_status::ready);
    EXPECT_EQ(reading.get(), Code::LinkReadAborted);
    owner.device.ResetAbort();
    // After ResetAbort the same connection carries an answer again, without a new Open.
    EXPECT_TRUE(owner.device.CheckAutomationLink());
}

TEST(SocketLinkAdaptorTest, OpenStaysClosedWithoutAGreetingOrAHost) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    ConsoleLinkSimulator::Options mute;
    mute.sendGreeting = false;
    // The options are passed at construction, so the greeting is already off when the adaptor
    // connects.
    ConsoleLinkSimulator server(0, mute);
    LinkOwner owner;
    std::uint64_t elapsed = 0;
    time.runWhileTimeMoves([&] { owner.device.Open(0); }, elapsed, 1000ms);
    EXPECT_FALSE(owner.device.IsOpen());
    EXPECT_GE(elapsed, 60000u) << "the greeting is waited for as long as any data";
    EXPECT_TRUE(server.waitFor([](const State& s) { return !s.dataConnected && !s.serviceConnected; }, kWait))
        << "both connections are let go";

    // The empty label between the two dots makes this an invalid host name, so the second Open
    // fails for want of a host, not of a greeting.
    korvane::CRegLM().WriteString(korvane::CGenericSocketAdaptor::kHostKey, korvane::CGenericSocketAdaptor::kHostValue,
                                  "no..such..host");
    owner.device.Open(0);
    EXPECT_FALSE(owner.device.IsOpen());
}
