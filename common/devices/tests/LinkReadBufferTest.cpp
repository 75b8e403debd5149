/*
 * Tests CLinkReadBuffer, which takes what a link holds in one read and then answers small requests
 * from memory. The link is a scripted device that counts its reads, so the tests check both the
 * bytes handed out and how often the link was touched. Feed supplies input, Take asks the buffer
 * for an exact number of bytes, and Held shows what was read ahead. The byte values count upwards,
 * so a lost, repeated or reordered byte changes the result.
 */
#include "common/devices/LinkReadBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/tests/ScriptedDevice.h"
#include "testkit/fixtures/DeviceCalls.h"

namespace korvane {
namespace {

using Code = CGenericCommunicationsDeviceError;
using Bytes = std::vector<std::uint8_t>;

// The scripted link, with its reads counted by kind.
class CountingDevice : public testsupport::ScriptedDevice {
public:
    CountingDevice() { Open(0); }
    // One fill of the buffer can raise both counters: the burst test ends with one of each. A
    // difference in reads alone therefore marks a request that went straight to the link.
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        ++reads;
        ScriptedDevice::Read(buffer, length, got);
    }
    void ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        ++readsAvailable;
        // The failure is raised here and not in Read, and after the call was counted, so error
        // affects just the reads that fill the buffer.
        if (error != 0) ThrowError(error);
        ScriptedDevice::ReadAvailable(buffer, length, got);
    }
    void Feed(const Bytes& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }
    int reads = 0;
    int readsAvailable = 0;
    int error = 0;
};

