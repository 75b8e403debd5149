#include "common/devices/PPCSocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/system/SuiteRoot.h"
#include "platform/net/TcpSocket.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/DebugCapture.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/PeerFrom.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/ppc/PpcClientDouble.h"
#include "platform/net/PeerAllowList.h"
#include "platform/net/TcpServer.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/LinuxSettings.h"

using korvane::CPPCSocket;
using korvane::PpcRecord;
using korvane::platform::TcpSocket;
using korvane::testkit::eventually;
using korvane::testkit::ScopedSuite;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 20s;

std::unique_ptr<TcpSocket> connectClient() {
    auto client = std::make_unique<TcpSocket>();
    EXPECT_EQ(client->connect("127.0.0.1", CPPCSocket::kDefaultPort, kWait), TcpSocket::ConnectStatus::Connected);
    return client;
}

PpcRecord receive(TcpSocket& client, std::chrono::milliseconds within = kWait) {
    std::array<std::uint8_t, PpcRecord::kSize> bytes{};
    EXPECT_TRUE(client.readExact(bytes, within).ok());
    return PpcRecord::Decode(bytes);
}

PpcRecord recordOf(int type, int index, int value) {
    PpcRecord record = PpcRecord::OfType(type);
    record.index = static_cast<std::int16_t>(index);
    record.value = static_cast<std::int16_t>(value);
    return record;
}

// A server on the suite's port 5100 with clients connected to it.
struct Served {
    CPPCSocket server;
    std::vector<std::unique_ptr<TcpSocket>> clients;

    explicit Served(int count) {
        server.StartServer();
        EXPECT_TRUE(eventually([&] { return server.IsListening(); }, kWait));
        for (int i = 0; i < count; ++i) add();
    }
    TcpSocket& add() {
        const int before = server.GetClientCount();
        clients.push_back(connectClient());
        EXPECT_TRUE(eventually([&] { return server.GetClientCount() == before + 1; }, kWait));
        return *clients.back();
    }
};

}  // namespace

