/*
 * Checks CSocketComms, which sends payloads as frames, a two-byte length with the low byte first
 * and then the data, and queues received frames as packets. Its links work with threads of their
 * own for taking clients, receiving and writing, so a change on one end shows on the other a
 * little later and is polled for with eventually. LinkedPair joins two links; RawClient sets a
 * plain socket against a server, so that the exact bytes can be seen or forged. Where pauses or
 * time limits matter, ManualTime supplies the clock and is made before the links whose threads
 * wait on it.
 */
#include "common/devices/SocketComms.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/devices/tests/SocketTestSupport.h"
#include "platform/net/TcpServer.h"
#include "platform/sync/WaitDeadline.h"
#include "platform/sync/WakeSignal.h"
#include "testkit/fixtures/Bytes.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/GiveUp.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/NextPacket.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CDataPacket;
using korvane::CSocketComms;
using korvane::platform::TcpServer;
using korvane::platform::TcpSocket;
using korvane::testkit::bytesOf;
using korvane::testkit::CallOnThread;
using korvane::testkit::eventually;
using korvane::testkit::giveUp;
using korvane::testkit::isBlockedInPoll;
using korvane::testkit::ManualTime;
using korvane::testkit::nextPacket;
using korvane::testkit::ScopedSuite;
using namespace korvane::testsupport;

namespace {

constexpr int kPort = 5501;

// A server link with a client link connected to it.
struct LinkedPair {
    // The server must listen before the client connects. The client's Open can succeed while its
    // connection still sits in the server's backlog, so the constructor also waits until the
    // server has taken it; otherwise a first Send from the server could fail.
    LinkedPair() {
        if (!server.StartServer(kPort)) giveUp("the server did not listen");
        if (!client.Open(kPort, "LocalHost", 0)) giveUp("the client did not connect");
        if (!eventually([&] { return server.IsOpen(); })) giveUp("the server took no client");
    }
    // The client is declared last and so destroyed first, while the server is still there.
    CSocketComms server;
    CSocketComms client;
};

// A server link with a raw peer connected to it.
struct RawClient {
    // peer's constructor needs a port that already listens, so listen(server) runs inside its
    // initializer. This relies on server being declared before peer: members are built in
    // declaration order, and with the two swapped StartServer would run on an object not yet
    // constructed.
    RawClient() : peer(listen(server)) {
        if (!eventually([&] { return server.IsOpen(); })) giveUp("the server took no client");
    }
    // Returning the port lets the call stand as the constructor argument of peer.
    static int listen(CSocketComms& link) {
        if (!link.StartServer(kPort)) giveUp("the server did not listen");
        return kPort;
    }
    CSocketComms server;
    RawPeer peer;
};

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15 and so on. Two different seeds
// differ at every position, which keeps the two directions of a test from being mistaken for each
// other.
Bytes patterned(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

}  // namespace

TEST(SocketCommsTest, PayloadsOfEverySizeCrossBothWaysWhole) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    LinkedPair pair;
    // The smallest, both bytes of the length in use, the largest DeskMessage, the top bit of the
    // length set and the largest frame.
    const std::size_t sizes[] = {1, 2, 255, 256, 20015, 32768, 65535};
    // Both ends send before either one is read, which works even for the largest frames because
    // Send does not wait for the peer to read. 32768 travels as the length bytes 00 80 and would
    // turn negative if it were handled as a signed 16-bit number; 65535 is the most the two bytes
    // can say.
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes up = patterned(size, 1);
        const Bytes down = patterned(size, 2);
        ASSERT_TRUE(pair.client.Send(up));
        ASSERT_TRUE(pair.server.Send(down));
        EXPECT_EQ(nextPacket(pair.server), up);
        EXPECT_EQ(nextPacket(pair.client), down);
    }
}

TEST(SocketCommsTest, SendsWriteTheFramesByteForByte) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    RawClient raw;
    const std::uint8_t data[] = {0xA1, 0xB2, 0xC3};
    // The packet is given only the first two of the three bytes, so 0xC3 must not appear on the
    // wire.
    const CDataPacket packet(data, 2);
    struct Case {
        const char* name;
        std::function<bool()> send;
        Bytes wire;
    };
    // The type byte belongs to the counted length: SendTyped with three data bytes announces 4,
    // and the 7 follows the length.
    const Case cases[] = {
        {"Send", [&] { return raw.server.Send(data, 3); }, {0x03, 0x00, 0xA1, 0xB2, 0xC3}},
        {"SendTyped 7", [&] { return raw.server.SendTyped(7, data, 3); }, {0x04, 0x00, 0x07, 0xA1, 0xB2, 0xC3}},
        {"SendPacket", [&] { return raw.server.SendPacket(&packet); }, {0x02, 0x00, 0xA1, 0xB2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.send());
        Bytes got;
        // Exactly the expected number of bytes is read, so a surplus byte from one case would turn
        // up at the start of the next and fail it there.
        EXPECT_TRUE(raw.peer.receive(got, c.wire.size()).ok());
        EXPECT_EQ(got, c.wire);
    }
}