Bytes Counting(std::size_t size, std::uint8_t from = 0) {
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

Bytes Take(CLinkReadBuffer& buffer, CGenericCommunicationsDevice& device, std::uint32_t count) {
    Bytes bytes(count);
    // ReadExact either delivers count bytes or throws, so a returned vector is completely filled.
    buffer.ReadExact(device, bytes.data(), count);
    return bytes;
}

TEST(LinkReadBuffer, ABurstOfSmallMessagesCostsOneReadOfTheLink) {
    CountingDevice link;
    const Bytes stream = Counting(60);
    link.Feed(stream);
    CLinkReadBuffer buffer;
    Bytes taken;
    for (int message = 0; message < 10; ++message) {
        const Bytes part = Take(buffer, link, 6);
        taken.insert(taken.end(), part.begin(), part.end());
    }
    EXPECT_EQ(taken, stream);
    // Ten messages of 6 bytes are the 60 bytes fed, so the first request must have read them all
    // ahead.
    EXPECT_EQ(link.readsAvailable, 1);
    EXPECT_EQ(link.reads, 1);  // the one read that took what the link held
    EXPECT_TRUE(buffer.Held().empty());
}

TEST(LinkReadBuffer, BytesComeOutInOrderHoweverTheLinkSplitsThem) {
    // Requests that straddle what each read of the link brings, and ones larger than the buffer.
    const std::uint32_t capacity = 16;
    // The sizes sit around the capacity of 16: 15 below, 16 equal, 17 and 40 above. Together they
    // ask for 102 bytes, and the stream of values 5 to 106 has no repeats that could hide a
    // mistake.
    const std::uint32_t requests[] = {1, 7, 16, 3, 40, 2, 15, 17, 1};
    const Bytes stream = Counting(std::accumulate(std::begin(requests), std::end(requests), 0u), 5);
    for (const std::uint32_t piece : {1u, 3u, 16u, 100u}) {
        SCOPED_TRACE(piece);
        CountingDevice link;
        // piece limits what one ReadAvailable brings, from a single byte up to 100, far more than
        // the buffer can hold.
        link.piece = piece;
        link.Feed(stream);
        CLinkReadBuffer buffer(capacity);
        Bytes taken;
        for (const std::uint32_t request : requests) {
            const Bytes part = Take(buffer, link, request);
            taken.insert(taken.end(), part.begin(), part.end());
        }
        EXPECT_EQ(taken, stream);
        EXPECT_TRUE(link.input.empty());
        EXPECT_TRUE(buffer.Held().empty());
    }
}

TEST(LinkReadBuffer, ARequestLargerThanTheBufferIsReadStraightAfterWhatIsHeld) {
    CountingDevice link;
    link.piece = 4;
    link.Feed(Counting(50));
    CLinkReadBuffer buffer(8);
    EXPECT_EQ(Take(buffer, link, 1), Counting(1));
    // The fill brought 4 bytes and the request took one. The next request for 40 uses these 3 and
    // reads the other 37 directly, so 50 - 4 - 37 = 9 bytes stay in the link.
    EXPECT_EQ(buffer.Held().size(), 3u);
    const int before = link.reads;
    EXPECT_EQ(Take(buffer, link, 40), Counting(40, 1));
    // What was held, then one read of the rest: nothing of it passed through the buffer.
    EXPECT_EQ(link.reads - before, 1);
    EXPECT_TRUE(buffer.Held().empty());
    EXPECT_EQ(link.input.size(), 9u);
}

TEST(LinkReadBuffer, WhatIsHeldCanBeLookedAtConsumedAndThrownAway) {
    CountingDevice link;
    link.Feed(Counting(10));
    CLinkReadBuffer buffer;
    buffer.Fill(link);
    EXPECT_EQ(Bytes(buffer.Held().begin(), buffer.Held().end()), Counting(10));
    buffer.Fill(link);  // something is held: the link is not read again
    EXPECT_EQ(link.readsAvailable, 1);
    buffer.Consume(4);
    // Bytes 0 to 3 were consumed, so the next two are 4 and 5; four more remain held for the
    // oversized Consume.
    EXPECT_EQ(Take(buffer, link, 2), Counting(2, 4));
    buffer.Consume(100);  // at most what is held
    EXPECT_TRUE(buffer.Held().empty());
    link.Feed(Counting(3, 20));
    EXPECT_EQ(Take(buffer, link, 1), Counting(1, 20));
    // The request for one byte had read all three ahead, so 21 and 22 are dropped for good: Clear
    // does not give them back to the link.
    buffer.Clear();
    EXPECT_TRUE(buffer.Held().empty());
    EXPECT_TRUE(link.input.empty());
}

TEST(LinkReadBuffer, ALinkThatEndsOrFailsThrowsAndKeepsWhatWasHeld) {
    struct Case {
        const char* what;
        int error;  // thrown by the link's read; 0: the link brings nothing
        int expected;
    };
    const Case cases[] = {
        {"the stream ends", 0, Code::GenericLinkError},
        {"the read times out", Code::ReadTimeout, Code::ReadTimeout},
        {"the connection went", Code::SocketClosedError, Code::SocketClosedError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingDevice link;
        link.Feed(Counting(3));
        CLinkReadBuffer buffer;
        // Taking one of three bytes leaves 1 and 2 held, so the request for four below must go
        // back to the link, which then fails.
        EXPECT_EQ(Take(buffer, link, 1), Counting(1));
        link.error = c.error;
        Bytes four(4);
        EXPECT_EQ(testkit::thrownCode([&] { buffer.ReadExact(link, four.data(), 4); }), c.expected);
        link.error = 0;
        link.Feed(Counting(2, 9));
        // A request the held bytes answer needs no read of the link.
        EXPECT_EQ(Take(buffer, link, 2), (Bytes{1, 2}));
        // The failed request must not have used up the held bytes: 1 and 2 come first, and the
        // newly fed 9 and 10 follow without a gap.
        EXPECT_EQ(Take(buffer, link, 2), (Bytes{9, 10}));
    }
}

TEST(LinkReadBuffer, WithoutCapacityEveryRequestIsOneReadOfTheLink) {
    CountingDevice link;
    link.Feed(Counting(10));
    CLinkReadBuffer direct(0);
    EXPECT_EQ(Take(direct, link, 1), Counting(1));
    EXPECT_EQ(Take(direct, link, 5), Counting(5, 1));
    // With no capacity there is nowhere to keep bytes, so Fill leaves the link alone: the count
    // stays at two reads and 10 - 6 = 4 bytes remain.
    direct.Fill(link);
    EXPECT_EQ(link.reads, 2);
    EXPECT_EQ(link.readsAvailable, 0);
    EXPECT_EQ(link.input.size(), 4u);
    Bytes eight(8);
    // Four bytes are left for a request of eight, and the short read becomes a link error here
    // too.
    EXPECT_EQ(testkit::thrownCode([&] { direct.ReadExact(link, eight.data(), 8); }), Code::GenericLinkError);
}

}  // namespace
}  // namespace korvane
