// The automation link's value sender with its thinning, the client entry points, the TCP
// bring-up's single client on loopback, and a console side that stops reading, on TCP and on the
// memory channel: it holds up no frame the engine sends, gets every byte in order once it reads,
// and is dropped, as a failed write drops it, after the write time-out (TCP) or once more than
// the writer's queue holds waits for it (the channel, which has no time-out).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <thread>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/tests/ScriptedDevice.h"
#include "mixengine/links/ConsoleLink.h"
#include "platform/net/TcpSocket.h"
#include "common/devices/GenericSocketAdaptor.h"
#include "common/devices/PeerWriter.h"
#include "common/devices/SharedOcclink.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ConsoleTypeFor.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/GiveUp.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using enginetest::ScriptedDevice;

class ConsoleLinkTest : public ::testing::Test {
protected:
    ConsoleLinkTest() {
        m_Engine.InitEngineState();
        m_Engine.Paths().pathCount = 500;
        auto device = std::make_unique<ScriptedDevice>();
        m_pDevice = device.get();
        m_Link.SetDevice(std::move(device));
        Flags().EngineOffline = false;
    }

    // Stores the console's value and sends it, as the callers do; true when a tag went out.
    bool Send(int path, int process, int control, std::int16_t value) {
        *m_Engine.Value(m_Engine.Tables().ConsoleValues, path, process, control) = value;
        const std::size_t before = m_pDevice->written.size();
        m_Link.SendReplayEvent(path, process, control, value, false);
        return m_pDevice->written.size() > before;
    }

    testkit::ScopedSuite m_Suite;
    CEventEngine m_Engine;
    CConsoleLink m_Link{m_Engine};
    ScriptedDevice* m_pDevice = nullptr;
};

TEST_F(ConsoleLinkTest, SendsAReplayEventAsSixBytesAfterItsTag) {
    ASSERT_TRUE(Send(300, 1, 2, -2));
    EXPECT_EQ(m_pDevice->written, (std::vector<std::uint8_t>{0, 0x2C, 0x01, 1, 2, 0xFE, 0xFF}));
}

TEST_F(ConsoleLinkTest, EveryReplayEventIsWhatTheCatalogueEncodes) {
    const std::tuple<int, int, int, std::int16_t> values[] = {
        {0, 0, 0, -8192}, {499, 4, 8, 32767}, {255, 1, 2, -32768}, {256, 3, 3, 1}};
    for (const auto& [path, process, control, value] : values) {
        m_pDevice->written.clear();
        ASSERT_TRUE(Send(path, process, control, value));
        ByteArray block;
        block.i16(static_cast<std::int16_t>(path)).u8(static_cast<std::uint8_t>(process));
        block.u8(static_cast<std::uint8_t>(control)).i16(value);
        const ByteArray expected = AutomationTags::encode(ReplayTag::replay_event, {block});
        EXPECT_EQ(m_pDevice->written, std::vector<std::uint8_t>(expected.begin(), expected.end())) << path;
    }
}

TEST_F(ConsoleLinkTest, ThinsFaderAndLevelMovesByLateness) {
    m_Engine.Run().running = true;
    Flags().ThinningOnTheFly = true;
    struct Case {
        int lateness;
        int process;
        int control;
        int move;
        bool sent;
    };
    const Case cases[] = {
        {150, 0, 0, 1, true},      // on time: every change goes
        {500, 0, 0, 16, false},    {500, 0, 0, 17, true},   {1200, 1, 0, 32, false}, {1200, 1, 0, 33, true},
        {500, 4, 1, 192, false},   {500, 4, 1, 193, true},  {1200, 4, 2, 384, false}, {1200, 4, 2, 385, true},
        {1200, 4, 3, 1, true},     // other controls are never thinned by size
        {1200, 2, 0, 1, true},
    };
    int path = 0;
    for (const Case& c : cases) {
        m_Link.SetLateness(c.lateness);
        // The last sent value is the control's starting value.
        const std::int16_t start = *m_Engine.Value(m_Engine.Tables().ConsoleValues, path, c.process, c.control);
        EXPECT_EQ(Send(path, c.process, c.control, static_cast<std::int16_t>(start + c.move)), c.sent)
            << "lateness " << c.lateness << " process " << c.process << " control " << c.control << " move " << c.move;
        ++path;
    }
}

