// Large tables to the PC client: inline chunks of whole records, pieces through the shared block
// buffer taken one at a time, and the wait for a client that drops or never takes its piece.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "mixengine/events/LargeTableSender.h"
#include "mixengine/events/SharedBlockBuffer.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Result = CLargeTableSender::Result;

// One SendAutoData call as the fake client saw it. The bytes are an owned copy, because the span
// need not outlive the call and the block buffer is reused for the next piece.
struct Message {
    std::int32_t kind, length, part, parts, partLength;
    std::vector<std::uint8_t> bytes;
};

// Stands in for the PC client: it records each message and, for a piece in the block buffer, plays
// the reader's part by copying it and then signalling that it was taken.
class RecordingClient : public PcTableClient {
public:
    std::int32_t Handle() const override { return handle; }
    bool Connected() const override { return connected; }
    void SendAutoData(std::int32_t h, std::int32_t kind, std::int32_t length, std::int32_t part, std::int32_t parts,
                      std::int32_t partLength, std::span<const std::uint8_t> bytes) override {
        EXPECT_EQ(h, handle);
        std::vector<std::uint8_t> taken(bytes.begin(), bytes.end());
        // With the flag set the payload is read from the shared buffer, partLength bytes from its
        // start, and the span's contents are replaced.
        if ((kind & CLargeTableSender::kBufferFlag) != 0 && buffer != nullptr) {
            taken.assign(reinterpret_cast<const std::uint8_t*>(buffer->Data()),
                         reinterpret_cast<const std::uint8_t*>(buffer->Data()) + partLength);
            // Set only after the copy: once signalled, the sender may overwrite the buffer with
            // the next piece. With takePieces false the sender is left waiting.
            if (takePieces) buffer->Sync()->set();
        }
        // Dropping here, after the send has begun, means the sender finds the client connected at
        // first and gone only afterwards.
        if (dropAfterSend) connected = false;
        std::lock_guard lock(mutex);
        messages.push_back({kind, length, part, parts, partLength, std::move(taken)});
    }

    std::int32_t handle = 77;
    std::atomic<bool> connected{true};
    bool takePieces = true;
    bool dropAfterSend = false;
    // Not owned; while null, flagged pieces are neither read from the buffer nor signalled.
    CSharedBlockBuffer* buffer = nullptr;
    std::mutex mutex;
    std::vector<Message> messages;
};

// The i / 251 term breaks the 256-byte repeat that i * 13 alone would have. Without it, pieces
// starting at multiples of 256 would look alike, and a wrong or repeated piece could pass the
// joined comparison.
std::vector<std::uint8_t> Table(std::size_t size) {
    std::vector<std::uint8_t> table(size);
    for (std::size_t i = 0; i < size; ++i) table[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
    return table;
}

TEST(LargeTableSender, ChunksInlineAreWholeRecordsOfAtMostThirtyThousandBytes) {
    // 30000 / 7 gives 4285 whole records, and 4285 * 7 = 29995; a size that divides 30000 evenly,
    // such as 80, uses all of it.
    EXPECT_EQ(CLargeTableSender::ChunkSize(7), 29995);
    EXPECT_EQ(CLargeTableSender::ChunkSize(80), 30000);
    EXPECT_EQ(CLargeTableSender::ChunkSize(70), 29960);
    EXPECT_EQ(CLargeTableSender::ChunkSize(1), 30000);
    RecordingClient client;
    CLargeTableSender sender(client, nullptr);
    const std::vector<std::uint8_t> table = Table(10000 * 7);
    EXPECT_EQ(sender.SendLargeTable(table, 21, 7), Result::Sent);
    // An assert, since messages[2] is indexed below.
    ASSERT_EQ(client.messages.size(), 3u);
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < client.messages.size(); ++i) {
        const Message& m = client.messages[i];
        EXPECT_EQ(m.kind, 21);
        EXPECT_EQ(m.length, 70000);
        EXPECT_EQ(m.part, static_cast<std::int32_t>(i));
        EXPECT_EQ(m.parts, 3);
        joined.insert(joined.end(), m.bytes.begin(), m.bytes.end());
    }
    EXPECT_EQ(client.messages[0].partLength, 29995);
    // The remainder is 10010 bytes, which is 1430 whole records of 7.
    EXPECT_EQ(client.messages[2].partLength, 70000 - 2 * 29995);
    EXPECT_EQ(joined, table);
}

