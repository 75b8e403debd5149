#include "common/devices/OccLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <numeric>
#include <thread>

#include "platform/sync/WaitDeadline.h"
#include "platform/sync/WakeSignal.h"
#include "testkit/fixtures/Bytes.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::COccLink;
using korvane::testkit::bytesOf;
using korvane::testkit::ManualTime;
using korvane::testkit::readBytes;
using korvane::testkit::thrownCode;
using Code = korvane::CGenericCommunicationsDeviceError::ErrorCode;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

class OccLinkTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite m_suite;
};

}  // namespace

TEST_F(OccLinkTest, AChannelIsOpenAndEmptyFromItsConstruction) {
    COccLink link(65, "ToConsoleLink");
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.GetName(), "ToConsoleLink");
    EXPECT_EQ(link.GetSize(), 65u);
    EXPECT_EQ(link.GetTimeout(), -1);
    EXPECT_EQ(link.BytesAvailable(), 0);

    COccLink unnamed;
    EXPECT_EQ(unnamed.GetName(), "Unknown");
    EXPECT_EQ(unnamed.GetSize(), 0x20000u);
}

TEST_F(OccLinkTest, ABlockReadInTwoPiecesReleasesTheWriterOnlyAtItsEnd) {
    COccLink link(65, "FromConsoleLink");
    const Bytes block = bytesOf("0123456789");
    std::atomic<bool> written{false};
    std::thread writer([&] {
        link.Write(block.data(), static_cast<int>(block.size()));
        written = true;
    });
    EXPECT_EQ(readBytes(link, 4), bytesOf("0123"));
    // The block is still the whole block for anyone who asks, and its writer still waits.
    EXPECT_EQ(link.BytesAvailable(), 10);
    EXPECT_FALSE(written.load());
    EXPECT_EQ(readBytes(link, 6), bytesOf("456789"));
    writer.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(link.BytesAvailable(), 0);
}

TEST_F(OccLinkTest, BlocksArriveWholeAndInOrderWhateverTheReadSizes) {
    COccLink link(65, "FromConsoleLink");
    // Blocks of every size from 1 to the channel's, read in pieces that straddle them.
    Bytes stream;
    std::vector<std::size_t> sizes;
    for (std::size_t size = 1; size <= 65; size += 8) sizes.push_back(size);
    sizes.push_back(65);
    for (std::size_t size : sizes) {
        for (std::size_t i = 0; i < size; ++i) stream.push_back(static_cast<std::uint8_t>(stream.size() * 7));
    }
    std::thread writer([&] {
        std::size_t offset = 0;
        for (std::size_t size : sizes) {
            link.Write(stream.data() + offset, static_cast<int>(size));
            offset += size;
        }
    });
    Bytes received;
    for (const std::uint32_t piece : {3u, 100u, 1u, 64u, 17u}) {
        const Bytes part = readBytes(link, piece);
        EXPECT_EQ(part.size(), piece);
        received.insert(received.end(), part.begin(), part.end());
    }
    const Bytes rest = readBytes(link, static_cast<std::uint32_t>(stream.size() - received.size()));
    received.insert(received.end(), rest.begin(), rest.end());
    writer.join();
    EXPECT_EQ(received, stream);
}