TEST(SocketCommsTest, RefusedSendsWriteNothing) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    RawClient raw;
    const Bytes big(65536, 0x11);
    const std::uint8_t data[] = {1};
    struct Case {
        const char* name;
        std::function<bool()> send;
    };
    // The two length bytes hold at most 65535, which rules out 65536. A typed frame spends one of
    // them on the type, so 65535 data bytes would need 65536 and are refused too. SendTyped
    // without data is refused although the type alone would make a frame of length 1.
    const Case cases[] = {
        {"length 0", [&] { return raw.server.Send(data, 0); }},
        {"negative length", [&] { return raw.server.Send(data, -1); }},
        {"no data", [&] { return raw.server.Send(nullptr, 1); }},
        {"65536 bytes", [&] { return raw.server.Send(big.data(), 65536); }},
        {"65536 bytes as a span", [&] { return raw.server.Send(big); }},
        {"typed, 65535 bytes after the type", [&] { return raw.server.SendTyped(7, big.data(), 65535); }},
        {"typed, no bytes", [&] { return raw.server.SendTyped(7, data, 0); }},
        {"no packet", [&] { return raw.server.SendPacket(nullptr); }},
        {"a link never opened", [&] { return CSocketComms().Send(data, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.send());
    }
    // The first bytes the peer sees are those of the next good frame.
    ASSERT_TRUE(raw.server.Send(data, 1));
    Bytes got;
    EXPECT_TRUE(raw.peer.receive(got, 3).ok());
    EXPECT_EQ(got, (Bytes{0x01, 0x00, 0x01}));
}

TEST(SocketCommsTest, ReceivedStreamsBecomePacketsOrEndTheConnection) {
    // stream is written to the server as it stands, length bytes included; packets lists what must
    // come out of the queue, in order. connectionEnds tells whether the server is expected to lose
    // the connection afterwards.
    struct Case {
        const char* name;
        Bytes stream;
        bool peerCloses;
        std::vector<Bytes> packets;
        bool connectionEnds;
    };
    // In the back-to-back case the stream splits into 01 00 11, then 00 00, then 02 00 22 33. The
    // middle frame is empty and produces no packet, leaving {11} and {22 33}.
    const Case cases[] = {
        {"a length-0 frame is skipped", {0x00, 0x00, 0x02, 0x00, 0xAA, 0xBB}, false, {{0xAA, 0xBB}}, false},
        {"frames back to back", {0x01, 0x00, 0x11, 0x00, 0x00, 0x02, 0x00, 0x22, 0x33}, false, {{0x11}, {0x22, 0x33}},
         false},
        // Every length the 16-bit count gives is carried: the link never ends on a peer's frame.
        {"length 32768", frameOf(patterned(32768, 3)), false, {patterned(32768, 3)}, false},
        {"length 65535", frameOf(patterned(65535, 4)), false, {patterned(65535, 4)}, false},
        {"a frame cut short by the peer", {0x01, 0x00, 0x44, 0x05, 0x00, 0x01, 0x02}, true, {{0x44}}, true},
        {"a length cut short by the peer", {0x01, 0x00, 0x44, 0x05}, true, {{0x44}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        RawClient raw;
        raw.peer.send(c.stream);
        // The peer closes right behind its bytes. The complete frame with 0x44 must still be
        // delivered, while the next one announces 5 bytes, brings at most 2 of them and must be
        // dropped.
        if (c.peerCloses) raw.peer.socket.close();
        for (const Bytes& expected : c.packets) EXPECT_EQ(nextPacket(raw.server), expected);
        if (c.connectionEnds) {
            EXPECT_TRUE(eventually([&] { return !raw.server.IsOpen(); }));
            // A count of zero shows that the unfinished frame was not queued as a shorter packet.
            EXPECT_EQ(raw.server.GetPacketCount(), 0);
            if (!c.peerCloses) {
                // Closed, or reset where the link left bytes of the stream unread.
                Bytes got;
                const TcpSocket::Status status = raw.peer.receive(got, 1).status;
                EXPECT_TRUE(status == TcpSocket::Status::PeerClosed || status == TcpSocket::Status::Reset);
            }
        } else {
            // Still in step with the stream.
            raw.peer.send({0x01, 0x00, 0x7E});
            // If the link had misjudged a length before, these three bytes would be read as part
            // of something else and 0x7E would not come out as a packet of its own.
            EXPECT_EQ(nextPacket(raw.server), Bytes{0x7E});
            EXPECT_TRUE(raw.server.IsOpen());
        }
    }
}

TEST(SocketCommsTest, AThousandWaitingPacketsStallTheReceiverUntilOneIsTaken) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    RawClient raw;
    // Five frames more than the queue takes. With two length bytes and three of payload each frame
    // is 5 bytes, so 25 bytes have to stay behind in the socket.
    constexpr int kFrames = 1005;
    constexpr int kFrameSize = 5;
    Bytes stream;
    for (int i = 0; i < kFrames; ++i) {
        // The frame number takes two bytes because it passes 255: frame 1004 carries EC 03.
        const Bytes frame = frameOf({static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8), 0x5A});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    raw.peer.send(stream);

    // The receiver stops with exactly 1000 queued and the rest of the stream unread.
    ASSERT_TRUE(eventually([&] { return raw.server.GetPacketCount() == 1000; }));
    // Exactly 25 unread bytes also show that the receiver does not start on a frame, not even on
    // its length, before there is room for the packet.
    ASSERT_TRUE(eventually([&] { return raw.server.BytesAvailable() == 5 * kFrameSize; }));
    EXPECT_EQ(raw.server.GetPacketCount(), 1000);

    // Each packet taken lets exactly one more frame in.
    for (int taken = 0; taken < 3; ++taken) {
        EXPECT_EQ(nextPacket(raw.server), (Bytes{static_cast<std::uint8_t>(taken), 0x00, 0x5A}));
        // One frame of 5 bytes leaves the socket for each packet taken, so 20, 15 and then 10
        // bytes remain.
        ASSERT_TRUE(eventually([&] { return raw.server.BytesAvailable() == (4 - taken) * kFrameSize; }));
        // The frame leaves the socket a moment before its packet is queued.
        EXPECT_TRUE(eventually([&] { return raw.server.GetPacketCount() == 1000; }));
        // The count is looked at again once the queue is full, since a receiver that let in a
        // second frame would have lowered it by then.
        EXPECT_EQ(raw.server.BytesAvailable(), (4 - taken) * kFrameSize) << "no second frame came in";
    }

    // Taking the rest lets the last frames in as well; the numbers must run on to 1004 without a
    // gap or a repeat.
    for (int i = 3; i < kFrames; ++i) {
        ASSERT_EQ(nextPacket(raw.server), (Bytes{static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8),
                                                 0x5A}))
            << i;
    }
}

TEST(SocketCommsTest, ASecondClientIsServedOnlyAfterTheFirstLeavesAndLosesNothing) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CSocketComms server;
    ASSERT_TRUE(server.StartServer(kPort));
    // Held by pointer so that the first client can be destroyed in the middle of the test.
    auto first = std::make_unique<CSocketComms>();
    ASSERT_TRUE(first->Open(kPort, "LocalHost", 0));
    ASSERT_TRUE(first->Send(bytesOf("A1")));
    EXPECT_EQ(nextPacket(server), bytesOf("A1"));

    RawPeer second(kPort);  // connects into the backlog and sends at once
    second.send(frameOf(bytesOf("B1")));
    // B1 has already been sent when A2 is, yet A2 must come out next: the server reads nothing
    // from the waiting client while it serves the first.
    ASSERT_TRUE(first->Send(bytesOf("A2")));
    EXPECT_EQ(nextPacket(server), bytesOf("A2"));

    first.reset();
    // Once the first client is gone the server takes the second from the backlog and finds B1
    // still in its socket, where it had waited.
    EXPECT_EQ(nextPacket(server), bytesOf("B1"));
    EXPECT_TRUE(server.IsOpen());
    EXPECT_TRUE(server.Send(bytesOf("to B")));
    Bytes got;
    // Two length bytes and the four of "to B" make 6.
    EXPECT_TRUE(second.receive(got, 6).ok());
    EXPECT_EQ(got, frameOf(bytesOf("to B")));
}

