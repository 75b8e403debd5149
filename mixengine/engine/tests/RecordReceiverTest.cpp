// Reading a RECORD tag's arguments by the catalogue: whole messages, blocks read in pieces,
// streams cut short, counts no channel could hold; the handler table's filled slots; the sender.

#include <gtest/gtest.h>

#include "common/wire/AutomationTags.h"
#include "mixengine/base/TagSender.h"
#include "mixengine/base/tests/ScriptedDevice.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/RecordHandlers.h"
#include "mixengine/engine/RecordReceiver.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using enginetest::ScriptedDevice;
using Error = CGenericCommunicationsDeviceError;

std::vector<std::uint8_t> Bytes(const ByteArray& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(RecordReceiver, ReadsAMessageByItsCatalogueLayout) {
    const ByteArray event = AutomationTags::encode(RecordTag::record_event, {17, 1, 0, -300, 1});
    ScriptedDevice device(std::vector<std::uint8_t>(event.begin() + 1, event.end()));
    CRecordReceiver receiver(false);
    receiver.SetDevice(&device);
    const TagMessage message =
        receiver.ReadMessage(AutomationTags::get(RecordTag::record_event), static_cast<std::uint8_t>(RecordTag::record_event));
    EXPECT_EQ(message.number(1), 17);
    EXPECT_EQ(message.number(4), -300);
    EXPECT_EQ(message.bytes(), event);
}

TEST(RecordReceiver, ReadsALargeBlockInPiecesNeverAllAtOnce) {
    std::vector<std::uint8_t> block(20000);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
    const ByteArray command = AutomationTags::encode(RecordTag::autom_generic_command,
                                                     {9, 1, static_cast<std::int32_t>(block.size()),
                                                      std::span<const std::uint8_t>(block)});
    ScriptedDevice device(std::vector<std::uint8_t>(command.begin() + 1, command.end()));
    CRecordReceiver receiver(false);
    receiver.SetDevice(&device);
    const TagMessage message = receiver.ReadMessage(AutomationTags::get(RecordTag::autom_generic_command), 140);
    EXPECT_EQ(message.block(4), ByteArray(std::span<const std::uint8_t>(block)));
    EXPECT_LE(device.largestRead, 4096u);
}

TEST(RecordReceiver, RefusesWhatTheStreamCannotBeFollowedPast) {
    const AutomationTag& command = AutomationTags::get(RecordTag::autom_generic_command);
    ByteArray huge;
    huge.i32(1).i32(2).i32(0x7FFFFFF0);  // a count no channel holds
    ByteArray negative;
    negative.i32(1).i32(2).i32(-5);
    ByteArray empty;
    empty.i32(1).i32(2).i32(0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> after;
        std::optional<int> error;
    };
    const Case cases[] = {
        {"cut short in a field", {1, 0}, Error::GenericLinkError},
        {"count past any channel", Bytes(huge), Error::GenericLinkError},
        {"negative count is an empty block", Bytes(negative), std::nullopt},
        {"zero count", Bytes(empty), std::nullopt},
    };
    for (const Case& c : cases) {
        ScriptedDevice device(c.after);
        CRecordReceiver receiver(false);
        receiver.SetDevice(&device);
        EXPECT_EQ(testkit::thrownCode([&] { receiver.ReadMessage(command, 140); }), c.error) << c.name;
        EXPECT_LE(device.largestRead, 4096u) << c.name;
    }
}

// A block above the limit wherever it stands in its message: the message is read past whole and
// refused alone, and the stream stands at the next message, which reads as sent.
TEST(RecordReceiver, AMessageWithAnOversizedBlockAnywhereIsReadPastWholeAndRefusedAlone) {
    constexpr std::size_t kOver = CRecordReceiver::kMaxBlockBytes + 1;
    const auto over = [](std::size_t unit) { return static_cast<std::int32_t>(kOver / unit + 1); };
    const auto block = [](std::size_t bytes) { return std::vector<std::uint8_t>(bytes, 0xA5); };
    struct Case {
        const char* name;
        TagDirection direction;
        std::uint8_t tag;
        ByteArray after;  // the message's bytes after its tag byte
    };
    std::vector<Case> cases;
    // RECORD 0 "%b%d%p%p%p%b": the counted block first, two fixed ones and a byte after it.
    cases.push_back({"RECORD 0, first of three blocks", TagDirection::Record, 0, {}});
    cases.back().after.i32(over(1)).zeros(static_cast<std::size_t>(over(1))).bytes(block(112)).bytes(block(22000)).u8(9);
    // RECORD 123 "%b%d%p%b%b": two-byte units, two bytes after it.
    cases.push_back({"RECORD 123, block of 2-byte units", TagDirection::Record, 123, {}});
    cases.back().after.i32(over(2)).zeros(static_cast<std::size_t>(over(2)) * 2).u8(1).u8(2);
    // FROMPC 7 "%b%d%d%d%p%d%p%d%p%d%d": the middle block, then the first and last, then all three.
    cases.push_back({"FROMPC 7, middle block", TagDirection::FromPc, 7, {}});
    cases.back().after.i32(1).i32(2).i32(3).bytes(block(3)).i32(over(1)).zeros(static_cast<std::size_t>(over(1)))
        .i32(2).bytes(block(2)).i32(5).i32(6);
    cases.push_back({"FROMPC 7, first and last blocks", TagDirection::FromPc, 7, {}});
    cases.back().after.i32(1).i32(2).i32(over(1)).zeros(static_cast<std::size_t>(over(1))).i32(4).bytes(block(4))
        .i32(over(1)).zeros(static_cast<std::size_t>(over(1))).i32(5).i32(6);
    // FROMPC 10 "%b%d%d%d%d%p%d%d%d": four-byte units, three numbers after it.
    cases.push_back({"FROMPC 10, block of 4-byte units", TagDirection::FromPc, 10, {}});
    cases.back().after.i32(1).i32(2).i32(3).i32(over(4)).zeros(static_cast<std::size_t>(over(4)) * 4).i32(7).i32(8)
        .i32(9);
    // FROMPC 114 "%b%d%p%s%d%d%s%d%d%b": the block second, seven fields after it.
    cases.push_back({"FROMPC 114, block second of ten", TagDirection::FromPc, 114, {}});
    cases.back().after.i32(over(4)).zeros(static_cast<std::size_t>(over(4)) * 4).i16(1).i32(2).i32(3).i16(4).i32(5)
        .i32(6).u8(7);
    // RECORD 140 "%b%d%d%d%p": the block last, as before.
    cases.push_back({"RECORD 140, last block", TagDirection::Record, 140, {}});
    cases.back().after.i32(1).i32(2).i32(over(1)).zeros(static_cast<std::size_t>(over(1)));

    const ByteArray next = AutomationTags::encode(RecordTag::record_event, {17, 1, 0, -300, 1});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AutomationTag* tag = AutomationTags::find(c.direction, c.tag);
        ASSERT_NE(tag, nullptr);
        c.after.bytes(next.span());
        ScriptedDevice device(Bytes(c.after));
        c.after = ByteArray();
        CRecordReceiver receiver(false);
        receiver.SetDevice(&device);
        EXPECT_THROW(receiver.ReadMessage(*tag, c.tag), CRecordReceiver::MessageRefused);
        EXPECT_LE(device.largestRead, 4096u) << "an oversized block is never held";
        const std::uint8_t nextTag = receiver.ReadByte();
        ASSERT_EQ(nextTag, static_cast<std::uint8_t>(RecordTag::record_event)) << "the stream is at the next message";
        EXPECT_EQ(receiver.ReadMessage(AutomationTags::get(RecordTag::record_event), nextTag).bytes(), next);
        EXPECT_EQ(device.Remaining(), 0u);
    }
}

