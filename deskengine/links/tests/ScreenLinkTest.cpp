// The engine's end of the DeskScreen link: every frame the screen sent goes to the link's handler
// in order, at most a pass's share in one pass, and none while the console's link is saturated.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/devices/SocketComms.h"
#include "deskengine/links/ScreenLink.h"
#include "testkit/fixtures/Eventually.h"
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
    std::vector<Bytes> frames;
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

}  // namespace
}  // namespace korvane
