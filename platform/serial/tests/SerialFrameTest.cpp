/*
 * Puts the frames that carry a serial line over a socket to the test from three sides: the payload
 * encoders and readers, the reader that turns a byte stream back into frames, and the writer that
 * splits and gathers them. The payload tests work on plain byte vectors. The reader tests send
 * encoded bytes through a stream socket pair, which keeps no bounds between sends. The writer
 * tests capture on a packet socket pair, which does keep them, and then replay the captured bytes
 * over a stream pair so that the same reader can take them apart.
 */
#include "platform/serial/SerialFrame.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "platform/serial/SerialFrameReader.h"
#include "platform/serial/SerialFrameWriter.h"
#include "platform/system/Clock.h"

using namespace korvane::platform;

namespace {
using Bytes = std::vector<std::uint8_t>;
}

TEST(SerialFrameTest, SettingsTravelAsSevenBytes) {
    const SerialSettings settings{921600, 7, Parity::Even, StopBits::Two};
    const Bytes payload = SerialFrame::settings(settings);
    // The rate takes four bytes, low first: 921600 is 0x000E1000, hence 00 10 0E 00. Data bits,
    // parity and stop bits follow, one byte each.
    EXPECT_EQ(payload, (Bytes{0x00, 0x10, 0x0E, 0x00, 7, 2, 2}));
    EXPECT_EQ(SerialFrame::readSettings(payload), settings);
}

