// The engine thread in this process against DeskEngine's automation double: the connect
// exchange, frames, a stream cut short, a stop while the link still waits, a frame whose answer
// cannot be written, and the offline frame clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/devices/StarCommand.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/StatusTrace.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/links/ConsoleLink.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ConsoleTypeFor.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/pcclient/PcClientDouble.h"
#include "testkit/ppc/PpcClientDouble.h"
#include "testkit/fixtures/Files.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testkit::AutomationDouble;

void UseLink(bool enabled, bool sharedMemory, bool offline) {
    EngineFlags& flags = Flags();
    flags.EngineOffline = offline;
    flags.AutomationLinkEnabled = enabled;
    flags.AutomationLinkSharedMemory = sharedMemory;
}

// The desk attached, its connect answered and a first frame run: the engine serves it.
::testing::AssertionResult Greeted(AutomationDouble& desk) {
    if (!desk.attach()) return ::testing::AssertionFailure() << "the desk did not attach";
    if (!desk.answerConnect()) return ::testing::AssertionFailure() << "the connect was not answered";
    if (!desk.runFrame(0)) return ::testing::AssertionFailure() << "the first frame was not run";
    return ::testing::AssertionSuccess();
}

class AutomationEngineTest : public ::testing::TestWithParam<AutomationDouble::Transport> {
protected:
    AutomationEngineTest() { UseLink(true, GetParam() == AutomationDouble::Transport::SharedMemory, false); }

    AutomationDouble::Options DoubleOptions(int consoleType = 3) const {
        AutomationDouble::Options options;
        options.transport = GetParam();
        options.consoleType = consoleType;
        options.ltcLock = true;
        options.spscc = false;
        options.split = true;
        return options;
    }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    std::vector<std::string> m_Notices;
    std::mutex m_NoticeMutex;
    CAutomationEngine m_Engine{{.showStatus = [this](std::string_view text, int) {
                                    std::lock_guard lock(m_NoticeMutex);
                                    m_Notices.emplace_back(text);
                                }}};
};

TEST_P(AutomationEngineTest, ConnectsReadsTheConsoleFlagsAndEndsEachFrame) {
    m_Engine.Start();
    AutomationDouble desk(DoubleOptions());
    ASSERT_TRUE(desk.attach());
    ASSERT_TRUE(desk.answerConnect());
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(desk.runFrame(frame));
    EXPECT_TRUE(m_Engine.Connected());
    EXPECT_TRUE(m_Engine.LtcLock());
    EXPECT_FALSE(m_Engine.Spscc());
    EXPECT_TRUE(m_Engine.Split());
    EXPECT_EQ(m_Engine.FramesEnded(), 3u);
    // The greeting (140) and three start frames were handled.
    EXPECT_TRUE(testkit::eventually([&] { return m_Engine.TagsHandled() == 4; }));
    {
        std::lock_guard lock(m_NoticeMutex);
        EXPECT_NE(std::find(m_Notices.begin(), m_Notices.end(), "Connecting To Console..."), m_Notices.end());
    }
    EXPECT_TRUE(m_Engine.Stop());
}

TEST_P(AutomationEngineTest, AStreamCutShortClosesTheDeviceAndFreesItsReader) {
    m_Engine.Start();
    AutomationDouble desk(DoubleOptions());
    ASSERT_TRUE(Greeted(desk));
    desk.sendCutShort(RecordTag::record_event, {5, 0, 0, 100, 1}, 3);
    ASSERT_TRUE(testkit::eventually([&] { return m_Engine.LinkErrors() >= 1; }));
    EXPECT_TRUE(m_Engine.LoopRunning()) << "the loop goes on without the link";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(m_Engine.Stop());
    EXPECT_LT(std::chrono::steady_clock::now() - start, CAutomationEngine::kStopWait);
}