TEST_F(ConsoleLinkTest, ThinningDropsARepeatedValueAndNothingWhenStopped) {
    Flags().ThinningOnTheFly = true;
    m_Engine.Run().running = true;
    EXPECT_TRUE(Send(5, 2, 4, 77));
    EXPECT_FALSE(Send(5, 2, 4, 77));
    m_Engine.Run().running = false;
    EXPECT_TRUE(Send(5, 2, 4, 77));
    m_Engine.Run().running = true;
    Flags().ThinningOnTheFly = false;
    EXPECT_TRUE(Send(5, 2, 4, 77));
}

TEST_F(ConsoleLinkTest, AClientValueWhileStoppedUpdatesTheConsoleAndSendsOnlyChanges) {
    for (int mode : {0, 1, 2, 3}) {
        const int path = 10 + mode;
        CEventEngine::SetField(*m_Engine.Word(m_Engine.Tables().Mode, path, 0), 0, mode);
        m_pDevice->written.clear();
        m_Link.HandleClientRecord(path, 0, 0, 123);
        EXPECT_EQ(*m_Engine.Value(m_Engine.Tables().ConsoleValues, path, 0, 0), 123) << "mode " << mode;
        EXPECT_EQ(CEventEngine::Field(*m_Engine.Word(m_Engine.Tables().Changed, path, 0), 0), 1);
        EXPECT_EQ(m_pDevice->written.size(), 7u);
        m_pDevice->written.clear();
        m_Link.HandleClientRecord(path, 0, 0, 123);
        EXPECT_TRUE(m_pDevice->written.empty()) << "an equal value does nothing";
    }
}

TEST_F(ConsoleLinkTest, AClientValueWhileWritingIsRecorded) {
    m_Engine.Run().running = true;
    m_Engine.Run().currentFrame = 40;
    CEventEngine::SetField(*m_Engine.Word(m_Engine.Tables().Mode, 7, 4), 1, 2);
    m_Link.HandleClientRecord(7, 4, 1, 900);
    EXPECT_EQ(m_Engine.Store().recordPosition, 1);
    EXPECT_EQ(m_Engine.Store().RecordBuffer()[0].value, 900);
    EXPECT_EQ(CEventEngine::Field(*m_Engine.Word(m_Engine.Tables().Changed, 7, 4), 1), 2);
    EXPECT_FALSE(m_pDevice->written.empty());
    // Mode 0 (neither following nor writing) leaves everything alone while running.
    CEventEngine::SetField(*m_Engine.Word(m_Engine.Tables().Mode, 8, 4), 1, 0);
    m_pDevice->written.clear();
    m_Link.HandleClientRecord(8, 4, 1, 900);
    EXPECT_TRUE(m_pDevice->written.empty());
}

TEST_F(ConsoleLinkTest, ClientCommandDataGoesOnExceptOfflineOrOnTheSmallConsoles) {
    const std::uint8_t data[] = {1, 2, 3};
    // The console type is read on the first call and kept.
    {
        const testkit::ConsoleTypeFor type(3);
        m_Link.SendClientValue(6, 12, data, 3);
    }
    EXPECT_EQ(m_pDevice->written,
              (std::vector<std::uint8_t>{123, 6, 0, 0, 0, 12, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}));
    m_pDevice->written.clear();
    Flags().EngineOffline = true;
    m_Link.SendClientValue(6, 12, data, 3);
    EXPECT_TRUE(m_pDevice->written.empty());

    Flags().EngineOffline = false;
    const testkit::ConsoleTypeFor type(8);
    CConsoleLink typeEight(m_Engine);
    auto device = std::make_unique<ScriptedDevice>();
    ScriptedDevice* written = device.get();
    typeEight.SetDevice(std::move(device));
    typeEight.SendClientValue(6, 12, data, 3);
    EXPECT_TRUE(written->written.empty());
}

