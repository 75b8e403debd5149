// The engine's main loop: the heartbeat on the bus, the console's messages and DeskScreen's
// frames taken in each pass, and the periodic save across the tick count's wrap.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "common/wire/PanelListMessage.h"
#include "common/names/RegistryNames.h"
#include "common/devices/SocketComms.h"
#include "common/wire/StoreMessage.h"
#include "common/names/WindowMessageNames.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/engine/EngineLoop.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/MainAss.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/links/ScreenLink.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/bus/MessageBus.h"
#include "testkit/host/EmbeddedHostDouble.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"
#include "EngineTestSupport.h"

namespace korvane {
namespace {

using namespace enginetest;
using testkit::EmbeddedHostDouble;
using testkit::ManualTime;
using testkit::ScopedSuite;

// A quiet desk on a clock that stands still from before the engine's threads start: only what a
// test sends or a step of the clock can end the loop's idle wait.
struct QuietDesk {
    ManualTime time{1'000'000};
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    bool localHost = (UseLocalHost(0), true);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host{{}};
    std::unique_ptr<CEngineRoot> root = std::make_unique<CEngineRoot>(0);
    CMainAss& engine = *root->m_pEngine;
};

// The free-running frames that pace the work pass with automation outside automation mode: one
// frame per whole period; a loop held up for more than a second runs one frame at once and then
// one a period later, not one in every pass after it; and the 32-bit tick count's wrap changes
// nothing.
TEST(MainLoopTest, FreeRunningFramesComeOncePerPeriodAlsoAfterTheLoopWasHeldUp) {
    const struct {
        const char* what;
        std::uint32_t start;
        std::vector<std::pair<std::uint32_t, bool>> passes;  // tick after the start, frame due
    } cases[] = {
        {"steady", 1000, {{0, false}, {39, false}, {40, true}, {41, false}, {79, false}, {80, true}, {125, true}, {159, false}, {160, true}}},
        {"held up 1500 ms", 1000,
         {{0, false}, {40, true}, {1540, true}, {1541, false}, {1560, false}, {1579, false}, {1580, true}, {1620, true}}},
        // Up to a second behind, the missed frames are run, one a pass.
        {"a second behind is caught up", 1000, {{0, false}, {1000, true}, {1001, true}, {1002, true}}},
        {"across the wrap", 0xFFFFFFF0u, {{0, false}, {40, true}, {79, false}, {80, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<std::uint32_t> reference;
        for (const auto& [after, due] : c.passes)
            EXPECT_EQ(CEngineLoop::FreeRunningFrameDue(c.start + after, reference, 40), due) << "at +" << after;
    }
}

TEST(MainLoopTest, HeartbeatIsBroadcastEveryQuarterSecond) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({});
    CEngineRoot root(0);
    const std::uint32_t serviceControl = *root.GetMessages().msgServiceControl;
    const auto heartbeat = [&](const platform::MessageBus::Message& m) {
        return m.message == serviceControl && m.wParam == 2;
    };
    EXPECT_TRUE(window.Matching(heartbeat).empty()) << "no heartbeat before the main loop";
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 30s));
    ASSERT_TRUE(window.WaitFor(heartbeat, 6, 10s));
    const auto beats = window.Matching(heartbeat);
    for (std::size_t i = 1; i < beats.size(); ++i) {
        const auto gap = beats[i].at - beats[i - 1].at;
        EXPECT_GT(gap, 150ms) << "beat " << i;
        EXPECT_LT(gap, 1500ms) << "beat " << i;
    }
}

TEST(MainLoopTest, ConsoleMessagesFromTheHostAreDecodedInTheLoop) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({});
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 30s));
    const std::uint8_t button[] = {6, 0x67, 0, 1, 12, 1};
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(host.sendToEngine(button));
    EXPECT_TRUE(eventually([&] { return root.m_pEngine->GetParts()->Decoder().GetMessageCount() == 60; }, 10s))
        << root.m_pEngine->GetParts()->Decoder().GetMessageCount();
}