// A RECORD tag whose rest comes in a later block of the link is read on by the RECORD reader as
// its bytes come: meanwhile the engine thread serves the PC client, and the tag is handled once
// its rest is there.
TEST_P(AutomationEngineTest, ATagSplitAcrossTheLinksBlocksLeavesTheEngineThreadFreeUntilItsRestComes) {
    m_Engine.Start();
    AutomationDouble desk(DoubleOptions());
    ASSERT_TRUE(Greeted(desk));
    testkit::PcClientDouble pc(testkit::PcClientDouble::Options{});
    ASSERT_TRUE(pc.connect());
    const ByteArray event = AutomationTags::encode(RecordTag::record_event, {5, 0, 0, 100, 1});
    // The greeting and the first frame: a frame's count goes up after its answer has gone.
    ASSERT_TRUE(testkit::eventually([&] { return m_Engine.TagsHandled() == 2; }));
    const std::uint64_t handled = m_Engine.TagsHandled();
    desk.sendBytes(event.span().first(3));
    ASSERT_TRUE(pc.send(FromPcTag::ACS_check_booted, {0}));
    EXPECT_TRUE(pc.waitFor(TopcTag::ACS_has_booted)) << "the engine thread does not wait for the tag's rest";
    EXPECT_TRUE(testkit::eventually([&] { return m_Engine.TagsHandled() == handled + 1; })) << "the PC request alone";
    desk.sendBytes(event.span().subspan(3));
    ASSERT_TRUE(desk.runFrame(1));
    EXPECT_TRUE(testkit::eventually([&] { return m_Engine.TagsHandled() == handled + 3; })) << "the event, then the frame";
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
    EXPECT_TRUE(m_Engine.Stop());
}

// A PC client that sends part of a request and stops holds up the PC reader alone: the engine
// thread answers the console side's frames meanwhile, and the request is answered once its rest
// comes; a client that leaves in mid-request ends its link, and the next is served.
TEST_P(AutomationEngineTest, APcRequestWhoseRestIsLateLeavesTheEngineThreadFree) {
    m_Engine.Start();
    AutomationDouble desk(DoubleOptions());
    ASSERT_TRUE(Greeted(desk));
    const ByteArray request = AutomationTags::encode(FromPcTag::ACS_check_booted, {7});
    {
        testkit::PcClientDouble pc(testkit::PcClientDouble::Options{});
        ASSERT_TRUE(pc.connect());
        ASSERT_TRUE(pc.sendBytes(request.span().first(2)));
        testkit::waitUntilThreadsBlocked("MixEngPc");
        const std::uint64_t ended = m_Engine.FramesEnded();
        for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(desk.runFrame(frame)) << "frame " << frame;
        EXPECT_EQ(m_Engine.FramesEnded(), ended + 3) << "the engine thread does not wait for the request's rest";
        ASSERT_TRUE(pc.sendBytes(request.span().subspan(2)));
        EXPECT_TRUE(pc.waitFor(TopcTag::ACS_has_booted)) << "answered once whole";

        ASSERT_TRUE(pc.sendBytes(request.span().first(3)));
        testkit::waitUntilThreadsBlocked("MixEngPc");
    }
    EXPECT_TRUE(testkit::eventually([&] { return m_Engine.LinkErrors() >= 1; })) << "the cut request ends the link";
    testkit::PcClientDouble next(testkit::PcClientDouble::Options{});
    ASSERT_TRUE(next.connect());
    ASSERT_TRUE(next.send(FromPcTag::ACS_check_booted, {8}));
    EXPECT_TRUE(next.waitFor(TopcTag::ACS_has_booted)) << "the next client is served";
    ASSERT_TRUE(desk.runFrame(3));
    EXPECT_TRUE(m_Engine.Stop());
}

TEST_P(AutomationEngineTest, StopEndsTheWaitForAConsoleThatNeverCame) {
    m_Engine.Start();
    testkit::waitUntilThreadsBlocked("MixEngEngine");
    EXPECT_TRUE(m_Engine.Stop());
    EXPECT_FALSE(m_Engine.Connected());
}