// The link as MixEngine's reader thread meets it: a read that asks for one byte.
class CountedDevice : public ScriptedDevice {
public:
    using ScriptedDevice::ScriptedDevice;
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        ++reads;
        ScriptedDevice::Read(buffer, length, got);
    }
    int reads = 0;
};

TEST(RecordReceiver, ABurstOfTagsIsOneReadOfTheLinkAndOnlyWholeOnesAreHandedOut) {
    std::vector<std::uint8_t> stream;
    for (int path = 0; path < 3; ++path) {
        const ByteArray event = AutomationTags::encode(RecordTag::record_event, {path, 0, 0, 10 * path, 0});
        stream.insert(stream.end(), event.begin(), event.end());
    }
    const ByteArray last = AutomationTags::encode(RecordTag::record_event, {3, 0, 0, 30, 0});
    stream.insert(stream.end(), last.begin(), last.begin() + 2);  // the fourth is cut short
    CountedDevice device(stream);
    CRecordReceiver receiver(false);
    receiver.SetDevice(&device);
    EXPECT_EQ(receiver.TakeHeldTag(), std::nullopt) << "nothing read yet";
    const AutomationTag& layout = AutomationTags::get(RecordTag::record_event);
    std::uint8_t tag = receiver.ReadByte();
    for (int path = 0; path < 3; ++path) {
        SCOPED_TRACE(path);
        EXPECT_EQ(tag, static_cast<std::uint8_t>(RecordTag::record_event));
        EXPECT_EQ(receiver.ReadMessage(layout, tag).number(1), path);
        if (path < 2) {
            const std::optional<std::uint8_t> next = receiver.TakeHeldTag();
            ASSERT_TRUE(next.has_value());
            tag = *next;
        }
    }
    EXPECT_EQ(device.reads, 1);
    EXPECT_EQ(receiver.TakeHeldTag(), std::nullopt) << "the fourth is not whole";
    EXPECT_EQ(receiver.HeldBytes(), 2u);
    // The rest comes: its reader reads on from what it holds.
    device.Feed(std::vector<std::uint8_t>(last.begin() + 2, last.end()));
    tag = receiver.ReadByte();
    EXPECT_EQ(receiver.ReadMessage(layout, tag).bytes(), last);
    receiver.DropInput();
    EXPECT_EQ(receiver.HeldBytes(), 0u);
}