TEST(PpcRecordTest, TwentyLittleEndianBytesWithUnsetFieldsAllOnes) {
    PpcRecord record = PpcRecord::OfType(3);
    const std::array<std::uint8_t, 20> unset{3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(record.Encode(), unset);
    record.index = 0x0102;
    record.byteA = 7;
    record.byteB = 8;
    record.value = -2;
    record.text = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    const std::array<std::uint8_t, 20> set{3, 0, 0, 0, 0x02, 0x01, 7, 8, 0xFE, 0xFF,
                                           'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    EXPECT_EQ(record.Encode(), set);
    EXPECT_EQ(PpcRecord::Decode(set), record);
}

// The records a client's place is kept for: what the engine acts on, each field at its bounds.
TEST(PpcRecordTest, OnlyRequestsTheEngineActsOnAreServed) {
    struct Case {
        int type;
        int index;
        int byteA;
        bool served;
    };
    const Case cases[] = {
        {0, 0, 0xFF, true},    {0, 63, 0xFF, true},  {0, 64, 0xFF, false}, {0, -1, 0xFF, false},
        {1, 0, 0xFF, true},    {1, 31, 0xFF, true},  {1, 32, 0xFF, false}, {1, -1, 0xFF, false},
        {2, 31, 0xFF, true},   {2, 40, 0xFF, false}, {3, 5, 0xFF, true},   {4, 5, 0xFF, true},
        {6, 31, 0xFF, true},   {8, 0, 0xFF, true},   {9, 31, 0xFF, true},  {9, 32, 0xFF, false},
        {7, 3, 7, true},       {7, 3, 8, false},     {7, 32, 0, false},    {11, -1, 0xFF, true},
        {5, 0, 0xFF, false},   {10, 0, 0xFF, false}, {12, 0, 0xFF, false}, {13, 0, 0xFF, false},
        {26, 0, 0xFF, false},  {-1, 0, 0xFF, false},
    };
    for (const Case& c : cases) {
        PpcRecord record = PpcRecord::OfType(c.type);
        record.index = static_cast<std::int16_t>(c.index);
        record.byteA = static_cast<std::uint8_t>(c.byteA);
        EXPECT_EQ(record.IsServedRequest(), c.served) << record.TraceText();
    }
}

TEST(PPCSocketTest, RecordsGoToEveryClientAndComeBackInTheQueue) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Served served(3);
    const auto address = served.server.GetListenAddress();
    ASSERT_TRUE(address);
    EXPECT_EQ(address->addressText(), "127.0.0.1") << "PPC clients are served on this computer only";
    EXPECT_EQ(address->port(), korvane::platform::SuiteRoot::port(5100));

    const PpcRecord out = recordOf(1, 4, 9);
    served.server.SendRecord(out);
    for (auto& client : served.clients) EXPECT_EQ(receive(*client), out);

    for (std::size_t i = 0; i < served.clients.size(); ++i) {
        const auto bytes = recordOf(1, static_cast<int>(i), 100 + static_cast<int>(i)).Encode();
        // Split across two sends: a record is taken whole however it arrives.
        ASSERT_TRUE(served.clients[i]->write(std::span(bytes).first(7), kWait).ok());
        ASSERT_TRUE(served.clients[i]->write(std::span(bytes).subspan(7), kWait).ok());
        ASSERT_TRUE(eventually([&] { return served.server.GetQueuedCount() == i + 1; }, kWait));
    }
    for (std::size_t i = 0; i < served.clients.size(); ++i) {
        PpcRecord in;
        ASSERT_TRUE(served.server.TakeRecord(in));
        EXPECT_EQ(in, recordOf(1, static_cast<int>(i), 100 + static_cast<int>(i)));
    }
    PpcRecord none = recordOf(5, 3, 3);
    EXPECT_FALSE(served.server.TakeRecord(none));
    EXPECT_EQ(none.index, -1);
}

TEST(PPCSocketTest, AClientBeyondTheTenthIsClosed) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Served served(CPPCSocket::kMaxClients);
    auto extra = connectClient();
    std::array<std::uint8_t, 1> byte{};
    const TcpSocket::Result result = extra->read(byte, kWait);
    EXPECT_FALSE(result.ok()) << "the eleventh client is told at once that nobody serves it";
    EXPECT_EQ(served.server.GetClientCount(), CPPCSocket::kMaxClients);

    const PpcRecord out = recordOf(4, -1, -1);
    served.server.SendRecord(out);
    for (auto& client : served.clients) EXPECT_EQ(receive(*client), out);
}

TEST(PPCSocketTest, AClientThatGoesFreesItsPlaceForTheNext) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Served served(CPPCSocket::kMaxClients);
    served.clients[3]->close();
    served.clients[7]->close();
    EXPECT_TRUE(eventually([&] { return served.server.GetClientCount() == CPPCSocket::kMaxClients - 2; }, kWait))
        << "without waiting for a record to fail";
    served.add();
    TcpSocket& last = served.add();
    EXPECT_EQ(served.server.GetClientCount(), CPPCSocket::kMaxClients);

    const PpcRecord out = recordOf(14, 2, -1);
    served.server.SendRecord(out);
    EXPECT_EQ(receive(last), out);
    EXPECT_EQ(receive(*served.clients[0]), out);
}

TEST(PPCSocketTest, TheQueueKeepsTheNewest10000Records) {
    CPPCSocket server;
    for (int i = 0; i < 10000; ++i) EXPECT_FALSE(server.QueueRecord(recordOf(1, i % 30000, 0)));
    EXPECT_TRUE(server.QueueRecord(recordOf(1, 10000, 0)));
    EXPECT_EQ(server.GetQueuedCount(), 10000u);
    PpcRecord first;
    ASSERT_TRUE(server.TakeRecord(first));
    EXPECT_EQ(first.index, 1);
}

TEST(PPCSocketTest, StoppingEndsEveryClientAndTheServerStartsAgain) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Served served(2);
    served.server.StopServer();
    EXPECT_EQ(served.server.GetClientCount(), 0);
    EXPECT_FALSE(served.server.IsListening());
    std::array<std::uint8_t, 1> byte{};
    EXPECT_FALSE(served.clients[0]->read(byte, kWait).ok());

    EXPECT_EQ(served.server.StartServer(), 1);
    ASSERT_TRUE(eventually([&] { return served.server.IsListening(); }, kWait));
    TcpSocket& again = served.add();
    served.server.SendRecord(recordOf(1, 1, 1));
    EXPECT_EQ(receive(again), recordOf(1, 1, 1));
}