TEST_P(AutomationEngineTest, ConsoleTypeEightAnswersWithThreeFlags) {
    const testkit::ConsoleTypeFor type(8);
    m_Engine.Start();
    AutomationDouble desk(DoubleOptions(8));
    ASSERT_TRUE(desk.attach());
    ASSERT_TRUE(desk.answerConnect());
    ASSERT_TRUE(desk.runFrame(0)) << "the greeting was not taken for a fourth flag";
    EXPECT_TRUE(m_Engine.Split());
    EXPECT_TRUE(m_Engine.Stop());
}

// The window's commands 102 and 103 reach the console side through the next frames, and a PPC
// client's refresh request is answered by the next frame pass.
TEST_P(AutomationEngineTest, TheWindowsCommandsAndAClientsRefreshAreServedByTheNextFrames) {
    m_Engine.Start();
    AutomationDouble desk(DoubleOptions());
    ASSERT_TRUE(Greeted(desk));
    m_Engine.RequestCalibration();
    m_Engine.RequestFunctionKeys();
    std::set<int> sent;
    const std::set<int> wanted{static_cast<int>(ReplayTag::autom_from_pc_request_calib),
                               static_cast<int>(ReplayTag::autom_from_pc_enable_function_keys)};
    // A PPC client's refresh request (its type-11 record) is taken by the next frame pass.
    CStarCommand* const star = m_Engine.Star();
    ASSERT_NE(star, nullptr);
    star->SetRefreshRequest(true);
    EXPECT_TRUE(testkit::eventually([&] {
        const auto frame = desk.runFrame(1);
        for (const TagMessage& tag : frame.value_or(std::vector<TagMessage>{}))
            if (wanted.contains(tag.tag())) sent.insert(tag.tag());
        return sent == wanted;
    }));
    EXPECT_FALSE(star->IsRefreshRequested());
    EXPECT_TRUE(m_Engine.Stop());
}

// A frame counted without decoding counts each reply once and leaves the stream in step: what
// the window asked for is two replies, over however many frames carry them.
TEST_P(AutomationEngineTest, ACountedFrameCountsTheRepliesTheDecodedOneWouldGive) {
    m_Engine.Start();
    AutomationDouble desk(DoubleOptions());
    ASSERT_TRUE(Greeted(desk));
    ASSERT_EQ(desk.runFrameCounted(1), std::optional<std::size_t>(0));
    m_Engine.RequestCalibration();
    m_Engine.RequestFunctionKeys();
    std::size_t counted = 0;
    EXPECT_TRUE(testkit::eventually([&] {
        counted += desk.runFrameCounted(1).value_or(0);
        return counted >= 2;
    }));
    EXPECT_EQ(counted, 2u);
    const auto next = desk.runFrame(2);
    ASSERT_TRUE(next) << "the stream stays in step";
    EXPECT_TRUE(next->empty());
    EXPECT_EQ(desk.unreadable(), 0u);
    EXPECT_TRUE(m_Engine.Stop());
}

// The console side's tags that come together cost the engine loop one wake, not one each.
TEST_P(AutomationEngineTest, TagsThatComeTogetherAreHandledAtOneWake) {
    std::atomic<int> wakes{0};
    CAutomationEngine engine{{.activity = [&] { ++wakes; }}};
    engine.Start();
    AutomationDouble desk(DoubleOptions());
    ASSERT_TRUE(Greeted(desk));
    ASSERT_TRUE(testkit::eventually([&] { return engine.TagsHandled() == 2; }));
    const int before = wakes.load();
    std::vector<std::uint8_t> burst;
    for (int path = 0; path < 20; ++path) {
        const ByteArray event = AutomationTags::encode(RecordTag::record_event, {path, 0, 0, 100, 1});
        burst.insert(burst.end(), event.begin(), event.end());
    }
    desk.sendBytes(burst);
    ASSERT_TRUE(testkit::eventually([&] { return engine.TagsHandled() == 22; }));
    EXPECT_EQ(wakes.load() - before, 1);
    ASSERT_TRUE(desk.runFrame(1)) << "the stream stays in step";
    EXPECT_TRUE(engine.Stop());
}

