/*
 * Checks the fixed-length records of the desk protocol, whose first byte is the record type.
 * sampleRecords supplies records for the round-trip and length tests, and the catalogue is used to
 * prove that no type with a length was left out. Later tests pin byte offsets by hand, then patch
 * encoded bytes to reach values that a decoder must refuse. Decoders report a WireFault; encoders
 * that check their input throw std::invalid_argument.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/wire/ByteReader.h"
#include "common/wire/DeskMessage.h"

using namespace korvane;

namespace {

// Steps by 7 from the seed and wraps at 256, so seed 1 gives 1, 8, 15. Neighbouring bytes differ,
// and arrays with different seeds do not match.
template <std::size_t N>
std::array<std::uint8_t, N> pattern(std::uint8_t seed) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return out;
}

// The ID is byte 2 and the type byte 3 of an entry, and the link follows its eight bytes as a
// 32-bit number, 12 bytes in all. The other bytes are fixed filler that the golden layout below
// repeats.
PanelEntry panel(std::uint8_t id, std::uint8_t type, std::int32_t link) {
    return PanelEntry{{0, 0x41, id, type, 2, 0x05, 3, 0x01}, link};
}

// One record of every type, each with fields that differ from their defaults.
std::vector<DeskRecord> sampleRecords() {
    SettingsMessage settings{pattern<8>(1), pattern<8>(2), {}, pattern<24>(3)};
    settings.setFlag(0, true);
    // 0 and 22 are the first and last valid flags.
    settings.setFlag(22, true);
    EqBlockMessage eqBlock;
    for (std::size_t c = 0; c < eqBlock.records.size(); ++c) eqBlock.records[c] = pattern<14>(static_cast<std::uint8_t>(c));
    eqBlock.table = pattern<76>(9);
    DynBlockMessage dynBlock;
    for (std::size_t c = 0; c < dynBlock.records.size(); ++c) dynBlock.records[c] = pattern<24>(static_cast<std::uint8_t>(c));
    dynBlock.firstTable = pattern<76>(4);
    dynBlock.secondTable = pattern<76>(5);
    RoutingMessage routing;
    // Starts at -7, so a negative value passes through the 32-bit fields as well.
    for (std::size_t c = 0; c < routing.values.size(); ++c) routing.values[c] = static_cast<std::int32_t>(c * 1000 - 7);
    RecallBlockMessage recall;
    ByteArray recallBlock(RecallBlockMessage::kBlockBytes);
    // Marks every 97th byte instead of filling the block. The 20014 bytes get 207 marks with the
    // values 1 to 207, so each mark is unique and still fits a byte.
    for (std::size_t i = 0; i < recallBlock.size(); i += 97) recallBlock.putU8(i, static_cast<std::uint8_t>(i / 97 + 1));
    recall.block = recallBlock;
    MonitorTableMessage monitor;
    for (std::size_t r = 0; r < monitor.rows.size(); ++r) monitor.rows[r] = pattern<64>(static_cast<std::uint8_t>(r));
    RecallCommandMessage select{3, {}};
    select.setArgument(68);
    // Indexes are often the highest accepted, one below a value refused further down: routing
    // channel 76, EQ channel 75, level 23, strip 68, row 7 with index 3, and panel ID 11 with type
    // and link 14. A limit that became too tight would fail the round trip.
    return {
        PageMessage{12},
        settings,
        PanelListMessage{{panel(0, 0, 0), panel(11, 14, 14), panel(5, 8, 3)}},
        KeyMessage{43, 1},
        RoutingSelectMessage{76, -5},
        routing,
        SettingsItemMessage{SettingsItemMessage::Level, 23, 200},
        EqChannelMessage{75, pattern<14>(6), 0x81},
        eqBlock,
        MonitorSelectMessage{0x12345678},
        StoreMessage{1, u"C:\\Korvane\\Stores\\Take 7.rcl"},
        TwoTrackSwitchMessage{0x0B, 1},
        TwoTrackLevelMessage{9, {1, 2, 3, 4}, {5, 6, 7, 8}},
        DynChannelMessage{0, pattern<24>(8), -3, 4, 5},
        dynBlock,
        DiagnosticsMessage{0, 0},
        recall,
        RecallSectionMessage{68, pattern<57>(2), 57},
        select,
        monitor,
        MonitorTableItemMessage{7, 3, 9},
        ExtMonMessage{pattern<19>(1), 1, 0, 0},
        EventMessage::withBytes(22, std::vector<std::uint8_t>{3, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
        ConverterConfigMessage{pattern<20>(11)},
        ConverterStatusMessage{{0, 0, 4, 0, 2, 0, 1, 1, 0, 1, 3}},
        EventMessage::dawPage(true),
        Eq4BandMessage{31, pattern<24>(12), 0x02},
    };
}

}  // namespace

// Takes each sample through typeOf, find, encode and decode, and holds the encoded length against
// the catalogue entry.
TEST(DeskMessage, EveryRecordTypeRoundTrips) {
    std::set<int> covered;
    for (const DeskRecord& record : sampleRecords()) {
        // The type depends on the value and not just on the C++ type: EventMessage goes out as
        // type 26, but as 29 when made by dawPage.
        const std::uint8_t type = DeskMessage::typeOf(record);
        const DeskMessageType* entry = DeskMessage::find(type);
        ASSERT_NE(entry, nullptr) << int(type);
        const ByteArray bytes = DeskMessage::encode(record);
        EXPECT_EQ(bytes.size(), entry->length) << entry->name;
        EXPECT_EQ(bytes[0], type) << entry->name;
        const auto decoded = DeskMessage::decode(bytes);
        ASSERT_TRUE(decoded.ok()) << entry->name << ": " << decoded.error().text;
        EXPECT_TRUE(*decoded == record) << entry->name << ": " << DeskMessage::describe(*decoded);
        // rfind with position 0 can match only at the start, so this asks whether the description
        // begins with the catalogue name.
        EXPECT_EQ(DeskMessage::describe(record).rfind(std::string(entry->name), 0), 0u) << DeskMessage::describe(record);
        covered.insert(type);
    }
    // Closes the loop from the other side: a new type with a length fails until sampleRecords has
    // a record for it. Entries of length 0 have no record to sample and are skipped.
    for (const DeskMessageType& t : DeskMessage::catalogue())
        if (t.length > 0) {
            EXPECT_TRUE(covered.count(t.type)) << "no sample of " << t.name;
        }
}

// Each type has one valid length. A missing byte is TooShort and an extra one WrongLength, so a
// reader never fills in or drops bytes.
TEST(DeskMessage, EveryRecordTypeRefusesAnotherLength) {
    for (const DeskRecord& record : sampleRecords()) {
        const ByteArray bytes = DeskMessage::encode(record);
        const auto cut = DeskMessage::decode(bytes.span().first(bytes.size() - 1));
        ASSERT_FALSE(cut.ok()) << DeskMessage::describe(record);
        EXPECT_EQ(cut.error().fault, WireFault::TooShort);
        ByteArray longer = bytes;
        longer.u8(0);
        const auto padded = DeskMessage::decode(longer);
        ASSERT_FALSE(padded.ok()) << DeskMessage::describe(record);
        EXPECT_EQ(padded.error().fault, WireFault::WrongLength);
        // The type byte alone names a known record but holds none of its fields.
        EXPECT_FALSE(DeskMessage::decode(bytes.span().first(1)).ok());
    }
}

// Each number is refused as unknown even with bytes behind it, and find returns null for it, so
// decode and the catalogue agree on which types exist.
TEST(DeskMessage, UnusedAndUnknownTypesAreRefused) {
    for (std::uint8_t type : {4, 7, 9, 12, 31, 255}) {
        const auto result = DeskMessage::decode(ByteArray{type, 0, 0, 0, 0, 0, 0, 0});
        ASSERT_FALSE(result.ok()) << int(type);
        EXPECT_EQ(result.error().fault, WireFault::UnknownType);
        EXPECT_EQ(DeskMessage::find(type), nullptr);
    }
    // With no type byte there is nothing to look up, hence TooShort and not UnknownType.
    EXPECT_EQ(DeskMessage::decode(ByteArray{}).error().fault, WireFault::TooShort);
}

TEST(DeskMessage, GoldenLayouts) {
    struct Golden {
        const char* name;
        ByteArray bytes;
        std::map<std::size_t, std::uint8_t> expected;  // offset -> byte; every other byte zero
    };
    SettingsMessage settings;
    // The flags start at offset 17, after the type byte and two 8-byte arrays. Flag 17 is bit 17 %
    // 8 = 1 of flag byte 17 / 8 = 2, so it lands in byte 19 as 0x02.
    settings.setFlag(17, true);
    // The action goes to offset 4 and its four argument bytes to offset 8: strip 68, control 56,
    // value 200.
    RecallCommandMessage liveValue{5, {68, 56, 200, 0}};
    // Some records start their 32-bit fields at offset 4 and leave bytes 1 to 3 zero, while the
    // monitor entry follows its type byte directly at offset 1. The two kinds cannot share one
    // offset rule.
    const Golden cases[] = {
        {"page 3", PageMessage{3}.encode(), {{4, 3}}},
        {"page none", PageMessage{-1}.encode(), {{4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF}}},
        {"settings flag 17 is bit 1 of byte 19", settings.encode(), {{0, 1}, {19, 0x02}}},
        {"monitor entry is unaligned", MonitorSelectMessage{0x12345678}.encode(),
         {{0, 13}, {1, 0x78}, {2, 0x56}, {3, 0x34}, {4, 0x12}}},
        {"external monitor source 2", EventMessage::withValue(2, 19).encode(), {{0, 26}, {4, 2}, {8, 4}, {12, 19}}},
        {"DAW page opened", EventMessage::dawPage(true).encode(), {{0, 29}, {4, 1}}},
        {"DAW page left", EventMessage::dawPage(false).encode(), {{0, 29}}},
        {"key pressed", KeyMessage{43, 1}.encode(), {{0, 3}, {1, 43}, {2, 1}}},
        {"recall live value", liveValue.encode(), {{0, 22}, {4, 5}, {8, 68}, {9, 56}, {10, 200}}},
        {"diagnostics carries the digit zero", DiagnosticsMessage{}.encode(), {{0, 19}, {20, 0x30}}},
        {"monitor table item", MonitorTableItemMessage{2, 7, 0x99}.encode(), {{0, 24}, {4, 2}, {8, 7}, {12, 0x99}}},
        {"panel list of one", PanelListMessage{{panel(3, 8, 14)}}.encode(),
         {{0, 2}, {4, 1}, {9, 0x41}, {10, 3}, {11, 8}, {12, 2}, {13, 0x05}, {14, 3}, {15, 0x01}, {16, 14}}},
    };
    for (const Golden& g : cases) {
        // Visits every byte, not just the listed ones, so a value in the padding or in an unused
        // field fails too.
        for (std::size_t i = 0; i < g.bytes.size(); ++i) {
            const auto it = g.expected.find(i);
            EXPECT_EQ(g.bytes[i], it == g.expected.end() ? 0 : it->second) << g.name << " byte " << i;
        }
    }
}

// The path field has room for 260 UTF-16 units from offset 12, and the last of them is kept for
// the terminator. The count at offset 8 leaves the terminator out, so the longest path counts 259.
TEST(DeskMessage, StorePathKeepsItsTerminatorInside) {
    const std::u16string longest(StoreMessage::kMaxPath, u'x');
    const ByteArray bytes = StoreMessage{0, longest}.encode();
    EXPECT_EQ(ByteReader(bytes).i32At(8), 259);
    // Character 258 is the last of the path, at byte 528; the terminator is unit 259, at bytes 530
    // and 531.
    EXPECT_EQ(bytes[12 + 2 * 258], 'x');
    EXPECT_EQ(bytes[12 + 2 * 259], 0);
    EXPECT_EQ(bytes[13 + 2 * 259], 0);
    const auto decoded = StoreMessage::decode(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text;
    EXPECT_EQ(decoded->path, longest);

    EXPECT_THROW(StoreMessage({0, std::u16string(260, u'x')}).encode(), std::invalid_argument);
    // The length 3 keeps the zero in the string. A path with a zero inside would end early for a
    // reader, so encode throws.
    EXPECT_THROW(StoreMessage({0, std::u16string(u"a\0b", 3)}).encode(), std::invalid_argument);

    // Overwrites the terminator and raises the count to 260 to match, so the text fills the whole
    // field with no zero left.
    ByteArray unterminated = bytes;
    unterminated.putU16(12 + 2 * 259, u'y');
    unterminated.putI32(8, 260);
    EXPECT_EQ(StoreMessage::decode(unterminated).error().fault, WireFault::BadLength);
    // The text still ends at 259, so a count of 12 contradicts it. The decoder refuses the record
    // instead of choosing one of the two.
    ByteArray wrongCount = bytes;
    wrongCount.putI32(8, 12);
    EXPECT_EQ(StoreMessage::decode(wrongCount).error().fault, WireFault::BadLength);
}

TEST(DeskMessage, RecordsWithAnIndexOutOfRangeAreRefused) {
    struct Case {
        const char* name;
        ByteArray bytes;
    };
    // Takes the bytes by value and returns the changed copy, so the base records can be reused by
    // case after case. Patching after encoding is needed where encode itself would throw, as it
    // does for recall commands.
    auto with = [](ByteArray bytes, const std::function<void(ByteArray&)>& change) {
        change(bytes);
        return bytes;
    };
    const ByteArray panels = PanelListMessage{{panel(1, 1, 1), panel(2, 2, 2)}}.encode();
    const ByteArray event = EventMessage::withValue(7, 1).encode();
    const ByteArray recall = RecallCommandMessage{2, {}}.encode();
    // Panel entry k starts at offset 8 + 12k. The second entry starts at 20, which puts its ID at
    // 22 and its link at 28, while offset 11 is the type of the first. For the monitor table the
    // index limit depends on the row: index 3 is valid in row 7, but index 2 is already too high
    // in row 3.
    const Case cases[] = {
        {"panel count 97", with(panels, [](ByteArray& b) { b.putI32(4, 97); })},
        {"panel count -1", with(panels, [](ByteArray& b) { b.putI32(4, -1); })},
        {"panel link 15", with(panels, [](ByteArray& b) { b.putI32(28, 15); })},
        {"panel ID 12", with(panels, [](ByteArray& b) { b.putU8(22, 12); })},
        {"panel type 15", with(panels, [](ByteArray& b) { b.putU8(11, 15); })},
        {"routing channel 77", RoutingSelectMessage{77, 0}.encode()},
        {"routing channel -2", RoutingSelectMessage{-2, 0}.encode()},
        {"settings kind 4", SettingsItemMessage{4, 0, 0}.encode()},
        {"settings flag 23", SettingsItemMessage{SettingsItemMessage::Flag, 23, 1}.encode()},
        {"settings level 24", SettingsItemMessage{SettingsItemMessage::Level, 24, 1}.encode()},
        {"settings switch 8", SettingsItemMessage{SettingsItemMessage::Switch, 8, 1}.encode()},
        {"settings selector -1", SettingsItemMessage{SettingsItemMessage::Selector, -1, 1}.encode()},
        {"EQ channel 76", EqChannelMessage{76, {}, 0}.encode()},
        {"dynamics channel -1", DynChannelMessage{-1, {}, 0, 0, 0}.encode()},
        {"4-band channel 76", Eq4BandMessage{76, {}, 0}.encode()},
        {"recall strip 69", RecallSectionMessage{69, {}, 0}.encode()},
        {"recall value count 58", RecallSectionMessage{0, {}, 58}.encode()},
        {"recall action 8", with(recall, [](ByteArray& b) { b.putI32(4, 8); })},
        {"recall select strip 69", with(recall, [](ByteArray& b) { b.putI32(4, 3); b.putU8(8, 69); })},
        {"recall failed strip 69", with(recall, [](ByteArray& b) { b.putI32(4, 6); b.putU8(8, 69); })},
        {"recall live control 57", with(recall, [](ByteArray& b) { b.putI32(4, 5); b.putU8(9, 57); })},
        {"recall selection 65", with(recall, [](ByteArray& b) { b.putI32(4, 7); b.putU8(8, 65); })},
        {"monitor row 8", MonitorTableItemMessage{8, 0, 0}.encode()},
        {"monitor row 3 index 2", MonitorTableItemMessage{3, 2, 0}.encode()},
        {"monitor row 7 index 4", MonitorTableItemMessage{7, 4, 0}.encode()},
        {"converter card 5", ConverterStatusMessage{{0, 0, 5}}.encode()},
        {"event code 52", with(event, [](ByteArray& b) { b.putI32(4, 52); })},
        {"event code -1", with(event, [](ByteArray& b) { b.putI32(4, -1); })},
        {"event argument 261", with(event, [](ByteArray& b) { b.putI32(8, 261); })},
        {"event argument -1", with(event, [](ByteArray& b) { b.putI32(8, -1); })},
        {"status text without room for its terminator", EventMessage::withBytes(50, {}).encode()},
        {"DAW page state 2", with(EventMessage::dawPage(true).encode(), [](ByteArray& b) { b.putI32(4, 2); })},
    };
    for (const Case& c : cases) {
        const auto result = DeskMessage::decode(c.bytes);
        ASSERT_FALSE(result.ok()) << c.name;
        // The records have the right type and length, so only the range check can refuse them, and
        // it must report OutOfRange.
        EXPECT_EQ(result.error().fault, WireFault::OutOfRange) << c.name << ": " << result.error().text;
    }
}

// The encoder applies the same limits as the decoder, per action: actions 3, 5 and 6 take a strip
// up to 68, action 5 also a control up to 56, and action 7 refuses 65. Actions outside 0 to 7 are
// refused outright.
TEST(DeskMessage, ARecallCommandTheScreenWouldRefuseIsNeverEncoded) {
    const RecallCommandMessage refused[] = {
        {8, {}}, {-1, {}}, {3, {69, 0, 0, 0}}, {6, {69, 0, 0, 0}}, {5, {0, 57, 0, 0}}, {5, {69, 0, 0, 0}}, {7, {65, 0, 0, 0}},
    };
    for (const RecallCommandMessage& m : refused) EXPECT_THROW(m.encode(), std::invalid_argument) << m.describe();
    // The highest strip and control that action 5 accepts; the value byte may use its full range
    // up to 255.
    const RecallCommandMessage edge{5, {68, 56, 255, 0}};
    EXPECT_EQ(RecallCommandMessage::decode(edge.encode()).value(), edge);
}

TEST(DeskMessage, PanelEntriesBeyondTheCountAreNotRead) {
    ByteArray bytes = PanelListMessage{{panel(1, 1, 1)}}.encode();
    bytes.putI32(8 + 12 + 8, 99);  // a stale second entry with an impossible link
    // The count is 1, so the entry at offset 20 is leftover data. Checking it would refuse a valid
    // record because of bytes that nobody reads.
    const auto decoded = PanelListMessage::decode(bytes);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text;
    EXPECT_EQ(decoded->panels.size(), 1u);
    EXPECT_THROW(PanelListMessage{std::vector<PanelEntry>(97)}.encode(), std::invalid_argument);
}

// The argument holds the number of bytes in use, at most 260, and a terminator counts as one of
// them.
TEST(DeskMessage, EventTexts) {
    // A status text's last counted byte is its terminator, whatever arrived there.
    EventMessage status = EventMessage::withBytes(50, std::vector<std::uint8_t>{'D', 'A', 'W', ' ', 'X'});
    // Five bytes are counted, and the fifth is taken as the terminator even though it holds 'X',
    // so four characters remain.
    EXPECT_EQ(status.text(), "DAW ");
    EXPECT_EQ(EventMessage::withText(50, "Connected").text(), "Connected");
    // Nine letters and the terminator.
    EXPECT_EQ(EventMessage::withText(50, "Connected").argument, 10);

    // A store name carries its own zero.
    EventMessage load = EventMessage::withText(47, "Mix 12");
    EXPECT_EQ(load.text(), "Mix 12");

    // A wide text: the argument counts bytes with the terminator, at most 260.
    const EventMessage loaded = EventMessage::withWideText(48, u"Snapshot Loaded Successfully");
    // 28 characters and a terminator, two bytes each: 29 * 2 = 58.
    EXPECT_EQ(loaded.argument, 58);
    EXPECT_EQ(loaded.wideText(), u"Snapshot Loaded Successfully");
    // 129 characters take (129 + 1) * 2 = 260 bytes, exactly the limit; one more would need 262.
    EXPECT_NO_THROW(EventMessage::withWideText(48, std::u16string(129, u'a')));
    EXPECT_THROW(EventMessage::withWideText(48, std::u16string(130, u'a')), std::invalid_argument);
    // 260 characters leave no room for the zero, which would be byte 261.
    EXPECT_THROW(EventMessage::withText(47, std::string(260, 'a')), std::invalid_argument);
    EXPECT_THROW(EventMessage::withBytes(18, std::vector<std::uint8_t>(261)), std::invalid_argument);

    EXPECT_EQ(EventMessage::withValue(0, 3).value(), 3);
    // A number is stored in the same byte area as a text and uses four bytes of it.
    EXPECT_EQ(EventMessage::withValue(34, 1).used().size(), 4u);
}

// 7 and 8 lie on either side of a byte boundary, and 0 and 22 are the ends of the range. Flags
// outside it throw, since their bits would fall outside the valid set.
TEST(DeskMessage, SettingsFlagsAreBounded) {
    SettingsMessage settings;
    for (int flag : {0, 7, 8, 22}) {
        settings.setFlag(flag, true);
        EXPECT_TRUE(settings.flag(flag));
        settings.setFlag(flag, false);
        EXPECT_FALSE(settings.flag(flag));
    }
    EXPECT_THROW(settings.setFlag(23, true), std::out_of_range);
    EXPECT_THROW((void)settings.flag(-1), std::out_of_range);
}

// The block is a 32-bit head and 69 * 5 * 58 bytes for the strips, 20014 in all. The type byte in
// front shifts it by one: the head is read at offset 1, and the last block byte, 20013, arrives at
// 20014.
TEST(DeskMessage, RecallBlockIsTheTypeByteTheHeadAndTheStrips) {
    RecallBlockMessage recall;
    recall.block.putI32(0, 69);
    recall.block.putU8(4 + 69 * 5 * 58 - 1, 0xEE);
    const ByteArray bytes = recall.encode();
    ASSERT_EQ(bytes.size(), 20015u);
    EXPECT_EQ(ByteReader(bytes).i32At(1), 69);
    EXPECT_EQ(bytes[20014], 0xEE);
    EXPECT_EQ(RecallBlockMessage::decode(bytes)->head(), 69);
    // The block can be resized by its user, so encode has to check its length before it is sent.
    recall.block.resize(100);
    EXPECT_THROW(recall.encode(), std::invalid_argument);
}
