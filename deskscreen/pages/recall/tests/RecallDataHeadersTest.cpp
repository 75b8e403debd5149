// The recall data set's records: their defaults, the header block gathered from and given back
// to the three headers, and the stored forms of the arrays, texts and the header block.

#include <gtest/gtest.h>

#include <vector>

#include "deskscreen/pages/recall/DeskDataHeader.h"
#include "deskscreen/pages/recall/RecallArchive.h"
#include "deskscreen/pages/recall/RecallChannelData.h"
#include "deskscreen/pages/recall/RecallDataHeader.h"
#include "deskscreen/pages/recall/RecallHeaderBlock.h"
#include "deskscreen/pages/recall/StudioDataHeader.h"

namespace {

using namespace korvane;

// The defaults matter to later code: CopyTo leaves flags[5] at the 1 checked here, and the sizes 8
// and 132 are the bytes one stored element takes in the arrays.
TEST(RecallDataHeaders, DefaultsAsTheRecordsDefineThem) {
    const CDeskDataHeader desk;
    EXPECT_EQ(desk.name, u"DESK HEADER");
    EXPECT_EQ(desk.number1, 104);
    EXPECT_EQ(desk.number3, -1);
    const CRecallDataHeader data;
    EXPECT_EQ(data.name, u"DATA HEADER");
    EXPECT_EQ(data.texts[0], u"Default user");
    EXPECT_EQ(data.texts[8], u"???");
    EXPECT_EQ(data.flags[5], 1);
    EXPECT_EQ(CStudioDataHeader().name, u"STUDIO HEADER");
    EXPECT_EQ(sizeof(ChannelConfigInfo{}.bytes), 8u);
    EXPECT_EQ(sizeof(RecallChannelData{}.bytes), 132u);
}

// The second set of headers starts from its defaults, so any changed value found there can only
// have travelled through the block.
TEST(RecallDataHeaders, TheHeaderBlockGathersAndGivesBackTheHeaders) {
    CDeskDataHeader desk;
    desk.number1 = 7;
    desk.number2 = 33;
    desk.flags = {1, 2, 3};
    CRecallDataHeader data;
    // The sixth flag is set to 4 but does not travel: data2 keeps its own default, 1, in that
    // place.
    data.flags = {9, 8, 7, 6, 5, 4};
    data.block[559] = 0xAB;
    data.texts[4] = u"Client X";
    CStudioDataHeader studio;
    studio.texts[2] = u"555-0100";
    CRecallHeaderBlock block;
    block.CopyFrom(desk, data, studio);
    EXPECT_EQ(block.version, 1);
    EXPECT_EQ(block.number1, 104) << "set, not copied";

    CDeskDataHeader desk2;
    CRecallDataHeader data2;
    CStudioDataHeader studio2;
    block.CopyTo(desk2, data2, studio2);
    EXPECT_EQ(desk2.number2, 33);
    EXPECT_EQ(desk2.flags, desk.flags);
    EXPECT_EQ(data2.flags, (std::array<std::int32_t, 6>{9, 8, 7, 6, 5, 1})) << "five flags travel";
    EXPECT_EQ(data2.block[559], 0xAB);
    EXPECT_EQ(data2.texts[4], u"Client X");
    EXPECT_EQ(studio2.texts[2], u"555-0100");
}

TEST(RecallDataHeaders, ArraysAndTextsRoundTripInTheirStoredForm) {
    // The count takes two bytes up to 0xFFFE. 0xFFFF is kept as the mark that a four-byte count
    // follows, so an array of exactly 0xFFFF elements already needs the wide form: 2 + 4 = 6
    // bytes. 70000 elements take 6 + 560000 bytes.
    const struct {
        std::size_t count;
        std::size_t headerBytes;
    } cases[] = {{0, 2}, {3, 2}, {0xFFFE, 2}, {0xFFFF, 6}, {70000, 6}};
    for (const auto& c : cases) {
        std::vector<ChannelConfigInfo> elements(c.count);
        // Marking the very last byte makes a lost or shifted tail show up in the comparison. The
        // guard is needed because back() on an empty vector is undefined.
        if (c.count > 0) elements.back().bytes[7] = 0x5A;
        ByteArray out;
        CRecallArchive::WriteArray(out, elements);
        EXPECT_EQ(out.size(), c.headerBytes + 8 * c.count) << c.count;
        ByteReader in(out);
        std::vector<ChannelConfigInfo> back;
        ASSERT_TRUE(CRecallArchive::ReadArray(in, back)) << c.count;
        EXPECT_EQ(back, elements);
        EXPECT_TRUE(in.atEnd());
    }
    ByteArray text;
    CRecallArchive::WriteText(text, u"Mix \u00e9");
    // A text has a four-byte count of UTF-16 units, then two bytes for each: five units here, the
    // accented letter being one, make 14 bytes.
    EXPECT_EQ(text.size(), 4u + 2 * 5);
    ByteReader in(text);
    EXPECT_EQ(CRecallArchive::ReadText(in), u"Mix \u00e9");
}

TEST(RecallDataHeaders, StoredCountsAreBoundedByTheBytesThatFollow) {
    // A count that would need more bytes than follow sizes nothing and is refused.
    const struct {
        // Counts are stored low byte first. The elements read below take 132 bytes each, so a
        // count of two asks for 264 bytes where eight follow.
        std::vector<std::uint8_t> bytes;
    } arrays[] = {
        {{0x02, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}},                  // two elements, one there
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},                  // two billion elements
        {{0xFF, 0xFF, 0x01}},                                    // a wide count cut short
        {{0x01}},                                                // a count cut short
    };
    for (const auto& a : arrays) {
        ByteReader in(a.bytes);
        // The vector starts with four elements, so finding it empty proves that a refusal also
        // clears what the caller had in it.
        std::vector<RecallChannelData> elements(4);
        EXPECT_FALSE(CRecallArchive::ReadArray(in, elements));
        EXPECT_TRUE(elements.empty());
    }
    const std::vector<std::uint8_t> hugeText = {0xFF, 0xFF, 0xFF, 0x7F, 'A', 0};
    ByteReader text(hugeText);
    EXPECT_FALSE(CRecallArchive::ReadText(text));
    // Read as a signed number this count is -1, which must not slip past a check that only looks
    // for counts that are too large.
    const std::vector<std::uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF};
    ByteReader minus(negative);
    EXPECT_FALSE(CRecallArchive::ReadText(minus));
}