std::vector<std::uint8_t> Encoded(std::initializer_list<ByteArray> messages) {
    std::vector<std::uint8_t> bytes;
    for (const ByteArray& message : messages) bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
}

// The engine goes on with the tags behind a frame while the console side has not yet taken the
// frame's answer; the answer is all there when it does.
TEST_P(AutomationEngineTest, AFramesAnswerDoesNotHoldUpTheTagsBehindIt) {
    m_Engine.Start();
    AutomationDouble desk(DoubleOptions());
    ASSERT_TRUE(Greeted(desk));
    ASSERT_TRUE(testkit::eventually([&] { return m_Engine.TagsHandled() == 2; }));
    desk.sendBytes(Encoded({AutomationTags::encode(RecordTag::record_startframe, {1}),
                            AutomationTags::encode(RecordTag::record_event, {3, 0, 0, 100, 1})}));
    EXPECT_TRUE(testkit::eventually([&] { return m_Engine.TagsHandled() == 4; }));
    std::optional<TagMessage> answer;
    do {
        answer = desk.readAnswer();
        ASSERT_TRUE(answer.has_value());
    } while (answer->tag() != static_cast<int>(ReplayTag::replay_endframe));
    EXPECT_EQ(m_Engine.FramesEnded(), 2u);
    EXPECT_TRUE(desk.runFrame(2)) << "the stream stays in step";
    EXPECT_TRUE(m_Engine.Stop());
}

// A tag's start can come with the end of one write and its rest with the next: it is handled
// once the rest is there, and the stream stays in step.
TEST_P(AutomationEngineTest, ATagWhoseRestComesInTheNextWriteIsHandledOnceItCame) {
    m_Engine.Start();
    AutomationDouble desk(DoubleOptions());
    ASSERT_TRUE(Greeted(desk));
    ASSERT_TRUE(testkit::eventually([&] { return m_Engine.TagsHandled() == 2; }));
    const ByteArray split = AutomationTags::encode(RecordTag::record_event, {2, 0, 0, 20, 1});
    std::vector<std::uint8_t> first = Encoded({AutomationTags::encode(RecordTag::record_event, {1, 0, 0, 10, 1})});
    first.insert(first.end(), split.begin(), split.begin() + 3);
    desk.sendBytes(first);
    ASSERT_TRUE(testkit::eventually([&] { return m_Engine.TagsHandled() == 3; }));
    desk.sendBytes(std::vector<std::uint8_t>(split.begin() + 3, split.end()));
    EXPECT_TRUE(testkit::eventually([&] { return m_Engine.TagsHandled() == 4; }));
    EXPECT_TRUE(desk.runFrame(1)) << "the stream stays in step";
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
    EXPECT_TRUE(m_Engine.Stop());
}

