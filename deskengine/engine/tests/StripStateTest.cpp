/*
 * Checks the fixed-size strip state block byte by byte, then checks that the commands message is
 * that block behind a single type byte. The block's accessors are compared with direct access to
 * its bytes, so the positions are pinned down as well as the values. The last test joins the
 * engine's builder to the screen's decoder, which must agree on the same 44 bytes.
 */
#include "deskengine/base/StripState.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/wire/DeskRecords.h"
#include "deskengine/engine/CommandsMessage.h"

namespace {

using korvane::CommandsMessage;
using korvane::CStripState;

TEST(StripStateTest, ClearLeavesAsWasAndByteFiveOn) {
    CStripState block;
    block.bytes.fill(0xAA);
    block.Clear();
    for (std::size_t i = 0; i < CStripState::kSize; ++i) EXPECT_EQ(block.bytes[i], i == 4 || i == 5 ? 1 : 0) << i;
    EXPECT_TRUE(block.asWas());
    EXPECT_FALSE(block.storeBlockFlag());
}

TEST(StripStateTest, AsWasMeansExactlyOne) {
    CStripState block;
    for (int value : {0, 1, 2, 255}) {
        block.bytes[CStripState::kAsWasByte] = static_cast<std::uint8_t>(value);
        EXPECT_EQ(block.asWas(), value == 1) << value;
    }
}

TEST(StripStateTest, SwitchBitsSitInTheirBytesLowBitFirst) {
    struct Case {
        int bit;
        std::size_t byte;
        std::uint8_t mask;
    };
    // The byte is 16 + bit / 8 and the mask 1 << (bit % 8): bit 17 gives byte 18 and mask 0x02.
    const Case cases[] = {{0, 16, 0x01}, {7, 16, 0x80}, {16, 18, 0x01}, {17, 18, 0x02}, {127, 31, 0x80}};
    for (const Case& c : cases) {
        CStripState block;
        block.setSwitchBit(c.bit, true);
        CStripState expected;
        expected.bytes[c.byte] = c.mask;
        // Comparing whole blocks also shows that no other byte was touched.
        EXPECT_EQ(block, expected) << c.bit;
        EXPECT_TRUE(block.switchBit(c.bit));
        block.setSwitchBit(c.bit, false);
        EXPECT_EQ(block, CStripState{}) << c.bit;
    }
    CStripState block;
    for (int bit : {-1, 128}) {
        EXPECT_THROW(block.switchBit(bit), std::out_of_range) << bit;
        EXPECT_THROW(block.setSwitchBit(bit, true), std::out_of_range) << bit;
    }
}

// The engine's commands message is the record DeskScreen decodes as its settings message.
TEST(StripStateTest, CommandsMessageIsTheBlockAfterItsTypeByte) {
    CStripState block;
    // The values run from 1 to 127 without a repeat, so a byte out of place cannot go unnoticed.
    for (std::size_t i = 0; i < CStripState::kSize; ++i) block.bytes[i] = static_cast<std::uint8_t>(i * 3 + 1);
    const auto message = CommandsMessage::Build(block);
    ASSERT_EQ(message.size(), 44u);
    EXPECT_EQ(message[0], 1);
    for (std::size_t i = 0; i < CStripState::kSize; ++i) EXPECT_EQ(message[1 + i], block.bytes[i]) << i;

    const auto decoded = korvane::SettingsMessage::decode(message);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().encode(), message);
}

}  // namespace
