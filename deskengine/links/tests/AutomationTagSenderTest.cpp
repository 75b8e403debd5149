#include "deskengine/links/AutomationTagSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/devices/SharedOcclink.h"
#include "common/devices/tests/ScriptedDevice.h"
#include "common/wire/AutomationTags.h"
#include "common/devices/KorvaneSocketAdaptor.h"
#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/GiveUp.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

// The record link, with every write kept apart: on shared memory each write is a block that
// MixEngine takes and acknowledges before the next.
class BlockDevice : public testsupport::ScriptedDevice {
public:
    BlockDevice() { m_bOpen = true; }
    void Write(const void* data, int length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        blocks.emplace_back(bytes, bytes + length);
    }
    std::vector<std::vector<std::uint8_t>> blocks;
};

TEST(AutomationTagSender, EveryTagGoesInOneWriteWithItsArguments) {
    struct Case {
        RecordTag tag;
        std::vector<TagArg> args;
    };
    const std::vector<Case> cases{
        {RecordTag::record_event, {5, 1, 0, -800, 1}},
        {RecordTag::record_to_end, {0, 1, 0, 0}},
        {RecordTag::record_startframe, {2}},
    };
    for (const Case& c : cases) {
        BlockDevice link;
        CAutomationTagSender sender(nullptr, &link);
        const ByteArray expected = AutomationTags::encode(AutomationTags::get(c.tag), std::span<const TagArg>(c.args));
        sender.SendEncoded(expected);
        ASSERT_EQ(link.blocks.size(), 1U) << static_cast<int>(c.tag);
        EXPECT_EQ(link.blocks[0], std::vector<std::uint8_t>(expected.span().begin(), expected.span().end()));
    }
}

// A memory channel's record link: blocks written ahead are kept with the kind of write, and
// the test says when MixEngine has taken the last one.
class ChannelDevice : public BlockDevice {
public:
    void WriteAhead(const void* data, int length) override {
        BlockDevice::Write(data, length);
        ahead.push_back(true);
        taken = false;
    }
    void Write(const void* data, int length) override {
        BlockDevice::Write(data, length);
        ahead.push_back(false);
    }
    bool IsWriteTaken() override { return taken; }
    bool taken = true;
    std::vector<bool> ahead;
};

std::vector<std::uint8_t> Event(int path) {
    const ByteArray bytes = AutomationTags::encode(RecordTag::record_event, {path, 0, 0, 100 + path, 0});
    return {bytes.span().begin(), bytes.span().end()};
}

void Send(CAutomationTagSender& sender, int path) {
    sender.SendEncoded(AutomationTags::encode(RecordTag::record_event, {path, 0, 0, 100 + path, 0}));
}

