/*
 * Checks CSockLink, a link that listens on a port and serves one client, over real TCP connections
 * on this computer. Open blocks its caller until a client has connected, so the tests that want a
 * client run it on a second thread through CallOnThread and connect from the test thread;
 * OpenedLink does both where the opening itself is not under test. readFrom then drives Read, and
 * plain sockets play the client, so the tests see both ends. The ports come from ScopedSuite,
 * which is therefore made before any link, listener or client.
 */
#include "common/devices/SockLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/devices/tests/SocketTestSupport.h"
#include "platform/net/TcpServer.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/LinuxSettings.h"
#include "testkit/fixtures/Bytes.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/GiveUp.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/PeerFrom.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CGenericCommunicationsDeviceError;
using korvane::CSockLink;
using korvane::platform::TcpServer;
using korvane::platform::TcpSocket;
using korvane::testkit::bytesOf;
using korvane::testkit::CallOnThread;
using korvane::testkit::eventually;
using korvane::testkit::giveUp;
using korvane::testkit::ScopedSuite;
using namespace korvane::testsupport;
using Code = CGenericCommunicationsDeviceError::ErrorCode;

namespace {

constexpr int kLink = 2;

// A link opened on kLink with a plain client connected to it.
struct OpenedLink {
    // Open blocks until a client arrives, so it runs on its own thread while this one connects.
    // Asking for opening.result() before the client exists would wait for a connection that cannot
    // come. Failures go through giveUp because gtest's ASSERT macros cannot be used in a
    // constructor.
    OpenedLink() {
        CallOnThread<bool> opening([&] {
            link.Open(kLink);
            return link.IsOpen();
        });
        client = std::make_unique<RawPeer>(CSockLink::kBasePort + kLink);
        if (!opening.result()) giveUp("the link took no client");
    }
    // Members are destroyed in reverse order, so the client's socket goes before the link it is
    // connected to.
    CSockLink link;
    std::unique_ptr<RawPeer> client;
};

// bytes keeps the requested length even when less arrived, so only got tells how much of it was
// really read.
struct ReadResult {
    Bytes bytes;
    std::uint32_t got = 0;
};

// Read gathers bytes until length of them are there or the connection ends, so this call can
// block. The buffer starts zero-filled; when a read is cut short, zeros remain where no byte was
// written.
ReadResult readFrom(CSockLink& link, std::uint32_t length) {
    ReadResult result;
    result.bytes.assign(length, 0);
    link.Read(result.bytes.data(), length, result.got);
    return result;
}

}  // namespace

TEST(SockLinkTest, LinkTwoServesItsClientOnPort6022) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CSockLink link;
    EXPECT_EQ(link.GetLinkNumber(), CSockLink::kClosedLinkNumber);
    EXPECT_FALSE(link.IsOpen());
    OpenedLink opened;
    EXPECT_TRUE(opened.link.IsOpen());
    EXPECT_TRUE(opened.link.IsServer());
    EXPECT_EQ(opened.link.GetLinkNumber(), 2);
    // The expected port is asked of forSuite instead of being written as 6022, so the check also
    // holds when the suite hands out another real port for that number. Link 2 on nominal port
    // 6022 puts the base port at 6020.
    EXPECT_EQ(opened.client->socket.peerAddress()->port(),
              korvane::platform::SocketAddress::forSuite("LocalHost", 6022)->port());
    EXPECT_EQ(opened.link.GetHandle(), opened.client->socket.peerAddress()->port());
}

TEST(SockLinkTest, ThePcClientPortListensOnTheMachinesPeerBindAddress) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    // Still this computer: tests send nothing off the machine.
    korvane::platform::RegistryStore::instance()
        .createKey(korvane::platform::Hive::LocalMachine, korvane::platform::LinuxSettings::kKey)
        .key->setValue(TcpServer::kPeerBindAddressValue, korvane::platform::RegistryValue::string("127.0.0.2"));
    CSockLink link;
    CallOnThread<bool> opening([&] {
        link.Open(kLink);
        return link.IsOpen();
    });
    const int port = CSockLink::kBasePort + kLink;
    // The thread in Open may not be listening yet, so early attempts can fail and are repeated.
    // The socket is local to the lambda and closes again as soon as it has connected; the link
    // still counts as open afterwards, because it took that connection.
    ASSERT_TRUE(eventually([&] {
        TcpSocket client;
        return client.connect("127.0.0.2", port, std::chrono::seconds(2)) == TcpSocket::ConnectStatus::Connected;
    }));
    EXPECT_TRUE(opening.result());
    // The link still holds the first, already departed client, so it is closed before the same
    // object is opened again.
    link.Close();
    CallOnThread<bool> again([&] {
        link.Open(kLink);
        return link.IsOpen();
    });
    again.waitUntilBlocked();  // the link waits for its client
    TcpSocket local;
    EXPECT_EQ(local.connect("127.0.0.1", port, std::chrono::seconds(20)), TcpSocket::ConnectStatus::Connected)
        << "this computer's own programs, which connect to LocalHost, are served as well";
    EXPECT_TRUE(again.result());
    // A successful connect alone could be the system's backlog at work. Bytes that come out of the
    // link prove that it took this very connection.
    ASSERT_TRUE(local.write(bytesOf("ab"), std::chrono::seconds(20)).ok());
    EXPECT_EQ(readFrom(link, 2).bytes, bytesOf("ab"));
}