// The front panel's save-now runs on another thread while the loop applies fader moves to the
// live record: it takes the engine lock, so the record it writes is one the loop left between
// passes (ThreadSanitizer's run sees any access without it), and the last move is in the last save.
TEST(MainLoopTest, ASaveNowFromAnotherThreadTakesTheRecordBetweenPasses) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({.panels = {{.id = 0, .type = 0, .link = 4}}});
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 60s));
    const std::uint64_t before = root.m_pEngine->GetParts()->Decoder().GetMessageCount();
    constexpr int kMoves = 300;
    int saves = 0;
    for (int i = 0; i < kMoves; ++i) {
        const int position = 1000 + i * 10;
        const std::uint8_t fader[] = {8, 0x68, 0, 0, 0x01, 0, static_cast<std::uint8_t>(position),
                                      static_cast<std::uint8_t>(position >> 8)};
        ASSERT_TRUE(host.sendToEngine(fader));
        if (i % 60 == 0 && root.m_pEngine->SaveNow()) ++saves;
    }
    EXPECT_EQ(saves, kMoves / 60);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->GetParts()->Decoder().GetMessageCount() >= before + kMoves; }, 30s));
    ASSERT_TRUE(root.m_pEngine->SaveNow());
    auto saved = MixSetupRecord::CreateNew();
    ASSERT_EQ(MixSetupFile::Read(DefaultMixSetupPath, *saved).outcome, MixSetupFile::Outcome::Taken);
    EXPECT_EQ(saved->mixValues[0][0][0], FaderToDb(1000 + (kMoves - 1) * 10, 16));
}

// A quiet console: the loop waits for input or for its next job instead of passing every
// millisecond. The test's clock stands still from before the engine's threads start, so only the
// console's message can end the wait, and only the clock moving brings the next heartbeat.
TEST(MainLoopTest, AnIdleLoopWaitsForTheConsoleOrItsNextHeartbeat) {
    QuietDesk desk;
    ManualTime& time = desk.time;
    CMainAss& engine = desk.engine;
    WatchWindow& window = desk.window;
    const std::uint32_t serviceControl = *desk.root->GetMessages().msgServiceControl;
    const auto heartbeat = [&](const platform::MessageBus::Message& m) {
        return m.message == serviceControl && m.wParam == 2;
    };
    // Once in its idle wait the loop stays there; the heartbeats it sent before have all come
    // when the window has taken a marker posted after them.
    ASSERT_TRUE(eventually([&] { return engine.IsWaitingForInput(); }, 60s)) << "the loop never came to rest";
    ASSERT_TRUE(window.Flush());
    const std::uint64_t passes = engine.GetLoopPassCount();
    const std::uint64_t decoded = engine.GetParts()->Decoder().GetMessageCount();
    const std::size_t beats = window.Matching(heartbeat).size();

    const std::uint8_t button[] = {6, 0x67, 0, 1, 12, 1};
    ASSERT_TRUE(desk.host.sendToEngine(button));
    ASSERT_TRUE(eventually([&] { return engine.GetParts()->Decoder().GetMessageCount() == decoded + 1; }, 10s));
    ASSERT_TRUE(eventually([&] { return engine.IsWaitingForInput(); }, 10s)) << "back to rest after the message";
    ASSERT_TRUE(window.Flush());
    EXPECT_LE(engine.GetLoopPassCount() - passes, 4u) << "the loop passed while nothing had come";
    EXPECT_EQ(window.Matching(heartbeat).size(), beats) << "a heartbeat while the clock stood still";

    // The loop says it waits a moment before its wait has fixed its deadline from the clock, so
    // the clock moves a heartbeat period twice: past any deadline the wait can have taken.
    time.clock().advance(std::chrono::milliseconds(CMainAss::kHeartbeatMs + 1));
    time.clock().advance(std::chrono::milliseconds(CMainAss::kHeartbeatMs + 1));
    EXPECT_TRUE(window.WaitFor(heartbeat, beats + 1, 10s));
}