TEST(ConsoleLinkTcp, AcceptsOneClientOnLoopbackAndNoSecond) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    EngineFlags& flags = Flags();
    flags.EngineOffline = false;
    flags.AutomationLinkEnabled = true;
    flags.AutomationLinkSharedMemory = false;
    CEventEngine engine;
    CConsoleLink link(engine);
    std::thread bringUp([&] { link.BringUp(); });
    platform::TcpSocket first;
    ASSERT_TRUE(testkit::eventually([&] {
        return first.connect("127.0.0.1", CConsoleLink::kAutomationPort, 1s) == platform::TcpSocket::ConnectStatus::Connected;
    }));
    bringUp.join();
    ASSERT_NE(link.GetDevice(), nullptr);
    EXPECT_TRUE(link.GetDevice()->IsOpen());
    platform::TcpSocket second;
    EXPECT_NE(second.connect("127.0.0.1", CConsoleLink::kAutomationPort, 500ms), platform::TcpSocket::ConnectStatus::Connected);
}

TEST(ConsoleLinkTcp, CancelEndsTheWaitForAClient) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    Flags().AutomationLinkEnabled = true;
    Flags().AutomationLinkSharedMemory = false;
    CEventEngine engine;
    CConsoleLink link(engine);
    testkit::CallOnThread<void> bringUp([&] { link.BringUp(); });
    bringUp.waitUntilBlocked();  // in the accept on 6050
    link.Cancel();
    bringUp.result();
    EXPECT_EQ(link.GetDevice(), nullptr);
}

// The engine's end of the automation link as the engine thread uses it: frames of replay events
// held and released, and what the console side is to read for them.
class ReplayFrames {
public:
    static constexpr int kEventsPerFrame = 2000;
    static constexpr std::size_t kEventBytes = 7;

    ReplayFrames() {
        m_Engine.InitEngineState();
        m_Engine.Paths().pathCount = 500;
    }

    // One frame of replay events, released as the frame pass releases it; what the console side
    // is to read for it is added to expected.
    void SendFrame() {
        m_Link.HoldFrame();
        for (int i = 0; i < kEventsPerFrame; ++i) {
            const int path = (m_nEvents + i) % 500;
            const auto value = static_cast<std::int16_t>((m_nEvents + i) & 0x3FFF);
            *m_Engine.Value(m_Engine.Tables().ConsoleValues, path, 0, 0) = value;
            m_Link.SendReplayEvent(path, 0, 0, value, false);
            const auto v = static_cast<std::uint16_t>(value);
            const std::uint8_t bytes[kEventBytes] = {0, static_cast<std::uint8_t>(path & 0xFF),
                                                     static_cast<std::uint8_t>(path >> 8), 0, 0,
                                                     static_cast<std::uint8_t>(v & 0xFF),
                                                     static_cast<std::uint8_t>(v >> 8)};
            expected.insert(expected.end(), std::begin(bytes), std::end(bytes));
        }
        m_nEvents += kEventsPerFrame;
        m_Link.ReleaseFrame();
    }

    CGenericCommunicationsDevice& Device() { return *m_Link.GetDevice(); }
    CConsoleLink& Link() { return m_Link; }

    std::vector<std::uint8_t> expected;

protected:
    // The link's flags for the transport; the link is brought up by the derived fixture.
    static void UseLink(bool sharedMemory) {
        EngineFlags& flags = Flags();
        flags.EngineOffline = false;
        flags.AutomationLinkEnabled = true;
        flags.AutomationLinkSharedMemory = sharedMemory;
    }

    CEventEngine m_Engine;
    CConsoleLink m_Link{m_Engine};

private:
    int m_nEvents = 0;
};

// Over TCP, with the console side connected.
class ConsoleLinkOverTcp : public ReplayFrames {
public:
    ConsoleLinkOverTcp() {
        UseLink(false);
        std::thread bringUp([&] { m_Link.BringUp(); });
        // On a manual clock an accept with nobody coming would wait for ever: the console side
        // connects until it is taken.
        const bool connected = testkit::eventually([&] {
            return console.connect("127.0.0.1", CConsoleLink::kAutomationPort, 1s) ==
                   platform::TcpSocket::ConnectStatus::Connected;
        });
        if (!connected) m_Link.Cancel();
        bringUp.join();
        if (!connected || m_Link.GetDevice() == nullptr) testkit::giveUp("the console side cannot connect");
    }

    // Whether the link's writer waits for the console side to make room (its idle wait is not a
    // poll).
    static bool WriterWaitsOnConsole() {
        const auto threads = testkit::threadsNamed(CConsoleLink::kWriterName);
        return threads.size() == 1 && testkit::isBlockedInPoll(threads.front());
    }