// The reader thread's ReadTag reads a tag's whole message however the link's blocks split it,
// so the thread that handles the tag takes it without a read of the link (here: with no device
// at all). A message refused for an oversized block is read past there too and refused alone;
// a tag without a layout or a handler is read no further than its byte; a stream that ends in
// mid-tag fails as a link error on the reader thread.
TEST(RecordReceiver, ReadTagReadsTheWholeMessageSoItsHandlerNeverReadsTheLink) {
    const auto kHandled = [](std::uint8_t) { return true; };
    const ByteArray event = AutomationTags::encode(RecordTag::record_event, {17, 1, 0, -300, 1});
    const ByteArray next = AutomationTags::encode(RecordTag::record_event, {18, 0, 0, 5, 0});
    const AutomationTag& layout = AutomationTags::get(RecordTag::record_event);
    for (const std::uint32_t piece : {1u, 2u, 5u, 4096u}) {
        SCOPED_TRACE(piece);
        std::vector<std::uint8_t> stream = Bytes(event);
        stream.insert(stream.end(), next.begin(), next.end());
        ScriptedDevice device(stream);
        device.piece = piece;  // the tag's bytes come split across the link's blocks
        CRecordReceiver receiver(false);
        receiver.SetDevice(&device);
        ASSERT_EQ(receiver.ReadTag(kHandled), static_cast<std::uint8_t>(RecordTag::record_event));
        receiver.SetDevice(nullptr);
        EXPECT_EQ(receiver.ReadMessage(layout, event[0]).bytes(), event);
        receiver.SetDevice(&device);
        ASSERT_EQ(receiver.ReadTag(kHandled), static_cast<std::uint8_t>(RecordTag::record_event));
        receiver.SetDevice(nullptr);
        EXPECT_EQ(receiver.ReadMessage(layout, next[0]).bytes(), next);
    }

    ByteArray oversized;
    oversized.u8(140).i32(1).i32(2).i32(static_cast<std::int32_t>(CRecordReceiver::kMaxBlockBytes + 1));
    oversized.zeros(CRecordReceiver::kMaxBlockBytes + 1).bytes(next.span());
    ScriptedDevice device(Bytes(oversized));
    CRecordReceiver receiver(false);
    receiver.SetDevice(&device);
    ASSERT_EQ(receiver.ReadTag(kHandled), 140);
    EXPECT_EQ(device.Remaining() + receiver.HeldBytes(), next.size()) << "read past on the reader thread";
    EXPECT_THROW(receiver.ReadMessage(AutomationTags::get(RecordTag::autom_generic_command), 140),
                 CRecordReceiver::MessageRefused);
    ASSERT_EQ(receiver.ReadTag(kHandled), static_cast<std::uint8_t>(RecordTag::record_event));
    EXPECT_EQ(receiver.ReadMessage(layout, next[0]).bytes(), next);

    for (const auto& [tagByte, handled] : {std::pair<std::uint8_t, bool>{17, true}, {109, false}}) {
        ScriptedDevice unhandled({tagByte, 1, 2, 3});
        receiver.SetDevice(&unhandled);
        EXPECT_EQ(receiver.ReadTag([&](std::uint8_t) { return handled; }), tagByte);
        EXPECT_EQ(unhandled.Remaining() + receiver.HeldBytes(), 3u)
            << int{tagByte} << ": a tag without a layout, or not handled, is read no further";
        receiver.DropInput();
    }

    ScriptedDevice cut(std::vector<std::uint8_t>(event.begin(), event.begin() + 4));
    receiver.SetDevice(&cut);
    EXPECT_EQ(testkit::thrownCode([&] { receiver.ReadTag(kHandled); }), Error::GenericLinkError);
}

