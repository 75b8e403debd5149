// The automation link's value sender with its thinning, the client entry points, the TCP
// bring-up's single client on loopback, and a console side on TCP that stops reading: it holds
// up no frame the engine sends, gets every byte in order once it reads, and is dropped after the
// write time-out as a failed write drops it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "mixengine/engine/EngineFlags.h"
#include "mixengine/engine/tests/ScriptedDevice.h"
#include "mixengine/links/ConsoleLink.h"
#include "platform/net/TcpSocket.h"
#include "common/devices/GenericSocketAdaptor.h"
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
        m_Engine.pathCount = 500;
        auto device = std::make_unique<ScriptedDevice>();
        m_pDevice = device.get();
        m_Link.SetDevice(std::move(device));
        Flags().EngineOffline = false;
    }

    // Stores the console's value and sends it, as the callers do; true when a tag went out.
    bool Send(int path, int process, int control, std::int16_t value) {
        *m_Engine.Value(m_Engine.ConsoleValues, path, process, control) = value;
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
    m_Engine.running = true;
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
        const std::int16_t start = *m_Engine.Value(m_Engine.ConsoleValues, path, c.process, c.control);
        EXPECT_EQ(Send(path, c.process, c.control, static_cast<std::int16_t>(start + c.move)), c.sent)
            << "lateness " << c.lateness << " process " << c.process << " control " << c.control << " move " << c.move;
        ++path;
    }
}

TEST_F(ConsoleLinkTest, ThinningDropsARepeatedValueAndNothingWhenStopped) {
    Flags().ThinningOnTheFly = true;
    m_Engine.running = true;
    EXPECT_TRUE(Send(5, 2, 4, 77));
    EXPECT_FALSE(Send(5, 2, 4, 77));
    m_Engine.running = false;
    EXPECT_TRUE(Send(5, 2, 4, 77));
    m_Engine.running = true;
    Flags().ThinningOnTheFly = false;
    EXPECT_TRUE(Send(5, 2, 4, 77));
}

TEST_F(ConsoleLinkTest, AClientValueWhileStoppedUpdatesTheConsoleAndSendsOnlyChanges) {
    for (int mode : {0, 1, 2, 3}) {
        const int path = 10 + mode;
        CEventEngine::SetField(*m_Engine.Word(m_Engine.Mode, path, 0), 0, mode);
        m_pDevice->written.clear();
        m_Link.HandleClientRecord(path, 0, 0, 123);
        EXPECT_EQ(*m_Engine.Value(m_Engine.ConsoleValues, path, 0, 0), 123) << "mode " << mode;
        EXPECT_EQ(CEventEngine::Field(*m_Engine.Word(m_Engine.Changed, path, 0), 0), 1);
        EXPECT_EQ(m_pDevice->written.size(), 7u);
        m_pDevice->written.clear();
        m_Link.HandleClientRecord(path, 0, 0, 123);
        EXPECT_TRUE(m_pDevice->written.empty()) << "an equal value does nothing";
    }
}

TEST_F(ConsoleLinkTest, AClientValueWhileWritingIsRecorded) {
    m_Engine.running = true;
    m_Engine.currentFrame = 40;
    CEventEngine::SetField(*m_Engine.Word(m_Engine.Mode, 7, 4), 1, 2);
    m_Link.HandleClientRecord(7, 4, 1, 900);
    EXPECT_EQ(m_Engine.Store().recordPosition, 1);
    EXPECT_EQ(m_Engine.Store().RecordBuffer()[0].value, 900);
    EXPECT_EQ(CEventEngine::Field(*m_Engine.Word(m_Engine.Changed, 7, 4), 1), 2);
    EXPECT_FALSE(m_pDevice->written.empty());
    // Mode 0 (neither following nor writing) leaves everything alone while running.
    CEventEngine::SetField(*m_Engine.Word(m_Engine.Mode, 8, 4), 1, 0);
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

// The engine's end of the TCP link with the console side connected, as the engine thread uses
// it: frames of replay events held and released.
class ConsoleLinkOverTcp {
public:
    static constexpr int kEventsPerFrame = 2000;
    static constexpr std::size_t kEventBytes = 7;

    ConsoleLinkOverTcp() {
        EngineFlags& flags = Flags();
        flags.EngineOffline = false;
        flags.AutomationLinkEnabled = true;
        flags.AutomationLinkSharedMemory = false;
        m_Engine.InitEngineState();
        m_Engine.pathCount = 500;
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

    // One frame of replay events, released as the frame pass releases it; what the console side
    // is to read for it is added to expected.
    void SendFrame() {
        m_Link.HoldFrame();
        for (int i = 0; i < kEventsPerFrame; ++i) {
            const int path = (m_nEvents + i) % 500;
            const auto value = static_cast<std::int16_t>((m_nEvents + i) & 0x3FFF);
            *m_Engine.Value(m_Engine.ConsoleValues, path, 0, 0) = value;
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

    CGenericCommunicationsDevice& Device() { return *m_Link.GetDevice(); }
    CConsoleLink& Link() { return m_Link; }

    platform::TcpSocket console;
    std::vector<std::uint8_t> expected;

private:
    CEventEngine m_Engine;
    CConsoleLink m_Link{m_Engine};
    int m_nEvents = 0;
};

bool Traced(const testkit::DebugCapture& capture, const std::string& text) {
    const auto texts = capture.texts();
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(text) != t.npos; });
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

}  // namespace
}  // namespace korvane
