/*
 * Checks the tag catalogue and the codec for the messages exchanged in the Record and Replay
 * directions. The catalogue is data, so several tests loop over every entry and build arguments
 * from the entry's own format, while others compare hand-written bytes so that an error shared by
 * encoder and decoder still shows. The encoder throws std::invalid_argument on arguments that do
 * not fit a layout; the decoder returns a WireFault instead. A stream is read by measuring the
 * next message, decoding exactly that many bytes and moving on.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/wire/AutomationTags.h"

using korvane::AutomationTag;
using korvane::AutomationTags;
using korvane::ByteArray;
using korvane::RecordTag;
using korvane::ReplayTag;
using korvane::TagArg;
using korvane::TagBlockSize;
using korvane::TagDirection;
using korvane::TagMeasure;
using korvane::TagMessage;
using korvane::WireFault;

namespace {

// Arguments that fill a tag's format: every count field says 3 and every block has the size its
// rule asks for, filled with a pattern so that misplaced bytes show.
struct SampleArgs {
    // Kept beside args so that the block bytes live as long as the arguments made from them.
    std::vector<ByteArray> blocks;
    // One argument for each format letter after the first, so args[0] belongs to field 1.
    std::vector<TagArg> args;
};

// Walks the format from left to right and makes one argument per letter. A block's size is
// computed from a number chosen earlier in the same walk, so a count field has to stand before the
// block it counts.
SampleArgs sampleArgs(const AutomationTag& tag) {
    const std::string items = TagMessage::items(tag.format);
    // The count fields are gathered before the walk because a number must already be known as a
    // count when its turn comes; otherwise it would get an arbitrary value and the block behind it
    // the wrong length.
    std::set<std::size_t> countFields;
    for (const TagBlockSize& rule : tag.blockSizes())
        if (rule.kind == TagBlockSize::Kind::Counted) countFields.insert(rule.countField);
    SampleArgs sample;
    // The capacity is reserved up front so that push_back never reallocates, which keeps
    // references to earlier blocks valid while later ones are added. Returning the struct moves or
    // elides the vector, and that keeps its elements in place too.
    sample.blocks.reserve(items.size());
    // Indexed by field position, like countField, with slot 0 left for the tag number. Only
    // integer fields fill their slot; the others stay 0.
    std::vector<std::int64_t> numbers(items.size(), 0);
    std::size_t block = 0;
    // Starts at 1 because the first letter stands for the tag number, which the encoder takes from
    // the tag and not from the arguments.
    for (std::size_t i = 1; i < items.size(); ++i) {
        const char letter = items[i];
        if (letter == 'p') {
            // Size rules are stored in the order of the 'p' letters, so the first 'p' uses
            // blocks[0], the second blocks[1]. A format with more 'p' letters than rules would
            // read past the rules here.
            const TagBlockSize& rule = tag.blocks[block++];
            // A fixed rule gives its byte count directly. A counted one multiplies the count by
            // the unit: a count of 3 with a unit of 4 makes a 12-byte block.
            const std::size_t size = rule.kind == TagBlockSize::Kind::Fixed
                                         ? rule.bytes
                                         : static_cast<std::size_t>(numbers[rule.countField]) * rule.unit;
            ByteArray bytes;
            // The pattern starts at 16 times the field position, so a block in field 2 runs 0x20,
            // 0x21, 0x22 and one in field 3 starts at 0x30. The cast wraps long blocks at 256.
            for (std::size_t k = 0; k < size; ++k) bytes.u8(static_cast<std::uint8_t>(i * 16 + k));
            sample.blocks.push_back(bytes);
            sample.args.emplace_back(sample.blocks.back());
        } else if (letter == 'f' || letter == 'D') {
            // A small number plus one half is exact in both float and double, so narrowing cannot
            // change it on the way through.
            sample.args.emplace_back(static_cast<double>(i) + 0.5);
        } else {
            // Other integers differ by position: field 1 gets 38, field 2 gets 75, field 3 gets
            // 112. Two swapped fields would therefore change the encoded bytes.
            numbers[i] = countFields.count(i) ? 3 : static_cast<std::int64_t>(i * 37 + 1);
            sample.args.emplace_back(numbers[i]);
        }
    }
    return sample;
}

// The direction is part of the text because a number alone is ambiguous: 109 is a tag in both
// directions.
std::string label(const AutomationTag& tag) {
    return std::string(korvane::tagDirectionName(tag.direction)) + " " + std::to_string(tag.number) + " " +
           std::string(tag.name);
}

// The record tags for which MixEngine has a handler, as its handler table lists them, and the
// connect answer it reads before the table is used.
std::set<int> recordTagsMixEngineReads() {
    std::set<int> tags;
    // Both ends of a range are included, so {18, 18} is a single tag. The ranges hold 93 tags, and
    // 109 below makes 94.
    const int ranges[][2] = {{0, 16},  {18, 18},   {26, 29},   {64, 64},   {69, 73},   {77, 85},  {87, 91},
                             {93, 108}, {113, 113}, {116, 119}, {121, 136}, {140, 140}, {142, 154}};
    for (const auto& r : ranges)
        for (int t = r[0]; t <= r[1]; ++t) tags.insert(t);
    // Added apart from the ranges because it is the connect answer, not an entry of the handler
    // table.
    tags.insert(109);
    return tags;
}

}  // namespace

// Ties the catalogue to the set of tags that MixEngine reads. A change to either side has to be
// made in both places.
TEST(AutomationTags, CatalogueCoversBothDirections) {
    std::set<int> recordWithLayout;
    int replayEntries = 0;
    for (const AutomationTag& tag : AutomationTags::all()) {
        if (tag.direction == TagDirection::Record) {
            if (tag.hasLayout()) recordWithLayout.insert(tag.number);
        } else {
            ++replayEntries;
        }
        // Compares addresses, not contents: find must return the catalogue's own entry. Two
        // entries with the same direction and number would fail here, since find can return only
        // one of them.
        EXPECT_EQ(AutomationTags::find(tag.direction, tag.number), &tag) << label(tag);
    }
    // Set equality works both ways: a tag with a handler but no layout fails, and so does a layout
    // for a tag that has no handler.
    EXPECT_EQ(recordWithLayout, recordTagsMixEngineReads());
    EXPECT_EQ(replayEntries, 127);
    // 155 lies just past the last record tag that has a handler, 154. A negative number must give
    // null as well, not index in front of a table.
    EXPECT_EQ(AutomationTags::find(TagDirection::Record, 155), nullptr);
    EXPECT_EQ(AutomationTags::find(TagDirection::Replay, 126), nullptr);
    EXPECT_EQ(AutomationTags::find(TagDirection::Record, -1), nullptr);
}

// Names are compared character by character, so the trailing space of record tag 103 and the dots
// of replay tag 109 are part of the expected value. Tidying a name in the catalogue breaks this
// test.
TEST(AutomationTags, NamesAreThoseOfTheNameTables) {
    struct Name {
        TagDirection direction;
        int number;
        const char* name;
    };
    for (const Name& n : {Name{TagDirection::Record, 0, "autom_paths_allocated"},
                          Name{TagDirection::Record, 12, "record_startframe"},
                          Name{TagDirection::Record, 103, "autom_to_pc_fmdi_mode "},
                          Name{TagDirection::Record, 109, "autom_config_info"},
                          Name{TagDirection::Record, 154, "autom_to_star_command_data"},
                          Name{TagDirection::Replay, 2, "replay_endframe"},
                          Name{TagDirection::Replay, 109, "autom.from.pc.desk.setup.live.load"},
                          Name{TagDirection::Replay, 124, "autom_from_pc_dyn_curve"},
                          Name{TagDirection::Replay, 255, ""}}) {
        const AutomationTag* tag = AutomationTags::find(n.direction, n.number);
        // A missing tag ends the whole test here, before the pointer is used on the next line.
        ASSERT_NE(tag, nullptr) << n.number;
        EXPECT_EQ(tag->name, n.name);
    }
}

// Sends generated arguments through encode, decode and measure for each entry that has a layout,
// and expects the three to agree on the bytes and their length.
TEST(AutomationTags, EveryTagWithALayoutRoundTrips) {
    int checked = 0;
    for (const AutomationTag& tag : AutomationTags::all()) {
        if (!tag.hasLayout()) continue;
        const SampleArgs sample = sampleArgs(tag);
        const ByteArray bytes = AutomationTags::encode(tag, sample.args);
        const auto message = AutomationTags::decode(tag.direction, bytes);
        ASSERT_TRUE(message.ok()) << label(tag) << ": " << message.error().text;
        EXPECT_EQ(message->tag(), tag.number) << label(tag);
        // The decoded message has one field more than there were arguments, because field 0 is the
        // tag number.
        EXPECT_EQ(message->fields().size(), sample.args.size() + 1) << label(tag);
        EXPECT_EQ(message->bytes(), bytes) << label(tag);
        const TagMeasure measured = AutomationTags::measure(tag.direction, bytes);
        EXPECT_EQ(measured.state, TagMeasure::State::Complete) << label(tag);
        EXPECT_EQ(measured.bytes, bytes.size()) << label(tag);
        EXPECT_NE(AutomationTags::describe(tag.direction, *message).find(std::string(tag.name)), std::string::npos);
        ++checked;
    }
    // Keeps the loop from passing on a shrunken catalogue. With the 94 record tags fixed above,
    // more than 180 means that at least 87 replay tags have a layout.
    EXPECT_GT(checked, 180);
}

// The decoder needs the exact length: one byte less is TooShort, one byte more is WrongLength.
TEST(AutomationTags, EveryTagRefusesACutOrPaddedMessage) {
    for (const AutomationTag& tag : AutomationTags::all()) {
        if (!tag.hasLayout()) continue;
        const SampleArgs sample = sampleArgs(tag);
        ByteArray bytes = AutomationTags::encode(tag, sample.args);
        // A message that is only its tag byte cannot be cut and still name a tag; the empty input
        // is covered with the unknown tags below.
        if (bytes.size() > 1) {
            const auto cut = AutomationTags::decode(tag.direction, bytes.span().first(bytes.size() - 1));
            ASSERT_FALSE(cut.ok()) << label(tag);
            EXPECT_EQ(cut.error().fault, WireFault::TooShort) << label(tag);
            // For the same cut bytes, measure answers NeedMore and not Refused, so a stream reader
            // can tell an incomplete message from one it can never accept.
            EXPECT_EQ(AutomationTags::measure(tag.direction, bytes.span().first(bytes.size() - 1)).state,
                      TagMeasure::State::NeedMore)
                << label(tag);
        }
        // The extra byte is added only after the cut checks, since those take their length from
        // the unpadded message.
        bytes.u8(0);
        const auto padded = AutomationTags::decode(tag.direction, bytes);
        ASSERT_FALSE(padded.ok()) << label(tag);
        EXPECT_EQ(padded.error().fault, WireFault::WrongLength) << label(tag);
    }
}

// Fixes the byte order and field widths by hand, which a round trip cannot do: an encoder and a
// decoder that are wrong in the same way would still agree.
TEST(AutomationTags, GoldenLayouts) {
    struct Golden {
        const char* name;
        ByteArray bytes;
        ByteArray expected;
    };
    const ByteArray route{0x01, 0x02, 0x03, 0x04};
    // Multi-byte numbers are little-endian and follow each other without padding. In record_event,
    // 499 is 0x01F3 and becomes F3 01, and -32767 is 0x8001 and becomes 01 80. The layout of
    // autom_config_info depends on the type passed to configInfo: type 3 carries four values, type
    // 8 only three. An empty block adds no bytes, so the greeting is its tag and three 32-bit
    // numbers, 13 bytes.
    const Golden cases[] = {
        {"replay_event", AutomationTags::encode(ReplayTag::replay_event, {ByteArray{0x03, 0x00, 0x01, 0x02, 0xFE, 0xFF}}),
         {0x00, 0x03, 0x00, 0x01, 0x02, 0xFE, 0xFF}},
        {"replay_mode", AutomationTags::encode(ReplayTag::replay_mode, {-1, 4, 8, 17}), {0x01, 0xFF, 0xFF, 0x04, 0x08, 0x11}},
        {"replay_endframe", AutomationTags::encode(ReplayTag::replay_endframe, {}), {0x02}},
        {"connect request", AutomationTags::encode(ReplayTag::connect_request, {}), {0xFF}},
        {"replay_debug", AutomationTags::encode(ReplayTag::replay_debug, {2, ByteArray{'o', 'k'}}),
         {0x04, 0x02, 0x00, 0x00, 0x00, 'o', 'k'}},
        {"autom_from_pc_set_io_route", AutomationTags::encode(ReplayTag::autom_from_pc_set_io_route, {5, 1, 0x01020304, 9}),
         {0x2B, 0x05, 0x00, 0x01, 0x04, 0x03, 0x02, 0x01, 0x09}},
        {"autom_from_star_command_data",
         AutomationTags::encode(ReplayTag::autom_from_star_command_data, {2, 40, 3, ByteArray{7, 8, 9}}),
         {0x7B, 2, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 7, 8, 9}},
        {"record_startframe", AutomationTags::encode(RecordTag::record_startframe, {3}), {0x0C, 0x03, 0x00, 0x00, 0x00}},
        {"record_event", AutomationTags::encode(RecordTag::record_event, {499, 1, 6, -32767, 1}),
         {0x0D, 0xF3, 0x01, 0x01, 0x06, 0x01, 0x80, 0x01}},
        {"autom_config_info", AutomationTags::encode(AutomationTags::configInfo(3), {0, 1, 1, 0}),
         {0x6D, 0x00, 0x01, 0x01, 0x00}},
        {"autom_config_info type 8", AutomationTags::encode(AutomationTags::configInfo(8), {0, 1, 1}),
         {0x6D, 0x00, 0x01, 0x01}},
        {"autom_generic_command greeting", AutomationTags::encode(RecordTag::autom_generic_command, {2, 0, 0, ByteArray{}}),
         {0x8C, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"autom_link_rte_bmap", AutomationTags::encode(RecordTag::autom_link_rte_bmap, {-1, 0x0F}),
         {0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x00}},
    };
    for (const Golden& g : cases) EXPECT_EQ(g.bytes, g.expected) << g.name << ": " << g.bytes.hex();
}

TEST(AutomationTags, ArraysCarryTheirCounts) {
    // Two I/O cards: four arrays, each preceded by the same count.
    const ByteArray flags{1, 0};
    // Parentheses make a zeroed array of that length; braces, as in flags, list the bytes
    // themselves.
    const ByteArray records(2 * 84);
    const ByteArray details(2 * 28);
    const ByteArray words(2 * 4);
    const ByteArray cards =
        AutomationTags::encode(RecordTag::autom_to_pc_io_cards_present, {2, flags, 2, records, 2, details, 2, words});
    // The tag byte, then four 32-bit counts, each followed by its array: 251 bytes for two cards.
    EXPECT_EQ(cards.size(), 1u + 4 + 2 + 4 + 168 + 4 + 56 + 4 + 8);
    // The second count now says 3 while its block still holds two records, and encode throws
    // instead of sending a count that does not match.
    EXPECT_THROW(AutomationTags::encode(RecordTag::autom_to_pc_io_cards_present, {2, flags, 3, records, 2, details, 2, words}),
                 std::invalid_argument);

    // The path allocation table is as long as the path count says.
    const ByteArray allocated{1, 1, 0};
    const ByteArray map(112);
    const ByteArray descriptions(22000);
    const ByteArray paths =
        AutomationTags::encode(RecordTag::autom_paths_allocated, {3, allocated, map, descriptions, 1});
    // The allocation table takes 3 bytes for 3 paths, while the other two blocks keep their
    // lengths; the total is 22121.
    EXPECT_EQ(paths.size(), 1u + 4 + 3 + 112 + 22000 + 1);
    const auto decoded = AutomationTags::decode(TagDirection::Record, paths);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text;
    // Field positions include the tag at 0 and the count at 1, so the first block is field 2 and
    // the final number is field 5.
    EXPECT_EQ(decoded->block(2), allocated);
    EXPECT_EQ(decoded->number(5), 1);
}

// Peers that disagree on a layout must fail visibly, not read shifted fields. In the first case
// the count says 64 while the table has 76 bytes.
TEST(AutomationTags, TheOlderConsoleSideLayoutsAreRefused) {
    // A fixed 76-byte allocation table regardless of the path count.
    EXPECT_THROW(AutomationTags::encode(RecordTag::autom_paths_allocated,
                                        {64, ByteArray(76), ByteArray(112), ByteArray(22000), 1}),
                 std::invalid_argument);
    // The generic command with two ints before its block.
    EXPECT_THROW(AutomationTags::encode(RecordTag::autom_generic_command, {2, 0, ByteArray{}}), std::invalid_argument);
    // A debug text with an 8-bit length.
    const ByteArray shortDebug{0x04, 0x02, 'o', 'k'};
    // The length is a 32-bit number, but only three bytes follow the tag, so decoding stops before
    // it reaches any text.
    const auto debug = AutomationTags::decode(TagDirection::Replay, shortDebug);
    ASSERT_FALSE(debug.ok());
    EXPECT_EQ(debug.error().fault, WireFault::TooShort);
}

// Separates a number the catalogue does not hold (UnknownType) from one it lists without a layout
// (NoLayout). The second kind is refused whatever bytes follow, since nothing says where the
// message would end.
TEST(AutomationTags, UnknownAndUndefinedTagsAreRefused) {
    struct Case {
        TagDirection direction;
        ByteArray bytes;
        WireFault fault;
    };
    for (const Case& c : {Case{TagDirection::Record, {155}, WireFault::UnknownType},
                          Case{TagDirection::Record, {17}, WireFault::NoLayout},
                          Case{TagDirection::Replay, {9, 0}, WireFault::NoLayout},
                          Case{TagDirection::Replay, {200}, WireFault::UnknownType},
                          Case{TagDirection::Replay, {}, WireFault::TooShort}}) {
        const auto result = AutomationTags::decode(c.direction, c.bytes);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().fault, c.fault) << result.error().text;
        // An empty input has no tag number to refuse, so its measure is not checked.
        if (!c.bytes.empty()) {
            EXPECT_EQ(AutomationTags::measure(c.direction, c.bytes).state, TagMeasure::State::Refused);
        }
    }
    EXPECT_THROW(AutomationTags::encode(RecordTag::record_touch_to_end, {}), std::invalid_argument);
    // The layout of autom_start has a single value, so a second argument is an error and is not
    // dropped.
    EXPECT_THROW(AutomationTags::encode(RecordTag::autom_start, {1, 2}), std::invalid_argument);
}

TEST(AutomationTags, AReplayFrameIsFollowedTagByTag) {
    // One frame as MixEngine may send it, with tags that DeskEngine's old reader did not know.
    ByteArray stream;
    stream.bytes(AutomationTags::encode(ReplayTag::replay_event, {ByteArray{1, 0, 0, 1, 0x10, 0}}));
    stream.bytes(AutomationTags::encode(ReplayTag::autom_from_pc_activate_snapshot, {7}));
    stream.bytes(AutomationTags::encode(ReplayTag::autom_from_pc_receive_this_snapshot, {7, 3, ByteArray{9, 9, 9}}));
    stream.bytes(AutomationTags::encode(ReplayTag::autom_from_pc_set_K7_chanel_placements, {1, 2, 3, 4, 5, ByteArray(12)}));
    stream.bytes(AutomationTags::encode(ReplayTag::replay_endframe, {}));

    std::vector<int> tags;
    // A view into stream, so stream must not grow while the loop runs.
    std::span<const std::uint8_t> rest = stream;
    while (!rest.empty()) {
        // Messages have no separator or overall length, so measure has to find the end from the
        // layout and the counts. The first one is a tag and a 6-byte block: measure gives 7, and
        // the next tag is read at offset 7.
        const TagMeasure m = AutomationTags::measure(TagDirection::Replay, rest);
        ASSERT_EQ(m.state, TagMeasure::State::Complete) << m.error.text;
        // Only the measured bytes are passed on, because decode refuses a message with anything
        // after it.
        const auto message = AutomationTags::decode(TagDirection::Replay, rest.first(m.bytes));
        ASSERT_TRUE(message.ok()) << message.error().text;
        tags.push_back(message->tag());
        rest = rest.subspan(m.bytes);
    }
    // The order shows that each step landed on a tag byte; a single wrong length would turn data
    // into tag numbers.
    EXPECT_EQ(tags, (std::vector<int>{0, 53, 100, 121, 2}));
}

// The text is the direction, the name, the number in parentheses and then each value behind its
// format letter. The brackets are left out when a tag has no values, as for connect.
TEST(AutomationTags, DescribeNamesTheTag) {
    const auto start = AutomationTags::decode(TagDirection::Record, AutomationTags::encode(RecordTag::autom_start, {1234}));
    ASSERT_TRUE(start.ok());
    EXPECT_EQ(AutomationTags::describe(TagDirection::Record, *start), "RECORD autom_start (1) [d 1234]");
    const auto connect = AutomationTags::decode(TagDirection::Replay, ByteArray{0xFF});
    ASSERT_TRUE(connect.ok());
    EXPECT_EQ(AutomationTags::describe(TagDirection::Replay, *connect), "REPLAY connect (255)");
}
