/*
 * Drives the link simulator over TCP sockets with hand-written bytes, the PC's end and the
 * simulator living in one process. A test takes a suite with leased ports, starts a simulator for
 * a link number and connects a RawLink of the same number. Messages to the simulator carry a
 * four-byte little-endian count, while its answers come back as bare bytes. The data port greets
 * with one byte, which has to be read before an answer there can be compared. What the simulator
 * recorded is then checked through its state.
 */
#include "testkit/consolelink/ConsoleLinkSimulator.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/net/TcpSocket.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::TcpSocket;
using korvane::testkit::ConsoleLinkSimulator;
using korvane::testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;
using State = ConsoleLinkSimulator::State;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 20s;

// A PC end of link n that speaks the wire format byte by byte.
struct RawLink {
    TcpSocket data;
    TcpSocket service;

    // Link 3, for example, has its data port at 1006 and its service port at 1007. Both are
    // connected before the test goes on.
    explicit RawLink(int link) {
        EXPECT_EQ(data.connect("127.0.0.1", 1000 + 2 * link, kWait), TcpSocket::ConnectStatus::Connected);
        EXPECT_EQ(service.connect("127.0.0.1", 1001 + 2 * link, kWait), TcpSocket::ConnectStatus::Connected);
    }
    void send(TcpSocket& socket, const Bytes& bytes) { EXPECT_TRUE(socket.write(bytes, kWait).ok()); }
    Bytes receive(TcpSocket& socket, std::size_t count) {
        Bytes bytes(count);
        const TcpSocket::Result got = socket.readExact(bytes, kWait);
        EXPECT_TRUE(got.ok());
        // A short read is cut to what arrived, so the caller's comparison shows the bytes that did
        // come and not padding zeros.
        bytes.resize(got.bytes);
        return bytes;
    }
};

}  // namespace

TEST(ConsoleLinkSimulatorTest, GreetsAnswersTheLinkChecksAndTheProbeOnTheDataPort) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator server(2);
    RawLink pc(2);
    EXPECT_EQ(pc.receive(pc.data, 1).size(), 1u) << "the greeting";
    struct Case {
        Bytes message;
        Bytes answer;
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 91}, {47}},
        {{1, 0, 0, 0, 65}, {24}},
        // Tag and word in two messages, as the PC sends them.
        {{1, 0, 0, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0x80}, {16, 0, 0, 0}},
        // Two checks in one message.
        {{2, 0, 0, 0, 91, 65}, {47, 24}},
    };
    // The cases share one connection, so the totals below add up over them: 91 occurs in the first
    // and last case, 65 in the second and last, which makes two checks of each kind.
    for (const Case& c : cases) {
        pc.send(pc.data, c.message);
        EXPECT_EQ(pc.receive(pc.data, c.answer.size()), c.answer);
    }
    const State state = server.state();
    EXPECT_EQ(state.automationChecks, 2u);
    EXPECT_EQ(state.fileServerChecks, 2u);
    // The word's bytes 0, 0, 0, 0x80 are little-endian and read as 0x80000000.
    EXPECT_EQ(state.probeWords, std::vector<std::uint32_t>{0x80000000});
    // The probe counts as two messages, 1 byte for the tag and 4 for the word; the pair of checks
    // in one message counts once, with size 2.
    EXPECT_EQ(state.dataMessageSizes, (std::vector<std::uint32_t>{1, 1, 1, 4, 2}));
}