TEST(PPCSocketTest, AStrangerIsClosedAtOnceWhileThisComputersClientIsServed) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    korvane::testkit::EventLogCapture log;
    Served served(1);
    const korvane::testkit::PeerFrom stranger(korvane::testkit::PeerFrom::kStranger, *served.server.GetListenAddress());
    EXPECT_TRUE(stranger.closedByServer(kWait));
    EXPECT_TRUE(eventually([&] { return log.contains("Refused a connection from 127.0.0.2"); }, kWait));
    served.add();
    EXPECT_EQ(served.server.GetClientCount(), 2);
    served.server.SendRecord(recordOf(1, 2, 3));
    for (auto& client : served.clients) EXPECT_EQ(receive(*client), recordOf(1, 2, 3));
}

TEST(PPCSocketTest, AClientSilentForItsTimeGivesItsPlaceWhenAllTenAreTaken) {
    korvane::testkit::ManualTime time(1'000'000);
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Served served(CPPCSocket::kMaxClients);
    // Every client but the fourth keeps speaking.
    time.clock().advance(std::chrono::milliseconds(CPPCSocket::kSilentPlaceMs - 1));
    auto speak = [&] {
        for (std::size_t i = 0; i < served.clients.size(); ++i) {
            if (i == 3) continue;
            const auto bytes = recordOf(1, static_cast<int>(i), 0).Encode();
            ASSERT_TRUE(served.clients[i]->write(bytes, kWait).ok());
        }
    };
    speak();
    ASSERT_TRUE(eventually([&] { return served.server.GetQueuedCount() == CPPCSocket::kMaxClients - 1; }, kWait));

    // Not yet silent for its time: the newcomer is closed as before.
    auto early = connectClient();
    std::array<std::uint8_t, 1> byte{};
    EXPECT_FALSE(early->read(byte, kWait).ok());

    time.clock().advance(std::chrono::milliseconds(1));
    auto late = connectClient();
    std::array<std::uint8_t, 1> gone{};
    EXPECT_FALSE(served.clients[3]->read(gone, kWait).ok()) << "the silent client's place is freed";
    ASSERT_TRUE(eventually([&] { return served.server.GetClientCount() == CPPCSocket::kMaxClients; }, kWait));
    served.server.SendRecord(recordOf(4, -1, -1));
    EXPECT_EQ(receive(*late), recordOf(4, -1, -1)) << "the newcomer is served in its place";
    EXPECT_EQ(receive(*served.clients[0]), recordOf(4, -1, -1)) << "the speaking clients keep theirs";
}

namespace {

bool writerWaitsOnClient(int slot) {
    const auto threads = korvane::testkit::threadsNamed("PPCWrite:" + std::to_string(slot));
    return threads.size() == 1 && korvane::testkit::isBlockedInPoll(threads.front());
}

}  // namespace