// With a silent-client grace, a client that has said nothing since it was accepted cannot keep the
// port: once the grace is over, a client waiting behind it is served in its place, and the silent
// one is closed. A client that spoke keeps the port until it leaves, as does every client of a
// server without the grace.
TEST(SocketCommsTest, ASilentClientGivesWayToOneWaitingOnlyAfterTheGraceAndOnlyWhenItNeverSpoke) {
    constexpr std::uint32_t kGraceMs = 10000;
    const struct {
        const char* what;
        std::uint32_t grace;
        bool firstSpeaks;
        bool givesWay;
        bool nextComesLate;  // after the grace has run out, with no clock moving since
    } cases[] = {
        {"silent, with the grace", kGraceMs, false, true, false},
        {"silent, with the grace, the next coming later", kGraceMs, false, true, true},
        {"spoke, with the grace", kGraceMs, true, false, false},
        {"silent, without the grace", 0, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        ManualTime time;
        CSocketComms server;
        // The grace is set before the server starts, so it already holds for the first client.
        server.SetSilentClientGrace(c.grace);
        ASSERT_TRUE(server.StartServer(kPort));
        RawPeer first(kPort);
        // The grace runs from the moment the client is accepted, so the clock must not move before
        // the server has it; advancing earlier would shift the limits tested below.
        ASSERT_TRUE(eventually([&] { return server.IsOpen(); }));
        if (c.firstSpeaks) {
            first.send(frameOf(bytesOf("A1")));
            EXPECT_EQ(nextPacket(server), bytesOf("A1"));
        }
        std::optional<RawPeer> next;
        const auto comes = [&] {
            next.emplace(kPort);  // into the backlog, and it speaks at once
            next->send(frameOf(bytesOf("B1")));
        };
        if (!c.nextComesLate) comes();
        // Tells whether peer is the client now being served: the server's Send goes to its current
        // connection, and peer must receive that frame, 2 + 2 bytes. Such sends do not count as
        // the client speaking, for a silent client gives way even though it has been sent frames.
        const auto served = [&](RawPeer& peer) {
            if (!server.Send(bytesOf("to"))) return false;
            Bytes got;
            return peer.receive(got, 4).ok() && got == frameOf(bytesOf("to"));
        };
        // The clock stops at 9999 ms, one short of the grace; the next millisecond completes it.
        time.clock().advance(std::chrono::milliseconds(kGraceMs - 1));
        EXPECT_TRUE(served(first)) << "within the grace the first keeps the port";

        time.clock().advance(std::chrono::milliseconds(1));
        if (c.nextComesLate) {
            // An expired grace alone closes nothing: the silent client is replaced only when
            // another one is waiting.
            EXPECT_TRUE(served(first)) << "with no one waiting the first keeps the port";
            comes();
        }
        RawPeer& second = *next;
        if (c.givesWay) {
            EXPECT_EQ(nextPacket(server), bytesOf("B1")) << "the waiting client is served";
            Bytes got;
            // The frames sent to the first client were read by served, so no byte is left over and
            // this receive can only fail.
            EXPECT_FALSE(first.receive(got, 1).ok()) << "the silent one is closed";
            EXPECT_TRUE(served(second));
        } else {
            EXPECT_TRUE(served(first)) << "the first still keeps the port";
            // The first client leaves by itself here; B1 has been waiting in the second one's
            // socket since it was sent and must still arrive.
            first.socket.close();
            EXPECT_EQ(nextPacket(server), bytesOf("B1")) << "the second once the first has left, losing nothing";
            EXPECT_TRUE(eventually([&] { return served(second); }));
        }
    }
}

TEST(SocketCommsTest, AbortReturnsAtOnceWhenNoReceiveThreadIsLeftToWaitFor) {
    // The three states the server can be in when Abort is called: it never had a client, it had
    // one whose connection has ended, or it has one now.
    enum class Before { NoClient, ClientCameAndWent, ClientConnected };
    const std::pair<const char*, Before> cases[] = {{"no client ever", Before::NoClient},
                                                    {"a client came and went", Before::ClientCameAndWent},
                                                    {"a client connected", Before::ClientConnected}};
    for (const auto& [name, before] : cases) {
        SCOPED_TRACE(name);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        ManualTime time;
        CSocketComms server;
        ASSERT_TRUE(server.StartServer(kPort));
        CSocketComms client;
        if (before != Before::NoClient) {
            ASSERT_TRUE(client.Open(kPort, "LocalHost", 0));
            ASSERT_TRUE(eventually([&] { return server.IsOpen(); }));
            if (before == Before::ClientCameAndWent) {
                client.Close();
                // The server must have noticed the departure before Abort is called, otherwise
                // this would be the connected case over again.
                ASSERT_TRUE(eventually([&] { return !server.IsOpen(); }));
            }
        }
        EXPECT_TRUE(server.Abort());
        EXPECT_LT(time.now(), CSocketComms::kAbortWaitMs);  // no part of the 4000 ms was spent
        EXPECT_FALSE(server.IsOpen());
        EXPECT_FALSE(server.IsListening());
        if (before == Before::ClientConnected) {
            // The client learns of the end from its own receive thread, a moment after Abort has
            // returned, so this is polled for.
            EXPECT_TRUE(eventually([&] { return !client.IsOpen(); }));
        }
    }
}

TEST(SocketCommsTest, TheDestructorStopsAServerWaitingForAClientAndFreesItsPort) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    // Each server is destroyed at the end of its round while it still waits for a client. The next
    // round's StartServer on the same port succeeds only if the destructor has released it.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CSocketComms server;
        ASSERT_TRUE(server.StartServer(kPort));
        ASSERT_TRUE(server.IsListening());
    }
    // Nothing listens any more.
    TcpSocket probe;
    EXPECT_EQ(probe.connect("LocalHost", kPort, 5s), TcpSocket::ConnectStatus::Refused);
}

