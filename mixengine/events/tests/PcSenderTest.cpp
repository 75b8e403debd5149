// The PC sender: TOPC tags packed by their table, handed whole to the sink, dropped (still packed,
// so a layout fault shows) while no PC client is there.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "mixengine/events/PcSender.h"
#include "mixengine/events/SharedBlockBuffer.h"
#include "mixengine/events/tests/PcCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A tag without a layout keeps its place in the numbering but has a null format, and Pack refuses
// it with std::invalid_argument.
TEST(PcSenderTest, TheNumberingCountsTheTagsNeverSent) {
    EXPECT_EQ(CPcSender::Info(TopcTag::ACS_shutdown_ok).number, 12);
    EXPECT_EQ(CPcSender::Info(TopcTag::ACS_clock_tick).format, nullptr);
    EXPECT_EQ(CPcSender::Info(TopcTag::acs_topc_AdvancedAutoCommand).name, "acs_topc_AdvancedAutoCommand");
    EXPECT_THROW(CPcSender::Pack(TopcTag::ACS_clock_tick, {}), std::invalid_argument);
    // SendTime fills three fields, so two values do not satisfy the layout. A wrong field count
    // raises the same exception as a missing layout.
    EXPECT_THROW(CPcSender::Pack(TopcTag::ACS_time, {1, 2}), std::invalid_argument) << "a field short";
}

TEST(PcSenderTest, OneTagSendersPackTheirLayouts) {
    CPcSender sender;
    enginetest::PcCapture capture(sender);
    const Bytes stats(2000, 7);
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
    // Numbers go out low byte first, 0x01020304 as 4, 3, 2, 1 and 0x123 as 0x23, 1, 0, 0, then one
    // byte for the flag: nine bytes with no padding.
    EXPECT_EQ(m[0].body, (Bytes{4, 3, 2, 1, 0x23, 1, 0, 0, 1}));
    EXPECT_EQ(m[1].tag, 12);
    EXPECT_EQ(m[1].body, (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(m[2].tag, 5);
    EXPECT_EQ(m[2].body.size(), 16u + 1 + 2000);
    EXPECT_EQ((std::vector<std::uint8_t>{m[3].tag, m[4].tag, m[5].tag, m[6].tag}), (Bytes{10, 29, 49, 52}));
    EXPECT_EQ(m[3].body.back(), 0);
    EXPECT_EQ(sender.Sent(), 7u);
}

TEST(PcSenderTest, WithoutAClientEveryMessageIsDropped) {
    CPcSender sender;
    EXPECT_FALSE(sender.HasClient());
    EXPECT_FALSE(sender.SendTime(1, 2, false));
    EXPECT_EQ(sender.Dropped(), 1u);
    EXPECT_THROW(sender.Send(TopcTag::ACS_value, {1}), std::invalid_argument) << "packed even when dropped";
    EXPECT_EQ(sender.SendLargeTable(5, Bytes(100, 1), 102, 1, nullptr), CLargeTableSender::Result::NoClient);
}

TEST(PcSenderTest, LargeTablesGoOutAsAutomationDataForTheirHandle) {
    CPcSender sender;
    enginetest::PcCapture capture(sender);
    // This refused call is made with a sink in place, so the two messages counted below also show
    // that handle 0 sent nothing.
    EXPECT_EQ(sender.SendLargeTable(0, Bytes(10, 1), 102, 1, nullptr), CLargeTableSender::Result::NoClient)
        << "handle 0: nobody keeps the passes";
    // With no block buffer the data travels inside the messages and the call returns Sent. The
    // 45000 bytes split into 30000 and 15000, each behind a 24-byte header.
    EXPECT_EQ(sender.SendLargeTable(7, Bytes(45000, 1), 102, 1, nullptr), CLargeTableSender::Result::Sent);
    const auto m = capture.Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].tag, 14);
    EXPECT_EQ((Bytes(m[0].body.begin(), m[0].body.begin() + 8)), (Bytes{7, 0, 0, 0, 102, 0, 0, 0}));
    EXPECT_EQ(m[0].body.size(), 24u + 30000);
    EXPECT_EQ(m[1].body.size(), 24u + 15000);
}

