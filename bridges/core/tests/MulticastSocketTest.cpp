/*
 * Exercises CMulticastSocket with datagrams exchanged with a DawSimulator on the same channel, and
 * in the flood test by handing datagrams straight to OnDatagram. Received messages become records
 * in a queue, which the tests drain through Records. Arrival is asynchronous, so the network tests
 * wait with eventually and gather records over several takes before they compare.
 */
#include "bridges/core/MulticastSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/net/UdpMulticastSocket.h"
#include "platform/system/LinuxSettings.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/daw/DawSimulator.h"
#include "testkit/daw/HuiMessages.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testkit::DawSimulator;
using testkit::eventually;
using testkit::HuiMessages;

constexpr int kChannel = 3;

Bytes Of(const ByteArray& bytes) { return {bytes.data(), bytes.data() + bytes.size()}; }

// Taking the records empties the socket's queue, so a caller that waits for several must keep what
// each call returned.
std::vector<Bytes> Records(CMulticastSocket& socket) {
    std::vector<Bytes> records;
    for (const ByteArray& record : socket.TakeRecords()) records.push_back(Of(record));
    return records;
}

// The suite is a member, so it is set up before a test body runs and outlives the sockets and
// simulators declared there.
class MulticastSocketTest : public testing::Test {
protected:
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
};

TEST_F(MulticastSocketTest, QueuesEachMessageOfADatagramAsARecordAndSignalsEach) {
    CMulticastSocket socket;
    ASSERT_TRUE(socket.Open(NetMidiDatagram::PortForChannel(kChannel)));
    DawSimulator daw(kChannel);
    daw.sendTogether({ByteArray{0xB0, 0x0C, 0x02}, ByteArray{0xB0, 0x2C, 0x43}});
    // The event may be signalled for the first message before the second is queued, so the wait
    // alone does not prove that both are there; the loop below gathers until it has two.
    ASSERT_TRUE(socket.GetDataReadyEvent().wait(testkit::kEventuallyWithin));
    std::vector<Bytes> records;
    ASSERT_TRUE(eventually([&] {
        for (Bytes& record : Records(socket)) records.push_back(std::move(record));
        return records.size() >= 2;
    }));
    // The leading 3 is the length of the message and not the channel, which happens to be 3 too:
    // the 13-byte text in a later test gets a record that starts with 13.
    EXPECT_EQ(records, (std::vector<Bytes>{{3, 0xB0, 0x0C, 0x02}, {3, 0xB0, 0x2C, 0x43}}));
    EXPECT_EQ(socket.m_nPingCount.load(), 0);
}

// Anyone on the group can fill the receive queue: past its bound a message is dropped and
// counted, the flood logged once, and every message queued before it stays, in order.
TEST_F(MulticastSocketTest, AFloodPastTheQueueBoundIsCountedAndLoggedOnceAndLosesNothingQueued) {
    testkit::EventLogCapture log;
    // The socket is never opened here: OnDatagram runs on the test's own thread, so neither timing
    // nor network loss can change the counts.
    CMulticastSocket socket;
    constexpr std::size_t kOver = 40;
    for (std::size_t i = 0; i < CMulticastSocket::kMaxQueuedRecords + kOver; ++i) {
        // The mask keeps the data byte within 0 to 127, so the value repeats every 128 messages:
        // number 130 carries 2. The order check below applies the same mask.
        const ByteArray message{0xB0, 0x0C, static_cast<std::uint8_t>(i & 0x7F)};
        socket.OnDatagram(message.span());
    }
    EXPECT_EQ(socket.GetRecordsDropped(), kOver);
    // All 40 refusals follow one another without room in between, so they make one spell and one
    // log entry.
    EXPECT_EQ(socket.GetOverflowSpells(), 1u);
    std::size_t logged = 0;
    for (const auto& entry : log.entries()) logged += entry.text.find("network MIDI receive queue") != std::string::npos;
    EXPECT_EQ(logged, 1u);
    const std::vector<Bytes> records = Records(socket);
    ASSERT_EQ(records.size(), CMulticastSocket::kMaxQueuedRecords);
    bool inOrder = true;
    for (std::size_t i = 0; i < records.size(); ++i)
        inOrder = inOrder && records[i] == Bytes{3, 0xB0, 0x0C, static_cast<std::uint8_t>(i & 0x7F)};
    EXPECT_TRUE(inOrder);
    // Records has emptied the queue, so this message is admitted and the drop count stays at 40.
    socket.OnDatagram(ByteArray{0xB0, 0x2C, 0x43}.span());
    EXPECT_EQ(Records(socket), (std::vector<Bytes>{{3, 0xB0, 0x2C, 0x43}})) << "taken from: room again";
    EXPECT_EQ(socket.GetRecordsDropped(), kOver);
}