TEST(RecallDataHeaders, TheHeaderBlockReadsVersionsOneAndTwoOnly) {
    CRecallHeaderBlock block;
    block.deskFlags = {4, 5, 6};
    const ByteArray stored = block.Write();
    // Only 12 bytes are stored, so the texts are not among them: a block read back has the
    // placeholder as its first text.
    EXPECT_EQ(stored.size(), 12u);
    for (const std::int32_t version : {0, 1, 2, 3, -1}) {
        ByteArray bytes = stored;
        // Only the version, the first four bytes, is changed in the copy, so it alone decides
        // whether the block is taken.
        bytes.putI32(0, version);
        CDeskDataHeader desk;
        // Two entries are put in first to tell the outcomes apart: a refused block leaves both, an
        // accepted one empties the configuration.
        desk.channelConfiguration.resize(2);
        const auto read = CRecallHeaderBlock::Read(bytes, desk);
        ASSERT_EQ(read.has_value(), version == 1 || version == 2) << version;
        if (!read) {
            EXPECT_EQ(desk.channelConfiguration.size(), 2u);
            continue;
        }
        EXPECT_EQ(read->number1, 104);
        EXPECT_EQ(read->deskFlags[0], 4);
        EXPECT_EQ(read->deskFlags[2], 6);
        EXPECT_TRUE(desk.channelConfiguration.empty());
        EXPECT_EQ(read->dataTexts[0], CRecallHeaderBlock::kPlaceholder);
    }
    // Nine of the twelve bytes still hold the whole version, so here it is the length that gets
    // the block refused.
    const std::vector<std::uint8_t> cut(stored.data(), stored.data() + 9);
    CDeskDataHeader desk;
    EXPECT_FALSE(CRecallHeaderBlock::Read(cut, desk));
}

}  // namespace