// A tag no handler takes, come behind a whole one, ends the engine at once, though nothing more
// comes on the link.
TEST_P(AutomationEngineTest, ATagNoHandlerTakesBehindAWholeOneEndsTheEngineWithoutMoreInput) {
    const std::pair<std::uint8_t, const char*> cases[] = {{200, "not in the catalogue"}, {109, "an empty slot"}};
    for (const auto& [tag, what] : cases) {
        SCOPED_TRACE(what);
        std::mutex mutex;
        std::string fatal;
        CAutomationEngine engine{{.fatalTag = [&](const std::string& text) {
                                      std::lock_guard lock(mutex);
                                      fatal = text;
                                  }}};
        engine.Start();
        AutomationDouble desk(DoubleOptions());
        ASSERT_TRUE(Greeted(desk));
        std::vector<std::uint8_t> bytes = Encoded({AutomationTags::encode(RecordTag::record_event, {1, 0, 0, 10, 1})});
        bytes.push_back(tag);
        desk.sendBytes(bytes);
        EXPECT_TRUE(testkit::eventually([&] {
            std::lock_guard lock(mutex);
            return fatal.find("Tag:" + std::to_string(tag)) != std::string::npos;
        }));
        EXPECT_TRUE(engine.Stop());
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, AutomationEngineTest,
                         ::testing::Values(AutomationDouble::Transport::SharedMemory, AutomationDouble::Transport::Tcp),
                         [](const auto& info) {
                             return info.param == AutomationDouble::Transport::Tcp ? "Tcp" : "SharedMemory";
                         });

// Whether this computer holds a TCP connection whose local end is the port and which its peer
// has not reset: established, or ended by the peer and not yet closed here.
bool ConnectionAtPort(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::size_t colon = local.find(':');
        if (colon == std::string::npos || state.empty()) continue;
        constexpr int kEstablished = 0x01, kCloseWait = 0x08;
        const int at = std::stoi(local.substr(colon + 1), nullptr, 16);
        const int status = std::stoi(state, nullptr, 16);
        if (at == port && (status == kEstablished || status == kCloseWait)) return true;
    }
    return false;
}

// Holds the engine thread at the wake after Hold (through the loop's activity hook) until Open.
class WakeGate {
public:
    void Hold() {
        std::lock_guard lock(m_Mutex);
        m_bHold = true;
    }
    // The activity hook.
    void Pass() {
        std::unique_lock lock(m_Mutex);
        if (!std::exchange(m_bHold, false)) return;
        m_bHeld = true;
        m_Changed.notify_all();
        m_Changed.wait(lock, [&] { return m_bOpen; });
        m_bOpen = false;
        m_bHeld = false;
    }
    bool WaitHeld() {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, testkit::kEventuallyWithin, [&] { return m_bHeld; });
    }
    // Lets the held thread go; a hold not yet met is given up.
    void Open() {
        std::lock_guard lock(m_Mutex);
        m_bHold = false;
        if (!m_bHeld) return;
        m_bOpen = true;
        m_Changed.notify_all();
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_bHold = false;
    bool m_bHeld = false;
    bool m_bOpen = false;
};