// A console that keeps talking (messages in two ticks running) is taken once a millisecond, as
// the loop's 1 ms rule says, instead of at each arrival: the loop sleeps out the ticks in which
// the console talks, and on the test's clock each such sleep moves the time on. A message alone
// is taken at once, and the loop waits for the next one with the clock where it stood.
TEST(MainLoopTest, AConsoleThatKeepsTalkingIsTakenOnceAMillisecondAndAMessageAloneAtOnce) {
    QuietDesk desk;
    platform::ManualClock& clock = desk.time.clock();
    CMainAss& engine = desk.engine;
    ASSERT_TRUE(eventually([&] { return engine.IsWaitingForInput(); }, 60s)) << "the loop never came to rest";
    const auto send = [&] {
        const std::uint8_t button[] = {6, 0x67, 0, 1, 12, 1};
        const std::uint64_t decoded = engine.GetParts()->Decoder().GetMessageCount();
        ASSERT_TRUE(desk.host.sendToEngine(button));
        ASSERT_TRUE(eventually([&] { return engine.GetParts()->Decoder().GetMessageCount() == decoded + 1; }, 10s));
        ASSERT_TRUE(eventually([&] { return engine.IsWaitingForInput(); }, 10s)) << "back to rest";
    };
    const std::uint64_t start = clock.uptimeMs();
    send();
    EXPECT_EQ(clock.uptimeMs(), start) << "a message alone";
    clock.advance(1ms);
    send();
    // The console talked in this tick and the one before: the loop slept this tick and the
    // next out before it waited for the console again.
    EXPECT_GE(clock.uptimeMs(), start + 3);
    EXPECT_LE(clock.uptimeMs(), start + 6) << "the loop sleeps only while the console talks";
}

// A call into the engine from another thread may leave work for the loop, so as it lets go of
// the engine lock it wakes the idle loop, which passes at once though the clock stands still and
// then comes back to rest.
TEST(MainLoopTest, ACallFromAnotherThreadWakesTheIdleLoop) {
    QuietDesk desk;
    CMainAss& engine = desk.engine;
    ASSERT_TRUE(eventually([&] { return engine.IsWaitingForInput(); }, 60s)) << "the loop never came to rest";
    for (int call = 0; call < 3; ++call) {
        const std::uint64_t passes = engine.GetLoopPassCount();
        { auto lock = engine.LockEngine(); }
        ASSERT_TRUE(eventually([&] { return engine.GetLoopPassCount() > passes; }, 10s)) << "call " << call;
        ASSERT_TRUE(eventually([&] { return engine.IsWaitingForInput(); }, 10s)) << "back to rest after call " << call;
        EXPECT_LE(engine.GetLoopPassCount() - passes, 4u) << "the loop's own passes woke it again";
    }
}

