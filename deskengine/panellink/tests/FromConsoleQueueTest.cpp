/*
 * Checks the queue that carries console messages from the links to the engine. Producers push
 * whole messages, and the reader gets them back as a byte stream in which a length byte precedes
 * each message, or as blocks through Take and TakeWaiting. The tests cover order, the wake signal,
 * waiting for room, and what still comes out after the queue has ended: an abort leaves the
 * waiting messages readable, a close does not. Several tests run producers or a reader on threads
 * of their own and join them before checking the results.
 */
#include "deskengine/panellink/FromConsoleQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "deskengine/panellink/ConsoleMessageIo.h"
#include "platform/sync/WakeSignal.h"
#include "testkit/fixtures/Eventually.h"

using namespace korvane;
using namespace std::chrono_literals;
using Code = CGenericCommunicationsDeviceError::ErrorCode;

namespace {

using Bytes = std::vector<std::uint8_t>;
// Being const it stays false, so a waiting push in these tests can be ended only by the queue: by
// room, an abort or a close.
const std::atomic<bool> kGoOn{false};

Bytes Fader(std::uint8_t id, std::uint8_t n) { return {22, 0x68, id, 0, 0xFF, n, n, n}; }

bool Push(CFromConsoleQueue& queue, const Bytes& m, int maxWaiting = -1) {
    return queue.Push(m.data(), static_cast<int>(m.size()), maxWaiting, kGoOn);
}

Bytes ReadAll(CFromConsoleQueue& queue, std::uint32_t count) {
    Bytes out(count);
    std::uint32_t got = 0;
    queue.Read(out.data(), count, got);
    out.resize(got);
    return out;
}

// Gives -1 when nothing is thrown. Other exception types pass through, which on a thread of its
// own would end the whole test program.
int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CGenericCommunicationsDeviceError& e) {
        return e.GetErrorCode();
    }
    return -1;
}

TEST(FromConsoleQueueTest, TheEngineReadsTheMessagesInOrderInTheirUnframedForm) {
    CFromConsoleQueue queue;
    const Bytes a = Fader(1, 7), b{6, 0x67, 2, 1, 9, 1}, c = Fader(3, 8);
    for (const Bytes* m : {&a, &b, &c}) ASSERT_TRUE(Push(queue, *m));
    EXPECT_EQ(queue.GetCount(), 3);
    // The 3 is one length byte for each message: 8 + 6 + 8 + 3 = 25.
    EXPECT_EQ(queue.BytesAvailable(), static_cast<int>(a.size() + b.size() + c.size() + 3));

    // As the decoder reads them: a length byte, then that many bytes.
    ConsoleMessage first;
    ASSERT_TRUE(ReadMessage(queue, first));
    EXPECT_EQ(Bytes(first.bytes().begin(), first.bytes().end()), a);
    // A read may end inside a message and take the rest of it, and the next, later.
    Bytes rest = ReadAll(queue, 3);
    // After the first message 16 bytes remain, 6 + 8 and two length bytes. Three are read already,
    // which leaves 13, or 6 + 8 - 1.
    const Bytes more = ReadAll(queue, static_cast<std::uint32_t>(b.size() + c.size() - 1));
    rest.insert(rest.end(), more.begin(), more.end());
    Bytes expected{static_cast<std::uint8_t>(b.size())};
    expected.insert(expected.end(), b.begin(), b.end());
    expected.push_back(static_cast<std::uint8_t>(c.size()));
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(rest, expected);
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_EQ(queue.BytesAvailable(), 0);
}

TEST(FromConsoleQueueTest, TheReaderIsWokenOnlyWhenAMessageComesToAnEmptyQueue) {
    CFromConsoleQueue queue;
    auto wake = std::make_shared<platform::WakeSignal>();
    queue.SetArrivalSignal(wake);
    ASSERT_TRUE(Push(queue, Fader(0, 1)));
    // Taking the signal also clears it, so the check after the next two pushes sees only what
    // those pushes did.
    EXPECT_TRUE(wake->take());
    // While messages wait the reader does not sleep: no wake for each of them.
    ASSERT_TRUE(Push(queue, Fader(0, 2)));
    ASSERT_TRUE(Push(queue, Fader(0, 3)));
    EXPECT_FALSE(wake->take());
    ReadAll(queue, static_cast<std::uint32_t>(queue.BytesAvailable()));
    ASSERT_TRUE(Push(queue, Fader(0, 4)));
    EXPECT_TRUE(wake->take());
}

