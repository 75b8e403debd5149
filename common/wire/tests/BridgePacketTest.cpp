/*
 * Checks the packets exchanged with a bridge, which start with a port or routing byte and a code
 * byte. The code decides the shape of the rest: two more bytes, or UTF-16 text that ends in a
 * zero. Builders make the packets and a separate decoder for each direction reads them back,
 * because console events accept routing values that packets from a bridge do not use as ports.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "common/wire/BridgePacket.h"

using korvane::BridgePacket;
using korvane::ByteArray;
using korvane::WireFault;

// Levels are signed 16-bit little-endian numbers: -800 is 0xFCE0 and goes out as E0 FC, -8160 is
// 0xE020 and goes out as 20 E0. A key packet fills its fourth byte with 0xFF.
TEST(BridgePacket, GoldenLayouts) {
    struct Golden {
        const char* name;
        ByteArray bytes;
        ByteArray expected;
    };
    const Golden cases[] = {
        {"strip 3 mute lamp on port 2", BridgePacket::key(2, 22, 1), {2, 22, 1, 0xFF}},
        {"fader level -800 on strip 1", BridgePacket::level(0, 68, -800), {0, 68, 0xE0, 0xFC}},
        {"strip name Kick", BridgePacket::text(1, 77, "Kick"), {1, 77, 'K', 0, 'i', 0, 'c', 0, 'k', 0, 0, 0}},
        {"meter right level 7 on strip 8", BridgePacket::pair(5, 146, 1, 7), {5, 146, 1, 7}},
        {"DAW silent on port 4", BridgePacket::key(4, 185, 255), {4, 185, 255, 0xFF}},
        {"bridge started", BridgePacket::key(0, 184, 0xFF), {0, 184, 0xFF, 0xFF}},
        {"console key to every port", BridgePacket::consoleEvent(253, 184, 1), {253, 184, 1, 0xFF}},
        {"console fader move", BridgePacket::consoleLevel(3, 70, -8160), {3, 70, 0x20, 0xE0}},
    };
    for (const Golden& g : cases) EXPECT_EQ(g.bytes, g.expected) << g.name << ": " << g.bytes.hex();
    // Two header bytes, 20 characters of two bytes and a two-byte terminator make 44.
    EXPECT_EQ(BridgePacket::text(0, 121, std::string(20, 'x')).size(), 44u);
}

TEST(BridgePacket, PacketsFromABridgeReadBack) {
    const auto level = BridgePacket::decodeFromBridge(BridgePacket::level(0, 68, -800));
    ASSERT_TRUE(level.ok()) << level.error().text;
    EXPECT_EQ(level->level(), -800);
    EXPECT_FALSE(level->isText());

    const auto meter = BridgePacket::decodeFromBridge(BridgePacket::pair(5, 146, 1, 7));
    ASSERT_TRUE(meter.ok());
    EXPECT_EQ(meter->port(), 5);
    EXPECT_EQ(meter->code(), 146);
    EXPECT_EQ(meter->value(), 1);
    EXPECT_EQ(meter->extra(), 7);

    // Covers both ends of the text length: an empty text still takes 4 bytes for header and
    // terminator, and 99 characters, the longest accepted, take 202.
    for (const std::string& text : {std::string(), std::string("Kick"), std::string(99, 'a'),
                                    std::string("Pan/Surround parameter: Pan")}) {
        const auto packet = BridgePacket::decodeFromBridge(BridgePacket::text(3, 116, text));
        ASSERT_TRUE(packet.ok()) << packet.error().text;
        EXPECT_EQ(packet->text(), std::u16string(text.begin(), text.end()));
        EXPECT_EQ(packet->bytes().size(), 2 * text.size() + 4);
    }
    EXPECT_EQ(meter->describe(), "BridgePacket{port 5 code 146 [1 7]}");
    EXPECT_EQ(BridgePacket::decodeFromBridge(BridgePacket::text(1, 77, "Kick"))->describe(),
              "BridgePacket{port 1 code 77 text \"Kick\"}");
}

// Characters after the first zero are ignored, but the packet must still end in a zero; see the
// text without terminator below.
TEST(BridgePacket, TextEndsAtTheFirstZero) {
    const ByteArray bytes{1, 129, '1', 0, 0, 0, '2', 0, 0, 0};
    const auto packet = BridgePacket::decodeFromBridge(bytes);
    ASSERT_TRUE(packet.ok()) << packet.error().text;
    EXPECT_EQ(packet->text(), u"1");
}

// Towards the bridge, 253 and 254 are accepted besides ports 0 to 5. The builder does not check
// the routing byte, so the refused values can be built here and are caught by decodeToBridge.
TEST(BridgePacket, ConsoleEventsAreRoutedOrRefused) {
    for (std::uint8_t routing : {0, 5, 253, 254}) {
        const auto event = BridgePacket::decodeToBridge(BridgePacket::consoleEvent(routing, 95, 1));
        ASSERT_TRUE(event.ok()) << int(routing);
        EXPECT_EQ(event->port(), routing);
        EXPECT_EQ(event->direction(), BridgePacket::Direction::ToBridge);
    }
    const auto move = BridgePacket::decodeToBridge(BridgePacket::consoleLevel(0, 68, 800));
    ASSERT_TRUE(move.ok());
    EXPECT_EQ(move->level(), 800);
    for (std::uint8_t routing : {6, 252, 255}) {
        const auto event = BridgePacket::decodeToBridge(BridgePacket::consoleEvent(routing, 95, 1));
        ASSERT_FALSE(event.ok()) << int(routing);
        EXPECT_EQ(event.error().fault, WireFault::OutOfRange);
    }
}

TEST(BridgePacket, MalformedPacketsAreRefused) {
    struct Case {
        const char* name;
        bool toBridge;
        ByteArray bytes;
        WireFault fault;
    };
    // The 202-byte maximum plus one more character. It no longer ends in a zero either, yet the
    // expected fault is WrongLength, so the length has to be checked before the terminator.
    ByteArray tooLong = BridgePacket::text(0, 121, std::string(99, 'a'));
    tooLong.u16('a');
    const Case cases[] = {
        {"console event of 3 bytes", true, {0, 1, 1}, WireFault::TooShort},
        {"console event of 5 bytes", true, {0, 1, 1, 0, 0}, WireFault::WrongLength},
        {"three bytes", false, {0, 20, 1}, WireFault::TooShort},
        {"port 6", false, {6, 20, 1, 0xFF}, WireFault::OutOfRange},
        {"key with a tail", false, {0, 20, 1, 0xFF, 0}, WireFault::WrongLength},
        {"text without terminator", false, {1, 77, 'K', 0, 'i', 0}, WireFault::BadLength},
        {"text of odd length", false, {1, 77, 'K', 0, 0}, WireFault::WrongLength},
        {"text of 100 characters", false, tooLong, WireFault::WrongLength},
    };
    // Code 20 takes exactly four bytes, so a fifth is an error, while code 77 is text and may be
    // longer.
    for (const Case& c : cases) {
        const auto result = c.toBridge ? BridgePacket::decodeToBridge(c.bytes) : BridgePacket::decodeFromBridge(c.bytes);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().fault, c.fault) << c.name << ": " << result.error().text;
    }
    EXPECT_THROW(BridgePacket::text(0, 121, std::string(100, 'a')), std::invalid_argument);
    // The explicit length of 3 keeps the zero inside the string; without it the string would stop
    // after "a". Such a text would be cut short when read back, so the builder throws.
    EXPECT_THROW(BridgePacket::text(0, 121, std::string("a\0b", 3)), std::invalid_argument);
}