std::vector<std::uint8_t> Events(std::initializer_list<int> paths) {
    std::vector<std::uint8_t> bytes;
    for (int path : paths) {
        const std::vector<std::uint8_t> one = Event(path);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

TEST(AutomationTagSender, HeldTagsWaitWhileTheBlockBeforeIsUntakenAndThenGoTogetherInOrder) {
    ChannelDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    Send(sender, 1);  // nothing is waiting to be taken: it goes at once
    Send(sender, 2);
    Send(sender, 3);
    EXPECT_EQ(link.blocks.size(), 1U) << "two tags wait for MixEngine to take the first";
    link.taken = true;
    Send(sender, 4);  // the first was taken: what waits goes with this one
    Send(sender, 5);
    sender.Release();
    EXPECT_EQ(link.blocks, (std::vector<std::vector<std::uint8_t>>{Event(1), Events({2, 3, 4}), Event(5)}));
    EXPECT_EQ(link.ahead, (std::vector<bool>{true, true, true})) << "no held tag waited for its block to be taken";

    // Outside a hold every tag is its own write, which waits until MixEngine has taken it.
    link.taken = false;
    Send(sender, 6);
    EXPECT_EQ(link.blocks.back(), Event(6));
    EXPECT_FALSE(link.ahead.back());
}

TEST(AutomationTagSender, FlushSendsWhatWaitsAndHoldsNestUntilTheOutermostRelease) {
    ChannelDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    sender.Hold();
    Send(sender, 1);
    Send(sender, 2);
    sender.Flush();
    EXPECT_EQ(link.blocks.size(), 2U);
    Send(sender, 3);
    sender.Release();
    EXPECT_EQ(link.blocks.size(), 2U) << "the outer hold goes on";
    Send(sender, 4);
    sender.Release();
    EXPECT_EQ(link.blocks, (std::vector<std::vector<std::uint8_t>>{Event(1), Event(2), Events({3, 4})}));
    sender.Release();  // a release without a hold sends nothing and breaks nothing
    EXPECT_EQ(link.blocks.size(), 3U);
}

TEST(AutomationTagSender, AHoldNeverGathersMoreThanItsLimit) {
    ChannelDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    Send(sender, 0);
    const std::size_t tagBytes = Event(0).size();
    const std::size_t fit = CAutomationTagSender::kMaxWaitingBytes / tagBytes;
    for (std::size_t i = 0; i <= fit; ++i) Send(sender, 1);
    ASSERT_EQ(link.blocks.size(), 2U);
    EXPECT_EQ(link.blocks[1].size(), fit * tagBytes);
    // A message as large as the limit does not wait at all.
    const std::vector<std::uint8_t> block(CAutomationTagSender::kMaxWaitingBytes);
    sender.SendEncoded(AutomationTags::encode(RecordTag::autom_generic_command,
                                              {9, 1, static_cast<std::int32_t>(block.size()), std::span<const std::uint8_t>(block)}));
    ASSERT_EQ(link.blocks.size(), 4U);
    EXPECT_EQ(link.blocks[2], Event(1)) << "what waited goes first";
    EXPECT_FALSE(link.ahead[3]);
    sender.Release();
}

TEST(AutomationTagSender, TagsWaitingWhenTheLinkGoesAreDropped) {
    ChannelDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    Send(sender, 1);
    Send(sender, 2);
    link.Close();
    sender.Release();
    link.Open(0);
    link.taken = true;
    sender.Hold();
    Send(sender, 3);
    sender.Release();
    EXPECT_EQ(link.blocks, (std::vector<std::vector<std::uint8_t>>{Event(1), Event(3)}));
}

TEST(AutomationTagSender, OnALinkThatWritesWithoutWaitingEveryHeldTagGoesAtOnce) {
    BlockDevice link;
    CAutomationTagSender sender(nullptr, &link);
    sender.Hold();
    for (int path = 0; path < 3; ++path) Send(sender, path);
    EXPECT_EQ(link.blocks, (std::vector<std::vector<std::uint8_t>>{Event(0), Event(1), Event(2)}));
    sender.Release();
    EXPECT_EQ(link.blocks.size(), 3U);
}

// Over TCP the engine's record link is the one connection to MixEngine, which here is a
// listener on the automation port and the connection it accepted, read only when the test says.
using namespace std::chrono_literals;
using platform::TcpServer;
using platform::TcpSocket;

constexpr int kAutomationPort = 6050;
constexpr std::chrono::milliseconds kPeerTime{10000};
constexpr auto kWait = 20s;
constexpr const char* kWriterName = "AutoTagWrite";

class MixEngineOverTcp {
public:
    MixEngineOverTcp() {
        if (m_Server.listen(kAutomationPort) != TcpServer::ListenStatus::Listening)
            testkit::giveUp("MixEngine's end cannot listen");
        Connect();
    }
    // The engine's link connects (anew) and MixEngine's end takes the connection.
    void Connect() {
        link.Connect(kAutomationPort, CKorvaneSocketAdaptor::kLocalHost);
        if (!link.IsOpen()) testkit::giveUp("the record link cannot connect");
        TcpServer::AcceptResult accepted = m_Server.accept(kWait);
        if (accepted.status != TcpServer::AcceptStatus::Accepted) testkit::giveUp("MixEngine's end accepts nothing");
        peer = std::move(accepted.socket);
    }

    CKorvaneSocketAdaptor link;
    std::unique_ptr<TcpSocket> peer;

private:
    TcpServer m_Server;
};

// Whether the sender's writer waits for MixEngine to make room (its idle wait is not a poll).
bool WriterWaitsOnMixEngine() {
    const auto threads = testkit::threadsNamed(kWriterName);
    return threads.size() == 1 && testkit::isBlockedInPoll(threads.front());
}

// A tag with a block of its own (a generic command), every byte telling the tag and its place.
ByteArray Command(int i) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(1 + (i * 37) % 2000));
    for (std::size_t k = 0; k < block.size(); ++k) block[k] = static_cast<std::uint8_t>(i * 7 + k);
    return AutomationTags::encode(RecordTag::autom_generic_command,
                                  {9, 1, static_cast<std::int32_t>(block.size()), std::span<const std::uint8_t>(block)});
}