TEST(PPCSocketTest, AClientThatStopsReadingHoldsUpNoSendAndIsDroppedAfterTheWriteTimeOut) {
    korvane::testkit::ManualTime time;
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    korvane::testkit::DebugCapture capture;
    Served served(3);  // client 0 never reads; the others read all the while
    const PpcRecord last = recordOf(2, 7, 7);
    std::array<std::vector<PpcRecord>, 3> received;
    std::array<std::atomic<int>, 3> counts{};
    std::vector<std::thread> readers;
    for (std::size_t c = 1; c < served.clients.size(); ++c) {
        readers.emplace_back([&, c] {
            for (;;) {
                // Without a limit: the test moves the clock on while the reader waits.
                received[c].push_back(receive(*served.clients[c], TcpSocket::kForever));
                ++counts[c];
                if (received[c].back() == last || received[c].back().type == 0) return;
            }
        });
    }

    // Records until the silent client's connection is full and its writer waits on it: each
    // send returns at once meanwhile (a send that waited on the client would hang here).
    int sent = 0;
    ASSERT_TRUE(eventually(
        [&] {
            for (int i = 0; i < 1000; ++i, ++sent) served.server.SendRecord(recordOf(1, sent % 30000, sent / 30000));
            return writerWaitsOnClient(0);
        },
        kWait));
    EXPECT_EQ(served.server.GetClientCount(), 3);
    // The reading clients have all that was sent, so only the silent one's writer waits when
    // the time moves on.
    ASSERT_TRUE(eventually([&] { return counts[1] == sent && counts[2] == sent; }, kWait));

    time.clock().advance(std::chrono::milliseconds(korvane::CGenericSocketAdaptor::kWriteTimeoutMs + 1));
    EXPECT_TRUE(eventually([&] { return served.server.GetClientCount() == 2; }, kWait))
        << "the client that took nothing for the write time-out is dropped, and only that one";
    std::array<std::uint8_t, 1 << 16> sink{};
    while (served.clients[0]->read(sink, kWait).ok()) {
    }
    served.server.SendRecord(last);
    for (std::thread& reader : readers) reader.join();

    for (std::size_t c = 1; c < served.clients.size(); ++c) {
        ASSERT_EQ(received[c].size(), static_cast<std::size_t>(sent) + 1) << "the clients that read lose nothing";
        for (int i = 0; i < sent; ++i) ASSERT_EQ(received[c][static_cast<std::size_t>(i)], recordOf(1, i % 30000, i / 30000));
    }
    const auto texts = capture.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("PPCWrite:0: the peer took nothing for 20000 ms: dropped") != std::string::npos;
    }));
}

TEST(PPCSocketTest, RecordsSentWhileHeldReachEveryClientInOrderAtTheRelease) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Served served(2);
    served.server.HoldSends();
    for (int i = 0; i < 50; ++i) served.server.SendRecord(recordOf(1, i, -i));
    served.server.ReleaseSends();
    served.server.SendRecord(recordOf(4, 99, 99));  // after the release: woken at once
    for (auto& client : served.clients) {
        for (int i = 0; i < 50; ++i) ASSERT_EQ(receive(*client), recordOf(1, i, -i)) << i;
        EXPECT_EQ(receive(*client), recordOf(4, 99, 99));
    }
}

// A client that reads nothing while records keep coming: once its queue would outgrow its limit
// it is copied to no more (each send is refused for it at once, its queue stays within the
// limit), the reading client gets every record, and the full one is dropped for its queue, not
// for the write time-out, as soon as its writer's wait ends: the place is freed and the client,
// reading at last, finds its connection closed.
TEST(PPCSocketTest, AClientWhoseQueueIsFullIsCopiedToNoMoreAndDropped) {
    korvane::testkit::ManualTime time;
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    korvane::testkit::EventLogCapture log;
    CPPCSocket server;
    server.StartServer();
    ASSERT_TRUE(eventually([&] { return server.IsListening(); }, kWait));
    using korvane::testkit::PpcClientDouble;
    PpcClientDouble silent(PpcClientDouble::Mode::Silent);
    ASSERT_TRUE(silent.connect());
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 1; }, kWait));
    PpcClientDouble reader(PpcClientDouble::Mode::Reading);
    ASSERT_TRUE(reader.connect());
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 2; }, kWait));

    // A quarter more than the queue holds: the connection's buffers take a few megabytes of it,
    // the rest overflows the queue. The clock stands meanwhile, so the silent client's writer is
    // still within its write time-out when the queue is full. Held and released in bursts, as
    // the engine's frames send them.
    constexpr std::size_t kRecords = korvane::CPeerWriter::kDefaultQueueLimit * 5 / 4 / PpcRecord::kSize;
    for (std::size_t i = 0; i < kRecords; ++i) {
        if (i % 1000 == 0) server.HoldSends();
        server.SendRecord(recordOf(1, static_cast<int>(i % 30000), static_cast<int>(i / 30000)));
        if (i % 1000 == 999 || i + 1 == kRecords) server.ReleaseSends();
    }
    ASSERT_TRUE(eventually([&] { return reader.records() == kRecords; }, 60s)) << "the reading client gets all";
    EXPECT_EQ(server.GetClientCount(), 2) << "the full client keeps its place until its writer's wait ends";
    EXPECT_FALSE(log.contains("PPCWrite:0:")) << "told by the writer, not by the sender";

    time.clock().advance(std::chrono::milliseconds(korvane::CGenericSocketAdaptor::kWriteTimeoutMs + 1));
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 1; }, kWait)) << "the full client is dropped";
    std::size_t waited = 0;
    for (const auto& entry : log.entries()) {
        const std::string prefix = "PPCWrite:0: ";
        if (entry.text.rfind(prefix, 0) == 0 && entry.text.find(" bytes wait for the peer, which reads nothing: dropped") != std::string::npos)
            waited = std::stoull(entry.text.substr(prefix.size()));
    }
    EXPECT_GT(waited, 0u) << "dropped for its full queue";
    EXPECT_LE(waited, korvane::CPeerWriter::kDefaultQueueLimit) << "its queue held no more than the limit";
    EXPECT_FALSE(log.contains("PPCWrite:0: the peer took nothing")) << "not for the write time-out";
    EXPECT_TRUE(silent.drain(kWait)) << "the silent client finds its connection closed behind what had waited";
    EXPECT_LT(silent.bytes(), kRecords * PpcRecord::kSize);

    server.SendRecord(recordOf(4, 1, 1));
    EXPECT_TRUE(eventually([&] { return reader.records() == kRecords + 1; }, kWait)) << "the reader is still served";
}