// On a quiet desk the idle wait lasts until the earliest job any part reports, not a fixed
// short time: a timer armed 30 ms ahead ends it then, and with nothing due soon the next
// heartbeat bounds it.
TEST(MainLoopTest, AnIdleWaitEndsAtTheNextJobAnyPartReports) {
    QuietDesk desk;
    ManualTime& time = desk.time;
    CMainAss& engine = desk.engine;
    ASSERT_TRUE(eventually([&] { return engine.IsInMainLoop(); }, 60s));
    // Past the start's jobs (desk mode, first polls, pending updates, the calibration download), a
    // quarter second at a time (each pass sends a heartbeat), until the loop has nothing due within
    // a short poll (the status requests' arrivals wake it, so none bounds the wait). A pass that
    // waits on the clock itself (a write to a full console link) is moved on a millisecond at a time.
    constexpr std::uint64_t kShortPollMs = 10;
    std::uint64_t now = 0, quiet = 0;
    for (int step = 0; step < 80 && quiet <= now + kShortPollMs; ++step) {
        const std::uint64_t passes = engine.GetLoopPassCount();
        time.clock().advance(std::chrono::milliseconds(CMainAss::kHeartbeatMs + 1));
        ASSERT_TRUE(eventually(
            [&] {
                if (engine.GetLoopPassCount() > passes) return true;
                time.clock().advance(std::chrono::milliseconds(1));
                return false;
            },
            10s));
        if (step < 20) continue;
        auto lock = engine.LockEngine();
        now = time.now();
        quiet = engine.IdleWaitUntil(now);
    }
    auto lock = engine.LockEngine();
    quiet = engine.IdleWaitUntil(now);
    EXPECT_GT(quiet, now + kShortPollMs) << "nothing due soon: longer than a status-link poll";
    EXPECT_LE(quiet, now + CMainAss::kHeartbeatMs + 1);
    // The held 8T select key is forgotten in the first pass past its hold time.
    CConsoleInput& input = *engine.GetConsoleInput();
    input.Hold8TSelect(66, now + 30 - CConsoleInput::k8TSelectHoldMs);
    EXPECT_EQ(engine.IdleWaitUntil(now), std::min(quiet, now + 31));
    input.Hold8TSelect(66, now - 5 - CConsoleInput::k8TSelectHoldMs);
    EXPECT_EQ(engine.IdleWaitUntil(now), now + 1) << "a job due already: the next millisecond";
    input.Release8TSelect();
    lock.unlock();
    desk.root.reset();
}

std::vector<std::vector<std::uint8_t>> Drain(CSocketComms& link) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (;;) {
        const auto packet = link.TakePacket(true);
        if (packet->GetLength() == 0) return frames;
        frames.emplace_back(packet->Bytes().begin(), packet->Bytes().end());
    }
}

TEST(MainLoopTest, ScreenLinkCarriesTheStartAndHandsTheScreensFramesToTheEngine) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({.panels = {{.id = 2, .type = 1, .link = 2}}});
    CSocketComms screen;
    ASSERT_TRUE(screen.StartServer(CMainAss::kScreenPort));
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 30s));

    std::vector<std::vector<std::uint8_t>> start;
    ASSERT_TRUE(eventually([&] {
        for (auto& frame : Drain(screen)) start.push_back(std::move(frame));
        return start.size() >= 6;
    }, 10s));
    const auto started = EventMessage::decode(start[0]);
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(started.value().code, 1);
    EXPECT_EQ(started.value().argument, 2);
    EXPECT_EQ(started.value().data[0], 0) << "automation not enabled";
    const auto panels = PanelListMessage::decode(start[1]);
    ASSERT_TRUE(panels.ok());
    ASSERT_EQ(panels.value().panels.size(), 1u);
    EXPECT_EQ(panels.value().panels[0].panelId(), 2);
    EXPECT_EQ(panels.value().panels[0].link, 2);
    EXPECT_EQ(EventMessage::decode(start[2]).value().code, 38) << "the DAW-bank refresh: NDAW mode off";
    EXPECT_EQ(EventMessage::decode(start[2]).value().data[0], 0);
    EXPECT_EQ(EventMessage::decode(start[3]).value().code, 0);
    EXPECT_EQ(EventMessage::decode(start[4]).value().code, 14) << "whether cards were found";
    const auto stored = StoreMessage::decode(start[5]);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value().action, 3);

    // More frames than one pass takes, the last one DeskScreen's exit warning: the engine holds
    // its periodic save once that one has come through its handler.
    ASSERT_FALSE(root.m_pEngine->IsSaveHeld());
    const ByteArray notExiting = EventMessage::withBytes(34, std::vector<std::uint8_t>{0}).encode();
    for (int i = 0; i < CScreenLink::kMaxPacketsPerPass + 5; ++i) ASSERT_TRUE(screen.Send(notExiting.span()));
    ASSERT_TRUE(screen.Send(EventMessage::withBytes(34, std::vector<std::uint8_t>{1}).encode().span()));
    EXPECT_TRUE(eventually([&] { return root.m_pEngine->IsSaveHeld(); }, 10s));
}