// Sends tags until the connection's buffers are full and the writer waits on MixEngine, then as
// many again: every one returned without waiting. What MixEngine is to read goes to expected.
void FillUntilTheWriterWaits(CAutomationTagSender& sender, std::vector<std::uint8_t>& expected) {
    int sent = 0;
    const auto one = [&] {
        const ByteArray message = Command(sent++);
        sender.SendEncoded(message);
        expected.insert(expected.end(), message.span().begin(), message.span().end());
    };
    const bool waits = testkit::eventually([&] {
        if (WriterWaitsOnMixEngine()) return true;
        for (int i = 0; i < 100; ++i) one();
        return false;
    });
    if (!waits) testkit::giveUp("the sender's writer never waited on MixEngine");
    for (int i = sent; i > 0; --i) one();
}

TEST(AutomationTagSender, OverTcpAMixEngineThatStopsReadingHoldsUpNoPassAndGetsEveryTagInOrderOnceItReads) {
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    MixEngineOverTcp mixEngine;
    CAutomationTagSender sender(nullptr, &mixEngine.link, kPeerTime);
    std::vector<std::uint8_t> expected;
    // A pass's tags, held, and more outside the hold: far more than the connection holds while
    // MixEngine reads nothing, and every send returns at once (one that waited on MixEngine would
    // hang here: the link's own write waits without limit).
    testkit::CallOnThread<void> loop([&] {
        sender.Hold();
        FillUntilTheWriterWaits(sender, expected);
        sender.Release();
        FillUntilTheWriterWaits(sender, expected);
    });
    ASSERT_TRUE(loop.endsWithin());
    loop.result();

    std::vector<std::uint8_t> received(expected.size());
    ASSERT_TRUE(mixEngine.peer->readExact(received, kWait).ok());
    EXPECT_TRUE(received == expected) << "every tag, whole and in the order sent";
}