TEST(SocketCommsTest, AServerWhosePortIsTakenListensOnceItIsFreeAgain) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    korvane::testkit::EventLogCapture log;
    auto holder = std::make_unique<TcpServer>();
    ASSERT_EQ(holder->listen(kPort), TcpServer::ListenStatus::Listening);

    CSocketComms server;
    // StartServer returns false but does not give up: the server goes on trying in the background
    // and listens later without a second call.
    EXPECT_FALSE(server.StartServer(kPort));
    EXPECT_FALSE(server.IsListening());
    EXPECT_FALSE(server.IsOpen());
    holder.reset();
    // The pause between two tries runs on the manual clock, so time has to be moved while the test
    // waits; with the clock standing still the next try would not come.
    ASSERT_TRUE(time.runWhileTimeMoves([&] { return eventually([&] { return server.IsListening(); }); }, 100ms));
    std::size_t lines = 0;
    for (const auto& entry : log.entries()) lines += entry.text.find("cannot listen on 127.0.0.1:") != std::string::npos;
    EXPECT_EQ(lines, 1u) << "told once, not at every try";
    CSocketComms client;
    ASSERT_TRUE(client.Open(kPort, "LocalHost", 0));
    ASSERT_TRUE(client.Send(bytesOf("late")));
    EXPECT_EQ(nextPacket(server), bytesOf("late"));
}

