#include "deskengine/panellink/SerialComms.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/SerialLinkTable.h"
#include "deskengine/panellink/tests/PanelDouble.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using korvane::testkit::eventually;
using namespace korvane::testsupport;
using korvane::testkit::EventLogCapture;
using korvane::testkit::LoggedEntry;
using korvane::testkit::SerialPeerState;
using namespace std::chrono_literals;

namespace {

constexpr int kLink = 4;   // a channel link at 921600 baud with CTS
constexpr int kCom = 15;

struct Panel {
    std::uint8_t id;
    std::uint8_t type;
    std::uint8_t mode = 0;
    std::uint8_t masterBitmap = 0;
};

ByteVector EndOfStream(PanelAddress panel) { return {4, 0x65, panel.id, panel.type}; }
ByteVector Data(PanelAddress panel, std::uint8_t value) { return {6, 0x67, panel.id, panel.type, value, 1}; }

// Every poll is answered with an end of stream from the polled panel.
std::vector<ByteVector> QuietPanels(const ConsoleMessage& request) {
    if (request.Type() != ConsoleMessageType::Poll) return {};
    return {EndOfStream(request.Address())};
}

class SerialCommsTest : public ::testing::Test {
protected:
    // A link whose poll list holds the panels, its port open on the double's line.
    std::unique_ptr<CSerialComms> MakeLink(std::initializer_list<Panel> panels, int link = kLink, int com = kCom) {
        for (const Panel& p : panels) {
            map.AddFoundPanel(link, {8, 0x66, p.id, p.type, p.mode, 1, p.masterBitmap, 0});
        }
        auto serial = std::make_unique<CSerialComms>(link, &sink, com, &map.GetPollList(link));
        EXPECT_TRUE(serial->IsOpen()) << serial->GetOpenError();
        serial->SetTimeout(2000);
        return serial;
    }
    // Runs passes on this thread, the way the service thread would.
    void Passes(CSerialComms& link, int count) {
        for (int i = 0; i < count; ++i) link.ServicePass();
    }
    std::vector<std::string> WarningsContaining(std::string_view part) const {
        std::vector<std::string> found;
        for (const LoggedEntry& entry : log.entries()) {
            if (entry.type == platform::EventLog::Type::Warning && entry.text.find(part) != std::string::npos) {
                found.push_back(entry.text);
            }
        }
        return found;
    }
    // Starts the link's thread and pauses it; the pause waits for the thread to follow.
    void StartThenPause(CSerialComms& link) {
        link.StartPolling();
        ASSERT_TRUE(eventually([&] { return link.m_bRunning.load(); }));
        link.SetPolling(false);
        ASSERT_FALSE(link.m_bRunning);
    }
    void WaitForCts(PanelDouble& panels, CSerialComms& link) {
        panels.Peer().setCts(true);
        ASSERT_TRUE(eventually([&] { return link.IsDataReady(); }));
    }

    testkit::ScopedSuite suite;
    EventLogCapture log;
    CConsolePanelMap map;
    KeptMessagesSink sink;
};

}  // namespace

TEST_F(SerialCommsTest, EachLinkTakesItsRateNameAndLineControlFromTheTable) {
    struct Case {
        int link;
        std::uint32_t fw115200;
        std::uint32_t baud;
        const char* name;
        bool onCard;
    };
    const Case cases[] = {
        {0, 0, 115200, "Ch Left / Mtr", true}, {3, 0, 921600, "RevAuxSPI32  ", true},
        {14, 0, 19200, "FireWire     ", false}, {14, 170, 115200, "FireWire     ", false},
        {14, 171, 19200, "FireWire     ", false}, {15, 0, 115200, "SLink:15", false},
    };
    CCurrentUserRegistryObject user;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        user.WriteDword(SuiteRegistryKey, "FW_115200", c.fw115200);
        CSerialComms link(c.link, &sink, -1, &map.GetPollList(0));
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.m_dwBaudRate, c.baud);
        EXPECT_EQ(link.GetName(), c.name);
        EXPECT_EQ(link.m_bVendorControl, c.onCard);
        EXPECT_EQ(link.m_bCtsReady, c.onCard);
        EXPECT_TRUE(link.IsFramed());
        EXPECT_TRUE(link.m_bPause);
        EXPECT_TRUE(link.Stop());  // no thread: returns at once
    }
}