// A frame holds the PPC clients' writers and wakes them at its end. Over TCP a console side that
// reset its connection makes the frame's release fail at once (the write of its answer fails):
// the record that frame passed on to a PPC client reaches it all the same.
TEST(AutomationEngineTcpLink, AFrameWhoseAnswerCannotBeWrittenStillWakesThePpcClientsWriters) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    UseLink(true, false, false);
    std::mutex traceMutex;
    std::vector<std::string> traces;
    Flags().DebugMode = true;
    SetStatusTraceSink([&](std::string_view line) {
        std::lock_guard lock(traceMutex);
        traces.emplace_back(line);
    });
    WakeGate gate;
    CAutomationEngine engine{{.activity = [&] { gate.Pass(); }}};
    // Before the engine goes, whatever the test's end: the engine thread is never left held.
    struct Ending {
        WakeGate& gate;
        ~Ending() {
            gate.Open();
            SetStatusTraceSink(nullptr);
            Flags().DebugMode = false;
        }
    } const ending{gate};
    engine.Start();
    AutomationDouble::Options options;
    options.transport = AutomationDouble::Transport::Tcp;
    AutomationDouble desk(options);
    ASSERT_TRUE(Greeted(desk));
    testkit::PpcClientDouble ppc(testkit::PpcClientDouble::Mode::Reading);
    ASSERT_TRUE(ppc.connect());
    // The client's request for everything is answered by a frame pass with one record.
    int frames = 1;
    ASSERT_TRUE(testkit::eventually([&] {
        EXPECT_TRUE(desk.runFrame(frames++ & 3));
        return ppc.records() == 1;
    }));
    // The greeting and each frame, counted once its answer has gone.
    ASSERT_TRUE(testkit::eventually([&] { return engine.TagsHandled() == 1u + static_cast<unsigned>(frames); }));
    // A frame whose answer the console side leaves unread, so that its close resets the connection.
    desk.send(RecordTag::record_startframe, {frames++ & 3});
    ASSERT_TRUE(testkit::eventually([&] { return engine.TagsHandled() == 1u + static_cast<unsigned>(frames); }));

    CStarCommand* const star = engine.Star();
    ASSERT_NE(star, nullptr);
    star->SetRefreshRequest(true);  // the next frame passes one record on to the client
    gate.Hold();
    desk.send(RecordTag::record_startframe, {frames & 3});
    ASSERT_TRUE(gate.WaitHeld()) << "the engine thread woke for the frame";
    const int port = AutomationDouble::kAutomationPort + suite.portOffset();
    ASSERT_TRUE(ConnectionAtPort(port));
    desk.disconnect();
    ASSERT_TRUE(testkit::eventually([&] { return !ConnectionAtPort(port); })) << "the reset reached the engine's end";
    gate.Open();

    EXPECT_TRUE(testkit::eventually([&] { return ppc.records() == 2; })) << "the frame's record was never woken for";
    EXPECT_TRUE(testkit::eventually([&] {
        std::lock_guard lock(traceMutex);
        return std::any_of(traces.begin(), traces.end(), [](const std::string& line) {
            return line.find("in the handler of RECORD tag 12") != std::string::npos;
        });
    })) << "the frame's release failed";
    EXPECT_FALSE(ppc.ended()) << "the PPC client stays served";
    EXPECT_TRUE(engine.Stop());
}

TEST(AutomationEngineOffline, MakesOneFramePerTenMillisecondsOfTheSuiteClock) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    UseLink(false, false, true);
    std::mutex mutex;
    int refusals = 0;  // each buffer dump asked for while the pass runs is refused with a notice
    CAutomationEngine engine{{.showStatus = [&](std::string_view text, int) {
                                  std::lock_guard lock(mutex);
                                  if (text == "Error Transport is Running!!") ++refusals;
                              }}};
    auto refused = [&](int count) {
        return testkit::eventually([&] {
            std::lock_guard lock(mutex);
            return refusals == count;
        });
    };
    engine.Start();
    ASSERT_TRUE(testkit::eventually([&] { return engine.LoopRunning() && engine.FramesEnded() >= 1; }));
    const std::uint64_t first = engine.FramesEnded();
    for (int step = 1; step <= 5; ++step) {
        time.clock().advance(10ms);
        ASSERT_TRUE(testkit::eventually([&] { return engine.FramesEnded() == first + step; })) << "step " << step;
    }
    // Requests are served between frames without bringing the next one early. The second
    // refusal is served only once the loop is back from the first request's wake, so a frame
    // that wake brought would have ended before it.
    engine.RequestTagStats();
    engine.RequestBufferDump();
    ASSERT_TRUE(refused(1));
    engine.RequestBufferDump();
    ASSERT_TRUE(refused(2));
    EXPECT_EQ(engine.FramesEnded(), first + 5) << "no frame while the suite's clock stands";
    EXPECT_TRUE(engine.Stop());
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

