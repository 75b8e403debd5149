#include "platform/net/UdpMulticastSocket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/system/LinuxSettings.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/Bytes.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::SocketAddress;
using korvane::platform::SuiteRoot;
using korvane::platform::UdpMulticastSocket;
using korvane::testkit::bytesOf;
using korvane::testkit::CallOnThread;
using korvane::testkit::ChildProcess;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using korvane::testkit::textOf;
using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;
using ReceiveStatus = UdpMulticastSocket::ReceiveStatus;

constexpr auto kGenerous = 10s;
constexpr int kMidiPort = 21928;  // plus the surface's MIDI channel

// The next datagram that another socket sent; this socket's own are passed over.
UdpMulticastSocket::Datagram receiveFromOthers(UdpMulticastSocket& socket) {
    for (;;) {
        UdpMulticastSocket::ReceiveResult result = socket.receive(kGenerous);
        if (result.status != ReceiveStatus::Received) {
            ADD_FAILURE() << "no datagram: " << static_cast<int>(result.status);
            return {};
        }
        if (!result.datagram.fromSelf) return result.datagram;
    }
}

}  // namespace

TEST(UdpMulticastSocketTest, TwoMembersHearEachOtherAndKnowTheirOwnDatagrams) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UdpMulticastSocket a(kMidiPort + 3);
    UdpMulticastSocket b(kMidiPort + 3, "LocalHost");
    EXPECT_EQ(a.group(), SocketAddress(0xE1000025u, static_cast<std::uint16_t>(kMidiPort + 3 + suite.portOffset())));
    EXPECT_EQ(b.group(), a.group());
    EXPECT_EQ(a.sendAddress().addressText(), "127.0.0.1");
    EXPECT_NE(a.sendAddress(), b.sendAddress());

    const Bytes fromA{0xB0, 0x0C, 0x02};
    const Bytes fromB{0x90, 0x00, 0x7F};
    ASSERT_TRUE(a.send(fromA));
    ASSERT_TRUE(b.send(fromB));
    // Each member hears both datagrams in the order sent; only its own is marked as self.
    for (UdpMulticastSocket* socket : {&a, &b}) {
        for (const Bytes* expected : {&fromA, &fromB}) {
            const UdpMulticastSocket::ReceiveResult result = socket->receive(kGenerous);
            ASSERT_EQ(result.status, ReceiveStatus::Received);
            EXPECT_EQ(result.datagram.bytes, *expected);
            const UdpMulticastSocket& sender = expected == &fromA ? a : b;
            EXPECT_EQ(result.datagram.source, sender.sendAddress());
            EXPECT_EQ(result.datagram.fromSelf, &sender == socket);
        }
    }
}

TEST(UdpMulticastSocketTest, DatagramsStayOnTheirPortAndArriveWhole) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UdpMulticastSocket surface1(kMidiPort + 1);
    UdpMulticastSocket surface2(kMidiPort + 2);
    UdpMulticastSocket listener2(kMidiPort + 2);
    Bytes large(10000);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(surface1.send(bytesOf("one")));
    ASSERT_TRUE(surface2.send(large));
    ASSERT_TRUE(surface2.send(Bytes{}));
    EXPECT_EQ(receiveFromOthers(listener2).bytes, large);
    EXPECT_EQ(receiveFromOthers(listener2).bytes, Bytes{});
    EXPECT_EQ(surface1.receive(kGenerous).datagram.bytes, bytesOf("one"));
    // Everything sent has arrived where it was going; nothing crossed to the other port.
    EXPECT_EQ(listener2.receive(0ms).status, ReceiveStatus::TimedOut);
    EXPECT_THROW(surface1.send(Bytes(UdpMulticastSocket::kMaxDatagram + 1)), std::invalid_argument);
}

TEST(UdpMulticastSocketTest, ReceiveTimesOutAfterItsTime) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UdpMulticastSocket socket(kMidiPort);
    ManualTime time;
    std::uint64_t elapsed = 0;
    const ReceiveStatus status = time.runWhileTimeMoves(
        [&] { return socket.receive(250ms).status; }, elapsed, 10ms);
    EXPECT_EQ(status, ReceiveStatus::TimedOut);
    EXPECT_GE(elapsed, 250u);
}