TEST(RecordHandlerTable, FillsExactlyTheHandledSlotsEachWithALayout) {
    testkit::ScopedSuite suite;
    CAutomationEngine engine{{}};
    // The table the engine filled from its parts, as the program uses it.
    const CRecordHandlerTable& table = engine.Handlers();
    EXPECT_EQ(table.Count(), 93);
    const int empty[] = {17, 19, 25, 30, 63, 65, 68, 74, 76, 86, 92, 109, 110, 112, 114, 115, 120, 137, 139, 141};
    for (int tag : empty) EXPECT_EQ(table.Get(tag), nullptr) << tag;
    const int handled[] = {0, 12, 13, 16, 18, 26, 29, 64, 69, 73, 77, 85, 87, 91, 93, 108, 113, 116, 119, 121, 136, 140, 142, 154};
    for (int tag : handled) EXPECT_NE(table.Get(tag), nullptr) << tag;
    for (int tag = 0; tag < CRecordHandlerTable::kSlots; ++tag) {
        if (table.Get(tag) == nullptr) continue;
        EXPECT_TRUE(AutomationTags::find(TagDirection::Record, tag)->hasLayout()) << tag;
    }
    EXPECT_EQ(table.Get(155), nullptr);
    EXPECT_EQ(table.Get(255), nullptr);
}

TEST(TagSender, WritesWholeTagsOnlyToAnOpenDevice) {
    ScriptedDevice device;
    EXPECT_TRUE(SendTag(&device, ReplayTag::autom_armed, {1}));
    EXPECT_EQ(device.written, (std::vector<std::uint8_t>{7, 1}));
    device.written.clear();
    EXPECT_TRUE(SendTag(&device, ReplayTag::replay_endframe, {}));
    EXPECT_EQ(device.written, (std::vector<std::uint8_t>{2})) << "no length word before a tag";
    device.Close();
    device.written.clear();
    EXPECT_FALSE(SendTag(&device, ReplayTag::replay_endframe, {}));
    EXPECT_FALSE(SendTag(nullptr, ReplayTag::replay_endframe, {}));
    EXPECT_TRUE(device.written.empty());
}

}  // namespace
}  // namespace korvane