    // Frames until the connection's buffers are full and the writer waits on the console side,
    // then as many again: every one of them returned without waiting.
    void FillUntilTheWriterWaits() {
        int frames = 0;
        const bool waits = testkit::eventually([&] {
            if (WriterWaitsOnConsole()) return true;
            SendFrame();
            ++frames;
            return false;
        });
        if (!waits) testkit::giveUp("the link's writer never waited on the console side");
        for (int i = 0; i < frames; ++i) SendFrame();
    }

    platform::TcpSocket console;
};

// On the memory channel, with the console side attached in this process in DeskEngine's role; it
// reads only when the test does.
class ConsoleLinkOverChannel : public ReplayFrames {
public:
    ConsoleLinkOverChannel() {
        UseLink(true);
        console.SetTimeout(20);
        std::thread bringUp([&] { m_Link.BringUp(); });
        console.Open(1);
        if (!console.IsOpen()) m_Link.Cancel();
        bringUp.join();
        if (!console.IsOpen() || m_Link.GetDevice() == nullptr || !m_Link.GetDevice()->IsOpen())
            testkit::giveUp("the console side cannot attach");
    }

    // Reads count bytes, or up to the link's end: the bytes read, and whether the link ended.
    std::pair<std::vector<std::uint8_t>, bool> Read(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::size_t at = 0;
        try {
            while (at < count) {
                std::uint32_t got = 0;
                console.ReadAvailable(bytes.data() + at, static_cast<std::uint32_t>(count - at), got);
                at += got;
            }
        } catch (const CGenericCommunicationsDeviceError&) {
            bytes.resize(at);
            return {bytes, true};
        }
        return {bytes, false};
    }

    CSharedOcclink console{true, COccLink::kDefaultSize, CConsoleLink::kChannelName};
};

// The writer's thread traces a drop: it comes once that thread has seen it.
bool Traced(const testkit::DebugCapture& capture, const std::string& text) {
    return testkit::eventually([&] {
        const auto texts = capture.texts();
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != t.npos; });
    });
}

TEST(ConsoleLinkTcp, AConsoleSideThatStopsReadingHoldsUpNoFrameAndGetsEveryByteInOrderOnceItReads) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    ConsoleLinkOverTcp link;
    // The engine thread's frames: far more than the connection holds while the console side reads
    // nothing, and every one returns at once (one that waited on the console side would hang here
    // for the write time-out).
    testkit::CallOnThread<void> engine([&] { link.FillUntilTheWriterWaits(); });
    ASSERT_TRUE(engine.endsWithin());
    engine.result();
    EXPECT_TRUE(ConsoleLinkOverTcp::WriterWaitsOnConsole());
    EXPECT_TRUE(link.Device().IsOpen());

    std::vector<std::uint8_t> received(link.expected.size());
    ASSERT_TRUE(link.console.readExact(received, 20s).ok());
    EXPECT_TRUE(received == link.expected) << "every replay event, in the order the frames sent them";
    // A frame sent once the console side reads again goes the same way.
    link.expected.clear();
    link.SendFrame();
    std::vector<std::uint8_t> more(link.expected.size());
    ASSERT_TRUE(link.console.readExact(more, 20s).ok());
    EXPECT_TRUE(more == link.expected);
}