TEST(SockLinkTest, APeerAtAnotherAddressIsServedOnlyWhenTheAllowListNamesIt) {
    using korvane::testkit::PeerFrom;
    for (const char* allowList : {"", "10.0.0.7", "10.0.0.7, 127.0.0.2"}) {
        SCOPED_TRACE(allowList);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        korvane::testkit::EventLogCapture log;
        korvane::platform::RegistryStore::instance()
            .createKey(korvane::platform::Hive::LocalMachine, korvane::platform::LinuxSettings::kKey)
            .key->setValue("PeerAllowList", korvane::platform::RegistryValue::string(allowList));
        const bool served = std::string_view(allowList).find("127.0.0.2") != std::string_view::npos;
        CSockLink link;
        CallOnThread<bool> opening([&] {
            link.Open(kLink);
            return link.IsOpen();
        });
        const auto address = *korvane::platform::SocketAddress::forSuite("127.0.0.1", CSockLink::kBasePort + kLink);
        std::optional<PeerFrom> stranger;
        // PeerFrom reports a failed connect by throwing from its constructor, so each throw means
        // the link is not listening yet and the attempt is repeated.
        ASSERT_TRUE(eventually([&] {
            try {
                stranger.emplace(PeerFrom::kStranger, address);
                return true;
            } catch (const std::runtime_error&) {
                return false;
            }
        }));
        if (served) {
            EXPECT_TRUE(opening.result());
            ASSERT_TRUE(stranger->send("ab"));
            const ReadResult read = readFrom(link, 2);
            EXPECT_EQ(read.bytes, bytesOf("ab"));
            continue;
        }
        // A refused stranger does not end the Open: it goes on waiting, which is why the same
        // opening still succeeds below once a local client connects.
        EXPECT_TRUE(stranger->closedByServer(std::chrono::seconds(20))) << "the stranger gets no handler";
        EXPECT_FALSE(link.IsOpen());
        // The entry is polled for because it need not be in the log yet when the stranger sees its
        // connection close.
        EXPECT_TRUE(eventually([&] { return log.contains("Refused a connection from 127.0.0.2"); }));
        // This computer's client is still served.
        RawPeer client(CSockLink::kBasePort + kLink);
        EXPECT_TRUE(opening.result());
    }
}

TEST(SockLinkTest, ReadsTakeBufferedBytesFirstAndCountThemAsAvailable) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    OpenedLink opened;
    Bytes thirty(30);
    // The values 1 to 30 are all different and none is zero, so a lost, repeated or shifted byte
    // shows and cannot pass for readFrom's zero filling.
    for (std::size_t i = 0; i < thirty.size(); ++i) thirty[i] = static_cast<std::uint8_t>(i + 1);
    opened.client->send(thirty);

    const ReadResult first = readFrom(opened.link, 20);
    EXPECT_EQ(first.got, 20u);
    EXPECT_EQ(first.bytes, Bytes(thirty.begin(), thirty.begin() + 20));
    EXPECT_EQ(opened.link.BytesAvailable(), 10);  // waiting in the link's own buffer

    const ReadResult rest = readFrom(opened.link, 10);
    EXPECT_EQ(rest.got, 10u);
    EXPECT_EQ(rest.bytes, Bytes(thirty.begin() + 20, thirty.end()));
    EXPECT_EQ(opened.link.BytesAvailable(), 0);
}