TEST(SocketCommsTest, FramesSentFromSeveralThreadsToAPeerThatDoesNotReadYetArriveWholeAndInEachThreadsOrder) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    TcpServer listener;
    ASSERT_EQ(listener.listen(kPort), TcpServer::ListenStatus::Listening);
    CSocketComms client;
    ASSERT_TRUE(client.Open(kPort, "LocalHost", 0));
    // The accepting side is a plain socket, not a CSocketComms, so nothing reads from the
    // connection until the test does.
    const std::unique_ptr<TcpSocket> peer = listener.accept(kWithin).socket;
    ASSERT_NE(peer, nullptr);

    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    // Sizes vary up to the largest frame; together they are more than the connection holds.
    const auto payloadOf = [](int thread, int sequence) {
        // Sizes run from 3 to 32766 bytes: thread 1 with sequence 2 gives 3 + (15838 + 2711) %
        // 32764 = 18552. The first three bytes name the thread and the sequence, so the reading
        // side can rebuild the whole payload and compare it.
        Bytes payload(3 + static_cast<std::size_t>((sequence * 7919 + thread * 2711) % 32764),
                      static_cast<std::uint8_t>(thread * 50 + sequence));
        payload[0] = static_cast<std::uint8_t>(thread);
        payload[1] = static_cast<std::uint8_t>(sequence & 0xFF);
        payload[2] = static_cast<std::uint8_t>(sequence >> 8);
        return payload;
    };
    // The senders run at the same time, so the counter is atomic; the test thread checks it after
    // the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> senders;
    for (int thread = 0; thread < kThreads; ++thread) {
        // thread is captured by value: the loop changes it, and it ends before the senders do, so
        // a reference would give them wrong numbers. The other captures outlive the threads, which
        // are joined below.
        senders.emplace_back([&, thread] {
            for (int sequence = 0; sequence < kPerThread; ++sequence) {
                if (!client.Send(payloadOf(thread, sequence))) ++failures;
            }
        });
    }
    // The peer reads nothing meanwhile: every sender is done all the same, since no send waits
    // on the peer, and the connection's writer waits with a frame half written.
    for (std::thread& sender : senders) sender.join();
    EXPECT_EQ(failures, 0);
    // One writer thread serves the connection however many threads call Send, and a writer blocked
    // in poll shows that the connection is full and the remaining frames are queued inside the
    // link.
    ASSERT_TRUE(eventually([&] {
        const auto writers = korvane::testkit::threadsNamed("SockWrite:" + std::to_string(kPort));
        return writers.size() == 1 && isBlockedInPoll(writers.front());
    }));

    // Holds the sequence number expected next from each thread. Frames of different threads may
    // mix in any order, but those of one thread must arrive as 0, 1, 2 and so on.
    std::array<int, kThreads> next{};
    for (int received = 0; received < kThreads * kPerThread; ++received) {
        Bytes header(2);
        ASSERT_TRUE(peer->readExact(header, kWithin).ok()) << received;
        // The low byte comes first: a header of 02 01 means 2 + 256 = 258 bytes.
        const std::size_t length = header[0] | (header[1] << 8);
        // The first three payload bytes are read below, so a shorter frame has to stop the test
        // here.
        ASSERT_GE(length, 3u) << received;
        ASSERT_LE(length, 65535u) << received;
        Bytes payload(length);
        ASSERT_TRUE(peer->readExact(payload, kWithin).ok()) << received;
        const int thread = payload[0];
        // Checked before the number is used as an index into next.
        ASSERT_LT(thread, kThreads);
        const int sequence = payload[1] | (payload[2] << 8);
        ASSERT_EQ(sequence, next[static_cast<std::size_t>(thread)]) << "thread " << thread;
        // Comparing with the rebuilt payload would show a frame into which another thread's bytes
        // had been mixed.
        ASSERT_EQ(payload, payloadOf(thread, sequence));
        ++next[static_cast<std::size_t>(thread)];
    }
}