TEST(ConsoleLinkTcp, AConsoleSideThatTakesNothingForTheWriteTimeOutIsDroppedAndTheLinkEndsAsByAFailedWrite) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    testkit::DebugCapture capture;
    ConsoleLinkOverTcp link;
    link.FillUntilTheWriterWaits();
    // The record receiver reads the same connection.
    link.Device().SetTimeout(-1);
    testkit::CallOnThread<int> receiver([&] {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        try {
            link.Device().Read(&byte, 1, got);
        } catch (const CGenericCommunicationsDeviceError& error) {
            return error.GetErrorCode();
        }
        return -1;
    });
    receiver.waitUntilBlocked();

    const std::chrono::milliseconds allowed(CGenericSocketAdaptor::kWriteTimeoutMs);
    time.clock().advance(allowed - 1ms);
    ASSERT_TRUE(testkit::eventually([] { return ConsoleLinkOverTcp::WriterWaitsOnConsole(); }));
    link.SendFrame();  // the console side still has a millisecond: the frame is queued
    EXPECT_FALSE(receiver.endsWithin(0ms));

    time.clock().advance(2ms);
    // The writer closes the connection: the receiver's read ends, as when the console side goes.
    ASSERT_TRUE(receiver.endsWithin());
    EXPECT_NE(receiver.result(), -1);
    EXPECT_TRUE(Traced(capture, std::string(CConsoleLink::kWriterName) + ": the peer took nothing for 20000 ms: dropped"));
    // A send after the drop fails as a failed write does, to the engine thread's handler of the
    // link error, which closes the device; from then on every send is dropped.
    EXPECT_THROW(link.Link().SendArmed(1), CGenericCommunicationsDeviceError);
    link.Device().Close();
    link.Link().SendArmed(1);
    link.SendFrame();

    std::vector<std::uint8_t> sink(1 << 20);
    for (;;) {
        const platform::TcpSocket::Result got = link.console.read(sink, 20s);
        if (got.ok()) continue;
        EXPECT_TRUE(got.status == platform::TcpSocket::Status::PeerClosed ||
                    got.status == platform::TcpSocket::Status::Reset)
            << "the console side sees the connection end";
        break;
    }
}

TEST(ConsoleLinkChannel, AConsoleSideThatStopsReadingHoldsUpNoFrameAndGetsEveryByteInOrderOnceItReads) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    ConsoleLinkOverChannel link;
    // Ten times what the channel holds, while the console side takes nothing: the first block
    // waits in the channel, the rest behind it, and every frame returns at once (one that waited
    // for the console side itself would wait here for good).
    constexpr int kFrames = 100;
    testkit::CallOnThread<void> engine([&] {
        for (int frame = 0; frame < kFrames; ++frame) link.SendFrame();
    });
    if (!engine.endsWithin()) {
        link.Link().Cancel();
        FAIL() << "a frame waited for the console side";
    }
    engine.result();
    EXPECT_GT(link.expected.size(), 10u * COccLink::kDefaultSize);

    auto [received, ended] = link.Read(link.expected.size());
    EXPECT_FALSE(ended);
    EXPECT_TRUE(received == link.expected) << "every replay event, in the order the frames sent them";
    link.expected.clear();
    link.SendFrame();
    std::tie(received, ended) = link.Read(link.expected.size());
    EXPECT_TRUE(received == link.expected) << "a frame sent once the console side reads again goes the same way";
}

TEST(ConsoleLinkChannel, AConsoleSideThatLetsMoreThanTheQueuesLimitWaitIsDroppedAndTheLinkEndsAsByAFailedWrite) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    testkit::DebugCapture capture;
    ConsoleLinkOverChannel link;
    // Generic commands of 4 MiB each while the console side takes nothing: those within the
    // queue's limit wait, the one that would pass it drops the console side.
    const std::vector<std::int32_t> values(std::size_t{1} << 20, 7);
    const std::size_t message = AutomationTags::encode(ReplayTag::autom_from_pc_generic_command,
                                                       {1, static_cast<std::int32_t>(values.size()),
                                                        ByteArray(values.size() * 4)})
                                    .size();
    std::size_t waiting = 0;
    for (; waiting + message <= CPeerWriter::kDefaultQueueLimit; waiting += message)
        ASSERT_NO_THROW(link.Link().SendGenericCommand(1, values));
    EXPECT_THROW(link.Link().SendGenericCommand(1, values), CGenericCommunicationsDeviceError);
    EXPECT_TRUE(Traced(capture, std::string(CConsoleLink::kWriterName) + ": " + std::to_string(waiting) +
                                    " bytes wait for the peer, which reads nothing: dropped"));

    // The console side takes the block it held, then sees the link end.
    const auto [received, ended] = link.Read(waiting);
    EXPECT_TRUE(ended);
    EXPECT_LE(received.size(), CConsoleLink::kHeldPiece);
    // Every send after the drop fails as a failed write does, held in a frame or not.
    EXPECT_THROW(link.Link().SendArmed(1), CGenericCommunicationsDeviceError);
    EXPECT_THROW(link.SendFrame(), CGenericCommunicationsDeviceError);
}

}  // namespace
}  // namespace korvane
