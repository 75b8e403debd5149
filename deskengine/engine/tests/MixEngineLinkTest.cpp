// The automation link's life against MixEngine's double on shared memory, pass by pass as the
// loop serves it: a greeted link that is closed under the engine is told as lost at the next
// pass, whenever that pass comes, and the run MixEngine held is ended.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stop_token>

#include "common/devices/GenericCommunicationsDevice.h"
#include "deskengine/engine/MixEngineLink.h"
#include "deskengine/engine/tests/EngineTestSupport.h"
#include "deskengine/links/AutomationTagSender.h"
#include "deskengine/links/ReplayTagReader.h"
#include "platform/system/Clock.h"
#include "testkit/deskengine/engine/ReplayTagEngineLog.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/mixengine/MixEngineDouble.h"

namespace korvane {
namespace {

using enginetest::CompanionRecorder;
using testkit::MixEngineDouble;
using testkit::ScopedSuite;

constexpr const char* kLost = "The automation link to MixEngine was lost";

// The tag writer drops a MixEngine that took nothing for the link's time by closing the record
// channel, and a wait on a channel closes it when it finds MixEngine gone: either happens between
// two passes, and the next pass comes before the loop's own look at the peer is due.
TEST(MixEngineLinkTest, AGreetedLinkClosedUnderTheEngineIsToldAsLostAtTheNextPassAndTheRunEnded) {
    ScopedSuite suite{ScopedSuite::Ports::Leased};
    CompanionRecorder companions;  // MixEngine's restart is noted, not made: the double is MixEngine
    testkit::EventLogCapture log;
    MixEngineDouble mixEngine(MixEngineDouble::Options{});
    mixEngine.Start();

    std::stop_source stop;
    int runsEnded = 0;
    CMixEngineLink link(true, stop.get_token(), [] {}, [&] { ++runsEnded; });
    ASSERT_TRUE(link.AreOpen());
    CAutomationTagSender tags(&link.Greeted(), link.WriteLink());
    testkit::ReplayTagEngineLog engine;
    CReplayTagReader reader(engine, &tags, link.ReadLink(), nullptr);
    const std::uint64_t now = platform::uptimeMs();
    // The loop greets MixEngine once its connect request is there, and never waits for it.
    ASSERT_TRUE(testkit::eventually([&] { return link.ReadLink()->BytesAvailable() > 0; }));
    link.Service(now, tags, reader);
    ASSERT_TRUE(link.IsGreeted());
    ASSERT_TRUE(mixEngine.WaitGreeted());

    link.WriteLink()->Close();
    // The same moment: the look at the peer is not due again for kPeerCheckMs.
    link.Service(now, tags, reader);
    EXPECT_TRUE(log.contains(kLost));
    EXPECT_FALSE(link.IsGreeted());
    EXPECT_FALSE(link.ReadLink()->IsOpen()) << "both directions closed, for the attach to make anew";
    EXPECT_EQ(runsEnded, 1) << "the run MixEngine held ends with the loss";

    // Told once: the passes after it find nothing more to tell.
    link.Service(now + CMixEngineLink::kPeerCheckMs, tags, reader);
    EXPECT_EQ(runsEnded, 1);
    stop.request_stop();
}

}  // namespace
}  // namespace korvane
