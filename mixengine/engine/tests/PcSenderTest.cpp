// The PC sender: TOPC tags packed by their table, handed whole to the sink, dropped (still packed,
// so a layout fault shows) while no PC client is there.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "mixengine/engine/PcSender.h"
#include "mixengine/engine/tests/PcCapture.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A tag that is never sent still takes up a number, so the tags after it keep theirs. It is marked
// by a null format, and packing it throws, as does packing a tag with fewer fields than its layout
// has.
TEST(PcSenderTest, TheNumberingCountsTheTagsNeverSent) {
    EXPECT_EQ(CPcSender::Info(TopcTag::ACS_shutdown_ok).number, 12);
    EXPECT_EQ(CPcSender::Info(TopcTag::ACS_clock_tick).format, nullptr);
    EXPECT_EQ(CPcSender::Info(TopcTag::acs_topc_AdvancedAutoCommand).name, "acs_topc_AdvancedAutoCommand");
    EXPECT_THROW(CPcSender::Pack(TopcTag::ACS_clock_tick, {}), std::invalid_argument);
    EXPECT_THROW(CPcSender::Pack(TopcTag::ACS_time, {1, 2}), std::invalid_argument) << "a field short";
}

TEST(PcSenderTest, OneTagSendersPackTheirLayouts) {
    CPcSender sender;
    enginetest::PcCapture capture(sender);
    const Bytes stats(2000, 7);
    // Numbers go out lowest byte first, so 0x123 becomes 23 01 00 00, and the flag takes a single
    // byte.
    EXPECT_TRUE(sender.SendTime(0x01020304, 0x123, true));
    EXPECT_TRUE(sender.SendShutdownOk(-1));
    EXPECT_TRUE(sender.SendMixStats(1, 2, 3, 1500000, 1, stats));
    EXPECT_TRUE(sender.SendSafetyNets(1, 10, 20, false));
    EXPECT_TRUE(sender.SendBlockTransfer(1, 0));
    EXPECT_TRUE(sender.SendAutomationRunOk(1, 1));
    EXPECT_TRUE(sender.SendGangMapSentOk(9));
    const auto m = capture.Messages();
    ASSERT_EQ(m.size(), 7u);
    EXPECT_EQ(m[0].tag, 2);
    EXPECT_EQ(m[0].body, (Bytes{4, 3, 2, 1, 0x23, 1, 0, 0, 1}));
    EXPECT_EQ(m[1].tag, 12);
    EXPECT_EQ(m[1].body, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(m[2].tag, 5);
    // Four 32-bit numbers, one byte and the block of 2000 bytes.
    EXPECT_EQ(m[2].body.size(), 16u + 1 + 2000);
    EXPECT_EQ((std::vector<std::uint8_t>{m[3].tag, m[4].tag, m[5].tag, m[6].tag}), (Bytes{10, 29, 49, 52}));
    EXPECT_EQ(m[3].body.back(), 0);
    EXPECT_EQ(sender.Sent(), 7u);
}

// Having no client is a normal state, reported by the return value and counted. A wrong layout is
// a programming error and throws in either case.
TEST(PcSenderTest, WithoutAClientEveryMessageIsDropped) {
    CPcSender sender;
    EXPECT_FALSE(sender.HasClient());
    EXPECT_FALSE(sender.SendTime(1, 2, false));
    EXPECT_EQ(sender.Dropped(), 1u);
    EXPECT_THROW(sender.Send(TopcTag::ACS_value, {1}), std::invalid_argument) << "packed even when dropped";
    EXPECT_EQ(sender.SendLargeTable(5, Bytes(100, 1), 102, 1, nullptr), CLargeTableSender::Result::NoClient);
}

// The data is split into passes of at most 30000 bytes, each behind a header of 24 bytes, so 45000
// bytes become 30000 and 15000. Here the bytes travel in the message itself, and the table number
// 102 is sent without an added bit.
TEST(PcSenderTest, LargeTablesGoOutAsAutomationDataForTheirHandle) {
    CPcSender sender;
    enginetest::PcCapture capture(sender);
    EXPECT_EQ(sender.SendLargeTable(0, Bytes(10, 1), 102, 1, nullptr), CLargeTableSender::Result::NoClient)
        << "handle 0: nobody keeps the passes";
    EXPECT_EQ(sender.SendLargeTable(7, Bytes(45000, 1), 102, 1, nullptr), CLargeTableSender::Result::Sent);
    const auto m = capture.Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].tag, 14);
    EXPECT_EQ((Bytes(m[0].body.begin(), m[0].body.begin() + 8)), (Bytes{7, 0, 0, 0, 102, 0, 0, 0}));
    EXPECT_EQ(m[0].body.size(), 24u + 30000);
    EXPECT_EQ(m[1].body.size(), 24u + 15000);
}

}  // namespace
}  // namespace korvane