TEST(FromConsoleQueueTest, ProducersWaitForRoomAndNothingIsLostOrReordered) {
    CFromConsoleQueue queue;
    constexpr int kLimit = 150;
    constexpr int kPerProducer = 600;
    constexpr int kProducers = 4;
    std::atomic<int> most{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                // The message carries its number in two bytes, low byte first: 599 is 0x257 and
                // goes out as 0x57, 2.
                const Bytes m{6, 0x67, static_cast<std::uint8_t>(p), 0, static_cast<std::uint8_t>(i & 0xFF),
                              static_cast<std::uint8_t>(i >> 8)};
                ASSERT_TRUE(Push(queue, m, kLimit));
                int seen = most.load();
                const int now = queue.GetCount();
                // Keeps the maximum across threads: a failed exchange reloads seen with the
                // current value, and the loop ends once that is no smaller than now.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
            }
        });
    }
    std::vector<int> next(kProducers, 0);
    for (int taken = 0; taken < kProducers * kPerProducer; ++taken) {
        ConsoleMessage m;
        ASSERT_TRUE(ReadMessage(queue, m));
        ASSERT_EQ(m.size(), 6u);
        const int p = m[2];
        ASSERT_LT(p, kProducers);
        // Order holds within one producer, not between them, so each has its own expected number.
        EXPECT_EQ(m[4] | m[5] << 8, next[static_cast<std::size_t>(p)]++) << "producer " << p;
    }
    for (std::thread& t : producers) t.join();
    // Each producer waits while more than the limit wait: at most one more each.
    EXPECT_LE(most.load(), kLimit + kProducers);
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST(FromConsoleQueueTest, WritesTakeWholeMessagesAndABadBlockQueuesNothing) {
    CFromConsoleQueue queue;
    // The first 6 is the length byte and the second the message's own first byte. With the 2-byte
    // message after it the block is 1 + 6 + 1 + 2 = 10 bytes.
    Bytes block{6, 6, 0x67, 1, 0, 9, 1, 2, 0x00, 0x65};
    queue.Write(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(queue.GetCount(), 2);
    EXPECT_EQ(ReadAll(queue, static_cast<std::uint32_t>(block.size())), block);

    const Bytes tooLong{65};
    const Bytes cutShort{6, 6, 0x67, 1};
    // Starts with a complete 2-byte message, yet that one must not be queued either: a block is
    // taken whole or not at all.
    const Bytes secondBad{2, 0, 0x65, 70};
    for (const Bytes* bad : {&tooLong, &cutShort, &secondBad}) {
        EXPECT_EQ(ErrorOf([&] { queue.Write(bad->data(), static_cast<int>(bad->size())); }), Code::WrongSizedData);
        EXPECT_EQ(queue.GetCount(), 0);
    }
}

TEST(FromConsoleQueueTest, AbortAndCloseEndTheWaitsOfProducerAndReader) {
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "abort" : "close");
        const auto end = [abort](CFromConsoleQueue& queue) {
            if (abort) {
                queue.Abort();
            } else {
                queue.Close();
            }
        };
        const int expected = abort ? Code::LinkReadAborted : Code::GenericLinkError;
        // A reader waiting on an empty queue (or coming to one that has ended) fails.
        CFromConsoleQueue empty;
        std::atomic<int> readError{-1};
        std::thread reader([&] { readError = ErrorOf([&] { ReadAll(empty, 1); }); });
        end(empty);
        reader.join();
        EXPECT_EQ(readError.load(), expected);

        // A producer waiting for room gives up, and nothing more is taken.
        CFromConsoleQueue full;
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(Push(full, Fader(0, static_cast<std::uint8_t>(i))));
        // Starts as true, so the false checked below must come from the push itself.
        std::atomic<bool> pushed{true};
        std::thread producer([&] { pushed = Push(full, Fader(1, 1), 5); });
        end(full);
        producer.join();
        EXPECT_FALSE(pushed.load());
        EXPECT_FALSE(Push(full, Fader(2, 2)));
        // After an abort what waits is still read; once nothing waits the read fails.
        if (abort) {
            EXPECT_EQ(full.GetCount(), 10);
            // Empties the aborted queue, since the read below would otherwise still succeed. The
            // closed queue needs no emptying: its read fails although ten messages were waiting.
            ReadAll(full, static_cast<std::uint32_t>(full.BytesAvailable()));
        }
        EXPECT_EQ(ErrorOf([&] { ReadAll(full, 1); }), expected);
    }
}