TEST(ConsoleLinkSimulatorTest, WithTheMarkerEveryTagAndAnswerHasOne) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator::Options options;
    options.tagMarker = true;
    options.probeReply = std::array<std::uint8_t, 3>{0, 5, 6};
    ConsoleLinkSimulator server(0, options);
    RawLink pc(0);
    pc.receive(pc.data, 1);
    // The marker and its tag come in separate messages here, so the pairing must hold across
    // message boundaries.
    pc.send(pc.data, {1, 0, 0, 0, 0xAA, 1, 0, 0, 0, 91});
    EXPECT_EQ(pc.receive(pc.data, 2), (Bytes{0xAA, 47}));
    // The word in the second message has no marker of its own. The answer is the marker, 16 and
    // the three bytes set as probeReply.
    pc.send(pc.data, {2, 0, 0, 0, 0xAA, 1, 4, 0, 0, 0, 0, 0, 0, 0x80});
    EXPECT_EQ(pc.receive(pc.data, 5), (Bytes{0xAA, 16, 0, 5, 6}));
    // 0x55 stands where a marker is due and is counted as wrong. The 0xAA after it is still taken
    // as a marker, which makes the 65 in the next message a tag.
    pc.send(pc.data, {2, 0, 0, 0, 0x55, 0xAA});
    pc.send(pc.data, {1, 0, 0, 0, 65});
    EXPECT_EQ(pc.receive(pc.data, 2), (Bytes{0xAA, 24}));
    EXPECT_EQ(server.state().wrongMarkers, 1u);
}

TEST(ConsoleLinkSimulatorTest, AnswersEachServiceRequestWithOneByte) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator server(3);
    RawLink pc(3);
    // Two counted blocks form one request: the code 0x222820, low byte first, and then its
    // four-byte argument.
    pc.send(pc.service, {4, 0, 0, 0, 0x20, 0x28, 0x22, 0, 4, 0, 0, 0, 0x1E, 0, 0, 0});
    EXPECT_EQ(pc.receive(pc.service, 1).size(), 1u);
    // Two codes without arguments in a single write: each is a request of its own and gets its own
    // answer byte.
    pc.send(pc.service, {4, 0, 0, 0, 0x10, 0x28, 0x22, 0, 4, 0, 0, 0, 0x28, 0x28, 0x22, 0});
    EXPECT_EQ(pc.receive(pc.service, 2).size(), 2u);
    using Request = ConsoleLinkSimulator::ServiceRequest;
    EXPECT_EQ(server.state().serviceRequests,
              (std::vector<Request>{{0x222820, {0x1E, 0, 0, 0}}, {0x222810, {}}, {0x222828, {}}}));
}

TEST(ConsoleLinkSimulatorTest, LeavesTheServiceRequestItIsToldToUnanswered) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    korvane::testkit::ManualTime time;
    ConsoleLinkSimulator::Options options;
    options.unansweredServiceCode = ConsoleLinkSimulator::kLinkControl1;
    ConsoleLinkSimulator server(1, options);
    RawLink pc(1);
    // A reset, then a clear: only the clear is answered, and the reset is still counted.
    pc.send(pc.service, {4, 0, 0, 0, 0x10, 0x28, 0x22, 0, 4, 0, 0, 0, 0x28, 0x28, 0x22, 0});
    // Two bytes are asked for and one comes, so the read can end only by its 5 s limit; it runs
    // under the test's ManualTime.
    const TcpSocket::Result got = time.runWhileTimeMoves([&] {
        Bytes answers(2);
        return pc.service.readExact(answers, 5s);
    });
    EXPECT_FALSE(got.ok());
    EXPECT_EQ(got.bytes, 1u) << "one answer for two requests";
    using Request = ConsoleLinkSimulator::ServiceRequest;
    EXPECT_EQ(server.state().serviceRequests, (std::vector<Request>{{0x222810, {}}, {0x222828, {}}}));
}

TEST(ConsoleLinkSimulatorTest, TakesAFileWithOrWithoutItsLengthThenTagsAgain) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator server(0);
    RawLink pc(0);
    pc.receive(pc.data, 1);
    // With true, the file is preceded by its length as four bytes; with false, the length is the
    // second argument.
    server.expectFile(true);
    // The length and the file in pieces that do not follow the file's own boundaries; the 91
    // inside the file is file data, the one after it a tag again.
    pc.send(pc.data, {6, 0, 0, 0, 5, 0, 0, 0, 91, 2});
    // The first message held the length 5 and two bytes of the file. This one brings the missing
    // three, and its fourth byte is the tag that gets the 47.
    pc.send(pc.data, {4, 0, 0, 0, 3, 4, 5, 91});
    EXPECT_EQ(pc.receive(pc.data, 1), Bytes{47});
    server.expectFile(false, 0);
    EXPECT_EQ(server.state().files.size(), 2u) << "an empty file is whole at once";
    server.expectFile(false, 2);
    pc.send(pc.data, {2, 0, 0, 0, 65, 65});
    // A finished file is not answered on the link, so the test waits on the state instead of
    // reading the socket.
    ASSERT_TRUE(server.waitFor([](const State& s) { return s.files.size() == 3; }, kWait));
    const State state = server.state();
    EXPECT_EQ(state.files, (std::vector<Bytes>{{91, 2, 3, 4, 5}, {}, {65, 65}}));
    EXPECT_EQ(state.automationChecks, 1u);
    // Both 65s went into the last file, so neither was counted as a check.
    EXPECT_EQ(state.fileServerChecks, 0u);
    EXPECT_FALSE(state.fileExpected);
}