TEST_F(SerialCommsTest, TheRoundPollsThePollableTypesInTurnWhileCtsIsUp) {
    PanelDouble panels(kCom, QuietPanels);
    auto link = MakeLink({{0, 1}, {0, 2}, {0, 0}, {8, 4}, {1, 4}, {0, 3}});
    WaitForCts(panels, *link);
    link->m_bPause = false;
    link->BeginService();
    Passes(*link, 5);
    EXPECT_EQ(panels.Polls(), (std::vector<PanelAddress>{{0, 1}, {0, 0}, {8, 4}, {0, 1}, {0, 0}}));
    EXPECT_TRUE(sink.Messages().empty());

    panels.Peer().setCts(false);
    ASSERT_TRUE(eventually([&] { return !link->IsDataReady(); }));
    Passes(*link, 20);
    EXPECT_EQ(panels.Polls().size(), 5u);  // a quiet CTS and an empty queue send nothing
}

TEST_F(SerialCommsTest, APanelWithDataIsPolledAgainUpTo502TimesInARow) {
    const PanelAddress busy{0, 1};
    PanelDouble panels(kCom, [&](const ConsoleMessage& request) -> std::vector<ByteVector> {
        if (request.Address() == busy) return {Data(busy, 7), EndOfStream(busy)};
        return {EndOfStream(request.Address())};
    });
    auto link = MakeLink({{0, 1}, {0, 0}});
    WaitForCts(panels, *link);
    link->m_bPause = false;
    link->BeginService();
    Passes(*link, 503);
    const std::vector<PanelAddress> polls = panels.Polls();
    ASSERT_EQ(polls.size(), 503u);
    EXPECT_EQ(std::count(polls.begin(), polls.begin() + 502, busy), 502);
    EXPECT_EQ(polls[502], (PanelAddress{0, 0}));
    EXPECT_EQ(sink.Messages().size(), 502u);
    EXPECT_EQ(sink.Messages().front(), Data(busy, 7));
}

