#include "deskengine/panellink/ToConsoleQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using Code = CGenericCommunicationsDeviceError::ErrorCode;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(CToConsoleQueue& queue, std::uint32_t count) {
    Bytes out(count);
    std::uint32_t got = 0;
    queue.Read(out.data(), count, got);
    out.resize(got);
    return out;
}

Bytes ReadOne(CToConsoleQueue& queue) {
    ConsoleMessage message;
    EXPECT_TRUE(ReadMessage(queue, message));
    return {message.bytes().begin(), message.bytes().end()};
}

int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CGenericCommunicationsDeviceError& e) {
        return e.GetErrorCode();
    }
    return -1;
}

std::vector<std::string> Logged(const testkit::EventLogCapture& log) {
    std::vector<std::string> texts;
    for (const testkit::LoggedEntry& entry : log.entries()) {
        if (entry.text.find("dropped") != std::string::npos) texts.push_back(entry.text);
    }
    return texts;
}

TEST(ToConsoleQueueTest, WritesComeOutWholeAndInOrderAndABadBlockQueuesNothing) {
    CToConsoleQueue queue;
    // Two messages in one write, as several writers' messages would come.
    const Bytes block{6, 6, 0x03, 1, 0, 9, 1, 4, 4, 0x65, 2, 1};
    queue.Write(block.data(), static_cast<int>(block.size()));
    // The writers leave byte 0 to the framing of the serial link.
    ASSERT_TRUE(SendPanelLed(queue, 10, 8, 40, 1));
    EXPECT_EQ(queue.GetCount(), 3);
    EXPECT_EQ(ReadOne(queue), (Bytes{6, 0x03, 1, 0, 9, 1}));
    // A read may end inside a message and take the rest of it, and the next, later.
    EXPECT_EQ(ReadAll(queue, 2), (Bytes{4, 4}));
    EXPECT_EQ(ReadAll(queue, 3 + 7), (Bytes{0x65, 2, 1, 6, 0, 0x03, 10, 8, 40, 1}));
    EXPECT_EQ(queue.BytesAvailable(), 0);

    const Bytes tooLong{65};
    const Bytes cutShort{6, 6, 0x67, 1};
    const Bytes secondBad{2, 0, 0x65, 70};
    for (const Bytes* bad : {&tooLong, &cutShort, &secondBad}) {
        EXPECT_EQ(ErrorOf([&] { queue.Write(bad->data(), static_cast<int>(bad->size())); }), Code::WrongSizedData);
        EXPECT_EQ(queue.GetCount(), 0);
    }
}

// With nobody reading, every write still returns at once: what finds every slot taken is dropped
// and counted, and the reader logs the drops once each time it finds new ones.
TEST(ToConsoleQueueTest, AFullQueueDropsAndCountsWithoutWaitingAndTheReaderLogsTheDrops) {
    testkit::ScopedSuite suite;
    testkit::EventLogCapture log;
    CToConsoleQueue queue;
    constexpr int kMore = 25;
    std::chrono::nanoseconds longest{0};
    for (int i = 0; i < CToConsoleQueue::kSlots + kMore; ++i) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(SendPanelLed(queue, 0, 1, static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256)));
        longest = std::max<std::chrono::nanoseconds>(longest, std::chrono::steady_clock::now() - start);
    }
    EXPECT_LT(longest, std::chrono::microseconds(8333)) << "a quarter frame; the longest write took " << longest.count() << " ns";
    EXPECT_EQ(queue.GetCount(), CToConsoleQueue::kSlots);
    EXPECT_EQ(queue.GetDropped(), static_cast<std::uint64_t>(kMore));

    queue.ReportDrops();
    queue.ReportDrops();
    EXPECT_EQ(Logged(log), std::vector<std::string>{
                               "The queue to the console was full: 25 messages for the panels were dropped (25 in all)"});
    // The oldest messages are kept, in order; the dropped ones were the last.
    for (int i = 0; i < CToConsoleQueue::kSlots; ++i) {
        ASSERT_EQ(ReadOne(queue), (Bytes{0, 0x03, 0, 1, static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256)}))
            << i;
    }
    // Room again: the next write is taken; a later overflow is logged on its own.
    ASSERT_TRUE(SendPanelLed(queue, 0, 1, 1, 1));
    EXPECT_EQ(queue.GetCount(), 1);
    for (int i = 1; i < CToConsoleQueue::kSlots + 3; ++i) ASSERT_TRUE(SendPanelLed(queue, 0, 1, 1, 1));
    queue.ReportDrops();
    EXPECT_EQ(Logged(log).back(), "The queue to the console was full: 3 messages for the panels were dropped (28 in all)");
}