TEST(ConsoleLinkSimulatorTest, ServesAPcThatComesBackAndLetsGoWhenStopped) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator server(1);
    {
        RawLink pc(1);
        pc.receive(pc.data, 1);
        server.disconnect();
        Bytes byte(1);
        // The read has to fail, which shows that the simulator ended the connection while the PC
        // still held its socket open.
        EXPECT_FALSE(pc.data.read(byte, kWait).ok());
    }
    RawLink again(1);
    EXPECT_EQ(again.receive(again.data, 1).size(), 1u);
    // The counts run over the simulator's whole life, so the PC that came back makes them 2.
    EXPECT_TRUE(server.waitFor([](const State& s) { return s.dataConnections == 2 && s.serviceConnections == 2; }, kWait));
    server.stop();
    Bytes byte(1);
    EXPECT_FALSE(again.data.read(byte, kWait).ok());
    EXPECT_FALSE(server.send(byte));
    TcpSocket late;
    // 1002 is the data port of link 1, which must no longer accept anyone after stop().
    EXPECT_NE(late.connect("127.0.0.1", 1002, kWait), TcpSocket::ConnectStatus::Connected);
}

TEST(ConsoleLinkSimulatorTest, WithTheFileServerOnItAnswersFileRequestsAndBoundsThem) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ConsoleLinkSimulator::Options options;
    options.fileServer = true;
    options.tagMarker = true;
    ConsoleLinkSimulator server(0, options);
    // Only a file is put in, under a capitalised folder; the request below asks for the folder in
    // lower case and must still find it.
    server.fileServer().PutText("Engineering\\SCS", "report");
    RawLink pc(0);
    pc.receive(pc.data, 1);
    // Tag 1 with a first word of 0 asks whether "engineering" exists (answer 1: two words, flag).
    pc.send(pc.data, {25, 0, 0, 0, 0xAA, 1, 0, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 'e', 'n', 'g', 'i', 'n', 'e', 'e', 'r', 'i', 'n', 'g'});
    // The 25 bytes sent are marker, tag, two zero words, the length 11 and eleven letters. The 11
    // that return are marker, tag, the same two words and the flag.
    EXPECT_EQ(pc.receive(pc.data, 11), (Bytes{0xAA, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    // Tag 1 with the probe's word is still the probe.
    pc.send(pc.data, {6, 0, 0, 0, 0xAA, 1, 0, 0, 0, 0x80});
    EXPECT_EQ(pc.receive(pc.data, 5), (Bytes{0xAA, 16, 0, 0, 0}));
    // A name far longer than any request may carry is no request: the stream goes on after it.
    pc.send(pc.data, {14, 0, 0, 0, 0xAA, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    pc.send(pc.data, {2, 0, 0, 0, 0xAA, 91});
    EXPECT_EQ(pc.receive(pc.data, 2), (Bytes{0xAA, 47}));
    EXPECT_EQ(server.fileServer().counters().badRequests, 1u);
    // Only the existence request is listed: the probe shares its tag but is recorded as a probe
    // word, and the over-long name counts as a bad request.
    EXPECT_EQ(server.fileServer().counters().requests, Bytes{1});
    EXPECT_EQ(server.state().probeWords, std::vector<std::uint32_t>{0x80000000});
}
