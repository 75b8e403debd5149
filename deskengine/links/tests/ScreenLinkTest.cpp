// The engine's end of the DeskScreen link: every frame the screen sent goes to the link's handler
// in order, at most a pass's share in one pass, and none while the console's link is saturated;
// a screen that reads nothing is dropped after the link's write time and greeted once the link
// has connected to it again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/devices/SocketComms.h"
#include "deskengine/links/ScreenLink.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/screen/FakeDeskScreen.h"

namespace korvane {
namespace {

using testkit::eventually;
using testkit::FakeDeskScreen;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

class RecordingHandler : public ScreenLinkHandler {
public:
    void OnScreenPacket(const CDataPacket& packet) override {
        frames.emplace_back(packet.Bytes().begin(), packet.Bytes().end());
    }
    void OnScreenConnected() override { ++greetings; }
    std::vector<Bytes> frames;
    int greetings = 0;
};

TEST(ScreenLinkTest, EveryFrameReachesTheHandlerInOrderAPassShareAtATimeAndNoneWhileTheConsoleIsSaturated) {
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    FakeDeskScreen screen;
    CSocketComms socket;
    ASSERT_TRUE(socket.Open(FakeDeskScreen::kBasePort, "LocalHost", 0));
    ASSERT_TRUE(screen.waitForConnection(20s));
    RecordingHandler handler;
    // The console takes frames until the handler holds this many.
    std::size_t consoleTakes = 0;
    CScreenLink link(&socket, handler, [&] { return handler.frames.size() >= consoleTakes; });
    constexpr int kPass = CScreenLink::kMaxPacketsPerPass;
    constexpr int kFrames = 2 * kPass + 10;
    for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(screen.sendBytes(Bytes{200, static_cast<std::uint8_t>(i)}));
    ASSERT_TRUE(eventually([&] { return socket.GetPacketCount() == kFrames; }));

    EXPECT_EQ(link.Service(), 0) << "saturated: nothing taken";
    EXPECT_EQ(socket.GetPacketCount(), kFrames) << "the frames wait on the link";
    consoleTakes = 3;
    EXPECT_EQ(link.Service(), 3) << "the pass ends where the console saturates";
    consoleTakes = kFrames;
    EXPECT_EQ(link.Service(), kPass);
    EXPECT_EQ(link.Service(), kPass);
    EXPECT_EQ(link.Service(), kFrames - 3 - 2 * kPass);
    EXPECT_EQ(link.Service(), 0) << "none left";
    ASSERT_EQ(handler.frames.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(handler.frames[static_cast<std::size_t>(i)], (Bytes{200, static_cast<std::uint8_t>(i)})) << "frame " << i;

    CScreenLink closed(nullptr, handler, [] { return false; });
    EXPECT_EQ(closed.Service(), 0) << "no link to DeskScreen";
}

// The engine's writer to the screen waits on a connection the screen no longer empties.
bool WriterWaitsOnTheScreen() {
    const std::vector<pid_t> writers = testkit::threadsNamed("SockWrite:" + std::to_string(FakeDeskScreen::kBasePort));
    return std::any_of(writers.begin(), writers.end(), [](pid_t writer) { return testkit::isBlockedInPoll(writer); });
}

TEST(ScreenLinkTest, AScreenThatReadsNothingIsDroppedAfterTheWriteTimeAndGreetedOnceTheLinkHasConnectedAgain) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite(testkit::ScopedSuite::Ports::Leased);
    testkit::DebugCapture capture;
    FakeDeskScreen screen;
    CSocketComms socket;
    socket.SetReconnect(CScreenLink::kReconnectTime);
    ASSERT_TRUE(socket.Open(FakeDeskScreen::kBasePort, "LocalHost", 0));
    ASSERT_TRUE(screen.waitForConnection(20s));
    RecordingHandler handler;
    CScreenLink link(&socket, handler, [] { return false; });
    link.Service();
    EXPECT_EQ(handler.greetings, 0) << "the connection made before the link is the engine's start to greet";

    // The screen's window freezes: frames until the writer waits on the full connection, each
    // send returning at once meanwhile (one that waited on the screen would hang here).
    screen.stopReading();
    const Bytes frame(1000, 26);
    ASSERT_TRUE(eventually([&] {
        for (int i = 0; i < 1000; ++i) socket.Send(frame);
        return WriterWaitsOnTheScreen();
    }));
    EXPECT_TRUE(socket.IsOpen()) << "a screen that reads nothing keeps its link within the write time";
    time.clock().advance(CSocketComms::kWriteTime - 1ms);
    EXPECT_TRUE(socket.Send(frame));
    time.clock().advance(2ms);
    ASSERT_TRUE(eventually([&] { return !socket.IsOpen(); })) << "dropped once it took nothing for the write time";
    const std::vector<std::string> texts = capture.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("SockWrite:5501: the peer took nothing for 20000 ms: dropped") != std::string::npos;
    }));
    EXPECT_FALSE(socket.Send(frame)) << "nothing more goes to the dropped screen";

    // The screen reads again: it takes what reached it, sees that connection end and accepts the
    // link's next one, made after the link's pause.
    screen.resumeReading();
    ASSERT_TRUE(screen.waitForDisconnection(20s));
    const std::size_t before = screen.receivedCount();
    ASSERT_TRUE(eventually([&] {
        time.clock().advance(100ms);
        return socket.IsOpen();
    }));
    EXPECT_EQ(socket.GetConnectionCount(), 2u);
    ASSERT_TRUE(screen.waitForConnection(20s));
    link.Service();
    EXPECT_EQ(handler.greetings, 1) << "the new connection is greeted";
    link.Service();
    EXPECT_EQ(handler.greetings, 1) << "and only once";
    const Bytes marker{200, 7};
    ASSERT_TRUE(socket.Send(marker));
    EXPECT_TRUE(screen.waitFor([&](const testkit::ReceivedDeskMessage& m) { return m.bytes.size() == 2; }, 20s, before))
        << "the new connection carries the link's frames";
}

}  // namespace
}  // namespace korvane