TEST(FromConsoleQueueTest, TakeMovesAsManyMessagesAsFitTheBlock) {
    CFromConsoleQueue queue;
    for (std::uint8_t i = 0; i < 5; ++i) ASSERT_TRUE(Push(queue, Fader(i, i)));
    const std::size_t each = Fader(0, 0).size() + 1;
    // Room for 3 * 9 + 2 = 29 bytes: the two left over cannot hold a fourth message, and none is
    // split.
    std::vector<std::uint8_t> block(3 * each + 2);
    EXPECT_EQ(queue.Take(block, false, 0ms), 3 * each);
    EXPECT_EQ(block[0], 8);
    EXPECT_EQ(block[2 * each + 3], 2);  // the third message's panel ID
    // With true a single message is taken, although both that remain would fit.
    EXPECT_EQ(queue.Take(block, true, 0ms), each);
    EXPECT_EQ(block[3], 3);
    EXPECT_EQ(queue.Take(block, false, 0ms), each);
    EXPECT_EQ(queue.Take(block, false, 1ms), 0u);
}

TEST(FromConsoleQueueTest, TakeWaitingTakesUpToTheCountAndThroughTheMessageThatEndsIt) {
    CFromConsoleQueue queue;
    for (std::uint8_t i = 0; i < 6; ++i) ASSERT_TRUE(Push(queue, Fader(i, i)));
    const std::size_t each = Fader(0, 0).size() + 1;
    std::vector<std::uint8_t> block(10 * each);
    const auto idOf = [&](std::size_t n) { return block[n * each + 3]; };
    // The test function gets the message without its length byte, so the panel ID is at 2 here but
    // at 3 in the block.
    const auto endsAtTwo = [](std::span<const std::uint8_t> m) { return m[2] == 2; };

    EXPECT_EQ(queue.TakeWaiting(block, 10, endsAtTwo), 3 * each);
    EXPECT_EQ(idOf(2), 2);
    EXPECT_EQ(queue.TakeWaiting(block, 2), 2 * each);
    EXPECT_EQ(idOf(0), 3);
    EXPECT_EQ(idOf(1), 4);
    // A head that a read has begun goes on from where the read stopped: the stream stays whole.
    EXPECT_EQ(ReadAll(queue, 2), (Bytes{8, 22}));
    // The read took the length byte and the 22, so the remaining 7 bytes come without a length
    // byte in front, and the caller has to join them to what it read before.
    EXPECT_EQ(queue.TakeWaiting(block, 10), each - 2);
    EXPECT_EQ(block[0], 0x68);
    EXPECT_EQ(queue.BytesAvailable(), 0);
    // Nothing waits: no wait either.
    EXPECT_EQ(queue.TakeWaiting(block, 10), 0u);
}

TEST(FromConsoleQueueTest, TakeWaitingHandsOutWhatWaitsAfterAnAbortAndNothingOnceClosed) {
    CFromConsoleQueue queue;
    for (std::uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(Push(queue, Fader(i, i)));
    queue.Abort();
    EXPECT_FALSE(Push(queue, Fader(3, 3)));
    std::vector<std::uint8_t> block(8 * CFromConsoleQueue::kSlotSize);
    EXPECT_EQ(queue.TakeWaiting(block, 8), 3 * (Fader(0, 0).size() + 1));
    // Lifts the abort, so the queue accepts messages again.
    queue.ResetAbort();
    ASSERT_TRUE(Push(queue, Fader(4, 4)));
    queue.Close();
    // The message pushed just before the close is still waiting but is no longer handed out, and
    // the call returns 0 instead of throwing.
    EXPECT_EQ(queue.TakeWaiting(block, 8), 0u);
}

}  // namespace