TEST(UdpMulticastSocketTest, AbortAndCloseEndABlockedReceive) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UdpMulticastSocket socket(kMidiPort);
    {
        CallOnThread<ReceiveStatus> receiving([&] { return socket.receive(UdpMulticastSocket::kForever).status; });
        receiving.waitUntilBlocked();
        socket.abort();
        EXPECT_EQ(receiving.result(), ReceiveStatus::Aborted);
    }
    ASSERT_TRUE(socket.send(bytesOf("kept")));
    EXPECT_EQ(socket.receive(kGenerous).status, ReceiveStatus::Aborted);
    socket.resetAbort();
    EXPECT_EQ(socket.receive(kGenerous).datagram.bytes, bytesOf("kept"));
    {
        CallOnThread<ReceiveStatus> receiving([&] { return socket.receive(UdpMulticastSocket::kForever).status; });
        receiving.waitUntilBlocked();
        socket.close();
        EXPECT_EQ(receiving.result(), ReceiveStatus::Closed);
    }
    EXPECT_FALSE(socket.isOpen());
    EXPECT_FALSE(socket.send(bytesOf("late")));
    EXPECT_EQ(socket.receive(kGenerous).status, ReceiveStatus::Closed);
}

TEST(UdpMulticastSocketTest, BadAddressesAreRefused) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    struct Case {
        const char* interfaceAddress;
        const char* group;
    } invalid[] = {
        {"127.0.0.1", "10.0.0.1"},  // not a multicast group
        {"0.0.0.0", "225.0.0.37"},  // "any" would let the system choose where traffic goes
        {"127.0.0.1", "225.0.0.37\n"},
    };
    for (const Case& c : invalid) {
        EXPECT_THROW(UdpMulticastSocket(kMidiPort, c.interfaceAddress, c.group), std::invalid_argument)
            << c.interfaceAddress << " " << c.group;
    }
    // An interface address that is not this computer's: the join fails, and says so.
    try {
        UdpMulticastSocket socket(kMidiPort, "198.51.100.77");
        ADD_FAILURE() << "joined on an address that is not ours";
    } catch (const UdpMulticastSocket::SetupError& error) {
        EXPECT_EQ(error.stage(), UdpMulticastSocket::SetupError::Stage::Receive);
        EXPECT_NE(error.code().value(), 0);
    }
}

// The other side of the cross-process test: says it is ready, answers one "ping" with a
// "pong", and tells by its exit code what it saw.
KORVANE_CHILD_ROLE(multicastPeer) {
    UdpMulticastSocket socket(kMidiPort + 5);
    if (!socket.send(bytesOf("ready"))) return 2;
    for (;;) {
        const UdpMulticastSocket::ReceiveResult result = socket.receive(30s);
        if (result.status != ReceiveStatus::Received) return 3;
        if (result.datagram.fromSelf) {
            if (textOf(result.datagram.bytes) != "ready") return 4;
            continue;
        }
        if (textOf(result.datagram.bytes) != "ping") return 5;
        return socket.send(bytesOf("pong")) ? 0 : 6;
    }
}

TEST(UdpMulticastSocketTest, AChildProcessOnTheSameGroupAnswers) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    UdpMulticastSocket socket(kMidiPort + 5);
    ChildProcess child("multicastPeer");
    const UdpMulticastSocket::Datagram ready = receiveFromOthers(socket);
    EXPECT_EQ(textOf(ready.bytes), "ready");
    EXPECT_EQ(ready.source.addressText(), "127.0.0.1");
    ASSERT_TRUE(socket.send(bytesOf("ping")));
    const UdpMulticastSocket::Datagram pong = receiveFromOthers(socket);
    EXPECT_EQ(textOf(pong.bytes), "pong");
    EXPECT_EQ(pong.source, ready.source);
    EXPECT_EQ(child.wait(kGenerous), 0);
}

TEST(UdpMulticastSocketTest, TheInterfaceIsTheMachineOwnersChoice) {
    using korvane::platform::Hive;
    using korvane::platform::LinuxSettings;
    using korvane::platform::RegistryStore;
    using korvane::platform::RegistryValue;
    korvane::testkit::ScopedSuite suite;
    EXPECT_EQ(UdpMulticastSocket::configuredInterface(), "127.0.0.1");

    const auto created = RegistryStore::instance().createKey(Hive::LocalMachine, LinuxSettings::kKey);
    ASSERT_TRUE(created.key);
    created.key->setValue(UdpMulticastSocket::kSettingValue, RegistryValue::string("127.0.0.2"));
    EXPECT_EQ(UdpMulticastSocket::configuredInterface(), "127.0.0.2");
    // The same value under the user's hive is not the machine's setting.
    korvane::testkit::ScopedSuite other;
    const auto user = RegistryStore::instance().createKey(Hive::CurrentUser, LinuxSettings::kKey);
    user.key->setValue(UdpMulticastSocket::kSettingValue, RegistryValue::string("127.0.0.3"));
    EXPECT_EQ(UdpMulticastSocket::configuredInterface(), "127.0.0.1");
}