TEST(SockLinkTest, AReadLongerThanTheBufferGathersSeveralReceives) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    OpenedLink opened;
    Bytes block(5000);
    // The pattern repeats only every 256 bytes, and bytes 700 apart differ by 140, so two of the
    // sender's pieces in the wrong order would be noticed.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13);
    std::thread sender([&] {
        // Seven pieces of 700 bytes make 4900, and std::min trims the last one to the 100 bytes
        // left.
        for (std::size_t at = 0; at < block.size(); at += 700) {
            opened.client->send(Bytes(block.begin() + static_cast<std::ptrdiff_t>(at),
                                      block.begin() + static_cast<std::ptrdiff_t>(std::min(at + 700, block.size()))));
        }
    });
    // The read ends inside the last piece, at 7 * 700 + 90 bytes, so ten bytes are left over and
    // must come out of the next read.
    const ReadResult whole = readFrom(opened.link, 4990);
    // The thread is joined before the test can end, since destroying a std::thread that is still
    // joinable terminates the process.
    sender.join();
    EXPECT_EQ(whole.got, 4990u);
    EXPECT_EQ(whole.bytes, Bytes(block.begin(), block.begin() + 4990));
    EXPECT_EQ(readFrom(opened.link, 10).bytes, Bytes(block.begin() + 4990, block.end()));
}

TEST(SockLinkTest, AReadCutShortByTheClientGetsNothing) {
    struct Case {
        const char* name;
        bool closesFromTheLinkSide;
    };
    const Case cases[] = {{"the client disconnects", false}, {"the link is aborted", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        OpenedLink opened;
        opened.client->send(Bytes(12, 0x21));
        // Twelve of the twenty bytes are there, so the read blocks for the missing eight until the
        // connection ends under it. It then reports 0 and not 12: a read gives all it was asked
        // for or nothing.
        CallOnThread<ReadResult> reading([&] { return readFrom(opened.link, 20); });
        reading.waitUntilBlocked();
        if (c.closesFromTheLinkSide) {
            EXPECT_TRUE(opened.link.Abort());
        } else {
            opened.client->socket.close();
        }
        EXPECT_EQ(reading.result().got, 0u);
        EXPECT_EQ(readFrom(opened.link, 1).got, 0u);  // the bytes taken were dropped
    }
}

TEST(SockLinkTest, AbortEndsAnOpenThatWaitsForAClient) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CSockLink link;
    CallOnThread<bool> opening([&] {
        link.Open(kLink);
        return link.IsOpen();
    });
    // Waiting here makes sure that Abort meets an Open that is really blocked and not one that has
    // yet to begin.
    opening.waitUntilBlocked();
    link.Abort();
    EXPECT_FALSE(opening.result());
    // Close comes after opening.result(), when no other thread is inside Open any more.
    link.Close();
    // The port is free again.
    TcpSocket probe;
    EXPECT_EQ(probe.connect("LocalHost", CSockLink::kBasePort + kLink, 5s), TcpSocket::ConnectStatus::Refused);
}

TEST(SockLinkTest, CloseLeavesTheLinkClosedWithLinkNumber255) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    OpenedLink opened;
    opened.link.Close();
    EXPECT_FALSE(opened.link.IsOpen());
    EXPECT_EQ(opened.link.GetLinkNumber(), 255);
    EXPECT_EQ(opened.link.GetHandle(), -1);
    Bytes got;
    // The client may see an orderly close or a reset, and both count; a receive that merely timed
    // out would mean the connection was still up.
    const TcpSocket::Status status = opened.client->receive(got, 1).status;
    EXPECT_TRUE(status == TcpSocket::Status::PeerClosed || status == TcpSocket::Status::Reset);
    // Without a connection BytesAvailable throws while Write quietly does nothing. The try block
    // is written out so that the error code can be checked, and ADD_FAILURE catches the case where
    // nothing is thrown.
    try {
        opened.link.BytesAvailable();
        ADD_FAILURE() << "BytesAvailable without a connection returned";
    } catch (const CGenericCommunicationsDeviceError& error) {
        EXPECT_EQ(error.GetErrorCode(), Code::SocketClosedError);
    }
    const std::uint8_t byte = 1;
    opened.link.Write(&byte, 1);  // nothing to send on; not an error
}

TEST(SockLinkTest, TheSenderSharesTheReceiversConnection) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    OpenedLink receiver;
    CSockLink sender;
    // The sender never calls Open: it works on the receiver's connection, so "pong" leaves through
    // one object while "ping" comes in through the other.
    sender.ShareSocket(receiver.link);
    EXPECT_TRUE(sender.IsOpen());

    receiver.client->send(bytesOf("ping"));
    const std::string reply = "pong";
    sender.Write(reply.data(), static_cast<int>(reply.size()));
    EXPECT_EQ(readFrom(receiver.link, 4).bytes, bytesOf("ping"));
    Bytes got;
    EXPECT_TRUE(receiver.client->receive(got, 4).ok());
    EXPECT_EQ(got, bytesOf("pong"));

    // Sharing with a link that has no connection is allowed and leaves the sharing link closed.
    CSockLink unconnected;
    CSockLink lateSender;
    lateSender.ShareSocket(unconnected);
    EXPECT_FALSE(lateSender.IsOpen());
}