TEST_F(SerialCommsTest, APollAnswerNamingASlaveModeRedirectsTheNextPoll) {
    struct Case {
        const char* name;
        ByteVector answer;  // to the poll of (0, 1)
        PanelAddress next;
    };
    const Case cases[] = {
        {"mode 2 is panel 3", {5, 0x64, 0, 1, 2}, {3, 1}},
        {"mode 3 has no slave", {5, 0x64, 0, 1, 3}, {0, 1}},
        {"no mode past 5", {5, 0x64, 0, 1, 6}, {0, 1}},
        {"a 4-byte answer names no mode", {4, 0x64, 0, 1}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map.Reset();
        PanelDouble panels(kCom, [&](const ConsoleMessage& request) -> std::vector<ByteVector> {
            if (request.Address() == PanelAddress{0, 1}) return {{6, 0x67, 0, 1, 2, 2}, c.answer};
            return {EndOfStream(request.Address())};
        });
        auto link = MakeLink({{0, 1}, {3, 0, 2}});
        WaitForCts(panels, *link);
        link->m_bPause = false;
        link->BeginService();
        Passes(*link, 2);
        ASSERT_EQ(panels.Polls().size(), 2u);
        EXPECT_EQ(panels.Polls()[1], c.next);
    }
}

TEST_F(SerialCommsTest, StrayAndMalformedRepliesAreReportedAndOnlyMalformedOnesFailThePoll) {
    const PanelAddress target{0, 1};
    struct Case {
        const char* name;
        std::vector<ByteVector> replies;
        int pollFails;
        const char* report;  // nullptr: none besides POLLFAIL
        std::size_t handedOver;
    };
    const Case cases[] = {
        {"a 6-byte poll answer", {{6, 0x64, 0, 1, 2, 0}}, 1, nullptr, 0},
        {"a poll answer from another panel", {{5, 0x64, 1, 1, 0}}, 1, nullptr, 0},
        {"an end of stream from another type", {EndOfStream({0, 2}), EndOfStream(target)}, 0,
         "UNEXPECTED ENDSTREAM from chan:0 Link:Channel 1-8  !!!!!!", 0},
        {"a 5-byte end of stream from another ID", {{5, 0x65, 2, 1, 0}}, 1, nullptr, 0},
        {"data from another type", {Data({0, 2}, 1), EndOfStream(target)}, 0, "UNEXPECTED TAG:103 from panel: 0 2!!!!!!", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map.Reset();
        EventLogCapture caseLog;
        KeptMessagesSink caseSink;
        PanelDouble panels(kCom, [&](const ConsoleMessage&) { return c.replies; });
        map.AddFoundPanel(kLink, {8, 0x66, 0, 1, 0, 1, 0, 0});
        CSerialComms link(kLink, &caseSink, kCom, &map.GetPollList(kLink));
        link.SetTimeout(200);  // a failed poll waits out the time-out
        WaitForCts(panels, link);
        link.m_bPause = false;
        link.BeginService();
        link.ServicePass();
        int pollFails = 0;
        bool reported = c.report == nullptr;
        for (const LoggedEntry& entry : caseLog.entries()) {
            pollFails += entry.text.find("POLLFAIL:Ch:0 P:Channel/BP L:4 COM:15") != std::string::npos;
            if (c.report != nullptr && entry.text.find(c.report) != std::string::npos) reported = true;
        }
        EXPECT_EQ(pollFails, c.pollFails);
        EXPECT_TRUE(reported);
        EXPECT_EQ(caseSink.Messages().size(), c.handedOver);
    }
}

TEST_F(SerialCommsTest, AFailedReadIsTriedOnceMoreAndEachFailureIsCounted) {
    PanelDouble panels(kCom, [](const ConsoleMessage&) { return std::vector<ByteVector>{}; });
    auto link = MakeLink({{0, 1}});
    link->SetTimeout(20);
    WaitForCts(panels, *link);
    link->m_bPause = false;
    link->BeginService();
    link->ServicePass();
    EXPECT_EQ(link->m_nFailures[1], 2);
    const auto readErrors = WarningsContaining("ReadError:Ch:0 P:Channel/BP L:4 COM:15 E:0");
    ASSERT_EQ(readErrors.size(), 2u);
    EXPECT_TRUE(readErrors[0].starts_with("ID:4 Channel 1-8   - Channel 1-8   ReadError:")) << readErrors[0];
    EXPECT_NE(readErrors[1].find("FC:2"), std::string::npos);
    EXPECT_EQ(WarningsContaining("POLLFAIL:Ch:0 P:Channel/BP L:4 COM:15 E:0 FC:2").size(), 1u);
    EXPECT_EQ(panels.Polls().size(), 1u);  // the poll is not sent again
}

TEST_F(SerialCommsTest, TheConverterLinkPollsAPanelWhenAPollForItIsQueued) {
    constexpr int kConverterCom = 21;
    PanelDouble panels(kConverterCom, [](const ConsoleMessage&) { return std::vector<ByteVector>{}; });
    auto link = MakeLink({{4, 11}}, enCOMFW, kConverterCom);
    link->SetTimeout(20);
    link->m_bPause = false;
    link->BeginService();
    const std::uint8_t poll[] = {0, 0x00, 2, 11};
    link->Post(std::make_unique<CDataPacket>(poll, 4));
    link->ServicePass();
    EXPECT_TRUE(panels.Requests().empty());  // the queued poll is not written ...
    EXPECT_EQ(link->GetTarget(), (PanelAddress{2, 11}));
    link->ServicePass();  // ... but polled
    ASSERT_TRUE(panels.WaitForRequests(1));
    EXPECT_EQ(panels.Polls(), (std::vector<PanelAddress>{{2, 11}}));
    // A converter that does not answer fails its poll at the first failed read.
    EXPECT_EQ(link->m_nFailures[11], 1);
    EXPECT_EQ(WarningsContaining("ReadError").size(), 1u);
    EXPECT_EQ(WarningsContaining("POLLFAIL:Ch:2 P:AES/Firewire Panel L:14").size(), 1u);
}

TEST_F(SerialCommsTest, APausedLinkStillSendsQueuedMessagesOneAPass) {
    PanelDouble panels(kCom, QuietPanels);
    auto link = MakeLink({{0, 1}});
    WaitForCts(panels, *link);
    link->BeginService();
    ASSERT_TRUE(link->m_bPause);
    const std::uint8_t lamp[] = {0, 0x03, 0, 1, 44, 2};
    link->Post(std::make_unique<CDataPacket>(lamp, 6));
    link->Post(std::make_unique<CDataPacket>(lamp, 6));
    link->ServicePass();
    ASSERT_TRUE(panels.WaitForRequests(1));
    link->ServicePass();
    ASSERT_TRUE(panels.WaitForRequests(2));
    for (const ConsoleMessage& request : panels.Requests()) {
        EXPECT_EQ(ByteVector(request.bytes().begin(), request.bytes().end()), (ByteVector{6, 0x03, 0, 1, 44, 2}));
    }
    EXPECT_TRUE(panels.Polls().empty());  // paused: CTS or not, nothing is polled
}

// A link never waits for the engine with a poll half read: while the engine is behind it asks its
// panels for nothing, goes on sending to them, and polls what was due once the engine catches up.
TEST_F(SerialCommsTest, WhileTheEngineIsBehindTheLinkPollsNothingButStillSends) {
    PanelDouble panels(kCom, QuietPanels);
    auto link = MakeLink({{0, 1}});
    WaitForCts(panels, *link);
    link->m_bPause = false;
    link->BeginService();
    sink.SetEngineBehind(true);
    const std::uint8_t lamp[] = {0, 0x03, 0, 1, 44, 2};
    link->Post(std::make_unique<CDataPacket>(lamp, 6));
    EXPECT_TRUE(link->ServicePass());
    ASSERT_TRUE(panels.WaitForRequests(1));
    EXPECT_FALSE(link->ServicePass()) << "CTS up, but the engine is behind: nothing to do";
    EXPECT_TRUE(panels.Polls().empty());

    sink.SetEngineBehind(false);
    EXPECT_TRUE(link->ServicePass());
    EXPECT_EQ(panels.Polls(), (std::vector<PanelAddress>{{0, 1}}));
}

TEST_F(SerialCommsTest, AMessageWhoseWritesAllTimeOutIsReportedAndTheNextOneStillGoes) {
    PanelDouble panels(kCom, QuietPanels);
    auto link = MakeLink({{0, 1}});
    link->BeginService();
    // No time at all for a write: each of its tries times out before the first byte.
    link->SetTimeout(0);
    const std::uint8_t lost[] = {0, 0x03, 0, 1, 44, 1};
    link->Post(std::make_unique<CDataPacket>(lost, 6));
    link->ServicePass();
    const auto failed = WarningsContaining("SENDFAIL:Ch:0 P:Channel/BP L:4 COM:15 T:3");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(link->GetSendQueue().GetCount(), 0);

    link->SetTimeout(2000);
    const std::uint8_t lamp[] = {0, 0x03, 0, 1, 44, 2};
    link->Post(std::make_unique<CDataPacket>(lamp, 6));
    link->ServicePass();
    ASSERT_TRUE(panels.WaitForRequests(1));
    const auto requests = panels.Requests();  // a copy: begin and end must come from one
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(ByteVector(requests[0].bytes().begin(), requests[0].bytes().end()), (ByteVector{6, 0x03, 0, 1, 44, 2}));
    EXPECT_EQ(WarningsContaining("SENDFAIL").size(), 1u);
}

TEST_F(SerialCommsTest, AResumeLiftsThePauseWhileAQueuedMessageKeepsThePausedLinkRunning) {
    PanelDouble panels(kCom, QuietPanels);
    auto link = MakeLink({{0, 1}});
    WaitForCts(panels, *link);
    link->BeginService();
    ASSERT_TRUE(link->m_bPause);
    // A paused link runs a pass for a queued message and is running meanwhile.
    const std::uint8_t lamp[] = {0, 0x03, 0, 1, 44, 2};
    link->Post(std::make_unique<CDataPacket>(lamp, 6));
    link->ServicePass();
    ASSERT_TRUE(link->m_bRunning);
    ASSERT_TRUE(panels.WaitForRequests(1));
    link->SetPolling(true);
    EXPECT_FALSE(link->m_bPause);
    EXPECT_TRUE(eventually([&] { return !panels.Polls().empty(); }));
    EXPECT_TRUE(link->Stop());
}

TEST_F(SerialCommsTest, DynamicsPanelsArePolledOnTheirOwnScheduleOnceTheComputerHasRun30Seconds) {
    testkit::ManualTime time(1000);
    platform::ManualClock& clock = time.clock();
    PanelDouble panels(kCom, QuietPanels, &clock);
    auto link = MakeLink({{0, 1}, {0, 3}, {1, 1}, {1, 3}});
    link->m_bPause = false;
    link->BeginService();
    const auto pollsAfter = [&](std::chrono::milliseconds step) {
        clock.advance(step);
        link->ServicePass();
        return panels.Polls();
    };
    // Before the computer has run 30 s nothing is polled, however long the wait.
    EXPECT_TRUE(pollsAfter(15000ms).empty());
    clock.set(100000);
    map.GetPollList(kLink).m_nDynamicsCursor = 0;  // as a link that starts now
    link->BeginService();
    EXPECT_TRUE(pollsAfter(0ms).empty());
    EXPECT_TRUE(pollsAfter(10000ms).empty());
    EXPECT_EQ(pollsAfter(1ms), (std::vector<PanelAddress>{{0, 3}}));
    EXPECT_EQ(pollsAfter(33ms).size(), 1u);  // the next panel is still on the slow schedule
    EXPECT_EQ(pollsAfter(10000ms).size(), 2u);
    EXPECT_EQ(panels.Polls().back(), (PanelAddress{1, 3}));
    EXPECT_EQ(pollsAfter(34ms).back(), (PanelAddress{0, 3}));  // both fast now
    EXPECT_EQ(pollsAfter(34ms).back(), (PanelAddress{1, 3}));
    EXPECT_EQ(panels.Polls().size(), 4u);

    // A panel that asks for no more Dynamics polls leaves the round to the others.
    panels.SetScript([](const ConsoleMessage& request) -> std::vector<ByteVector> {
        if (request.Address() == PanelAddress{0, 3}) return {{8, 0x74, 0, 3, 0x2C, 0x00, 0xAA, 0x55}, EndOfStream({0, 3})};
        return {EndOfStream(request.Address())};
    });
    EXPECT_EQ(pollsAfter(34ms).back(), (PanelAddress{0, 3}));
    EXPECT_FALSE(link->m_bDynPoll[0]);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pollsAfter(34ms).back(), (PanelAddress{1, 3}));
    EXPECT_EQ(panels.Polls().size(), 8u);
    EXPECT_EQ(sink.Messages().size(), 1u);  // the generic reply still goes to the engine
}

TEST_F(SerialCommsTest, AnIdleLinkSleepsUntilAPanelRaisesCtsOrTheNextDynamicsPollFallsDue) {
    testkit::ManualTime time(100000);
    platform::ManualClock& clock = time.clock();
    PanelDouble panels(kCom, QuietPanels, &clock);
    auto link = MakeLink({{0, 1}, {5, 3}});
    link->m_bPause = false;
    link->BeginService();
    ASSERT_FALSE(link->ServicePass()) << "CTS low, no Dynamics poll due: nothing to do";

    // The clock stands still: only the panel's CTS can end this wait.
    testkit::CallOnThread idling([&] { link->IdleWait(); });
    idling.waitUntilBlocked();
    panels.Peer().setCts(true);
    idling.result();
    EXPECT_TRUE(link->ServicePass());
    EXPECT_EQ(panels.Polls(), (std::vector<PanelAddress>{{0, 1}}));
    panels.Peer().setCts(false);
    ASSERT_TRUE(eventually([&] { return !link->IsDataReady(); }));

    // Without CTS the wait ends when the Dynamics panel's poll falls due (more than 10 s after
    // the start on its first, slow, schedule, then more than 33 ms after each poll), and not
    // before: a wait begun 300 ms ahead of it lasts the whole 300 ms.
    // The clock moves in steps of 1 ms while the wait lasts; it ends with the step that reaches
    // its end (a loaded machine may let a few more pass before the test looks).
    const auto idleUntil = [&] {
        time.runWhileTimeMoves([&] { link->IdleWait(); }, 1ms);
        return time.now();
    };
    constexpr std::uint64_t kSlack = 300;
    clock.set(100000 + 9700);
    std::uint64_t end = idleUntil();
    EXPECT_GE(end, 100000u + 10001);
    EXPECT_LT(end, 100000u + 10001 + kSlack);
    EXPECT_TRUE(link->ServicePass());
    EXPECT_EQ(panels.Polls().back(), (PanelAddress{5, 3}));
    const std::uint64_t start = time.now();
    end = idleUntil();
    EXPECT_GE(end, start + 34);
    EXPECT_LT(end, start + 34 + kSlack);
    EXPECT_TRUE(link->ServicePass());
    EXPECT_EQ(panels.Polls().size(), 3u);
}

// With no Dynamics poll ahead, nothing but CTS, the queue, a pause or a stop ends the wait: however far
// the clock moves, a quiet link is not woken.
TEST_F(SerialCommsTest, AnIdleLinkWithoutADynamicsPollAheadWaitsWithoutTimeLimit) {
    testkit::ManualTime time(100000);
    platform::ManualClock& clock = time.clock();
    PanelDouble panels(kCom, QuietPanels, &clock);
    auto link = MakeLink({{0, 1}});
    link->m_bPause = false;
    link->BeginService();
    clock.advance(std::chrono::milliseconds(CSerialComms::kUptimeBeforeDynamicsMs));
    ASSERT_FALSE(link->ServicePass()) << "CTS low, no Dynamics panel: nothing to do";

    testkit::CallOnThread idling([&] { link->IdleWait(); });
    idling.waitUntilBlocked();
    clock.advance(1h);
    EXPECT_FALSE(idling.endsWithin(50ms)) << "an hour passed: the wait has no time-out";
    const std::uint8_t lamp[] = {0, 0x03, 0, 1, 44, 2};
    link->Post(std::make_unique<CDataPacket>(lamp, 6));
    idling.result();
    EXPECT_TRUE(link->ServicePass());
    EXPECT_TRUE(panels.WaitForRequests(1)) << "the queued message is sent";

    testkit::CallOnThread stopping([&] { link->IdleWait(); });
    stopping.waitUntilBlocked();
    link->Stop();
    stopping.result();
}

TEST_F(SerialCommsTest, AFailedDynamicsPollPutsThePanelBackOnTheSlowSchedule) {
    testkit::ManualTime time(100000);
    platform::ManualClock& clock = time.clock();
    PanelDouble panels(kCom, [](const ConsoleMessage&) { return std::vector<ByteVector>{}; }, &clock, true);
    auto link = MakeLink({{5, 3}});
    link->SetTimeout(200);
    link->m_bPause = false;
    link->BeginService();
    clock.advance(10001ms);
    link->ServicePass();
    ASSERT_EQ(panels.Polls().size(), 1u);
    EXPECT_EQ(link->m_nFailures[3], 1);
    EXPECT_TRUE(link->m_bDynSlow[5]);
    ASSERT_EQ(WarningsContaining("`POLLFAIL:Ch:5 P:Dynamics L:4 COM:15 E:0 FC:1").size(), 1u);
    EXPECT_TRUE(WarningsContaining("ReadError").empty());
}

TEST_F(SerialCommsTest, ALinkThatGoesSilentIsCountedAndPolledAgainWhenItComesBack) {
    std::atomic<bool> silent{false};
    std::atomic<std::uint8_t> value{0};
    PanelDouble panels(kCom, [&](const ConsoleMessage& request) -> std::vector<ByteVector> {
        if (silent) return {};
        return {Data(request.Address(), value++), EndOfStream(request.Address())};
    });
    auto link = MakeLink({{0, 1}});
    link->SetTimeout(20);
    WaitForCts(panels, *link);
    link->StartPolling();
    ASSERT_TRUE(sink.WaitFor(3));

    silent = true;
    EXPECT_TRUE(eventually([&] { return WarningsContaining("POLLFAIL").size() >= 2; }));
    EXPECT_GE(link->m_nFailures[1], 4);  // two failed reads per failed poll

    const std::size_t before = sink.Messages().size();
    silent = false;
    EXPECT_TRUE(sink.WaitFor(before + 3));
    EXPECT_TRUE(link->Stop());
    EXPECT_FALSE(link->m_bRunning);
}

// A stop that finds the link paused ends its thread at once: the pause's wait takes the stop's
// signal, and the thread must not go on to wait for a panel.
TEST_F(SerialCommsTest, APausedLinkStopsAtOnce) {
    PanelDouble panels(kCom, QuietPanels);
    auto link = MakeLink({{0, 1}});
    ASSERT_NO_FATAL_FAILURE(StartThenPause(*link));
    testkit::waitUntilThreadsBlocked(("R:" + link->GetName()).substr(0, 15));
    EXPECT_TRUE(link->Stop());
}

// What a quiet link's thread costs is measured by the QuietLinkCpu benchmark.
TEST_F(SerialCommsTest, PausingWaitsForTheThreadAndAQueuedMessageWakesThePausedThread) {
    PanelDouble panels(kCom, QuietPanels);
    auto link = MakeLink({{0, 1}});
    ASSERT_NO_FATAL_FAILURE(StartThenPause(*link));

    // A queued message wakes the paused thread at once.
    const std::uint8_t lamp[] = {0, 0x03, 0, 1, 44, 2};
    link->Post(std::make_unique<CDataPacket>(lamp, 6));
    EXPECT_TRUE(panels.WaitForRequests(1));

    link->SetPolling(true);
    EXPECT_TRUE(link->m_bRunning);
    EXPECT_TRUE(link->Stop());
}