TEST(SocketCommsTest, AServerTakesTheNextClientWhenOneLeavesAndKeepsWhatArrived) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CSocketComms server;
    ASSERT_TRUE(server.StartServer(kPort));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        CSocketComms client;
        ASSERT_TRUE(client.Open(kPort, "LocalHost", 0));
        ASSERT_TRUE(client.Send(Bytes{static_cast<std::uint8_t>(round)}));
        // Nothing is taken from the server's queue during the rounds, so its count grows by one
        // with each client: 1, 2, 3.
        ASSERT_TRUE(eventually([&] { return server.GetPacketCount() == round + 1; }));
        ASSERT_TRUE(eventually([&] { return server.IsOpen(); }));
        ASSERT_TRUE(server.Send(Bytes{0x40}));
        EXPECT_EQ(nextPacket(client), Bytes{0x40});
        client.Close();
        // Send can only be expected to fail once the server has noticed that its client has left.
        ASSERT_TRUE(eventually([&] { return !server.IsOpen(); }));
        EXPECT_FALSE(server.Send(Bytes{0x41}));
    }
    // The packets of three closed connections are still queued, in the order in which they
    // arrived.
    for (std::uint8_t round = 0; round < 3; ++round) EXPECT_EQ(nextPacket(server), Bytes{round});
}

TEST(SocketCommsTest, AClientSeesItsServerGoAndConnectsAgainWhenItIsBack) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CSocketComms client;
    auto server = std::make_unique<CSocketComms>();
    ASSERT_TRUE(server->StartServer(kPort));
    ASSERT_TRUE(client.Open(kPort, "LocalHost", 0));
    ASSERT_TRUE(eventually([&] { return server->IsOpen(); }));
    ASSERT_TRUE(server->Send(bytesOf("before")));
    // The packet must be in the client's queue before the server is destroyed, since the end of
    // the test takes it from there.
    EXPECT_TRUE(eventually([&] { return client.GetPacketCount() == 1; }));

    server.reset();
    ASSERT_TRUE(eventually([&] { return !client.IsOpen(); }));
    // A send that fails is not kept for later: the new server's first packet below is "after", not
    // "lost".
    EXPECT_FALSE(client.Send(bytesOf("lost")));
    EXPECT_FALSE(client.Open(kPort, "LocalHost", 0));  // refused: nothing listens

    server = std::make_unique<CSocketComms>();
    ASSERT_TRUE(server->StartServer(kPort));
    ASSERT_TRUE(client.Open(kPort, "LocalHost", 0));
    ASSERT_TRUE(client.Send(bytesOf("after")));
    EXPECT_EQ(nextPacket(*server), bytesOf("after"));
    EXPECT_EQ(nextPacket(client), bytesOf("before"));  // still takeable after the reconnect
}