TEST(AutomationEngineOffline, WritesBothBuffersToDiskOnRequestAndSaysWhenOneIsEmpty) {
    // The dump is made while stopped: offline the engine starts its own pass at once, so the
    // dump is asked of an engine whose console side has not started one.
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    UseLink(true, false, false);
    CAutomationEngine engine{{}};
    engine.Start();
    AutomationDouble desk({AutomationDouble::Transport::Tcp});
    ASSERT_TRUE(Greeted(desk));
    const std::filesystem::path replay = platform::SuiteRoot::mapPath("C:\\Bravik\\Replay Log.txt");
    const std::filesystem::path record = platform::SuiteRoot::mapPath("C:\\Bravik\\Record Log.txt");
    // What a dump cut short left beside the log goes with the next dump; each log appears whole.
    const std::filesystem::path leftover = replay.parent_path() / ".Replay Log.txt.a1B2c3";
    std::filesystem::create_directories(replay.parent_path());
    std::ofstream(leftover) << "cut";
    engine.RequestBufferDump();
    ASSERT_TRUE(testkit::eventually([&] { return std::filesystem::exists(replay) && std::filesystem::exists(record); }));
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(engine.Stop());
    const std::string replayText = testkit::fileText(replay);
    const std::string recordText = testkit::fileText(record);
    EXPECT_TRUE(replayText.starts_with("REPLAY BUFFER Time:")) << replayText;
    EXPECT_NE(replayText.find("Position,\t"), std::string::npos);
    EXPECT_TRUE(replayText.ends_with("Buffer is empty!!!")) << replayText;
    EXPECT_TRUE(recordText.starts_with("RECORD BUFFER Time:"));
    EXPECT_NE(recordText.find("Record Length.........0\n"), std::string::npos);
    EXPECT_TRUE(recordText.ends_with("Buffer is empty!!!"));
}

TEST(AutomationEngineOffline, ABufferDumpThatCannotBeWrittenIsToldWithItsCause) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    UseLink(true, false, false);
    std::mutex mutex;
    std::vector<std::string> notices;
    testkit::EventLogCapture log;
    CAutomationEngine engine{{.showStatus = [&](std::string_view text, int) {
                                  std::lock_guard lock(mutex);
                                  notices.emplace_back(text);
                              }}};
    engine.Start();
    AutomationDouble desk({AutomationDouble::Transport::Tcp});
    ASSERT_TRUE(Greeted(desk));
    // The logs' folder is a file: neither log can be made.
    const std::filesystem::path folder = platform::SuiteRoot::mapPath("C:\\Bravik");
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "in the way";
    engine.RequestBufferDump();
    const auto told = [&](const std::string& name) {
        std::lock_guard lock(mutex);
        return std::any_of(notices.begin(), notices.end(), [&](const std::string& notice) {
            return notice.starts_with("Error Writing C:\\Bravik\\" + name + ": ") &&
                   notice.size() > ("Error Writing C:\\Bravik\\" + name + ": ").size();
        });
    };
    ASSERT_TRUE(testkit::eventually([&] { return told("Replay Log.txt") && told("Record Log.txt"); }));
    EXPECT_TRUE(log.contains("Error Writing C:\\Bravik\\Replay Log.txt: "));
    EXPECT_TRUE(engine.Stop());
}

TEST(AutomationEngineOffline, RefusesTheBufferDumpWhileItsPassRuns) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    UseLink(false, false, true);
    std::mutex mutex;
    std::vector<std::string> notices;
    CAutomationEngine engine{{.showStatus = [&](std::string_view text, int) {
                                  std::lock_guard lock(mutex);
                                  notices.emplace_back(text);
                              }}};
    engine.Start();
    ASSERT_TRUE(testkit::eventually([&] { return engine.LoopRunning() && engine.FramesEnded() >= 1; }));
    engine.RequestBufferDump();
    ASSERT_TRUE(testkit::eventually([&] {
        std::lock_guard lock(mutex);
        return std::find(notices.begin(), notices.end(), "Error Transport is Running!!") != notices.end();
    }));
    EXPECT_TRUE(engine.Stop());
    EXPECT_FALSE(std::filesystem::exists(platform::SuiteRoot::mapPath("C:\\Bravik\\Replay Log.txt")));
}

}  // namespace
}  // namespace korvane