// DeskScreen goes and comes back on its port: the engine's link connects to it again and shows it
// the state, the records the engine's start sends a screen, in their order.
TEST(MainLoopTest, AScreenThatComesBackIsConnectedAgainAndSentWhatTheStartSendsAScreen) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({.panels = {{.id = 2, .type = 1, .link = 2}}});
    std::optional<testkit::FakeDeskScreen> screen(std::in_place);
    CEngineRoot root(0);
    ASSERT_TRUE(eventually([&] { return root.m_pEngine->IsInMainLoop(); }, 30s));
    constexpr std::size_t kStartRecords = 6;  // the records ScreenLinkCarriesTheStartAndHandsTheScreensFramesToTheEngine reads
    ASSERT_TRUE(screen->waitForCount(kStartRecords, 10s));
    std::vector<ByteArray> start;
    for (const auto& message : screen->received()) start.push_back(message.bytes);
    start.resize(kStartRecords);

    screen.reset();
    const CSocketComms& link = *root.m_pEngine->GetSends().ScreenSocket();
    ASSERT_TRUE(eventually([&] { return !link.IsOpen(); }, 10s));
    screen.emplace();
    ASSERT_TRUE(screen->waitForConnection(30s));
    ASSERT_TRUE(eventually([&] {
        // The greeting's records in their order, whatever else the engine sent between them.
        std::size_t matched = 0;
        for (const auto& message : screen->received())
            if (matched < start.size() && message.bytes == start[matched]) ++matched;
        return matched == start.size();
    }, 10s));
    const auto first = EventMessage::decode(screen->received().front().bytes);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value().code, 1) << "the engine's start comes first";
}

// Just before the 32-bit tick count wraps, the save deadline (last save + keep interval) lies
// past 2^32: a deadline sum would wrap to a small number and every pass would save.
TEST(MainLoopTest, PeriodicSaveIsNotTriggeredByTheTickCountWrap) {
    constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;
    // Made before every thread of the test and gone after them; the engine starts on it.
    ManualTime time(kWrap - 60'000);
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UseLocalHost(0);
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, "KeepInteval", 0);  // 5 minutes
    CompanionRecorder companions;
    WatchWindow window;
    EmbeddedHostDouble host({});
    auto root = std::make_unique<CEngineRoot>(0);
    CMainAss& engine = *root->m_pEngine;
    ASSERT_TRUE(eventually([&] { return engine.IsInMainLoop(); }, 60s));
    ASSERT_LT(time.now(), kWrap - 30'000) << "the start took the time the test needs";
    const std::uint64_t savesBefore = engine.GetMixSetupStore()->GetSaveCount();
    const std::uint64_t passesBefore = engine.GetWorkPassCount();

    // The clock moves across the wrap in 100 ms steps, and the idle loop wakes for each.
    ASSERT_TRUE(time.runWhileTimeMoves([&] { return eventually([&] { return time.now() > kWrap + 5'000; }, 60s); }));
    EXPECT_GT(engine.GetWorkPassCount() - passesBefore, 300u);
    EXPECT_EQ(engine.GetMixSetupStore()->GetSaveCount(), savesBefore) << "no save before the keep interval";

    time.clock().advance(std::chrono::milliseconds(CMainAss::kKeepIntervalMinutes[0] * 60'000));
    // The save is asked for in one pass and made in a later one: the clock goes on meanwhile, as
    // it does on a console, a few seconds against the 5 minutes of the interval.
    EXPECT_TRUE(time.runWhileTimeMoves(
        [&] { return eventually([&] { return engine.GetMixSetupStore()->GetSaveCount() == savesBefore + 1; }, 30s); }));
    const std::uint64_t now = time.now();
    ASSERT_TRUE(time.runWhileTimeMoves([&] { return eventually([&] { return time.now() > now + 2'000; }, 30s); }));
    EXPECT_EQ(engine.GetMixSetupStore()->GetSaveCount(), savesBefore + 1) << "one save per interval";
    root.reset();
}

}  // namespace
}  // namespace korvane