TEST_F(OccLinkTest, BadWritesAndClosedChannelsAreRefusedWithoutSendingAnything) {
    const Bytes large(66, 0x11);
    const Bytes small = bytesOf("x");
    struct Case {
        const char* what;
        bool closed;
        const std::uint8_t* data;
        int length;
        std::optional<int> code;
    };
    const Case cases[] = {
        {"a block one byte longer than the channel", false, large.data(), 66, Code::DataTooLargeError},
        {"a negative length", false, small.data(), -1, Code::WrongSizedData},
        {"a write on a closed channel", true, small.data(), 1, Code::GenericLinkError},
        {"an empty block", false, small.data(), 0, std::nullopt},
        {"no data", false, nullptr, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        COccLink link(65, "ToConsoleLink");
        if (c.closed) link.Close();
        EXPECT_EQ(thrownCode([&] { link.Write(c.data, c.length); }), c.code) << c.what;
        EXPECT_EQ(link.BytesAvailable(), 0) << c.what;
    }

    COccLink link(65, "ToConsoleLink");
    link.Close();
    std::uint8_t byte = 0;
    std::uint32_t got = 99;
    EXPECT_EQ(thrownCode([&] { link.Read(&byte, 1, got); }), Code::GenericLinkError);
    EXPECT_EQ(got, 0u);
    // A read of nothing returns at once, open or not.
    link.Open(0);
    link.Read(&byte, 0, got);
    EXPECT_EQ(got, 0u);
}

TEST_F(OccLinkTest, AbortEndsTheWaitsOfBothSidesUntilReset) {
    COccLink link(65, "ToConsoleLink");
    std::future<std::optional<int>> reader = std::async(std::launch::async, [&] {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        return thrownCode([&] { link.Read(&byte, 1, got); });
    });
    link.Abort();
    EXPECT_EQ(reader.get(), Code::LinkReadAborted);
    const Bytes block = bytesOf("abc");
    EXPECT_EQ(thrownCode([&] { link.Write(block.data(), 3); }), Code::LinkReadAborted);

    // Usable again: the block that was left waiting is read, then a new one goes through.
    link.ResetAbort();
    EXPECT_EQ(readBytes(link, 3), block);
    std::thread writer([&] { link.Write(block.data(), 2); });
    EXPECT_EQ(readBytes(link, 2), bytesOf("ab"));
    writer.join();
}

// Nothing needs to poll a private channel to see it close: Close ends the waits themselves.
TEST_F(OccLinkTest, CloseEndsTheWaitsOfTheReaderAndTheWriterAndOpenRestoresTheChannel) {
    COccLink link(65, "ToConsoleLink");
    std::future<std::optional<int>> reader = std::async(std::launch::async, [&] {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        return thrownCode([&] { link.Read(&byte, 1, got); });
    });
    link.Close();
    EXPECT_EQ(reader.get(), Code::GenericLinkError);

    link.Open(0);
    const Bytes block = bytesOf("abc");
    std::future<std::optional<int>> writer =
        std::async(std::launch::async, [&] { return thrownCode([&] { link.Write(block.data(), 3); }); });
    EXPECT_EQ(readBytes(link, 1), bytesOf("a"));  // the writer now waits for the rest to be taken
    link.Close();
    EXPECT_EQ(writer.get(), Code::GenericLinkError);

    link.Open(0);
    EXPECT_EQ(readBytes(link, 2), bytesOf("bc"));
    std::thread next([&] { link.Write(block.data(), 2); });
    EXPECT_EQ(readBytes(link, 2), bytesOf("ab"));
    next.join();
}

TEST_F(OccLinkTest, ASetTimeOutEndsWaitsForDataAndForTheAcknowledgement) {
    ManualTime time;
    struct Case {
        const char* what;
        bool reading;
        int code;
    };
    // The reader's time-out is WriteTimeout and the writer's ReadTimeout, as the programs
    // that report them expect.
    const Case cases[] = {{"a reader without a block", true, Code::WriteTimeout},
                          {"a writer without a reader", false, Code::ReadTimeout}};
    for (const Case& c : cases) {
        COccLink link(65, "FromConsoleLink");
        link.SetTimeout(30);
        EXPECT_EQ(link.GetTimeout(), 30000);
        std::uint64_t elapsed = 0;
        const std::optional<int> code = time.runWhileTimeMoves(
            [&] {
                std::uint8_t byte = 1;
                std::uint32_t got = 0;
                return thrownCode([&] { c.reading ? link.Read(&byte, 1, got) : link.Write(&byte, 1); });
            },
            elapsed, 250ms);
        EXPECT_EQ(code, c.code) << c.what;
        EXPECT_GE(elapsed, 30000u) << c.what;
    }
}

// An owner that serves the channel among other links sleeps until the writer's block arrives.
TEST_F(OccLinkTest, AWrittenBlockWakesTheOwnerWaitingForInput) {
    COccLink link(65, "FromConsoleLink");
    const auto wake = std::make_shared<korvane::platform::WakeSignal>();
    link.SetArrivalSignal(wake);
    link.WaitForInput(*wake, 0ms);  // nothing waits: returns at its time
    EXPECT_FALSE(wake->take());

    std::thread writer([&] { link.Write("abc", 3); });
    link.WaitForInput(*wake, korvane::platform::kForever);
    EXPECT_EQ(link.BytesAvailable(), 3);
    EXPECT_EQ(readBytes(link, 3), bytesOf("abc"));
    writer.join();

    link.SetArrivalSignal(nullptr);
    std::thread unwatched([&] { link.Write("d", 1); });
    EXPECT_EQ(readBytes(link, 1), bytesOf("d"));
    unwatched.join();
    EXPECT_FALSE(wake->take()) << "a channel no longer watched signals nothing";
}

// A writer that has many blocks to send need not wait for each: the next write waits instead.
TEST_F(OccLinkTest, ABlockWrittenAheadIsWaitedForByTheNextWriteNotByItsOwn) {
    COccLink link(65, "ToMixEngine");
    EXPECT_TRUE(link.IsWriteTaken());
    link.WriteAhead("abc", 3);  // no reader: returns all the same
    EXPECT_FALSE(link.IsWriteTaken());
    EXPECT_EQ(link.BytesAvailable(), 3);

    // The next write (either kind) waits for that block first, and writes nothing meanwhile.
    link.SetTimeout(0);
    EXPECT_EQ(thrownCode([&] { link.Write("x", 1); }), Code::ReadTimeout);
    EXPECT_EQ(readBytes(link, 3), bytesOf("abc"));
    EXPECT_TRUE(link.IsWriteTaken());

    link.WriteAhead("abc", 3);
    EXPECT_EQ(thrownCode([&] { link.WriteAhead("y", 1); }), Code::ReadTimeout);
    EXPECT_EQ(readBytes(link, 3), bytesOf("abc"));
    link.SetTimeout(-1);
    std::thread reader([&] {
        EXPECT_EQ(readBytes(link, 3), bytesOf("def"));
        EXPECT_EQ(readBytes(link, 2), bytesOf("gh"));
    });
    link.WriteAhead("def", 3);
    link.Write("gh", 2);  // returns once both blocks are taken
    reader.join();
    EXPECT_EQ(link.BytesAvailable(), 0);

    // An attach or a close forgets a block written ahead.
    link.WriteAhead("i", 1);
    link.Close();
    link.Open(0);
    EXPECT_TRUE(link.IsWriteTaken());
}

TEST_F(OccLinkTest, ReadAvailableTakesWhatIsLeftOfTheBlockWithoutWaitingForTheNext) {
    COccLink link(65, "FromConsoleLink");
    link.WriteAhead("abcdef", 6);
    std::uint8_t buffer[16] = {};
    std::uint32_t got = 0;
    link.ReadAvailable(buffer, 2, got);
    EXPECT_EQ(Bytes(buffer, buffer + got), bytesOf("ab"));
    EXPECT_FALSE(link.IsWriteTaken());
    link.ReadAvailable(buffer, sizeof buffer, got);
    EXPECT_EQ(Bytes(buffer, buffer + got), bytesOf("cdef"));
    EXPECT_TRUE(link.IsWriteTaken());
    // With nothing waiting it waits as Read does.
    link.SetTimeout(0);
    EXPECT_EQ(thrownCode([&] { link.ReadAvailable(buffer, sizeof buffer, got); }), Code::WriteTimeout);
    EXPECT_EQ(got, 0u);
    link.ReadAvailable(buffer, 0, got);
    EXPECT_EQ(got, 0u);
}

// A reader thread may wait for the next block while another thread still reads the channel: the
// wait takes nothing, and every way a read's wait ends ends it too.
TEST_F(OccLinkTest, WaitingForABlockTakesNothingAndEndsAsAReadsWaitWould) {
    using Wait = COccLink::BlockWait;
    {
        COccLink link(65, "FromConsoleLink");
        std::thread writer([&] { link.Write("abc", 3); });
        EXPECT_EQ(link.WaitForBlock(), Wait::Ready);
        EXPECT_EQ(readBytes(link, 1), bytesOf("a"));
        EXPECT_EQ(link.WaitForBlock(), Wait::Ready) << "a block partly taken is still there";
        EXPECT_EQ(readBytes(link, 2), bytesOf("bc"));
        writer.join();
    }
    {
        ManualTime time;
        COccLink link(65, "FromConsoleLink");
        link.SetTimeout(30);
        std::uint64_t elapsed = 0;
        EXPECT_EQ(time.runWhileTimeMoves([&] { return link.WaitForBlock(); }, elapsed, 250ms), Wait::TimedOut);
        EXPECT_GE(elapsed, 30000u);
    }
    struct Case {
        const char* what;
        void (*end)(COccLink&);
    };
    const Case cases[] = {
        {"abort", [](COccLink& link) { link.Abort(); }},
        {"close", [](COccLink& link) { link.Close(); }},
    };
    for (const Case& c : cases) {
        COccLink link(65, "FromConsoleLink");
        std::future<Wait> waiter = std::async(std::launch::async, [&] { return link.WaitForBlock(); });
        c.end(link);
        EXPECT_EQ(waiter.get(), Wait::Ended) << c.what;
        EXPECT_EQ(link.WaitForBlock(), Wait::Ended) << c.what << ", waited again";
    }
}
