/*
 * Checks the preamp packets byte by byte: three four-byte packets and a 21-byte status record that
 * carries a presence, meters or settings. Expected bytes are written out by hand and then decoded
 * again, so both directions are held to the same layout. Decoding reports bad lengths, units and
 * channels as a WireFault. Gain fields are treated differently: a bad one reads as step zero,
 * while encoding a bad gain throws.
 */
#include <gtest/gtest.h>

#include "common/wire/PreampPackets.h"

using namespace korvane;

TEST(PreampPackets, FourBytePacketsRoundTrip) {
    const PreampControlPacket control{2, PreampControlPacket::kStatusByte, 1, 0x23};
    EXPECT_EQ(control.encode(), (ByteArray{2, 0x13, 1, 0x23}));
    EXPECT_EQ(*PreampControlPacket::decode(control.encode()), control);

    const PreampStatePacket state{3, 0, PreampStatePacket::kMicInput, 4};
    EXPECT_EQ(state.encode(), (ByteArray{3, 0, 0x20, 4}));
    EXPECT_EQ(*PreampStatePacket::decode(state.encode()), state);

    const PreampChangePacket change{3, 0, PreampChangePacket::kGainKind, 6};
    EXPECT_EQ(change.encode(), (ByteArray{3, 0, 11, 6}));
    EXPECT_EQ(*PreampChangePacket::decode(change.encode()), change);
    EXPECT_EQ(change.describe(), "PreampChangePacket{unit 3 channel 0 kind 11 value 6}");
}

TEST(PreampPackets, UnitsAndChannelsOutOfRangeAreRefused) {
    // Units run from 0 to 15 and channels from 0 to 3, so 15 is the last unit taken and 16 and
    // channel 4 are the first values refused.
    EXPECT_TRUE(PreampControlPacket::decode(ByteArray{15, 0x11, 0, 5}).ok());
    EXPECT_EQ(PreampControlPacket::decode(ByteArray{16, 0x11, 0, 5}).error().fault, WireFault::OutOfRange);
    EXPECT_EQ(PreampControlPacket::decode(ByteArray{0, 0x11, 4, 5}).error().fault, WireFault::OutOfRange);
    EXPECT_EQ(PreampControlPacket::decode(ByteArray{0, 0x11, 0}).error().fault, WireFault::TooShort);
    EXPECT_EQ(PreampStatePacket::decode(ByteArray{16, 0, 0, 0}).error().fault, WireFault::OutOfRange);
    EXPECT_EQ(PreampStatePacket::decode(ByteArray{0, 4, 0, 0}).error().fault, WireFault::OutOfRange);
    EXPECT_EQ(PreampChangePacket::decode(ByteArray{0, 4, 5, 0}).error().fault, WireFault::OutOfRange);
    EXPECT_EQ(PreampChangePacket::decode(ByteArray{0, 0, 5, 0, 0}).error().fault, WireFault::WrongLength);
    // Parentheses give a size and braces give contents: this is a record of 20 bytes, one short of
    // the 21 needed.
    EXPECT_EQ(PreampStatusRecord::decode(ByteArray(20)).error().fault, WireFault::TooShort);
    // The length is right here, so the unit is what gets the record refused.
    ByteArray farUnit(21);
    farUnit.putU8(0, 16);
    EXPECT_EQ(PreampStatusRecord::decode(farUnit).error().fault, WireFault::OutOfRange);
}

TEST(PreampPackets, PresenceRecordIsTheUnitTheKindAndZeros) {
    const ByteArray bytes = PreampStatusRecord::presence(7, true).encode();
    ByteArray expected(21);
    expected.putU8(0, 7);
    expected.putU8(1, 2);
    expected.putU8(2, 1);
    EXPECT_EQ(bytes, expected);
    const auto decoded = PreampStatusRecord::decode(bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(decoded->found());
    EXPECT_FALSE(PreampStatusRecord::presence(7, false).found());
    // The meters record has its unit and kind first and then four levels, which puts the last
    // argument at byte 2 + 4 = 6.
    EXPECT_EQ(PreampStatusRecord::meters(1, {10, 20, 30, 127}, 0x42).encode()[6], 0x42);
}

TEST(PreampPackets, SettingsBlockCarriesFourChannels) {
    PreampSettingsBlock block;
    block.channels[0] = {true, 10, {true, false, true}, 0, {}, {false, true, false}, 3};
    // The line gain and its switches are set on this channel, the mic gain and its switches on the
    // other two, so a mix-up of the two groups shows in the bytes.
    block.channels[1] = {false, 0, {}, 4, {true, true}, {true, false, true}, 3};
    block.channels[2] = {true, 2, {true, false, false}, 1, {false, true}, {}, 5};
    block.further = {0x11, 0x22};
    const auto bytes = block.bytes();
    // channel 0: mic gain 10 + 3 = 13, switches 1 and 3; status: switch 2, mic, value 3.
    EXPECT_EQ(bytes[0], 0x0D | 0x10 | 0x40);
    EXPECT_EQ(bytes[1], 0x7F);
    // Each of the four channels has three gain bytes, 0 to 11, so the status bytes begin at 12,
    // one for each channel.
    EXPECT_EQ(bytes[12], 0x03 | 0x10 | 0x20);
    // channel 1: line gain 4 + 3 = 7 with both switches.
    EXPECT_EQ(bytes[5], 0x07 | 0x20 | 0x40);
    // Channel 2 starts at byte 6: mic gain 2 + 3 = 5, with switch 1 as 0x10.
    EXPECT_EQ(bytes[2 * 3 + 0], 0x05 | 0x10);
    unsigned sum = 0;
    for (std::size_t i = 0; i < 18; ++i) sum += bytes[i];
    // The last byte is the sum of the 18 before it, modulo 128, so it stays within seven bits.
    EXPECT_EQ(bytes[18], sum % 128);

    const PreampStatusRecord record = PreampStatusRecord::settings(9, block);
    const auto decoded = PreampStatusRecord::decode(record.encode());
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->settingsBlock(), block);
}

// The low four bits hold the gain step plus 3. Mic steps 0 to 10 are therefore 3 to 13 and line
// steps 0 to 4 are 3 to 7: 0x0D reads as 10 and 0x07 as 4, while 0x02, 0x0E and a line byte of
// 0x08 fall outside and read as 0.
TEST(PreampPackets, GainFieldsOutOfRangeReadAsStepZero) {
    struct Case {
        std::uint8_t micByte;
        std::uint8_t lineByte;
        std::uint8_t micGain;
        std::uint8_t lineGain;
    };
    for (const Case& c : {Case{0x0F, 0x08, 0, 0}, Case{0x02, 0x02, 0, 0}, Case{0x03, 0x03, 0, 0},
                          Case{0x0D, 0x07, 10, 4}, Case{0x0E, 0x0E, 0, 0}}) {
        const PreampChannelSettings s = PreampChannelSettings::fromBytes(c.micByte, c.lineByte, 0x23);
        EXPECT_EQ(s.micGain, c.micGain) << int(c.micByte);
        EXPECT_EQ(s.lineGain, c.lineGain) << int(c.lineByte);
        EXPECT_TRUE(s.mic);
    }
    PreampChannelSettings tooLoud;
    // The highest mic step is 10 and the highest line step is 4, so 11 and 5 are each the first
    // value refused.
    tooLoud.micGain = 11;
    EXPECT_THROW((void)tooLoud.micByte(), std::invalid_argument);
    tooLoud.lineGain = 5;
    EXPECT_THROW((void)tooLoud.lineByte(), std::invalid_argument);
}
