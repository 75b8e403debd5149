/*
 * Checks messages that are packed from a format string and a list of arguments, and unpacked or
 * measured with the same format. The format gives the order and width of the fields, and a
 * separate list of rules gives the size of each block, which the bytes themselves do not mark.
 * Misuse by the caller, in a format, an argument or a rule, throws, while bad received bytes come
 * back as a WireFault. Parameterised tables cover packing, misuse and refusal; the single tests
 * after them cover reading, measuring and number conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/wire/TagMessage.h"

using korvane::ByteArray;
using korvane::TagArg;
using korvane::TagBlockSize;
using korvane::TagMeasure;
using korvane::TagMessage;
using korvane::WireFault;

namespace {

const ByteArray kBlock{0xAA, 0xBB};
const ByteArray kEmpty;

struct PackCase {
    const char* name;
    const char* format;
    std::vector<TagArg> args;
    ByteArray expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PackCase; failures then show the case's name instead of a dump of the object.
void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class TagPack : public testing::TestWithParam<PackCase> {};

TEST_P(TagPack, WritesTheDocumentedBytes) {
    const PackCase& c = GetParam();
    EXPECT_EQ(TagMessage::pack(c.format, c.args), c.expected) << TagMessage::pack(c.format, c.args).hex();
}

// Integers keep only the low bits that fit, low byte first: 0x12345 as %s is 45 23. Floats and
// doubles both travel as a truncated 32-bit integer, so 65536.75 is 00 00 01 00, and NaN or a
// value out of range is 00 00 00 80. A letter the format does not know, such as %x, takes no
// argument. The names become test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TagPack,
    testing::Values(
        PackCase{"ByteShortInt", "%b%s%d", {7, 0x12345, -1}, {0x07, 0x45, 0x23, 0xFF, 0xFF, 0xFF, 0xFF}},
        PackCase{"EmptyBlockWritesNothing", "%b%p", {5, kEmpty}, {0x05}},
        PackCase{"EitherBlockMayBeEmpty", "%b%p%p", {9, kEmpty, kBlock}, {0x09, 0xAA, 0xBB}},
        PackCase{"FloatTruncatesTowardZero", "%b%f", {2, 2.9f}, {0x02, 0x02, 0x00, 0x00, 0x00}},
        PackCase{"NegativeFloatTruncatesTowardZero", "%b%f", {2, -2.9f}, {0x02, 0xFE, 0xFF, 0xFF, 0xFF}},
        PackCase{"DoubleIsFourBytesNotEight", "%b%D", {3, 65536.75}, {0x03, 0x00, 0x00, 0x01, 0x00}},
        PackCase{"DoubleOutOfRangeIsIntegerIndefinite", "%b%D", {3, 1e12}, {0x03, 0x00, 0x00, 0x00, 0x80}},
        PackCase{"NaNIsIntegerIndefinite", "%b%f", {3, std::numeric_limits<float>::quiet_NaN()},
                 {0x03, 0x00, 0x00, 0x00, 0x80}},
        PackCase{"OnlyTheLowBitsOfAByte", "%b%b%s", {0x1FF, 0x180, 0x12345}, {0xFF, 0x80, 0x45, 0x23}},
        PackCase{"OtherLettersAndTextAreSkipped", "tag %b: %x then %s.", {1, 0x0102}, {0x01, 0x02, 0x01}}),
    [](const testing::TestParamInfo<PackCase>& info) { return info.param.name; });

struct MisuseCase {
    const char* name;
    const char* format;
    std::vector<TagArg> args;
};

void PrintTo(const MisuseCase& c, std::ostream* os) { *os << c.name; }

class TagPackMisuse : public testing::TestWithParam<MisuseCase> {};

TEST_P(TagPackMisuse, IsRefusedAtTheSender) {
    const MisuseCase& c = GetParam();
    EXPECT_THROW(TagMessage::pack(c.format, c.args), std::invalid_argument);
}

// The number and the kind of the arguments must both match the format, with no conversion between
// integer, floating and block. The first field must be %b, as it is the tag, which is why the
// empty format is refused even with no arguments.
INSTANTIATE_TEST_SUITE_P(
    Arguments, TagPackMisuse,
    testing::Values(MisuseCase{"TooFewArguments", "%b%d%d", {1, 2}},
                    MisuseCase{"TooManyArguments", "%b%d", {1, 2, 3}},
                    MisuseCase{"BlockForAnInteger", "%b%d", {1, kBlock}},
                    MisuseCase{"IntegerForABlock", "%b%p", {1, 2}},
                    MisuseCase{"IntegerForAFloat", "%b%f", {1, 2}},
                    MisuseCase{"FloatForAnInteger", "%b%s", {1, 2.5}},
                    MisuseCase{"FormatWithoutTagByte", "%d%b", {1, 2}},
                    MisuseCase{"EmptyFormat", "", {}}),
    [](const testing::TestParamInfo<MisuseCase>& info) { return info.param.name; });

struct RefusalCase {
    const char* name;
    const char* format;
    ByteArray bytes;
    // One rule for each %p in the format, in order; a format without blocks has an empty list.
    std::vector<TagBlockSize> blocks;
    WireFault fault;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class TagUnpackRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(TagUnpackRefusal, NeverReadsPastTheEnd) {
    const RefusalCase& c = GetParam();
    const auto result = TagMessage::unpack(c.format, c.bytes, c.blocks);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().fault, c.fault) << result.error().text;
}

// A counted rule names the field that holds the count, with the tag as field 0. In
// CountedBlockCutShort the count is 3 and only two bytes follow. In CountBeyondAnyChannel the
// count is 0x00010001, or 65537, and no block bytes follow at all, yet the fault is OutOfRange and
// not TooShort: the count is judged before the bytes are looked for.
INSTANTIATE_TEST_SUITE_P(
    Bytes, TagUnpackRefusal,
    testing::Values(
        RefusalCase{"Nothing", "%b", {}, {}, WireFault::TooShort},
        RefusalCase{"IntCutShort", "%b%d", {0x01, 0x02, 0x03, 0x04}, {}, WireFault::TooShort},
        RefusalCase{"BytesLeftOver", "%b%s", {0x01, 0x02, 0x03, 0x04}, {}, WireFault::WrongLength},
        RefusalCase{"FixedBlockCutShort", "%b%p", {0x01, 0xAA}, {TagBlockSize::fixed(2)}, WireFault::TooShort},
        RefusalCase{"CountedBlockCutShort", "%b%d%p", {0x01, 0x03, 0, 0, 0, 0xAA, 0xBB}, {TagBlockSize::counted(1)},
                    WireFault::TooShort},
        RefusalCase{"NegativeCount", "%b%d%p", {0x01, 0xFF, 0xFF, 0xFF, 0xFF}, {TagBlockSize::counted(1)},
                    WireFault::OutOfRange},
        RefusalCase{"CountBeyondAnyChannel", "%b%d%p", {0x01, 0x01, 0x00, 0x01, 0x00}, {TagBlockSize::counted(1, 2)},
                    WireFault::OutOfRange}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace

TEST(TagMessage, UnpackReadsFieldsAsTheyStandOnTheWire) {
    // The block's size is field 3 times 2 bytes, and field 3 holds 3, so six bytes are read.
    const std::vector<TagBlockSize> blocks{TagBlockSize::counted(3, 2)};
    const ByteArray bytes = TagMessage::pack("%b%b%s%d%f%p", {200, 0xFF, 0xFFFF, 3, -7.5f, ByteArray{1, 2, 3, 4, 5, 6}});
    const auto message = TagMessage::unpack("%b%b%s%d%f%p", bytes, blocks);
    ASSERT_TRUE(message.ok()) << message.error().text;
    EXPECT_EQ(message->tag(), 200);
    EXPECT_EQ(message->number(1), 255);
    // A %s field is read back as signed, so 0xFFFF becomes -1, while the %b field before it is
    // unsigned and stays 255.
    EXPECT_EQ(message->number(2), -1);
    EXPECT_EQ(message->number(3), 3);
    // Reading gives back the integer that was sent, not the float: -7.5 was cut to -7 when packed.
    EXPECT_EQ(message->number(4), -7);
    EXPECT_EQ(message->block(5), (ByteArray{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(message->bytes(), bytes);
    EXPECT_EQ(message->describe(), "tag 200 [b 255, s -1, d 3, f -7, p(6) 01 02 03 04 05 06]");
    // The accessors are strict about kind: field 5 is a block and field 1 is a number, and asking
    // for the other kind throws.
    EXPECT_THROW((void)message->number(5), std::out_of_range);
    EXPECT_THROW((void)message->block(1), std::out_of_range);
}

TEST(TagMessage, CountBelowOneMeansNoBlockWhereTheFormatSaysSo) {
    // With this rule a count of zero or less stands for an empty block, where the plain counted
    // rule refuses a negative count as OutOfRange.
    const std::vector<TagBlockSize> blocks{TagBlockSize::countedOrEmpty(1)};
    for (int count : {0, -1, -2147483647}) {
        const ByteArray bytes = TagMessage::pack("%b%d%p", {1, count, kEmpty});
        const auto message = TagMessage::unpack("%b%d%p", bytes, blocks);
        ASSERT_TRUE(message.ok()) << count << ": " << message.error().text;
        EXPECT_TRUE(message->block(2).empty());
    }
}

TEST(TagMessage, MeasureFollowsAStreamFieldByField) {
    const std::vector<TagBlockSize> blocks{TagBlockSize::counted(1, 2)};
    const ByteArray whole = TagMessage::pack("%b%d%p%b", {4, 3, ByteArray{1, 2, 3, 4, 5, 6}, 9});
    ByteArray stream = whole;
    stream.u8(0x77);  // the next message's first byte
    struct Step {
        std::size_t have;
        TagMeasure::State state;
        std::size_t bytes;
    };
    // While more is needed, bytes is the total length needed to get past the next field, not the
    // number still missing. One byte gives 1 + 4 = 5; once the count of 3 is in, the block ends at
    // 5 + 3 * 2 = 11, and the last field makes 12. With 13 bytes the answer is still 12, so the
    // next message's first byte is left alone.
    for (const Step& step : {Step{0, TagMeasure::State::NeedMore, 1}, Step{1, TagMeasure::State::NeedMore, 5},
                             Step{4, TagMeasure::State::NeedMore, 5}, Step{5, TagMeasure::State::NeedMore, 11},
                             Step{11, TagMeasure::State::NeedMore, 12}, Step{12, TagMeasure::State::Complete, 12},
                             Step{13, TagMeasure::State::Complete, 12}}) {
        const TagMeasure m = TagMessage::measure("%b%d%p%b", stream.span().first(step.have), blocks);
        EXPECT_EQ(m.state, step.state) << step.have;
        EXPECT_EQ(m.bytes, step.bytes) << step.have;
    }
    EXPECT_EQ(whole.size(), 12u);
}

TEST(TagMessage, BlockRulesMustMatchTheFormat) {
    const ByteArray bytes{1, 2};
    const std::vector<TagBlockSize> none;
    const std::vector<TagBlockSize> two{TagBlockSize::fixed(1), TagBlockSize::fixed(1)};
    // Field 2 is the %d that stands after the block, so its value would not be known yet when the
    // block has to be sized.
    const std::vector<TagBlockSize> countFromLater{TagBlockSize::counted(2)};
    EXPECT_THROW((void)TagMessage::unpack("%b%p", bytes, none), std::invalid_argument);
    EXPECT_THROW((void)TagMessage::unpack("%b%p", bytes, two), std::invalid_argument);
    EXPECT_THROW((void)TagMessage::unpack("%b%p%d", bytes, countFromLater), std::invalid_argument);
}

TEST(TagMessage, TruncationFollowsTheProcessor) {
    EXPECT_EQ(korvane::truncateToInt32(2147483647.9), 2147483647);
    // This value truncates to the minimum itself and is in range; the next one, 2147483648.0, is
    // one past the maximum and gives the same minimum as the out-of-range result.
    EXPECT_EQ(korvane::truncateToInt32(-2147483648.9), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(korvane::truncateToInt32(2147483648.0), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(korvane::truncateToInt32(-0.99), 0);
    EXPECT_EQ(korvane::truncateToInt32(INFINITY), std::numeric_limits<std::int32_t>::min());
}