namespace {

void allowComputers(const std::string& addresses) {
    using namespace korvane::platform;
    RegistryStore::instance()
        .createKey(Hive::LocalMachine, LinuxSettings::kKey)
        .key->setValue(std::string(PeerAllowList::kSettingValue), RegistryValue::string(addresses));
}

std::string wireOf(const PpcRecord& record) {
    const auto bytes = record.Encode();
    return {bytes.begin(), bytes.end()};
}

std::size_t countContaining(const std::vector<std::string>& texts, std::string_view part) {
    return static_cast<std::size_t>(
        std::count_if(texts.begin(), texts.end(), [&](const std::string& text) { return text.find(part) != std::string::npos; }));
}

}  // namespace

// An allowed computer (127.0.0.2 plays it) opens every place it can and keeps each connection
// chattering, a record a few seconds apart that the engine does not act on, for longer than a
// client's silent time. This computer's client that only listens keeps its place, and another
// of this computer's still gets in; the other computer's next connection takes the place of
// one of its own chattering connections.
TEST(PPCSocketTest, AnAllowedComputersChatteringFloodLeavesThisComputerItsPlaces) {
    using korvane::testkit::PeerFrom;
    korvane::testkit::ManualTime time(1'000'000);
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    allowComputers(std::string(PeerFrom::kStranger));
    korvane::testkit::DebugCapture capture;
    Served served(1);  // this computer's listener: it never sends
    const auto address = *served.server.GetListenAddress();
    constexpr int kShare = CPPCSocket::kMaxClients - CPPCSocket::kLocalPlaces;

    std::vector<std::unique_ptr<PeerFrom>> others;
    for (int i = 0; i < CPPCSocket::kMaxClients; ++i) {
        others.push_back(std::make_unique<PeerFrom>(PeerFrom::kStranger, address));
        if (i < kShare) {
            ASSERT_TRUE(eventually([&] { return served.server.GetClientCount() == 2 + i; }, kWait));
        }
    }
    for (int i = kShare; i < CPPCSocket::kMaxClients; ++i)
        EXPECT_TRUE(others[static_cast<std::size_t>(i)]->closedByServer(kWait)) << "beyond the other computers' share";
    others.resize(kShare);
    EXPECT_EQ(served.server.GetClientCount(), 1 + kShare);

    PpcRecord outOfRange = recordOf(2, 40, 1);
    PpcRecord badSubLine = recordOf(7, 1, 1);
    badSubLine.byteA = 9;
    const std::string chatter[] = {wireOf(recordOf(5, 1, 1)), wireOf(recordOf(10, 0, 0)), wireOf(outOfRange),
                                   wireOf(badSubLine), wireOf(recordOf(1, 32, 1))};
    constexpr std::uint64_t kApart = 5000;
    const std::uint64_t steps = CPPCSocket::kSilentPlaceMs / kApart + 1;
    for (std::uint64_t step = 0; step < steps; ++step) {
        for (auto& other : others) ASSERT_TRUE(other->send(chatter[step % std::size(chatter)]));
        // Every record read before the clock moves on, so the chatter falls within the silent time.
        ASSERT_TRUE(eventually([&] { return countContaining(capture.texts(), "let go") == (step + 1) * kShare; }, kWait));
        time.clock().advance(std::chrono::milliseconds(kApart));
    }
    EXPECT_EQ(served.server.GetQueuedCount(), 0u) << "nothing the engine does not act on is queued";

    TcpSocket& late = served.add();
    EXPECT_EQ(served.server.GetClientCount(), CPPCSocket::kMaxClients) << "this computer's client got in";

    const PeerFrom next(PeerFrom::kStranger, address);
    EXPECT_TRUE(others.front()->closedByServer(kWait)) << "a chattering connection gives its place";
    ASSERT_TRUE(eventually([&] { return served.server.GetClientCount() == CPPCSocket::kMaxClients; }, kWait));
    served.server.SendRecord(recordOf(4, 1, 1));
    EXPECT_EQ(receive(*served.clients.front()), recordOf(4, 1, 1)) << "this computer's listener kept its place";
    EXPECT_EQ(receive(late), recordOf(4, 1, 1));
}