// With SetReconnect the client connects by itself, one attempt per pause on the suite clock:
// after a first attempt that found no server, and after its server went and came back. Each
// connection is counted; Close ends the trying.
TEST(SocketCommsTest, AClientThatReconnectsIsConnectedAgainByItsOwnThreadUntilItIsClosed) {
    ManualTime time;  // before the links, whose threads wait on its clock
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    constexpr std::chrono::milliseconds kPause{1000};
    CSocketComms client;
    client.SetReconnect(kPause);
    // The first attempt fails as it would without SetReconnect, but the link now keeps trying by
    // itself, so the test does not call Open again.
    EXPECT_FALSE(client.Open(kPort, "LocalHost", 0));
    // Each poll moves the clock by 100 ms, so ten polls make up one pause and bring the next
    // attempt.
    const auto connectsWhileTimeMoves = [&] {
        return eventually([&] {
            time.clock().advance(kPause / 10);
            return client.IsOpen();
        });
    };
    auto server = std::make_unique<CSocketComms>();
    ASSERT_TRUE(server->StartServer(kPort));
    ASSERT_TRUE(connectsWhileTimeMoves());
    // Only connections that came about are counted; the failed Open before this one adds nothing.
    EXPECT_EQ(client.GetConnectionCount(), 1u);
    ASSERT_TRUE(eventually([&] { return server->IsOpen(); }));
    ASSERT_TRUE(client.Send(bytesOf("first")));
    EXPECT_EQ(nextPacket(*server), bytesOf("first"));

    server.reset();
    ASSERT_TRUE(eventually([&] { return !client.IsOpen(); }));
    server = std::make_unique<CSocketComms>();
    ASSERT_TRUE(server->StartServer(kPort));
    ASSERT_TRUE(connectsWhileTimeMoves());
    EXPECT_EQ(client.GetConnectionCount(), 2u);
    ASSERT_TRUE(client.Send(bytesOf("second")));
    EXPECT_EQ(nextPacket(*server), bytesOf("second")) << "the new connection has a writer of its own";

    // Close returns once the trying has ended: nothing connects the link again.
    client.Close();
    // The server sees the client leave but goes on listening, so an attempt made after Close would
    // succeed and be noticed below.
    ASSERT_TRUE(eventually([&] { return !server->IsOpen(); }));
    // Ten pauses would bring several attempts if the trying had not ended, and the count would
    // then rise to 3.
    time.clock().advance(10 * kPause);
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.GetConnectionCount(), 2u);
}

TEST(SocketCommsTest, OpenFailsWithoutAServerOrAUsableHost) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    struct Case {
        const char* name;
        std::string host;
    };
    // The length 8 is passed with "bad\0host" because a string built from the literal alone would
    // stop at the null and hold only "bad". The last host has 64 characters, one more than the
    // limit its case names.
    const Case cases[] = {
        {"nothing listens", "LocalHost"},
        {"nothing listens at the dotted address", "127.0.0.1"},
        {"a name no resolver takes", std::string("bad\0host", 8)},
        {"a name longer than 63 characters", std::string(64, 'h')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSocketComms client;
        EXPECT_FALSE(client.Open(kPort, c.host, 0));
        EXPECT_FALSE(client.IsOpen());
        // Abort on a link that never connected has nothing to stop and reports success.
        EXPECT_TRUE(client.Abort());
    }
}

TEST(SocketCommsTest, TakingFromAnEmptyQueueGivesAnEmptyPacket) {
    ScopedSuite suite;
    CSocketComms link;
    for (const bool emptyIfNone : {true, false}) {
        SCOPED_TRACE(emptyIfNone);
        // Whichever way the flag is set, an empty queue gives a packet of length 0 and never a
        // null pointer, so callers tell "nothing there" by the length.
        const auto packet = link.TakePacket(emptyIfNone);
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->GetLength(), 0);
    }
}

TEST(SocketCommsTest, AbortEndsAReceiverStalledByAFullQueue) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    RawClient raw;
    Bytes stream;
    // One frame more than the queue takes, so the receive thread is left waiting for room.
    for (int i = 0; i < 1001; ++i) {
        const Bytes frame = frameOf({0x01});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    raw.peer.send(stream);
    ASSERT_TRUE(eventually([&] { return raw.server.GetPacketCount() == 1000; }));
    // The receiver is waiting for a place in the queue and not for bytes, so Abort has to wake it
    // there; nobody takes a packet to let it go on.
    EXPECT_TRUE(raw.server.Abort());
    EXPECT_LT(time.now(), CSocketComms::kAbortWaitMs);
    // Abort keeps the packets already queued, and the frame that was waiting does not slip in
    // while the thread ends.
    EXPECT_EQ(raw.server.GetPacketCount(), 1000);
}

