/*
 * Checks the packet that owns its bytes and the queue that passes such packets between threads.
 * The queue takes ownership at the tail and hands it back at the head, so a packet's contents show
 * whether the order was kept. The waiting tests run WaitForRoom on a second thread and end it from
 * the test's own thread, once by taking a packet and once by the stop flag followed by a wake.
 */
#include "common/wire/PacketQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "common/wire/DataPacket.h"

using korvane::CDataPacket;
using korvane::CPacketQueue;
using namespace std::chrono_literals;

namespace {

// The packet must copy the byte, because the parameter whose address is passed is gone once this
// returns.
std::unique_ptr<CDataPacket> packetOf(std::uint8_t value) { return std::make_unique<CDataPacket>(&value, 1); }

std::uint8_t valueOf(const std::unique_ptr<CDataPacket>& packet) { return packet->GetData()[0]; }

}  // namespace

TEST(DataPacketTest, EveryLengthAFrameCanGiveIsTakenAndOthersRefused) {
    struct Case {
        int length;
        bool taken;
    };
    // The range taken is 0 to 65535, both ends included, which is what an unsigned 16-bit length
    // can express.
    const Case cases[] = {{0, true}, {1, true}, {20015, true}, {32768, true}, {65535, true}, {65536, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        if (c.taken) {
            const CDataPacket packet(c.length);
            EXPECT_EQ(packet.GetLength(), c.length);
            EXPECT_EQ(packet.Bytes().size(), static_cast<std::size_t>(c.length));
            for (std::uint8_t byte : packet.Bytes()) ASSERT_EQ(byte, 0);
        } else {
            EXPECT_THROW(CDataPacket{c.length}, std::invalid_argument);
        }
    }
}

TEST(DataPacketTest, KeepsItsOwnCopyOfTheBytes) {
    std::uint8_t source[] = {1, 2, 3};
    const CDataPacket packet(source, 3);
    source[0] = 9;
    EXPECT_EQ(packet.GetLength(), 3);
    EXPECT_EQ(std::vector<std::uint8_t>(packet.Bytes().begin(), packet.Bytes().end()),
              (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_THROW(CDataPacket(nullptr, 2), std::invalid_argument);
    EXPECT_EQ(CDataPacket().GetLength(), 0);
}

TEST(PacketQueueTest, GivesPacketsOldestFirstAndNothingWhenEmpty) {
    CPacketQueue queue;
    EXPECT_EQ(queue.RemoveHead(), nullptr);
    for (std::uint8_t value = 1; value <= 3; ++value) queue.AddTail(packetOf(value));
    EXPECT_EQ(queue.GetCount(), 3);
    for (std::uint8_t value = 1; value <= 3; ++value) {
        const auto packet = queue.RemoveHead();
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(valueOf(packet), value);
    }
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(queue.RemoveHead(), nullptr);
    EXPECT_THROW(queue.AddTail(nullptr), std::invalid_argument);
}

TEST(PacketQueueTest, AWaitForRoomEndsWhenAPacketIsTaken) {
    CPacketQueue queue;
    for (std::uint8_t value = 0; value < 3; ++value) queue.AddTail(packetOf(value));
    const std::atomic<bool> stop{false};
    // Three packets against a limit of 3 count as room: the wait is for a count at or below the
    // limit, not strictly below it.
    EXPECT_TRUE(queue.WaitForRoom(3, stop));  // room already

    // With three packets queued and a limit of 2 this call has to block, which the 50 ms timeout
    // shows. Taking one packet brings the count to 2 and must also wake the waiter. The task uses
    // queue and stop by reference, so both are declared before the future, whose destructor waits
    // for the task.
    auto waiting = std::async(std::launch::async, [&] { return queue.WaitForRoom(2, stop); });
    EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
    EXPECT_EQ(valueOf(queue.RemoveHead()), 0);
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
}

TEST(PacketQueueTest, AWaitForRoomEndsWithFalseWhenStopped) {
    CPacketQueue queue;
    queue.AddTail(packetOf(1));
    std::atomic<bool> stop{false};
    // One packet stays queued against a limit of 0, so there is never room and only the flag can
    // end the wait.
    auto waiting = std::async(std::launch::async, [&] { return queue.WaitForRoom(0, stop); });
    // The flag is set before the wake, so that a woken waiter finds it true; in the other order it
    // could look too early and go back to sleep.
    stop = true;
    queue.WakeWaiters();
    ASSERT_EQ(waiting.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_EQ(queue.GetCount(), 1);  // what was queued stays
}