// Widened to another address of this computer (127.0.0.2 plays the network's), the server still
// serves this computer's programs on 127.0.0.1, takes a connection from the address it was
// widened to as this computer's, and a port it cannot have is logged once, then had when free.
TEST(PPCSocketTest, WidenedToAnotherAddressOfThisComputerItServesThisComputerThereAndOnLoopback) {
    using korvane::testkit::PeerFrom;
    using namespace korvane::platform;
    korvane::testkit::ManualTime time;
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    korvane::testkit::EventLogCapture log;
    korvane::testkit::DebugCapture capture;
    RegistryStore::instance()
        .createKey(Hive::LocalMachine, LinuxSettings::kKey)
        .key->setValue(std::string(TcpServer::kPeerBindAddressValue), RegistryValue::string("127.0.0.2"));
    auto holder = std::make_unique<TcpServer>();  // loopback's port, taken for a while
    ASSERT_EQ(holder->listen(CPPCSocket::kDefaultPort), TcpServer::ListenStatus::Listening);
    CPPCSocket server;
    server.StartServer();
    EXPECT_TRUE(log.contains("The PPC command server cannot listen on 127.0.0.2:"));
    // Tried again a second apart (each try traced) while the port stays taken.
    ASSERT_TRUE(time.runWhileTimeMoves(
        [&] { return eventually([&] { return countContaining(capture.texts(), "PPC SOCKET cannot listen") >= 3; }, kWait); },
        std::chrono::milliseconds(CPPCSocket::kRelistenPauseMs)));
    EXPECT_FALSE(server.IsListening()) << "not on the widened address alone";
    holder.reset();
    ASSERT_TRUE(time.runWhileTimeMoves([&] { return eventually([&] { return server.IsListening(); }, kWait); },
                                       std::chrono::milliseconds(CPPCSocket::kRelistenPauseMs)));
    std::size_t lines = 0;
    for (const auto& entry : log.entries()) lines += entry.text.find("PPC command server cannot listen") != std::string::npos;
    EXPECT_EQ(lines, 1u) << "the tries a second apart fill no log";

    const SocketAddress widened = *server.GetListenAddress();
    EXPECT_EQ(widened.addressText(), "127.0.0.2");
    auto local = connectClient();  // 127.0.0.1
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 1; }, kWait));
    const PeerFrom fromWidened("127.0.0.2", widened);
    ASSERT_TRUE(eventually([&] { return server.GetClientCount() == 2; }, kWait))
        << "a program connecting from the widened address is this computer";
    EXPECT_FALSE(log.contains("Refused a connection"));
    server.SendRecord(recordOf(4, 2, 2));
    EXPECT_EQ(receive(*local), recordOf(4, 2, 2));
}