TEST_F(MulticastSocketTest, AnswersThePingToTheGroupAndCountsIt) {
    CMulticastSocket socket;
    ASSERT_TRUE(socket.Open(NetMidiDatagram::PortForChannel(kChannel)));
    DawSimulator daw(kChannel);
    daw.ping();
    const Bytes answer(NetMidiDatagram::kPingAnswer.begin(), NetMidiDatagram::kPingAnswer.end());
    ASSERT_TRUE(daw.waitForBytes(answer, testkit::kEventuallyWithin));
    // The simulator can see the answer before the count is visible to this thread, so the count is
    // waited for as well.
    EXPECT_TRUE(eventually([&] { return socket.m_nPingCount.load() == 1; }));
    EXPECT_TRUE(socket.TakeRecords().empty());
}

TEST_F(MulticastSocketTest, ItsOwnDatagramsNeverComeBackButAnotherSurfacesDo) {
    CMulticastSocket socket;
    CMulticastSocket otherSurface;
    ASSERT_TRUE(socket.Open(NetMidiDatagram::PortForChannel(kChannel)));
    ASSERT_TRUE(otherSurface.Open(NetMidiDatagram::PortForChannel(kChannel)));
    DawSimulator daw(kChannel);
    // A fader move of our own, which would otherwise decode as the DAW's.
    ASSERT_TRUE(socket.Send(Of(HuiMessages::fader(0, 0x1234))));
    ASSERT_TRUE(daw.waitForBytes(Of(HuiMessages::fader(0, 0x1234)), testkit::kEventuallyWithin));
    // Waiting until our own datagram has come back and been dropped makes the later check
    // meaningful: the fader move can no longer arrive late and add a record.
    ASSERT_TRUE(eventually([&] { return socket.GetOwnDatagramsDropped() == 1; }));
    ASSERT_TRUE(otherSurface.Send(NetMidiDatagram::kPingAnswer));
    std::vector<Bytes> records;
    ASSERT_TRUE(eventually([&] {
        for (Bytes& record : Records(socket)) records.push_back(std::move(record));
        return !records.empty();
    }));
    // The ping answer of another surface is queued like an ordinary message; only a datagram the
    // socket sent itself is dropped.
    EXPECT_EQ(records, (std::vector<Bytes>{{3, 0x90, 0x00, 0x7F}}));
    EXPECT_NE(socket.GetLastSender().find("127.0.0.1:"), std::string::npos);
}

TEST_F(MulticastSocketTest, FaultyDatagramsKeepTheirWholeMessagesOnly) {
    CMulticastSocket socket;
    ASSERT_TRUE(socket.Open(NetMidiDatagram::PortForChannel(kChannel)));
    DawSimulator daw(kChannel);
    // The meter message comes out as A0 02 1A, with the second argument 1 in the high half of the
    // last byte and 10 in the low half. The fragment after it yields no record.
    daw.sendTogether({HuiMessages::meter(2, 1, 10), HuiMessages::trailingFragment()});
    // The overlong system exclusive ends the reading of this datagram, so the meter message behind
    // it is lost while the ring message before it is kept.
    daw.sendTogether({HuiMessages::vpotRing(1, 5), HuiMessages::sysExTooLong(), HuiMessages::meter(0, 0, 1)});
    daw.sendTogether({HuiMessages::sysExWithoutF7()});
    // Sent last, so its record also shows that the faulty datagrams before it did not stop
    // reception.
    daw.sendTogether({HuiMessages::stripName(1, "Kick")});
    std::vector<Bytes> records;
    ASSERT_TRUE(eventually([&] {
        for (Bytes& record : Records(socket)) records.push_back(std::move(record));
        return records.size() >= 3;
    }));
    // The braces make a vector of one byte with the value 13, the record's length prefix;
    // parentheses would make 13 zero bytes.
    Bytes name{13};
    const Bytes text = Of(HuiMessages::stripName(1, "Kick"));
    name.insert(name.end(), text.begin(), text.end());
    EXPECT_EQ(records, (std::vector<Bytes>{{3, 0xA0, 0x02, 0x1A}, {3, 0xB0, 0x11, 0x05}, name}));
}

TEST_F(MulticastSocketTest, AnInterfaceSettingThatIsNoAddressIsRecordedAsTheReceiveError) {
    // The setting has to be stored before Open, which is where it takes effect and fails.
    CLocalMachineRegistryObject().WriteString(platform::LinuxSettings::kKey,
                                              platform::UdpMulticastSocket::kSettingValue, "no-such-interface");
    CMulticastSocket socket;
    EXPECT_FALSE(socket.Open(NetMidiDatagram::PortForChannel(kChannel)));
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_NE(socket.GetReceiveErrorCode(), CMulticastSocket::kNoError);
    EXPECT_FALSE(socket.GetReceiveErrorText().empty());
    // The failure is recorded on the receive side only; the send error stays clear, although Send
    // also returns false on the unopened socket.
    EXPECT_EQ(socket.GetSendErrorCode(), CMulticastSocket::kNoError);
    EXPECT_FALSE(socket.Send(NetMidiDatagram::kPingAnswer));
}

TEST_F(MulticastSocketTest, CloseEndsTheReceiveThreadAtOnce) {
    CMulticastSocket socket;
    ASSERT_TRUE(socket.Open(NetMidiDatagram::PortForChannel(kChannel)));
    socket.Close();
    EXPECT_FALSE(socket.IsOpen());
    // A second Close on a closed socket must do no harm.
    socket.Close();
}

}  // namespace
}  // namespace korvane