TEST(AutomationTagSender, OverTcpAMixEngineThatTakesNothingForThePeerTimeIsDroppedAndALinkConnectedAnewCarriesTags) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite{testkit::ScopedSuite::Ports::Leased};
    testkit::DebugCapture capture;
    MixEngineOverTcp mixEngine;
    CAutomationTagSender sender(nullptr, &mixEngine.link, kPeerTime);
    std::vector<std::uint8_t> expected;
    FillUntilTheWriterWaits(sender, expected);
    // The engine's reader of the replay tags reads the same connection.
    testkit::CallOnThread<int> reader([&] {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        try {
            mixEngine.link.Read(&byte, 1, got);
        } catch (const CGenericCommunicationsDeviceError& error) {
            return error.GetErrorCode();
        }
        return -1;
    });
    reader.waitUntilBlocked();

    time.clock().advance(kPeerTime - 1ms);
    ASSERT_TRUE(testkit::eventually(WriterWaitsOnMixEngine));
    Send(sender, 1);  // MixEngine still has a millisecond: the tag is queued
    EXPECT_FALSE(reader.endsWithin(0ms));

    time.clock().advance(2ms);
    // The writer closes the connection: the reader's read ends as when MixEngine goes, and the
    // next tag fails as a failed write does, which the engine takes for the link's loss.
    ASSERT_TRUE(reader.endsWithin());
    EXPECT_EQ(reader.result(), CGenericCommunicationsDeviceError::SocketClosedError);
    const auto texts = capture.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find(std::string(kWriterName) + ": the peer took nothing for 10000 ms: dropped") != t.npos;
    }));
    try {
        Send(sender, 2);
        ADD_FAILURE() << "a tag after the drop was taken";
    } catch (const CGenericCommunicationsDeviceError& error) {
        EXPECT_EQ(error.GetErrorCode(), CGenericCommunicationsDeviceError::GenericLinkError);
    }
    std::vector<std::uint8_t> sink(1 << 20);
    for (;;) {
        const TcpSocket::Result got = mixEngine.peer->read(sink, kWait);
        if (got.ok()) continue;
        EXPECT_TRUE(got.status == TcpSocket::Status::PeerClosed || got.status == TcpSocket::Status::Reset)
            << "MixEngine sees the connection end";
        break;
    }

    // The engine closes the lost link and attaches again: the new connection has a writer of its own.
    mixEngine.link.Close();
    mixEngine.Connect();
    Send(sender, 3);
    std::vector<std::uint8_t> received(Event(3).size());
    ASSERT_TRUE(mixEngine.peer->readExact(received, kWait).ok());
    EXPECT_EQ(received, Event(3));
}

// On shared memory the engine's record link is the server end of a channel; MixEngine's end is
// the client, in this process, attached and read only when the test says.
class MixEngineOverChannel {
public:
    explicit MixEngineOverChannel(const std::string& name)
        : link(true, COccLink::kDefaultSize, name), peer(false, COccLink::kDefaultSize, name) {
        link.SetTimeout(static_cast<int>(kPeerTime.count() / 1000));
        Attach();
    }
    // Both ends attach (anew).
    void Attach() {
        std::thread serving([this] { link.Open(1); });
        peer.Open(1);
        serving.join();
        if (!link.IsOpen() || !peer.IsOpen()) testkit::giveUp("the record channel does not attach");
    }
    std::vector<std::uint8_t> Take(std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        std::uint32_t got = 0;
        peer.Read(bytes.data(), static_cast<std::uint32_t>(count), got);
        return bytes;
    }

    CSharedOcclink link;
    CSharedOcclink peer;
};

// Sends tags, held as a pass's are and outside a hold, far more than the channel holds, while
// MixEngine reads nothing; every send returns without waiting (the test's clock stands, so a send
// that waited for MixEngine would never return). What MixEngine is to read goes to expected.
void SendWhileMixEngineReadsNothing(CAutomationTagSender& sender, std::vector<std::uint8_t>& expected) {
    testkit::CallOnThread<void> loop([&] {
        int sent = 0;
        const auto some = [&](int count) {
            for (int i = 0; i < count; ++i) {
                const ByteArray message = Command(sent++);
                sender.SendEncoded(message);
                expected.insert(expected.end(), message.span().begin(), message.span().end());
            }
        };
        sender.Hold();
        some(150);
        sender.Release();
        some(150);
    });
    ASSERT_TRUE(loop.endsWithin());
    loop.result();
    ASSERT_GT(expected.size(), COccLink::kDefaultSize * 2U);
}

// The sender's writer waits for MixEngine to take a block it wrote.
bool WriterWaitsForTheBlock(MixEngineOverChannel& mixEngine) {
    const auto threads = testkit::threadsNamed(kWriterName);
    return mixEngine.peer.BytesAvailable() > 0 && threads.size() == 1 && testkit::isBlockedInWait(threads.front());
}