// A client that takes a large table's pieces from the block buffer one by one, as the test lets it.
struct BufferedTable {
    BufferedTable() : capture(sender) {}
    // The parts of the automation-data messages in the buffer so far, and the tags of the rest.
    std::vector<int> Seen() const {
        std::vector<int> seen;
        for (const auto& m : capture.Messages()) {
            // Byte 5 is the second byte of the number that reads 102, 0, 0, 0 in the test above,
            // so this looks at its bit 0x8000, set for pieces that go through the buffer. The tag
            // is checked first because other bodies can be shorter than six bytes. Adding 1000
            // keeps tags apart from part numbers: a time, tag 2, shows as 1002.
            const bool piece = m.tag == 14 && (m.body[5] & 0x80) != 0;
            seen.push_back(piece ? m.body[12] : 1000 + m.tag);
        }
        return seen;
    }
    // The order of these members matters. They are destroyed from the last to the first, so the
    // capture takes its sink off a living sender, and the sender is gone before the buffer that
    // its queued tables use.
    testkit::ScopedSuite suite;
    CSharedBlockBuffer buffer;
    CPcSender sender;
    enginetest::PcCapture capture;
};

TEST(PcSenderTest, ATableThroughTheBlockBufferHoldsUpNoSenderAndWhatIsSentAfterItFollowsIt) {
    BufferedTable client;
    ASSERT_TRUE(client.buffer.Exists());
    const Bytes table(5 * CSharedBlockBuffer::kSize / 2, 3);  // three pieces
    EXPECT_EQ(client.sender.SendLargeTable(7, table, 102, 1, &client.buffer), CLargeTableSender::Result::Queued)
        << "the caller does not wait for the client to take a piece";
    // True here means accepted, not delivered: the time waits behind the queued table, and the
    // loop below would fail if 1002 showed up between two pieces.
    EXPECT_TRUE(client.sender.SendTime(7, 100, true));
    for (int piece = 0; piece < 3; ++piece) {
        std::vector<int> expected;
        for (int p = 0; p <= piece; ++p) expected.push_back(p);
        ASSERT_TRUE(testkit::eventually([&] { return client.Seen() == expected; })) << "piece " << piece;
        // Signals that the client has taken the piece, which lets the next one into the buffer;
        // after piece 2 it releases the waiting time instead.
        client.buffer.Sync()->set();
    }
    EXPECT_TRUE(testkit::eventually([&] { return client.Seen() == std::vector<int>{0, 1, 2, 1000 + 2}; }))
        << "the time follows the table's last piece";
    EXPECT_TRUE(client.sender.SendTime(7, 101, true));
    EXPECT_TRUE(testkit::eventually([&] { return client.Seen().size() == 5; })) << "and then messages go at once";
}

TEST(PcSenderTest, ANewClientGetsNothingOfATableMeantForTheOneBefore) {
    BufferedTable client;
    const Bytes table(3 * CSharedBlockBuffer::kSize, 3);
    ASSERT_EQ(client.sender.SendLargeTable(7, table, 102, 1, &client.buffer), CLargeTableSender::Result::Queued);
    EXPECT_TRUE(client.sender.SendTime(7, 100, true));
    // Waiting for piece 0 makes sure the table is under way, held up on the buffer's signal,
    // before the client changes.
    ASSERT_TRUE(testkit::eventually([&] { return client.Seen() == std::vector<int>{0}; }));

    // The constructor replaces the sink, which is what makes this a new client; the first capture
    // gets nothing more.
    enginetest::PcCapture next(client.sender);
    EXPECT_TRUE(client.sender.SendTime(9, 200, false));
    ASSERT_TRUE(testkit::eventually([&] { return next.Messages().size() == 1; }));
    EXPECT_EQ(next.Messages()[0].tag, 2) << "the new client's time, nothing of the table nor of the old time";
    // A late signal for piece 0 must not bring piece 1 to the new client, so the count is taken
    // again after StopTables and is still 1.
    client.buffer.Sync()->set();
    client.sender.StopTables();
    EXPECT_EQ(next.Messages().size(), 1u);
}

}  // namespace
}  // namespace korvane
