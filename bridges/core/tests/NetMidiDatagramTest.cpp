/*
 * Runs NetMidiDatagram::Parse over a table of datagrams and compares the messages, the ping count
 * and the reason the parse stopped. A second test cuts one buffer at every length to show that the
 * messages never cover more bytes than were received. The parse keeps the whole messages found
 * before a fault and gives up the rest of the datagram.
 */
#include "bridges/core/NetMidiDatagram.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Stop = NetMidiDatagram::Stop;

struct Case {
    const char* name;
    Bytes datagram;
    std::vector<Bytes> messages;
    int pings;
    Stop stop;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Has to stand before kCases, which copies it during start-up: objects like these in one file are
// initialised in the order they are defined.
const Bytes kSysEx13{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x10, 0x00, 0x41, 0x42, 0x43, 0x44, 0xF7};

// The length counts F0 and F7, so 22 gives F0, twenty filler bytes and F7. It must be at least 2,
// since for 0 the subtraction would wrap round to a huge number.
Bytes SysExOfLength(std::size_t length) {
    Bytes bytes{0xF0};
    while (bytes.size() < length - 1) bytes.push_back(0x20);
    bytes.push_back(0xF7);
    return bytes;
}

// Every message but a system exclusive takes three bytes, and a ping is exactly 90 00 00. A system
// exclusive may take up to 22 bytes including F0 and F7; at 23 the parse stops as if F7 were
// absent, and the controller message behind it is not looked at.
const Case kCases[] = {
    {"two controller messages", {0xB0, 0x0C, 0x02, 0xB0, 0x2C, 0x43}, {{0xB0, 0x0C, 0x02}, {0xB0, 0x2C, 0x43}}, 0,
     Stop::Complete},
    {"a ping is counted, not queued", {0x90, 0x00, 0x00}, {}, 1, Stop::Complete},
    {"a ping answer from another surface is a message", {0x90, 0x00, 0x7F}, {{0x90, 0x00, 0x7F}}, 0, Stop::Complete},
    {"pings among messages", {0x90, 0x00, 0x00, 0xA0, 0x02, 0x1A, 0x90, 0x00, 0x00}, {{0xA0, 0x02, 0x1A}}, 2,
     Stop::Complete},
    {"a 13-byte text", kSysEx13, {kSysEx13}, 0, Stop::Complete},
    {"the shortest system exclusive", {0xF0, 0xF7, 0xB0, 0x0F, 0x00}, {{0xF0, 0xF7}, {0xB0, 0x0F, 0x00}}, 0,
     Stop::Complete},
    {"system exclusive then a controller", Concat({kSysEx13, {0xB0, 0x0F, 0x00}}), {kSysEx13, {0xB0, 0x0F, 0x00}}, 0,
     Stop::Complete},
    {"22 bytes is the longest", SysExOfLength(22), {SysExOfLength(22)}, 0, Stop::Complete},
    {"23 bytes ends the datagram", Concat({{0xB0, 0x0C, 0x01}, SysExOfLength(23), {0xB0, 0x2C, 0x41}}),
     {{0xB0, 0x0C, 0x01}}, 0, Stop::SysExUnterminated},
    {"F7 beyond the datagram's end is not searched for", {0xB0, 0x0C, 0x01, 0xF0, 0x00, 0x66}, {{0xB0, 0x0C, 0x01}},
     0, Stop::SysExUnterminated},
    {"a lone F0", {0xF0}, {}, 0, Stop::SysExUnterminated},
    {"a trailing fragment of two bytes is dropped", {0xB0, 0x0C, 0x02, 0xB0, 0x2C}, {{0xB0, 0x0C, 0x02}}, 0,
     Stop::TrailingFragment},
    {"a trailing fragment of one byte is dropped", {0xB0, 0x0C, 0x02, 0x90}, {{0xB0, 0x0C, 0x02}}, 0,
     Stop::TrailingFragment},
    {"a half ping is no ping", {0x90, 0x00}, {}, 0, Stop::TrailingFragment},
    {"stray bytes are taken three at a time", {0x7F, 0x7F, 0x7F}, {{0x7F, 0x7F, 0x7F}}, 0, Stop::Complete},
    {"nothing", {}, {}, 0, Stop::Complete},
};

class NetMidiDatagramSplit : public testing::TestWithParam<Case> {};

TEST_P(NetMidiDatagramSplit, GivesWholeMessagesInOrderAndCountsPings) {
    const Case& c = GetParam();
    const auto split = NetMidiDatagram::Parse(c.datagram);
    std::vector<Bytes> messages;
    for (const ByteArray& message : split.messages) messages.emplace_back(message.data(), message.data() + message.size());
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(split.pings, c.pings);
    EXPECT_EQ(split.stop, c.stop);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetMidiDatagramSplit, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs the names to be unique, so two case names must not differ in
                             // punctuation alone. For example, "a lone F0" becomes a_lone_F0.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(NetMidiDatagram, NoMessageReachesPastTheBytesReceived) {
    // The datagram is a window into a larger buffer whose next byte would complete the messages.
    const Bytes buffer{0xB0, 0x0C, 0x02, 0xF0, 0x00, 0xF7, 0xB0, 0x2C, 0x43};
    // At length 5 only the first message is whole, so 3 bytes are covered; at 6 the F7 is inside
    // and 6 are covered; at 8 the last message still lacks a byte and the count stays 6.
    for (std::size_t length = 0; length <= buffer.size(); ++length) {
        const auto split = NetMidiDatagram::Parse(std::span(buffer).first(length));
        std::size_t covered = 0;
        for (const ByteArray& message : split.messages) covered += message.size();
        EXPECT_LE(covered, length) << length;
    }
}

}  // namespace
}  // namespace korvane
