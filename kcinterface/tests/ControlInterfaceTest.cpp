// The control interface against the plug-in host double: the desk usage first on every
// connection, each console operation as the host reads it, the host's blocks in order, the
// connection retried until the host is there and again after it went; the data block's growth
// and the frame splitter's refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kcinterface/Com.h"
#include "kcinterface/ComConnection.h"
#include "kcinterface/PluginFrame.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/pluginhost/PluginHostDouble.h"

namespace {

using namespace std::chrono_literals;
using korvane::testkit::eventually;
using korvane::testkit::ManualTime;
using korvane::testkit::PluginHostDouble;
using korvane::testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

// Disconnects and waits until the connection's threads have ended, then disconnects again, which
// joins them: nothing of a test's connection outlives its suite or its clock.
void EndConnection() {
    KCP::com::disconnect();
    EXPECT_TRUE(eventually([] {
        return korvane::testkit::threadsNamed("KCInterface").empty() &&
               korvane::testkit::threadsNamed(KCP::ComConnection::kWriterName).empty();
    }));
    KCP::com::disconnect();
}

class ControlInterfaceTest : public ::testing::Test {
protected:
    ~ControlInterfaceTest() override { EndConnection(); }
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
};

// The host's time for what waits stands still unless the test moves the clock.
class StalledHostTest : public ::testing::Test {
protected:
    ~StalledHostTest() override { EndConnection(); }
    ManualTime m_Time;
    ScopedSuite m_Suite{ScopedSuite::Ports::Leased};
};

// Command 11 (a text) with 4000 bytes telling its number: a frame of 4016 bytes.
bool SendNumbered(std::uint32_t number) {
    Bytes text(4000, static_cast<std::uint8_t>(number));
    std::memcpy(text.data(), &number, 4);
    DataQ data;
    data.Append(text.data(), static_cast<std::uint32_t>(text.size()));
    return KCP::com::setKorCommand(KCP::kText, -2, data);
}

// The numbers of the numbered texts the host read, in the order read; -1 for one that is not
// whole.
std::vector<std::int64_t> NumbersRead(const PluginHostDouble& host) {
    std::vector<std::int64_t> numbers;
    for (const auto& m : host.ReceivedMessages()) {
        if (m.code != KCP::PluginFrame::kCommandData) continue;
        std::uint32_t n = 0;
        if (m.data.size() == 4000) std::memcpy(&n, m.data.data(), 4);
        numbers.push_back(m.data.size() == 4000 ? std::int64_t{n} : -1);
    }
    return numbers;
}

bool WriterWaitsOnTheHost() {
    const auto threads = korvane::testkit::threadsNamed(KCP::ComConnection::kWriterName);
    return threads.size() == 1 && korvane::testkit::isBlockedInPoll(threads.front());
}

// Connects to the host, which then stops reading, and sends numbered texts until the
// connection's buffers are full and the writer waits on the host; sent is how many went.
void ConnectAndFill(PluginHostDouble& host, std::uint32_t& sent) {
    KCP::com::connect("127.0.0.1");
    ASSERT_TRUE(eventually([&] { return KCP::com::isConnected() && host.ReceivedCount() == 1; })) << "the desk usage";
    host.HoldReading(true);
    ASSERT_TRUE(eventually([&] {
        if (WriterWaitsOnTheHost()) return true;
        EXPECT_TRUE(SendNumbered(sent)) << sent;
        ++sent;
        return false;
    }));
}

KCP::DeskUsage SampleUsage() {
    KCP::DeskUsage u;
    u.channelCount = 16;
    u.stripChannels = {0xFF00, 0};
    u.dynamicsBanks = 0x02;
    u.eqBanks = 0x01;
    u.eq4BandBanks = 0x80;
    u.version = 3.5;
    u.build = 51;
    return u;
}

TEST(DeskUsageTest, TheRecordIsLaidOutByOffset) {
    const auto bytes = SampleUsage().Encode();
    const Bytes expected{0, 0, 0, 0, 16, 0, 0, 0,                 // reserved, channel count
                         0x00, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // the 65-bit strip set
                         0x02, 0x01, 0x80, 0, 0, 0, 0, 0,          // dynamics, EQ, EQ 4 Band banks, padding
                         0, 0, 0, 0, 0, 0, 0x0C, 0x40,             // 3.5
                         51, 0, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
}

TEST_F(ControlInterfaceTest, TheHostReadsTheDeskUsageFirstThenEveryOperation) {
    PluginHostDouble host(KCP::kHostPort);
    KCP::com::setDeskUsage(SampleUsage());
    KCP::com::connect("127.0.0.1");
    ASSERT_TRUE(eventually([] { return KCP::com::isConnected(); }));

    DataQ names;
    names.Append("Mix A", 6);
    EXPECT_TRUE(KCP::com::setKorCommand(KCP::kSetupName, -2, names));
    EXPECT_TRUE(KCP::com::setKorCommand(KCP::kChannelRefreshed, 5, 0));
    EXPECT_TRUE(KCP::com::setParameter(64, static_cast<KorControls>(90), 0.25f));
    EXPECT_TRUE(KCP::com::setParameterTouch(3, static_cast<KorControls>(36), true));
    EXPECT_TRUE(KCP::com::setKnobMoves(-1, 8, -3));
    ASSERT_TRUE(eventually([&] { return host.ReceivedCount() == 6; }));

    const auto got = host.ReceivedMessages();
    const auto usage = SampleUsage().Encode();
    EXPECT_EQ(got[0].code, KCP::PluginFrame::kDeskUsage);
    EXPECT_EQ(got[0].data, Bytes(usage.begin(), usage.end()));
    EXPECT_EQ(got[1].describe(), "command 0 -2 4d 69 78 20 41 00");
    EXPECT_EQ(got[2].describe(), "command 10 5 value 0");
    EXPECT_EQ(got[3].describe(), "parameter 64 90 0.25");
    EXPECT_EQ(got[4].describe(), "touch 3 36 1");
    EXPECT_EQ(got[5].describe(), "knob -1 8 -3");
}

TEST_F(ControlInterfaceTest, TheHostsBlocksArriveInOrderWhole) {
    PluginHostDouble host(KCP::kHostPort);
    KCP::com::connect("127.0.0.1");
    ASSERT_TRUE(eventually([&] { return KCP::com::isConnected() && host.Connected(); }));
    ASSERT_TRUE(host.SendValue(10, 36, 0.5f));
    ASSERT_TRUE(host.SendCommand(-2, 16, 2, Bytes{'h', 'i', 0}));

    std::vector<Bytes> blocks;
    ASSERT_TRUE(eventually([&] {
        std::shared_ptr<CommsBlock> block;
        while (KCP::com::getData(block)) blocks.emplace_back(block->Payload().begin(), block->Payload().end());
        return blocks.size() == 2;
    }));
    float half = 0.5f;
    Bytes value{0, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 36, 0, 0, 0};
    value.insert(value.end(), reinterpret_cast<std::uint8_t*>(&half), reinterpret_cast<std::uint8_t*>(&half) + 4);
    EXPECT_EQ(blocks[0], value);
    EXPECT_EQ(blocks[1], (Bytes{3, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 16, 0, 0, 0, 2, 0, 0, 0, 'h', 'i', 0}));
    std::shared_ptr<CommsBlock> none;
    EXPECT_FALSE(KCP::com::getData(none));
}

TEST_F(ControlInterfaceTest, AHostThatComesLateOrComesBackIsReachedAgain) {
    KCP::com::setDeskUsage(SampleUsage());
    KCP::com::connect("127.0.0.1");
    EXPECT_FALSE(KCP::com::isConnected());
    auto host = std::make_unique<PluginHostDouble>(KCP::kHostPort);
    ASSERT_TRUE(eventually([&] { return KCP::com::isConnected() && host->Connected(); }))
        << "the host started after the connect";
    // The desk usage read before the connection is cut: a cut while it is still on the way loses it.
    ASSERT_TRUE(eventually([&] { return host->ReceivedCount() >= 1; })) << "the desk usage";
    host->DropConnection();
    ASSERT_TRUE(eventually([] { return !KCP::com::isConnected(); })) << "the host went";
    EXPECT_FALSE(KCP::com::setParameter(1, static_cast<KorControls>(36), 1.0f)) << "nothing goes out meanwhile";
    ASSERT_TRUE(eventually([&] { return KCP::com::isConnected() && host->ConnectionCount() >= 2; }));
    ASSERT_TRUE(eventually([&] { return host->ReceivedCount() >= 2; }));
    EXPECT_EQ(host->ReceivedMessages()[1].code, KCP::PluginFrame::kDeskUsage) << "the desk usage again";
    KCP::com::disconnect();
    EXPECT_FALSE(KCP::com::isConnected());
    EXPECT_TRUE(eventually([&] { return !host->Connected(); }));
}

TEST_F(ControlInterfaceTest, AnAddressThatDoesNotFitIsNotReached) {
    PluginHostDouble host(KCP::kHostPort);
    const std::string longName(32, '1');
    KCP::com::connect(longName.c_str());
    EXPECT_FALSE(KCP::com::isConnected());
    EXPECT_EQ(host.ConnectionCount(), 0);
}

TEST_F(StalledHostTest, AHostThatStopsReadingHoldsUpNoSendAndGetsEveryFrameWholeOnceItReads) {
    PluginHostDouble host(KCP::kHostPort);
    // Until the connection's buffers are full and the writer waits on the host, then as many
    // again: every send returns at once with its frame queued (a send that wrote itself would
    // wait the host's time here, and then fail).
    std::uint32_t sent = 0;
    ASSERT_NO_FATAL_FAILURE(ConnectAndFill(host, sent));
    const std::uint32_t filled = sent;
    for (; sent < 2 * filled; ++sent) ASSERT_TRUE(SendNumbered(sent)) << sent;
    EXPECT_TRUE(KCP::com::isConnected());

    host.HoldReading(false);
    ASSERT_TRUE(eventually([&] { return NumbersRead(host).size() == sent; }));
    std::vector<std::int64_t> expected(sent);
    for (std::uint32_t i = 0; i < sent; ++i) expected[i] = i;
    EXPECT_EQ(NumbersRead(host), expected) << "every frame whole, in order";
    EXPECT_EQ(host.ConnectionCount(), 1);
}

TEST_F(StalledHostTest, AHostThatTakesNothingForItsTimeIsDroppedAndReachedAgainWithNoFrameCut) {
    PluginHostDouble host(KCP::kHostPort);
    std::uint32_t sent = 0;
    ASSERT_NO_FATAL_FAILURE(ConnectAndFill(host, sent));

    m_Time.clock().advance(std::chrono::milliseconds(KCP::ComConnection::kWriteTimeoutMs + 1));
    ASSERT_TRUE(eventually([] { return !KCP::com::isConnected(); })) << "the host is dropped";
    EXPECT_FALSE(SendNumbered(sent)) << "nothing is queued for a host that was dropped";
    host.HoldReading(false);
    // The host reads what reached it before the end: a frame cut off by the end is the last
    // thing on that connection, never followed by another.
    ASSERT_TRUE(eventually([&] { return !host.Connected(); }));
    const auto before = NumbersRead(host);
    for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(before[i], static_cast<std::int64_t>(i));

    // The retry's pause, on the clock: moved on until the host is reached again, whenever the
    // connection's thread begins that pause.
    ASSERT_TRUE(eventually([&] {
        m_Time.clock().advance(std::chrono::milliseconds(KCP::ComConnection::kRetryMs / 5));
        const auto got = host.ReceivedMessages();
        return KCP::com::isConnected() && host.ConnectionCount() == 2 && !got.empty() &&
               got.back().code == KCP::PluginFrame::kDeskUsage;
    })) << "the desk usage first again";
    const std::size_t usageAt = host.ReceivedCount();
    ASSERT_TRUE(SendNumbered(1000));
    ASSERT_TRUE(eventually([&] { return host.ReceivedCount() == usageAt + 1; }));
    EXPECT_EQ(NumbersRead(host).back(), 1000);
}

TEST_F(StalledHostTest, ADisconnectWaitsNeitherOnTheHostNorOnTheConnectionsThread) {
    PluginHostDouble host(KCP::kHostPort);
    std::uint32_t sent = 0;
    ASSERT_NO_FATAL_FAILURE(ConnectAndFill(host, sent));
    korvane::testkit::CallOnThread<bool> ending([] {
        KCP::com::disconnect();
        return true;
    });
    EXPECT_TRUE(ending.endsWithin()) << "the clock stands: only a wait on the host's time would hold it";
    EXPECT_FALSE(KCP::com::isConnected());
    EXPECT_TRUE(eventually([] {
        return korvane::testkit::threadsNamed("KCInterface").empty() &&
               korvane::testkit::threadsNamed(KCP::ComConnection::kWriterName).empty();
    })) << "the connection's threads end by themselves";
    host.HoldReading(false);
    EXPECT_TRUE(eventually([&] { return !host.Connected(); }));
}

TEST(DataQTest, TheBufferGrowsInWholeBlocksAndReadsStopAtTheEnd) {
    struct Case {
        std::uint32_t first, second, capacity, free;
    };
    // 256 bytes at first; a count beyond the free space grows by count + 128 - count % 128.
    const Case cases[] = {{100, 100, 256, 56}, {200, 100, 384, 84}, {256, 0, 256, 0}, {0, 300, 256 + 300 + 84, 340}};
    for (const Case& c : cases) {
        DataQ q;
        const Bytes bytes(c.first + c.second, 7);
        q.Append(bytes.data(), c.first);
        q.Append(bytes.data(), c.second);
        EXPECT_EQ(q.Capacity(), c.capacity) << c.first << " + " << c.second;
        EXPECT_EQ(q.FreeSpace(), c.free) << c.first << " + " << c.second;
        EXPECT_EQ(q.Bytes().size(), c.first + c.second);
    }
    DataQ q;
    q.AppendValue<std::uint32_t>(9);
    std::uint32_t v = 0;
    std::uint16_t w = 0;
    EXPECT_TRUE(q.ReadValue(v));
    EXPECT_EQ(v, 9u);
    EXPECT_FALSE(q.ReadValue(w)) << "nothing left";
    EXPECT_EQ(q.ReadPosition(), 4u);
}

TEST(PluginFrameTest, TheSplitterWaitsForWholeBodiesAndRefusesLengthsNoPeerSends) {
    KCP::PluginFrame::Splitter s;
    const auto frame = KCP::PluginFrame::Frame(Bytes{1, 2, 3});
    s.Feed(std::span(frame).first(5));
    EXPECT_FALSE(s.Next()) << "two bytes of the body missing";
    s.Feed(std::span(frame).subspan(5));
    EXPECT_EQ(s.Next(), (Bytes{1, 2, 3}));
    for (const std::uint32_t length : {0u, KCP::PluginFrame::kMaxBody + 1}) {
        KCP::PluginFrame::Splitter broken;
        Bytes bad(4 + 8, 0);
        std::memcpy(bad.data(), &length, 4);
        broken.Feed(bad);
        EXPECT_FALSE(broken.Next()) << length;
        EXPECT_TRUE(broken.IsBroken()) << length;
        broken.Feed(KCP::PluginFrame::Frame(Bytes{1}));
        EXPECT_FALSE(broken.Next()) << "nothing after a broken length";
    }
}

}  // namespace