TEST(SocketCommsTest, AbortEndsThePauseBetweenAttemptsToListen) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    TcpServer holder;
    ASSERT_EQ(holder.listen(kPort), TcpServer::ListenStatus::Listening);
    CSocketComms server;
    // The port is held for the whole test, so the server is left in its pause between two tries
    // when Abort is called.
    EXPECT_FALSE(server.StartServer(kPort));
    EXPECT_TRUE(server.Abort());
    EXPECT_LT(time.now(), CSocketComms::kListenRetryMs);  // the pause was cut short, not waited out
}

TEST(SocketCommsTest, WithoutAReceiveThreadTheOwnerReadsTheConnectionItself) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    // Client role.
    {
        TcpServer listener;
        ASSERT_EQ(listener.listen(kPort), TcpServer::ListenStatus::Listening);
        // With false the link starts no receive thread: nothing is queued, and the owner takes the
        // bytes through Read.
        CSocketComms client(false);
        ASSERT_TRUE(client.Open(kPort, "LocalHost", 0));
        const std::unique_ptr<TcpSocket> peer = listener.accept(kWithin).socket;
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(peer->write(frameOf({0x61, 0x62}), kWithin).ok());
        // Room for the whole frame, 02 00 61 62: the length bytes are not stripped when the owner
        // reads the connection itself.
        Bytes read(4);
        std::uint32_t got = 0;
        client.Read(read.data(), 4, got);
        EXPECT_EQ(read, frameOf({0x61, 0x62}));  // the frame as it came, not a packet
        EXPECT_EQ(client.GetPacketCount(), 0);
    }
    // Server role: the next client is taken once the owner closes the connection.
    CSocketComms server(false);
    ASSERT_TRUE(server.StartServer(kPort + 1));
    for (const std::uint8_t marker : {0x31, 0x32}) {
        SCOPED_TRACE(static_cast<int>(marker));
        RawPeer peer(kPort + 1);
        // The server still takes clients in the background; only the reading is left to the owner.
        ASSERT_TRUE(eventually([&] { return server.IsOpen(); }));
        peer.send({marker});
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        // The byte is sent bare, without a length in front, and comes through unchanged because
        // Read knows nothing of frames.
        server.Read(&byte, 1, got);
        EXPECT_EQ(byte, marker);
        // Close ends this client's connection but not the listening, so the peer of the second
        // round is served by the same server.
        server.Close();
    }
}

// The owner of several links waits for input on all of them at once: a link with a receive
// thread signals each packet it queues; a link read directly is watched itself.
TEST(SocketCommsTest, InputWakesAnOwnerWaitingOnItsLinks) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    // The signal is held by shared_ptr because the link gets it through SetArrivalSignal while the
    // test goes on using it.
    const auto wake = std::make_shared<korvane::platform::WakeSignal>();
    {
        RawClient pair;
        pair.server.SetArrivalSignal(wake);
        CallOnThread<bool> owner([&] {
            pair.server.WaitForInput(*wake, korvane::platform::kForever);
            return true;
        });
        // The owner must really be waiting before the frame is sent; only then does its return
        // show that the arrival woke it.
        owner.waitUntilBlocked();
        pair.peer.send(frameOf({0x41}));
        EXPECT_TRUE(owner.result());
        ASSERT_TRUE(eventually([&] { return pair.server.GetPacketCount() == 1; }));
    }
    // Clears what the first half may have left in the signal, which could otherwise end the next
    // wait before any byte has arrived.
    wake->take();

    ManualTime time;  // before the link, whose threads wait on its clock
    CSocketComms direct(false);
    ASSERT_TRUE(direct.StartServer(kPort + 1));
    RawPeer peer(kPort + 1);
    ASSERT_TRUE(eventually([&] { return direct.IsOpen(); }));
    CallOnThread<bool> owner([&] {
        // This link was given no arrival signal, so it is the byte in its socket that has to end
        // the wait.
        direct.WaitForInput(*wake, korvane::platform::kForever);
        return true;
    });
    owner.waitUntilBlocked();
    peer.send({0x42});
    EXPECT_TRUE(owner.result());
    // WaitForInput only reports that input is there; the byte stays in the connection for Read.
    EXPECT_EQ(direct.BytesAvailable(), 1);
    std::uint8_t byte = 0;
    std::uint32_t got = 0;
    // Taking the byte leaves nothing unread, so the last wait cannot be ended by old input.
    direct.Read(&byte, 1, got);

    // A peer that has gone does not end every wait at once: the owner would spin.
    peer.socket.close();
    std::uint64_t elapsed = 0;
    time.runWhileTimeMoves(
        [&] {
            direct.WaitForInput(*wake, 5s);
            return 0;
        },
        elapsed);
    // The wait of 5 s must last its full 5000 ms on the manual clock, although a socket whose peer
    // has closed counts as readable from then on.
    EXPECT_GE(elapsed, 5'000u);
}
