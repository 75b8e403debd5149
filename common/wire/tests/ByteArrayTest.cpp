/*
 * Checks the byte builder and the reader that the wire formats rest on. Appending grows an array,
 * while writes at a fixed offset must fit and throw if they do not. The reader never throws here:
 * a read that does not fit returns no value.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/wire/ByteArray.h"
#include "common/wire/ByteReader.h"

using korvane::ByteArray;
using korvane::ByteReader;

TEST(ByteArray, BuildsLittleEndianFields) {
    const ByteArray bytes = ByteArray().u8(0xA1).u16(0x1234).i16(-2).u32(0xDEADBEEF).i32(-1).utf16(u"K");
    EXPECT_EQ(bytes, (ByteArray{0xA1, 0x34, 0x12, 0xFE, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE, 0xFF, 0xFF, 0xFF, 0xFF, 0x4B, 0x00}));
}

TEST(ByteArray, FixedOffsetWritesStayInside) {
    ByteArray record(8);
    record.putI32(4, -2);
    record.putU16(1, 0xBEEF);
    EXPECT_EQ(record, (ByteArray{0x00, 0xEF, 0xBE, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}));
    // Four bytes from offset 5 would need offset 8, one past the end of the 8-byte record.
    EXPECT_THROW(record.putI32(5, 1), std::out_of_range);
    EXPECT_THROW(record.putU8(8, 1), std::out_of_range);
    EXPECT_THROW(record.putBytes(7, ByteArray{1, 2}), std::out_of_range);
    EXPECT_EQ(record.size(), 8u);
}

TEST(ByteArray, HexShowsAPrefixOfLongArrays) {
    EXPECT_EQ((ByteArray{0x07, 0x45, 0xFF}).hex(), "07 45 FF");
    EXPECT_EQ(ByteArray(40).hex(2), "00 00 ... (40 bytes)");
    EXPECT_EQ(ByteArray().hex(), "");
}

// A failed read leaves the position alone, so a narrower read can follow: i32 fails on three
// bytes, then u16 still starts at 0 and gives 0x0201.
TEST(ByteReader, ShortReadsConsumeNothing) {
    const ByteArray bytes{0x01, 0x02, 0x03};
    ByteReader reader(bytes);
    EXPECT_FALSE(reader.i32().has_value());
    EXPECT_EQ(reader.position(), 0u);
    EXPECT_EQ(reader.u16(), 0x0201);
    EXPECT_FALSE(reader.u16().has_value());
    EXPECT_FALSE(reader.bytes(2).has_value());
    EXPECT_EQ(reader.u8(), 0x03);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.u8().has_value());
}

TEST(ByteReader, FixedOffsetReadsRefuseThePastTheEnd) {
    const ByteArray bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x10};
    const ByteReader reader(bytes);
    EXPECT_EQ(reader.i32At(0), -2);
    EXPECT_EQ(reader.u8At(4), 0x10);
    EXPECT_FALSE(reader.i32At(2).has_value());
    EXPECT_FALSE(reader.u8At(5).has_value());
    EXPECT_FALSE(reader.bytesAt(6, 0).has_value());
    // The largest size plus offset 1 wraps to 0, so a bounds check that adds the two would let
    // this through.
    EXPECT_FALSE(reader.bytesAt(1, static_cast<std::size_t>(-1)).has_value());
}
