// The typed I/O tags: written as the console side sends them and read back field by field; a
// report beyond what the tags hold is read whole and marked invalid; a short one is a link error.

#include <gtest/gtest.h>

#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "mixengine/base/tests/ScriptedDevice.h"
#include "mixengine/engine/tag_autom_to_pc_io_cards_present.h"
#include "mixengine/engine/tag_autom_to_pc_io_route.h"
#include "mixengine/engine/tag_autom_to_pc_rack_types.h"

namespace korvane {
namespace {

using enginetest::ScriptedDevice;

// What the sender wrote, after its tag byte (which the reader has taken already).
ScriptedDevice Written(CTag& tag, std::uint8_t number) {
    ScriptedDevice out;
    tag.WriteTo(out);
    EXPECT_FALSE(out.written.empty());
    EXPECT_EQ(out.written.front(), number);
    return ScriptedDevice(std::vector<std::uint8_t>(out.written.begin() + 1, out.written.end()));
}

TEST(IoRecordTagsTest, CardsRoundTripWithOneCountForEveryArray) {
    RECORD::tag_autom_to_pc_io_cards_present cards;
    cards.count = 2;
    cards.flags[1] = 1;
    cards.records[84 + 83] = 0xAB;
    cards.details[27] = 0xCD;
    cards.words = {-5, 70000};
    cards.trailer = 9;  // never on the wire
    ScriptedDevice in = Written(cards, 80);
    EXPECT_EQ(in.Remaining(), 4u * 4 + 2 + 2 * 84 + 2 * 28 + 2 * 4);
    RECORD::tag_autom_to_pc_io_cards_present back;
    back.ReadFrom(in);
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.flags, cards.flags);
    EXPECT_EQ(back.records, cards.records);
    EXPECT_EQ(back.details, cards.details);
    EXPECT_EQ(back.words[0], -5);
    EXPECT_EQ(back.words[1], 70000);
    EXPECT_EQ(back.trailer, 0);
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(IoRecordTagsTest, ARouteReadsWithEntryAndFlagZero) {
    RECORD::tag_autom_to_pc_io_route route;
    route.path = -1;
    route.slot = 6;
    route.value = 0x7FFFFFFF;
    route.entry = 2;
    route.flag = 1;
    ScriptedDevice in = Written(route, 78);
    EXPECT_EQ(in.Remaining(), 7u);
    RECORD::tag_autom_to_pc_io_route back;
    back.entry = back.flag = 5;
    back.ReadFrom(in);
    EXPECT_EQ(back.path, -1);
    EXPECT_EQ(back.slot, 6);
    EXPECT_EQ(back.value, 0x7FFFFFFF);
    EXPECT_EQ(back.entry, 0);
    EXPECT_EQ(back.flag, 0);
}

TEST(IoRecordTagsTest, ThirteenRacksAreReadWholeAndInvalid) {
    std::vector<std::uint8_t> bytes{13, 0, 0, 0};
    bytes.resize(4 + 13, 3);
    bytes.push_back(0x42);  // the next tag
    ScriptedDevice in(bytes);
    RECORD::tag_autom_to_pc_rack_types racks;
    racks.ReadFrom(in);
    EXPECT_FALSE(racks.IsValid());
    EXPECT_EQ(racks.count, 0);
    EXPECT_EQ(racks.types[0], 0);
    EXPECT_EQ(in.Remaining(), 1u) << "only the next tag is left";

    RECORD::tag_autom_to_pc_rack_types two;
    two.count = 2;
    two.types = {4, 5};
    ScriptedDevice again = Written(two, 131);
    RECORD::tag_autom_to_pc_rack_types back;
    back.ReadFrom(again);
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.types[1], 5);
}

TEST(IoRecordTagsTest, AShortReportIsALinkError) {
    ScriptedDevice in(std::vector<std::uint8_t>{2, 0, 0, 0, 1});
    RECORD::tag_autom_to_pc_io_cards_present cards;
    EXPECT_THROW(cards.ReadFrom(in), CGenericCommunicationsDeviceError);
}

}  // namespace
}  // namespace korvane