TEST(ToConsoleQueueTest, AbortAndCloseEndTheReadersWaitAndRefuseWrites) {
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "abort" : "close");
        const int expected = abort ? Code::LinkReadAborted : Code::GenericLinkError;
        CToConsoleQueue queue;
        std::atomic<int> readError{-1};
        std::thread reader([&] { readError = ErrorOf([&] { ReadAll(queue, 1); }); });
        if (abort) {
            queue.Abort();
        } else {
            queue.Close();
        }
        reader.join();
        EXPECT_EQ(readError.load(), expected);
        EXPECT_EQ(ErrorOf([&] { SendPanelLed(queue, 0, 1, 1, 1); }), expected);
        EXPECT_EQ(queue.GetCount(), 0);
        // Usable again, as a memory channel is after ResetAbort and Open.
        if (abort) {
            queue.ResetAbort();
        } else {
            queue.Open(0);
        }
        ASSERT_TRUE(SendPanelLed(queue, 0, 1, 2, 2));
        EXPECT_EQ(ReadOne(queue), (Bytes{0, 0x03, 0, 1, 2, 2}));
    }
}

// The firmware exchanges' write: it returns only once the reader has taken its message whole
// (a message only begun is not taken), a full queue makes it wait for room rather than drop the
// message, and what was queued before comes out first.
TEST(ToConsoleQueueTest, AWriteTakenReturnsOnceTheReaderTookItsMessageAndWaitsForRoomInsteadOfDropping) {
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "every slot taken" : "one message before it");
        CToConsoleQueue queue;
        const int before = full ? CToConsoleQueue::kSlots : 1;
        for (int i = 0; i < before; ++i) ASSERT_TRUE(SendPanelLed(queue, 0, 1, 7, 7));
        ConsoleMessage start(ConsoleMessageType::FirmwareStart, 9, 7);
        const std::uint8_t fields[] = {0xAA, 0x58, 17, 0x05, 0};
        start.Append(fields);
        std::atomic<bool> returned{false};
        std::atomic<int> error{-1};
        std::thread writer([&] {
            error = ErrorOf([&] { SendMessageTaken(queue, start); });
            returned = true;
        });
        if (!full) {
            ASSERT_TRUE(testkit::eventually([&] { return queue.GetCount() == 2; }));
        }
        for (int i = 0; i < before; ++i) ASSERT_EQ(ReadOne(queue), (Bytes{0, 0x03, 0, 1, 7, 7})) << i;
        // Its length byte read, the message is not taken yet.
        ASSERT_TRUE(testkit::eventually([&] { return queue.GetCount() == 1; }));
        EXPECT_EQ(ReadAll(queue, 1), (Bytes{9}));
        EXPECT_FALSE(returned.load());
        EXPECT_EQ(ReadAll(queue, 9), (Bytes{0, 0x04, 9, 7, 0xAA, 0x58, 17, 0x05, 0}));
        writer.join();
        EXPECT_EQ(error.load(), -1);
        EXPECT_EQ(queue.GetDropped(), 0u);
        EXPECT_EQ(queue.GetCount(), 0);
    }
}

TEST(ToConsoleQueueTest, AbortAndCloseEndTheWaitOfAWriteTakenAndTheMessageStaysQueued) {
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "abort" : "close");
        CToConsoleQueue queue;
        std::atomic<int> error{-1};
        const Bytes message{4, 0x04, 9, 7, 0xAA};
        std::thread writer([&] { error = ErrorOf([&] { queue.WriteTaken(message.data(), 5); }); });
        ASSERT_TRUE(testkit::eventually([&] { return queue.GetCount() == 1; }));
        if (abort) {
            queue.Abort();
        } else {
            queue.Close();
        }
        writer.join();
        EXPECT_EQ(error.load(), abort ? Code::LinkReadAborted : Code::GenericLinkError);
        EXPECT_EQ(queue.GetCount(), 1);
        // A bad block is refused whole, as by Write.
        const Bytes cutShort{6, 6, 0x67, 1};
        EXPECT_EQ(ErrorOf([&] { queue.WriteTaken(cutShort.data(), 4); }), Code::WrongSizedData);
    }
}

}  // namespace