TEST(AutomationTagSender, OnSharedMemoryAMixEngineThatStopsReadingHoldsUpNoPassAndGetsEveryTagInOrderOnceItReads) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite;
    MixEngineOverChannel mixEngine("RECORD_LINK");
    CAutomationTagSender sender(nullptr, &mixEngine.link, kPeerTime);
    std::vector<std::uint8_t> expected;
    SendWhileMixEngineReadsNothing(sender, expected);
    EXPECT_TRUE(mixEngine.Take(expected.size()) == expected) << "every tag, whole and in the order sent";
    EXPECT_TRUE(testkit::eventually([&] { return !WriterWaitsForTheBlock(mixEngine); }));
    EXPECT_EQ(mixEngine.peer.BytesAvailable(), 0);
}

TEST(AutomationTagSender, OnSharedMemoryAMixEngineThatTakesNothingForTheLinksTimeIsDroppedAndTheChannelAttachedAnewGetsNoStaleBytes) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite;
    testkit::DebugCapture capture;
    MixEngineOverChannel mixEngine("RECORD_LINK");
    CAutomationTagSender sender(nullptr, &mixEngine.link, kPeerTime);
    std::vector<std::uint8_t> expected;
    SendWhileMixEngineReadsNothing(sender, expected);
    ASSERT_TRUE(testkit::eventually([&] { return WriterWaitsForTheBlock(mixEngine); }));

    time.clock().advance(kPeerTime - 1ms);
    Send(sender, 1);  // MixEngine still has a millisecond: the tag is queued
    EXPECT_TRUE(mixEngine.link.IsOpen());

    time.clock().advance(2ms);
    // The writer closes the channel, as the engine's loop sees a lost link, and the next tag
    // fails as a failed write does, which the engine takes for the link's loss.
    ASSERT_TRUE(testkit::eventually([&] { return !mixEngine.link.IsOpen(); }));
    const auto texts = capture.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find(std::string(kWriterName) + ": the peer took nothing for 10000 ms: dropped") != t.npos;
    }));
    mixEngine.peer.Close();
    mixEngine.Attach();
    // What waited for the session that went is gone: the new one gets only its own tags.
    Send(sender, 2);
    EXPECT_EQ(mixEngine.Take(Event(2).size()), Event(2));
    EXPECT_TRUE(testkit::eventually([&] { return !WriterWaitsForTheBlock(mixEngine); }));
    EXPECT_EQ(mixEngine.peer.BytesAvailable(), 0) << "no byte of the session before";
}

TEST(AutomationTagSender, OnSharedMemoryAMixEngineThatAttachesAnewWhileTagsWaitGetsNoneOfThem) {
    testkit::ManualTime time;
    testkit::ScopedSuite suite;
    MixEngineOverChannel mixEngine("RECORD_LINK");
    CAutomationTagSender sender(nullptr, &mixEngine.link, kPeerTime);
    std::vector<std::uint8_t> expected;
    SendWhileMixEngineReadsNothing(sender, expected);
    ASSERT_TRUE(testkit::eventually([&] { return WriterWaitsForTheBlock(mixEngine); }));
    // MixEngine ends its session and comes back (the engine closes its end of a session that
    // ended and attaches again) while most of the tags still wait.
    mixEngine.peer.Close();
    ASSERT_TRUE(testkit::eventually([&] { return !mixEngine.link.IsOpen(); }));
    mixEngine.Attach();
    Send(sender, 3);
    EXPECT_EQ(mixEngine.Take(Event(3).size()), Event(3)) << "the new session's first bytes are its own";
    EXPECT_TRUE(testkit::eventually([&] { return !WriterWaitsForTheBlock(mixEngine); }));
    EXPECT_EQ(mixEngine.peer.BytesAvailable(), 0);
}

}  // namespace
}  // namespace korvane
