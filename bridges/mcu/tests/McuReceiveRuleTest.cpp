/*
 * Feeds hand-built datagrams to the receive rule and checks which messages it queues, why it
 * stopped, and whether it counts the DAW as connected. The builders make replies and system
 * exclusives of a chosen shape, and a wrapper turns the queued messages into plain vectors that
 * can be compared. A table covers single datagrams on a fresh rule; the later tests keep one rule
 * through several datagrams, because the connection state outlives each of them.
 */
#include "bridges/mcu/McuReceiveRule.h"

#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <vector>

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds an 18-byte reply: an eight-byte header, four name characters, the port digit as a
// character, four fixed bytes and F7. The name must have at least four characters, as exactly four
// are read.
Bytes Reply(std::uint8_t device, std::uint8_t kind, const char* name, std::uint8_t digit) {
    Bytes bytes{0xF0, 0x00, 0x00, 0x66, device, kind, 0x00, 0x00};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(name[i]));
    bytes.push_back(digit);
    bytes.insert(bytes.end(), {0x01, 0x02, 0x03, 0x04, 0xF7});
    return bytes;
}

// The length counts F0 and F7 and must be at least 2. The 0x20 filler is a data byte, so the only
// end mark is the last byte.
Bytes SysEx(std::size_t length) {
    Bytes bytes(length, 0x20);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Returns only what this datagram queued, since the list starts empty on each call; the connection
// state stays in the rule passed in.
std::vector<Bytes> Split(CMcuReceiveRule& rule, const Bytes& datagram, CMcuReceiveRule::Stop* stop = nullptr) {
    std::vector<ByteArray> messages;
    const auto why = rule.SplitDatagram(datagram, messages);
    if (stop) *stop = why;
    std::vector<Bytes> out;
    for (const ByteArray& message : messages) out.emplace_back(message.begin(), message.end());
    return out;
}

struct Case {
    std::string name;
    bool nuendo;
    Bytes datagram;
    std::vector<Bytes> messages;
    int hostConnected;
    // Rows that leave this out expect the datagram to be used up to its last byte.
    CMcuReceiveRule::Stop stop = CMcuReceiveRule::Stop::Complete;
};

TEST(McuReceiveRule, SplitsEachDatagramByTheTable) {
    using Stop = CMcuReceiveRule::Stop;
    // Shared by a Logic and a Nuendo row: the same bytes are queued for both, but only Nuendo
    // takes them as an answer.
    const Bytes lcd{0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 'A', 'B', 0xF7};
    // The 222 and 223 rows sit on either side of the length limit. One byte too many is treated
    // like a missing F7, and the note after it is lost too, while the note before it stays queued.
    const Case cases[] = {
        {"control, meter, note", false, {0xB0, 0x10, 0x41, 0xD0, 0x25, 0x90, 0x5E, 0x7F},
         {{0xB0, 0x10, 0x41}, {0xD0, 0x25}, {0x90, 0x5E, 0x7F}}, 0},
        {"two-byte meters back to back", false, {0xD0, 0x3E, 0xD0, 0x12}, {{0xD0, 0x3E}, {0xD0, 0x12}}, 0},
        {"Logic reply skipped, next message parsed", false, Join({Reply(0x14, 0x02, "Velk", '1'), {0x90, 0x5D, 0x7F}}),
         {{0x90, 0x5D, 0x7F}}, 1},
        {"Logic reply of kind 13 for port 6", false, Reply(0x15, 0x13, "Velk", '6'), {}, 1},
        {"another name is an ordinary SysEx", false, Reply(0x14, 0x02, "Velx", '1'), {Reply(0x14, 0x02, "Velx", '1')}, 0},
        {"digit out of 1-6 is an ordinary SysEx", false, Reply(0x14, 0x02, "Velk", '7'),
         {Reply(0x14, 0x02, "Velk", '7')}, 0},
        {"Logic: LCD text is no reply", false, lcd, {lcd}, 0},
        {"Nuendo: any Mackie SysEx answers and is queued", true, lcd, {lcd}, 1},
        {"Nuendo: other maker's SysEx does not answer", true, {0xF0, 0x43, 0x10, 0xF7}, {{0xF0, 0x43, 0x10, 0xF7}}, 0},
        {"222-byte SysEx queued", false, SysEx(222), {SysEx(222)}, 0},
        {"223-byte SysEx ends the datagram", false, Join({{0x90, 0x10, 0x7F}, SysEx(223), {0x90, 0x11, 0x7F}}),
         {{0x90, 0x10, 0x7F}}, 0, Stop::SysExUnterminated},
        {"SysEx cut by the datagram's end", false, {0x90, 0x10, 0x7F, 0xF0, 0x00, 0x00}, {{0x90, 0x10, 0x7F}}, 0,
         Stop::SysExUnterminated},
        {"trailing fragment dropped", false, {0x90, 0x10, 0x7F, 0xB0, 0x30}, {{0x90, 0x10, 0x7F}}, 0,
         Stop::TrailingFragment},
        {"lone meter status", false, {0xD0}, {}, 0, Stop::TrailingFragment},
        {"cut reply header is no reply", false, {0xF0, 0x00, 0x00, 0x66, 0x14, 0x02, 0x00, 0x00, 'V', 'e'}, {}, 0,
         Stop::SysExUnterminated},
    };
    for (const Case& c : cases) {
        // A new rule for each row, because an answer found in one row would still be set in the
        // next.
        CMcuReceiveRule rule(c.nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic());
        Stop stop{};
        EXPECT_EQ(Split(rule, c.datagram, &stop), c.messages) << c.name;
        EXPECT_EQ(rule.HostConnected.load(), c.hostConnected) << c.name;
        EXPECT_EQ(stop, c.stop) << c.name;
    }
}

TEST(McuReceiveRule, AnAnswerStaysForTheLifeOfTheSocket) {
    CMcuReceiveRule rule(CMcuVariant::Logic());
    Split(rule, Reply(0x14, 0x02, "Velk", '2'));
    Split(rule, {0x90, 0x5D, 0x00});
    // A well-formed reply with the wrong name neither counts as an answer nor clears the earlier
    // one.
    Split(rule, Reply(0x14, 0x02, "Nope", '2'));
    EXPECT_EQ(rule.HostConnected.load(), 1);
}

TEST(McuReceiveRule, ADawLookingForASurfaceTakesBackItsAnswer) {
    // A DAW starting its surface asks for each kind of device; only a Mackie Control one counts.
    const Bytes queries = Join({{0xF0, 0x00, 0x00, 0x66, 0x11, 0x00, 0xF7},
                                {0xF0, 0x00, 0x00, 0x66, 0x10, 0x00, 0xF7},
                                {0xF0, 0x00, 0x00, 0x66, 0x15, 0x00, 0xF7},
                                {0xF0, 0x00, 0x00, 0x66, 0x14, 0x00, 0xF7}});
    for (const bool nuendo : {false, true}) {
        SCOPED_TRACE(nuendo ? "NuendoLink" : "LogicLink");
        CMcuReceiveRule rule(nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic());
        // Both variants accept this: Logic by the name and digit, Nuendo because it is a Mackie
        // system exclusive. Without a connection to begin with, the zero expected below would
        // prove nothing.
        Split(rule, Reply(0x14, 0x02, "Velk", '1'));
        ASSERT_EQ(rule.HostConnected.load(), 1);
        // The other devices' queries are queued as any SysEx (and decoded as nothing).
        EXPECT_EQ(Split(rule, queries), (std::vector<Bytes>{{0xF0, 0x00, 0x00, 0x66, 0x11, 0x00, 0xF7},
                                                            {0xF0, 0x00, 0x00, 0x66, 0x10, 0x00, 0xF7}}));
        EXPECT_EQ(rule.HostConnected.load(), 0);
        // Two of the four queries count, those for devices 0x15 and 0x14, and neither of them is
        // queued.
        EXPECT_EQ(rule.DeviceQueries.load(), 2u);
        // The zero timeout only looks at the event, so a missing signal fails the test at once
        // instead of blocking it.
        EXPECT_TRUE(rule.DeviceQueried.wait(std::chrono::milliseconds(0)));
        // A query with more in it is no device query.
        Split(rule, {0xF0, 0x00, 0x00, 0x66, 0x14, 0x00, 0x01, 0xF7});
        EXPECT_EQ(rule.DeviceQueries.load(), 2u);
    }
}

}  // namespace
}  // namespace korvane
