/*
 * Runs each way of building a four-byte packet through one table and compares both the stored
 * bytes and the printed text.
 */
#include "common/wire/QuadPacket.h"

#include <gtest/gtest.h>

#include <array>

using korvane::QuadPacket;

namespace {

struct QuadCase {
    const char* name;
    QuadPacket packet;
    std::array<std::uint8_t, 4> bytes;
    // Two lower-case hex digits and a space for each byte, with the space after the last one
    // included.
    const char* text;
};

// This array has a name because the span made from it only refers to the bytes, and its size of 4
// matches the span's fixed extent.
const std::array<std::uint8_t, 4> kFromArray{0x10, 0x20, 0x30, 0x40};

}  // namespace

TEST(QuadPacketTest, EveryConstructorGivesItsBytesAndText) {
    const QuadCase cases[] = {
        {"default", QuadPacket(), {0xFF, 0xFF, 0xFF, 0xFF}, "ff ff ff ff "},
        {"four bytes", QuadPacket(std::span<const std::uint8_t, 4>(kFromArray)), {0x10, 0x20, 0x30, 0x40},
         "10 20 30 40 "},
        {"four values", QuadPacket(0x0A, 0x00, 0xB7, 0x01), {0x0A, 0x00, 0xB7, 0x01}, "0a 00 b7 01 "},
        // The 16-bit value goes low byte first.
        {"two bytes and a value", QuadPacket(0x01, 0x02, std::uint16_t{0xABCD}), {0x01, 0x02, 0xCD, 0xAB},
         "01 02 cd ab "},
        {"value zero", QuadPacket(0x00, 0x00, std::uint16_t{0}), {0x00, 0x00, 0x00, 0x00}, "00 00 00 00 "},
    };
    for (const QuadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.packet.bytes, c.bytes);
        EXPECT_EQ(c.packet.describe(), c.text);
    }
}