TEST(SerialFrameTest, MalformedPayloadsAreRefused) {
    // Most settings rows are 115200 baud (0x0001C200, low byte first) with one thing wrong, so a
    // refusal points at that one check. The handled rows stand on both sides of the eight bytes a
    // count takes, since a longer payload must be refused just as a shorter one.
    struct Case {
        const char* what;
        SerialFrameKind kind;
        Bytes payload;
    } cases[] = {
        {"settings too short", SerialFrameKind::Settings, {0x00, 0xC2, 0x01, 0x00, 8, 0}},
        {"rate 0", SerialFrameKind::Settings, {0, 0, 0, 0, 8, 0, 1}},
        {"9 data bits", SerialFrameKind::Settings, {0x00, 0xC2, 0x01, 0x00, 9, 0, 1}},
        {"unknown parity", SerialFrameKind::Settings, {0x00, 0xC2, 0x01, 0x00, 8, 3, 1}},
        {"3 stop bits", SerialFrameKind::Settings, {0x00, 0xC2, 0x01, 0x00, 8, 0, 3}},
        {"lines of two bytes", SerialFrameKind::OutputLines, {1, 0}},
        {"empty input lines", SerialFrameKind::InputLines, {}},
        {"flush of nothing", SerialFrameKind::Flush, {0}},
        {"hello version 0", SerialFrameKind::Hello, {0, 1, 0}},
        {"hello too short", SerialFrameKind::Hello, {1, 1}},
        {"handled of seven bytes", SerialFrameKind::Handled, {1, 0, 0, 0, 0, 0, 0}},
        {"handled of nine bytes", SerialFrameKind::Handled, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starts as false so that a kind that falls to the default branch fails its case instead
        // of passing unread.
        bool refused = false;
        switch (c.kind) {
            case SerialFrameKind::Settings: refused = !SerialFrame::readSettings(c.payload); break;
            case SerialFrameKind::OutputLines: refused = !SerialFrame::readOutputLines(c.payload); break;
            case SerialFrameKind::InputLines: refused = !SerialFrame::readInputLines(c.payload); break;
            case SerialFrameKind::Flush: refused = !SerialFrame::readFlush(c.payload); break;
            case SerialFrameKind::Hello: refused = !SerialFrame::readHello(c.payload); break;
            case SerialFrameKind::Handled: refused = !SerialFrame::readHandled(c.payload); break;
            default: break;
        }
        EXPECT_TRUE(refused) << c.what;
    }
}

TEST(SerialFrameTest, LineBitsRoundTrip) {
    // Runs through all 16 combinations. Bit 0 is CTS, bit 1 DSR, bit 2 RI and bit 3 DCD, so 5
    // stands for CTS and RI high with the other two low.
    for (int bits = 0; bits < 16; ++bits) {
        const ModemLines lines{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
        const std::uint8_t encoded = SerialFrame::inputLines(lines);
        EXPECT_EQ(encoded, bits);
        EXPECT_EQ(SerialFrame::readInputLines(std::span(&encoded, 1)), lines);
    }
    // One line high and the other low, so that a mix-up of the two bits would show.
    const std::uint8_t rtsOnly = SerialFrame::outputLines(true, false);
    EXPECT_EQ(SerialFrame::readOutputLines(std::span(&rtsOnly, 1)), std::make_pair(true, false));
    // A newer peer's longer greeting still reads.
    const Bytes hello{2, 1, 0x05, 0xAA, 0xBB};
    const auto read = SerialFrame::readHello(hello);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->directionControl);
    EXPECT_FALSE(read->handledNotices);  // a peer that never says what it has dealt with
    EXPECT_EQ(read->lines, (ModemLines{true, false, true, false}));
    // Capability bit 1 (value 2) stands for handled notices and bit 0 for direction control. Each
    // greeting here sets just one of them, so neither can pass for the other.
    const auto notices = SerialFrame::readHello(Bytes{1, 2, 0});
    ASSERT_TRUE(notices);
    EXPECT_FALSE(notices->directionControl);
    EXPECT_TRUE(notices->handledNotices);
}

TEST(SerialFrameTest, AHandledNoticeCarriesItsCountInEightBytesLowFirst) {
    // Every byte of the number differs, so a wrong byte order cannot give the same payload.
    const Bytes payload = SerialFrame::handled(0x0102030405060708);
    EXPECT_EQ(payload, (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(SerialFrame::readHandled(payload), 0x0102030405060708u);
    // All 64 bits set: a count cut to fewer bits on the way would come back smaller.
    EXPECT_EQ(SerialFrame::readHandled(SerialFrame::handled(~std::uint64_t{0})), ~std::uint64_t{0});
}

TEST(SerialFrameTest, FramesCutAnywhereArriveWholeAndInOrder) {
    // Frames of 0, 1, 300 and the largest payload, fed through a socket pair in awkward cuts.
    Bytes stream;
    // An empty payload tests a frame that ends with its header, 300 needs more than one byte to
    // state its length, and the last one sits exactly on the size limit.
    std::vector<Bytes> payloads{{}, {0x42}, Bytes(300, 0x17), Bytes(SerialFrame::kMaxPayload)};
    // Steps of 7 go through all 256 byte values before they repeat, so a lost or doubled byte
    // shifts everything after it and the comparison fails.
    for (std::size_t i = 0; i < payloads.back().size(); ++i) payloads.back()[i] = static_cast<std::uint8_t>(i * 7);
    for (const Bytes& p : payloads) SerialFrame::append(stream, SerialFrameKind::Data, p);
    SerialFrame::append(stream, SerialFrameKind::Break, {});

    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    SerialFrameReader reader;
    std::vector<std::pair<SerialFrameKind, Bytes>> got;
    const auto handler = [&](SerialFrameKind kind, std::span<const std::uint8_t> payload) {
        // Copies the bytes out, because a span owns nothing and the payloads are compared only
        // after the reader has moved on.
        got.emplace_back(kind, Bytes(payload.begin(), payload.end()));
        return true;
    };
    // The first cuts are a few bytes long, so frames begin in one send and end in a later one. The
    // sizes add up to 274404 bytes, and the check on sent after the loop fails if the frames ever
    // outgrow that.
    const std::size_t cuts[] = {1, 2, 1, 5, 299, 4096, 70000, 200000};
    std::size_t sent = 0;
    for (std::size_t cut : cuts) {
        const std::size_t n = std::min(cut, stream.size() - sent);
        ASSERT_EQ(::send(fds[0], stream.data() + sent, n, 0), static_cast<ssize_t>(n));
        sent += n;
        // A small budget takes the bytes in several rounds.
        while (reader.receive(fds[1], 1000, handler) == SerialFrameReader::Result::Open && got.size() < 5) {
            // Polls with time-out 0 and leaves once the socket is empty. A frame that is still
            // incomplete needs the next send, which this loop would otherwise never reach.
            pollfd pfd{fds[1], POLLIN, 0};
            if (::poll(&pfd, 1, 0) == 0) break;
        }
    }
    ASSERT_EQ(sent, stream.size());
    ASSERT_EQ(got.size(), 5u);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(got[i].first, SerialFrameKind::Data);
        EXPECT_EQ(got[i].second, payloads[i]) << "frame " << i;
    }
    EXPECT_EQ(got[4].first, SerialFrameKind::Break);
    ::close(fds[0]);
    // With the other end closed and all bytes taken, the reader reports the end of the stream.
    EXPECT_EQ(reader.receive(fds[1], 1000, handler), SerialFrameReader::Result::Closed);
    ::close(fds[1]);
}

TEST(SerialFrameTest, ARefusedFrameClosesTheStream) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Bytes stream;
    SerialFrame::append(stream, SerialFrameKind::Data, Bytes{1, 2});
    // Output lines take one byte, so three make this frame unreadable while its framing stays
    // correct. The refusal therefore comes from the handler and not from the reader.
    SerialFrame::append(stream, SerialFrameKind::OutputLines, Bytes{1, 2, 3});
    SerialFrame::append(stream, SerialFrameKind::Data, Bytes{3});
    ASSERT_EQ(::send(fds[0], stream.data(), stream.size(), 0), static_cast<ssize_t>(stream.size()));
    SerialFrameReader reader;
    int frames = 0;
    // The budget of 65536 bytes covers all three frames, so a single call meets the bad one. When
    // the handler returns false the reader answers Closed, although the other end of the socket is
    // still open.
    const auto result = reader.receive(fds[1], 1 << 16, [&](SerialFrameKind kind, std::span<const std::uint8_t> payload) {
        ++frames;
        return kind != SerialFrameKind::OutputLines || SerialFrame::readOutputLines(payload).has_value();
    });
    EXPECT_EQ(result, SerialFrameReader::Result::Closed);
    EXPECT_EQ(frames, 2);  // the frame after the bad one is not trusted
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(SerialFrameTest, AWriteGoesInPiecesOfItsSizeAndSmallPiecesInOneSend) {
    // A packet socket shows each send as one packet: what one system call carried.
    struct Case {
        std::size_t size;
        std::size_t piece;
        std::vector<std::size_t> frames;  // the data frames' payloads, in order
        // True when all the frames must arrive in one packet, as the three frames of 10 bytes in
        // pieces of 4 do.
        bool oneSend;
    };
    const Case cases[] = {
        {7, 1, {1, 1, 1, 1, 1, 1, 1}, true},
        {10, 4, {4, 4, 2}, true},
        {10, 10, {10}, true},
        // Beyond what one call gathers, each piece goes on its own.
        {4100, 2050, {2050, 2050}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes in pieces of " << c.piece);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
        SerialFrameWriter writer;
        // The writer sends on this descriptor, but the test closes it at the end of each case.
        writer.reset(fds[0]);
        Bytes data(c.size);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
        // The deadline is a point on the uptime clock and not a duration, hence the sum.
        const SerialTransfer sent = writer.sendData(data, c.piece, Clock::instance().uptimeMs() + 10000);
        EXPECT_EQ(sent.status, SerialStatus::Ok);
        EXPECT_EQ(sent.count, c.size);
        ::shutdown(fds[0], SHUT_WR);

        std::vector<Bytes> packets;
        // A packet socket drops what does not fit the buffer of a receive, so the buffer is far
        // larger than the biggest packet expected here.
        Bytes packet(1 << 16);
        // Ends when recv returns 0, which the shutdown above brings about once every packet has
        // been taken.
        for (ssize_t n; (n = ::recv(fds[1], packet.data(), packet.size(), 0)) > 0;)
            packets.emplace_back(packet.begin(), packet.begin() + n);
        // Compares two truths: one packet where oneSend is set, any other number where it is not.
        EXPECT_EQ(packets.size() == 1, c.oneSend) << packets.size() << " sends";
        Bytes stream;
        for (const Bytes& p : packets) stream.insert(stream.end(), p.begin(), p.end());
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        ASSERT_EQ(::send(pair[0], stream.data(), stream.size(), 0), static_cast<ssize_t>(stream.size()));
        ::close(pair[0]);
        SerialFrameReader reader;
        std::vector<std::size_t> frames;
        Bytes payloads;
        // The handler does all the work, so the body stays empty. The sending end is already
        // closed, which makes the reader answer Closed after the last frame and ends the loop.
        while (reader.receive(pair[1], 1 << 16, [&](SerialFrameKind kind, std::span<const std::uint8_t> payload) {
            EXPECT_EQ(kind, SerialFrameKind::Data);
            frames.push_back(payload.size());
            payloads.insert(payloads.end(), payload.begin(), payload.end());
            return true;
        }) == SerialFrameReader::Result::Open) {
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(payloads, data);
        ::close(pair[1]);
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

TEST(SerialFrameTest, WhatAHeldWriterQueuesGoesInOneSendAtItsRelease) {
    // A packet socket shows each send as one packet: what one system call carried.
    int fds[2];
    // Non-blocking, because the test twice expects to find nothing to receive and would hang there
    // otherwise.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, fds), 0);
    SerialFrameWriter writer;
    writer.reset(fds[0]);
    const Bytes answer{1, 2, 3, 4, 5};
    const std::uint8_t lines = 0x10;
    writer.hold();
    // While the writer is held, Ok and the full count mean that the bytes were queued, not that
    // they were sent. The receive further down shows that none has left.
    const SerialTransfer sent = writer.sendData(answer, Clock::instance().uptimeMs() + 10000);
    EXPECT_EQ(sent.status, SerialStatus::Ok);
    EXPECT_EQ(sent.count, answer.size());
    EXPECT_TRUE(writer.sendFrame(SerialFrameKind::Handled, SerialFrame::handled(4)));
    EXPECT_TRUE(writer.sendFrame(SerialFrameKind::InputLines, std::span(&lines, 1)));
    Bytes packet(1 << 16);
    EXPECT_LT(::recv(fds[1], packet.data(), packet.size(), 0), 0) << "nothing goes while the writer is held";
    EXPECT_TRUE(writer.release());
    // No tail means that the release got rid of everything and left nothing for a later send.
    EXPECT_FALSE(writer.hasTail());
    const ssize_t n = ::recv(fds[1], packet.data(), packet.size(), 0);
    ASSERT_GT(n, 0);
    EXPECT_LT(::recv(fds[1], packet.data() + n, packet.size() - static_cast<std::size_t>(n), 0), 0) << "one send";

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ASSERT_EQ(::send(pair[0], packet.data(), static_cast<std::size_t>(n), 0), n);
    ::close(pair[0]);
    SerialFrameReader reader;
    std::vector<SerialFrameKind> kinds;
    while (reader.receive(pair[1], 1 << 16, [&](SerialFrameKind kind, std::span<const std::uint8_t>) {
        kinds.push_back(kind);
        return true;
    }) == SerialFrameReader::Result::Open) {
    }
    // The frames come out in the order in which they were queued, data first.
    EXPECT_EQ(kinds, (std::vector{SerialFrameKind::Data, SerialFrameKind::Handled, SerialFrameKind::InputLines}));
    ::close(pair[1]);
    ::close(fds[0]);
    ::close(fds[1]);
}