TEST(SockLinkTest, ANewClientNeverReadsBytesLeftByTheOldOne) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    OpenedLink opened;
    opened.client->send(Bytes(30, 0xEE));
    EXPECT_EQ(readFrom(opened.link, 20).got, 20u);  // ten bytes stay buffered
    opened.link.Close();

    CallOnThread<bool> opening([&] {
        opened.link.Open(kLink);
        return opened.link.IsOpen();
    });
    RawPeer next(CSockLink::kBasePort + kLink);
    ASSERT_TRUE(opening.result());
    next.send(bytesOf("fresh"));
    // The count must be exactly 5. Had the ten old bytes survived Close, it would reach 15 and the
    // read below would begin with 0xEE.
    EXPECT_TRUE(eventually([&] { return opened.link.BytesAvailable() == 5; }));
    EXPECT_EQ(readFrom(opened.link, 5).bytes, bytesOf("fresh"));
}

TEST(SockLinkTest, ASecondClientIsRefusedWhileTheFirstIsServed) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    OpenedLink opened;
    TcpSocket second;
    // Refused means that nothing listens any more: the link gives up its listener once it has a
    // client, so a second one cannot even wait in the backlog.
    EXPECT_EQ(second.connect("127.0.0.1", CSockLink::kBasePort + kLink, std::chrono::milliseconds(2000)),
              TcpSocket::ConnectStatus::Refused);
}

TEST(SockLinkTest, AClientThatLeftIsSeenWithoutReading) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    OpenedLink opened;
    opened.client->send(bytesOf("left unread"));
    EXPECT_TRUE(eventually([&] { return opened.link.BytesAvailable() > 0; }));
    EXPECT_FALSE(opened.link.PeerGone()) << "bytes wait to be read";
    // "left unread" is 11 bytes, so this empties the connection. A client that is merely quiet
    // must not count as gone, which the next check shows.
    EXPECT_EQ(readFrom(opened.link, 11).got, 11u);
    EXPECT_FALSE(opened.link.PeerGone());
    opened.client.reset();
    EXPECT_TRUE(eventually([&] { return opened.link.PeerGone(); }));
}

TEST(SockLinkTest, APortInUseLeavesTheLinkClosedAtOnce) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpServer holder;
    ASSERT_EQ(holder.listen(CSockLink::kBasePort + kLink), TcpServer::ListenStatus::Listening);
    CSockLink link;
    // Open is called on the test's own thread because it has to return by itself when the port is
    // taken; no client ever comes to end a wait.
    link.Open(kLink);
    EXPECT_FALSE(link.IsOpen());
}

// A port that cannot be had is told in the log once, not at every try; widened to another
// address, loopback's port (where this computer's programs come) is needed as well.
TEST(SockLinkTest, APortThatCannotBeHadIsLoggedOnce) {
    for (const char* bindAddress : {"", "127.0.0.2"}) {
        SCOPED_TRACE(bindAddress);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        korvane::testkit::EventLogCapture log;
        // The bind address is written to the registry only in the case that names one, and before
        // the link opens, so that the listening sees it.
        if (*bindAddress != 0) {
            korvane::platform::RegistryStore::instance()
                .createKey(korvane::platform::Hive::LocalMachine, korvane::platform::LinuxSettings::kKey)
                .key->setValue(TcpServer::kPeerBindAddressValue, korvane::platform::RegistryValue::string(bindAddress));
        }
        TcpServer holder;  // 127.0.0.1's port
        ASSERT_EQ(holder.listen(CSockLink::kBasePort + kLink), TcpServer::ListenStatus::Listening);
        CSockLink link;
        for (int attempt = 0; attempt < 3; ++attempt) {
            link.Open(kLink);
            EXPECT_FALSE(link.IsOpen());
        }
        std::size_t lines = 0;
        // Each entry adds 1 only when it holds both phrases, otherwise 0. Three failed attempts
        // must leave a total of 1.
        for (const auto& entry : log.entries())
            lines += entry.text.find("cannot listen on") != std::string::npos &&
                     entry.text.find("the port is taken") != std::string::npos;
        EXPECT_EQ(lines, 1u);
        if (*bindAddress != 0) {
            TcpSocket client;
            EXPECT_NE(client.connect(bindAddress, CSockLink::kBasePort + kLink, std::chrono::seconds(2)),
                      TcpSocket::ConnectStatus::Connected)
                << "nothing listens half-way";
        }
    }
}