TEST(LargeTableSender, NothingGoesWithoutAClient) {
    RecordingClient client;
    // Connected() still returns true here, so the handle of 0 alone must give NoClient.
    client.handle = 0;
    CLargeTableSender sender(client, nullptr);
    EXPECT_EQ(sender.SendLargeTable(Table(100), 22, 16), Result::NoClient);
    EXPECT_TRUE(client.messages.empty());
}

TEST(LargeTableSender, ThroughTheBlockBufferAPieceAtATime) {
    testkit::ScopedSuite suite;
    CSharedBlockBuffer buffer;
    ASSERT_TRUE(buffer.Exists());
    RecordingClient client;
    client.buffer = &buffer;
    CLargeTableSender sender(client, &buffer);
    const std::vector<std::uint8_t> table = Table(3 * 1024 * 1024);
    EXPECT_EQ(sender.SendLargeTable(table, 23, 16), Result::Sent);
    ASSERT_EQ(client.messages.size(), 2u);
    EXPECT_EQ(client.messages[0].kind, 23 | 0x8000);
    // 3 MiB splits into a full piece of 0x200000 bytes (2 MiB) and a last one of 1 MiB.
    EXPECT_EQ(client.messages[0].partLength, 0x200000);
    EXPECT_EQ(client.messages[1].partLength, 1024 * 1024);
    EXPECT_EQ(client.messages[1].parts, 2);
    std::vector<std::uint8_t> joined = client.messages[0].bytes;
    joined.insert(joined.end(), client.messages[1].bytes.begin(), client.messages[1].bytes.end());
    EXPECT_EQ(joined, table);
    // One chunk's worth goes inline even with the buffer there.
    client.messages.clear();
    EXPECT_EQ(sender.SendLargeTable(Table(1000), 0, 1), Result::Sent);
    ASSERT_EQ(client.messages.size(), 1u);
    // Kind 0 without 0x8000 shows that the buffer was not used.
    EXPECT_EQ(client.messages[0].kind, 0);
}

TEST(LargeTableSender, TheWaitEndsWhenTheClientDropsOrAfterItsLimit) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite;
    CSharedBlockBuffer buffer;
    RecordingClient client;
    client.buffer = &buffer;
    client.takePieces = false;
    CLargeTableSender sender(client, &buffer);
    // 100000 bytes exceed one 30000-byte chunk, so the table goes through the buffer and has to
    // wait for the client.
    const std::vector<std::uint8_t> table = Table(100000);

    std::uint64_t elapsed = 0;
    const Result timedOut = time.runWhileTimeMoves([&] { return sender.SendLargeTable(table, 1, 1); }, elapsed, 1000ms);
    EXPECT_EQ(timedOut, Result::TimedOut);
    EXPECT_GE(elapsed, static_cast<std::uint64_t>(CLargeTableSender::kPieceWait.count()));

    // The client goes away once it has been told of the first piece.
    client.dropAfterSend = true;
    const Result gone = time.runWhileTimeMoves([&] { return sender.SendLargeTable(table, 1, 1); }, elapsed, 10ms);
    EXPECT_EQ(gone, Result::ClientGone);
    // Ending before kPieceWait shows that the drop, not the limit, stopped the wait.
    EXPECT_LT(elapsed, static_cast<std::uint64_t>(CLargeTableSender::kPieceWait.count()));
}

}  // namespace
}  // namespace korvane
