/*
 * Checks how a mix setup file becomes a record, in two stages. ConvertFromFile copies bytes by the
 * rules of the file's version and returns how many record bytes it filled, 0 for refused data.
 * Migrate then repairs the values in the record, depending on the version and on whether links are
 * kept. The conversion tests use files whose bytes mark their own offsets, so a run copied from
 * the wrong place shows; the migration tests start from a new record and plant values around the
 * limits of each rule.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "deskengine/base/MixSetupRecord.h"

namespace {

using korvane::EightTrackMix;
using korvane::MixSetupRecord;
using Bytes = std::vector<std::uint8_t>;

void PutI32(Bytes& bytes, std::size_t offset, std::int32_t value) {
    // Writes the low byte first. The cast to unsigned makes the shift of a negative version well
    // defined: -1 becomes four bytes of 0xFF.
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// A byte that tells its file offset apart from its neighbours'.
std::uint8_t Mark(std::size_t offset) {
    // The result is 1 to 251, so a marked byte is never mistaken for a zero. The offset / 251 term
    // keeps the pattern from repeating every 251 bytes: offset 0 gives 1, offset 251 gives 2.
    return static_cast<std::uint8_t>((offset * 7 + offset / 251) % 251 + 1);
}

// A file of the given version and length whose bytes mark their own offsets.
Bytes MarkedFile(std::int32_t version, std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = Mark(i);
    // The version replaces the first four marks; a shorter file has no room for it.
    if (length >= 4) PutI32(bytes, 0, version);
    return bytes;
}

TEST(MixSetupConversionTest, CurrentVersionOfFullSizeIsTakenWhole) {
    const Bytes file = MarkedFile(8, MixSetupRecord::kSize);
    auto record = MixSetupRecord::CreateNew();
    EXPECT_EQ(MixSetupRecord::ConvertFromFile(file, *record), MixSetupRecord::kSize);
    EXPECT_TRUE(record->toImage() == file);
}

TEST(MixSetupConversionTest, RefusedDataLeavesTheRecordAlone) {
    struct Case {
        std::string what;
        Bytes data;
    };
    // Version 8 must have exactly the full size, while for version 4 just the excess length is
    // refused. Versions on both sides of the known range are tried as well.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"three bytes", {8, 0, 0}},
        {"version 9", MarkedFile(9, MixSetupRecord::kSize)},
        {"version -1", MarkedFile(-1, MixSetupRecord::kSize)},
        {"version 8, one byte short", MarkedFile(8, MixSetupRecord::kSize - 1)},
        {"version 8, only the version", MarkedFile(8, 4)},
        {"version 8, one byte over", MarkedFile(8, MixSetupRecord::kSize + 1)},
        {"version 4, one byte over", MarkedFile(4, MixSetupRecord::kSize + 1)},
    };
    const Bytes defaults = MixSetupRecord::CreateNew()->toImage();
    for (const Case& c : cases) {
        auto record = MixSetupRecord::CreateNew();
        EXPECT_EQ(MixSetupRecord::ConvertFromFile(c.data, *record), 0u) << c.what;
        EXPECT_TRUE(record->toImage() == defaults) << c.what;
    }
}

// Records have grown only at their end since version 4: a shorter one fills the start and the
// rest keeps its defaults.
TEST(MixSetupConversionTest, ShortRecordsOfVersionsFourToSevenFillTheStart) {
    const Bytes defaults = MixSetupRecord::CreateNew()->toImage();
    for (std::int32_t version : {4, 5, 6, 7}) {
        // The lengths are the version alone, a cut in the middle of the record, and the full size,
        // where no defaults are left to compare.
        for (std::size_t length : {std::size_t{4}, std::size_t{300'000}, MixSetupRecord::kSize}) {
            SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(length) + " bytes");
            const Bytes file = MarkedFile(version, length);
            auto record = MixSetupRecord::CreateNew();
            EXPECT_EQ(MixSetupRecord::ConvertFromFile(file, *record), length);
            const Bytes image = record->toImage();
            EXPECT_TRUE(std::equal(file.begin(), file.end(), image.begin()));
            EXPECT_TRUE(std::equal(image.begin() + static_cast<std::ptrdiff_t>(length), image.end(),
                                   defaults.begin() + static_cast<std::ptrdiff_t>(length)));
        }
    }
}

// Versions 0-3 held bytes at five places that today's layout no longer has.
TEST(MixSetupConversionTest, OldLayoutMovesEachRunToItsNewOffset) {
    struct Run {
        std::size_t to, from, length;
    };
    // The gap between from and to grows with every piece left out: 1, 3, 5, then 8 bytes. The last
    // run has equal offsets, so its three bytes come from a stretch that the fifth run (544393 to
    // 544905) has read already. The runs fill the new layout without holes up to 544901, which is
    // the count returned.
    const Run runs[] = {{0, 0, 313},          {313, 314, 7294},    {7607, 7610, 21752},
                        {29359, 29364, 515026}, {544385, 544393, 513}, {544898, 544898, 3}};
    const Bytes defaults = MixSetupRecord::CreateNew()->toImage();
    for (std::int32_t version : {0, 1, 2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const Bytes file = MarkedFile(version, 544'906);
        auto record = MixSetupRecord::CreateNew();
        EXPECT_EQ(MixSetupRecord::ConvertFromFile(file, *record), 544'901u);
        const Bytes image = record->toImage();
        for (const Run& run : runs) {
            for (std::size_t k = 0; k < run.length; ++k) {
                ASSERT_EQ(image[run.to + k], file[run.from + k]) << "new offset " << run.to + k;
            }
        }
        EXPECT_TRUE(std::equal(image.begin() + 544'901, image.end(), defaults.begin() + 544'901));
    }
}

TEST(MixSetupConversionTest, TruncatedOldLayoutIsTakenAsFarAsItGoes) {
    struct Case {
        std::size_t length;
        std::size_t taken;
    };
    // The count is in new offsets, not file bytes. With 7700 bytes the third run starts at 7610
    // and finds 90 bytes, giving 7607 + 90. A file that ends in a dropped piece, such as 29363,
    // yields no more than the run before it. Bytes after the last run are ignored, so 600000 gives
    // the same count as 544906.
    const Case cases[] = {
        {4, 4},
        {313, 313},
        {314, 313},        // the dropped byte is the last: nothing of the next run
        {315, 314},
        {7609, 7607},      // inside the second drop
        {7700, 7607 + 90},
        {29363, 29359},
        {544392, 544385},
        {544899, 544385 + 506},  // the fifth run reaches the end: the sixth is skipped
        {544906, 544901},
        {600000, 544901},
    };
    for (const Case& c : cases) {
        const Bytes file = MarkedFile(3, c.length);
        auto record = MixSetupRecord::CreateNew();
        EXPECT_EQ(MixSetupRecord::ConvertFromFile(file, *record), c.taken) << c.length << " bytes";
    }
}

// --- Migrations after a load

std::unique_ptr<MixSetupRecord> RecordOfVersion(std::int32_t version) {
    // Migrate takes the version as an argument too; the tests pass the same number to both.
    auto record = MixSetupRecord::CreateNew();
    record->version = version;
    return record;
}

TEST(MixSetupMigrationTest, CutSwitchesOfVersionsZeroToTwoAreInvertedWhenLinksAreKept) {
    struct Case {
        std::int32_t version;
        bool keepLinks;
        bool inverted;
    };
    // Both conditions are needed: version 3 is the first left alone, and version 2 is left alone
    // when links are cleared.
    const Case cases[] = {{0, true, true},  {2, true, true},   {3, true, false},
                          {8, true, false}, {2, false, false}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.keepLinks ? " keep" : " clear"));
        auto record = RecordOfVersion(c.version);
        record->mixValues[0][0][2] = 1;
        record->mixValues[0][1][2] = 0;
        // Inversion turns exactly 1 into 0 and other values into 1, so this 5 ends as 1 rather
        // than 0.
        record->mixValues[75][0][2] = 5;
        record->mixValues[10][2][2] = 1;
        record->Migrate(c.version, c.keepLinks);
        EXPECT_EQ(record->mixValues[0][0][2], c.inverted ? 0 : 1);
        EXPECT_EQ(record->mixValues[0][1][2], c.inverted ? 1 : 0);
        EXPECT_EQ(record->mixValues[75][0][2], c.inverted ? 1 : 5);
        EXPECT_EQ(record->mixValues[10][2][2], 1) << "only the fader sections hold cut switches";
    }
}

TEST(MixSetupMigrationTest, WithoutKeepLinksLinksGangsAndOffsetsAreCleared) {
    auto record = RecordOfVersion(8);
    // A ring entry holds the number of the next strip, so 3 and 5 point at each other here. A
    // strip that is not linked points at itself, which is the state expected after clearing.
    record->linkRingsA[3] = 5;
    record->linkRingsA[5] = 3;
    record->linkRingsB[140] = 141;
    record->linkRingsB[141] = 140;
    record->linkCtrlMaps[7][2] = 1;
    record->linkRouteMaps[9] = 2;
    record->gangMaps[3][3] = 4;
    record->gangIndex[4] = 3;
    // Clearing zeroes positions 1 and 3 of the two fader sections. The other nonzero values stand
    // here to prove that they survive, as does position 1 of section 2.
    record->mixValues[4][0] = {100, 20, 1, 30, 0, 0, 50, 0, 0};
    record->mixValues[4][1] = {-100, 21, 0, 31, 0, 0, 0, 0, 0};
    record->mixValues[4][2][1] = 22;

    record->Migrate(8, false);

    EXPECT_EQ(record->linkRingsA[3], 3);
    EXPECT_EQ(record->linkRingsA[5], 5);
    EXPECT_EQ(record->linkRingsB[140], 141) << "only the fader links go";
    EXPECT_EQ(record->linkCtrlMaps[7][2], 0xFFFF);
    EXPECT_EQ(record->linkRouteMaps[9], 0xFFFF);
    EXPECT_EQ(record->gangMaps[3][3], -1);
    EXPECT_EQ(record->gangIndex[4], -1);
    EXPECT_EQ(record->mixValues[4][0], (MixSetupRecord::StripValues::value_type{100, 0, 1, 0, 0, 0, 50, 0, 0}));
    EXPECT_EQ(record->mixValues[4][1], (MixSetupRecord::StripValues::value_type{-100, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(record->mixValues[4][2][1], 22);
}

TEST(MixSetupMigrationTest, LegacyRoutingEqAndDynamicsUpToVersionFour) {
    for (std::int32_t version : {0, 3, 4, 5, 8}) {
        SCOPED_TRACE("version " + std::to_string(version));
        auto record = RecordOfVersion(version);
        record->routingLegacy[7] = {0x81, 0x0F};
        record->routing[7] = {1, 2, 3, 4};
        // The first byte would become -16 if it were widened as a signed value; 240 is expected.
        record->eqBytesLegacy[7] = {0xF0, 0x10, 0x80, 4, 3, 6, 1};
        record->dynBytesLegacy[75] = {1, 2, 3, 4, 5, 0xFF, 1, 0, 2, 1, 0, 1};
        record->Migrate(version, true);
        if (version <= 4) {
            EXPECT_EQ(record->routing[7], (std::array<std::uint8_t, 4>{0x81, 0x0F, 0, 0}));
            EXPECT_EQ(record->eqValues[7], (std::array<std::int16_t, 7>{240, 16, 128, 4, 3, 6, 1}))
                << "8-bit values widen without a sign";
            EXPECT_EQ(record->dynValues[75], (std::array<std::int16_t, 12>{1, 2, 3, 4, 5, 255, 1, 0, 2, 1, 0, 1}));
        } else {
            EXPECT_EQ(record->routing[7], (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
            // From version 5 on the old fields are ignored, so these are still the values of a new
            // record.
            EXPECT_EQ(record->eqValues[7][0], 128);
            EXPECT_EQ(record->dynValues[75][5], 0);
        }
    }
}

TEST(MixSetupMigrationTest, InsertOrdersBeforeVersionSixAreResetAndLaterOnesRebuildTheSnapshot) {
    for (std::int32_t version : {5, 6, 8}) {
        SCOPED_TRACE("version " + std::to_string(version));
        auto record = RecordOfVersion(version);
        record->insertOrder[9] = {1, 2, 3, 4, 0, 1, 2, 3};
        record->channelPanelBytes[9] = {7, 8};
        // The filler shows which snapshot bytes are rewritten: 13 to 16 must change, their
        // neighbours 12 and 17 must not.
        record->snapshotParts[9][0].fill(0xEE);
        record->snapshotParts[9][0][57] = 17;
        record->snapshotParts[64][0][13] = 0xEE;
        record->Migrate(version, true);
        const auto& part = record->snapshotParts[9][0];
        if (version <= 5) {
            EXPECT_EQ(record->insertOrder[9], (std::array<std::uint8_t, 8>{3, 4, 0, 0, 0, 0, 0, 0}));
            EXPECT_EQ(record->channelPanelBytes[9], (std::array<std::uint8_t, 2>{0, 0}));
            // Resetting an old order does not rebuild the snapshot, so the filler is still there.
            EXPECT_EQ(part[13], 0xEE);
        } else {
            EXPECT_EQ(record->insertOrder[9], (std::array<std::uint8_t, 8>{1, 2, 3, 4, 0, 1, 2, 3}));
            EXPECT_EQ(record->channelPanelBytes[9], (std::array<std::uint8_t, 2>{7, 8}));
            // Two order entries share a byte, the first in the low half: 1, 2 gives 0x21 and 3, 4
            // gives 0x43. The eight entries therefore fill four bytes.
            EXPECT_EQ(part[13], 0x21);
            EXPECT_EQ(part[14], 0x43);
            EXPECT_EQ(part[15], 0x10);
            EXPECT_EQ(part[16], 0x32);
            EXPECT_EQ(part[12], 0xEE);
            EXPECT_EQ(part[17], 0xEE);
            EXPECT_EQ(part[57], 17) << "the part's length stays";
            EXPECT_EQ(record->snapshotParts[0][0][13], 0x43) << "the default order 3, 4";
        }
        EXPECT_EQ(record->snapshotParts[64][0][13], 0xEE) << "Rev/Aux paths have no insert order";
    }
}

TEST(MixSetupMigrationTest, EightTrackMixerIsHeldToItsRangesOrReset) {
    const EightTrackMix wild{9000, -9000, 2, {1, 2, 3, 4}, 8193, 5};
    const EightTrackMix kept{8192, -8192, 0, {0, 0, 0, 0}, -8192, 0};
    // Values out of range are replaced, not moved to the nearest limit: 9000 becomes -8192, while
    // -9000 and 8193 become 0. The 2 becomes 1. The limits 8192 and -8192 themselves are valid, as
    // the kept entry shows.
    const EightTrackMix clamped{-8192, 0, 1, {0, 0, 0, 0}, 0, 0};
    struct Case {
        std::int32_t version;
        bool keepLinks;
        bool checked;  // false: reset to the default and the group switches off
    };
    // Values are checked and kept just for version 8 with links kept. Version 7 is reset even when
    // links are kept, and version 8 is reset when they are not.
    const Case cases[] = {{8, true, true}, {7, true, false}, {8, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.keepLinks ? " keep" : " clear"));
        auto record = RecordOfVersion(c.version);
        record->eightTrackMix[0] = wild;
        record->eightTrackMix[7] = kept;
        record->eightTrackGroupsEnable = 1;
        record->eightTrackGroupsSuspend = 1;
        record->Migrate(c.version, c.keepLinks);
        if (c.checked) {
            EXPECT_EQ(record->eightTrackMix[0], clamped);
            EXPECT_EQ(record->eightTrackMix[7], kept);
            EXPECT_EQ(record->eightTrackGroupsEnable, 1);
            EXPECT_EQ(record->eightTrackGroupsSuspend, 1);
        } else {
            EXPECT_EQ(record->eightTrackMix[0], EightTrackMix{});
            EXPECT_EQ(record->eightTrackMix[7], EightTrackMix{});
            EXPECT_EQ(record->eightTrackGroupsEnable, 0);
            EXPECT_EQ(record->eightTrackGroupsSuspend, 0);
        }
    }
}

TEST(MixSetupMigrationTest, EightTrackMonitorValuesOutsideTheirRangeBecomeFortyEight) {
    struct Case {
        int strip;
        std::int16_t value;
        std::int16_t after;
    };
    // The rule covers strips 64 to 71 and accepts 0 to 48. Strips 63 and 72 hold the same 60 as
    // strip 64 and must keep it, which pins both ends.
    const Case cases[] = {{64, 60, 48}, {71, -1, 48}, {66, 48, 48},  {67, 0, 0},
                          {65, -8192, 48}, {63, 60, 60}, {72, 60, 60}};
    for (const Case& c : cases) {
        auto record = RecordOfVersion(8);
        record->mixValues[static_cast<std::size_t>(c.strip)][1][0] = c.value;
        record->Migrate(8, true);
        EXPECT_EQ(record->mixValues[static_cast<std::size_t>(c.strip)][1][0], c.after)
            << "strip " << c.strip << " value " << c.value;
    }
}

// A nothing-taken load still runs the migrations as version 8. A fresh record keeps everything
// but the snapshot's order bytes, which now show the default orders, and the "8T" monitor
// values, whose default (-8192, as on every strip) is outside their 0-48.
TEST(MixSetupMigrationTest, CurrentRecordWithKeptLinksOnlyGainsOrdersAndEightTrackValues) {
    auto record = RecordOfVersion(8);
    record->Migrate(8, true);
    auto expected = RecordOfVersion(8);
    // The default order 3, 4, 0, 0 and so on packs to 0x43 followed by zeros, so byte 13 is the
    // one that differs from a new record.
    for (int p = 0; p < MixSetupRecord::kChannelStripCount; ++p) expected->snapshotParts[static_cast<std::size_t>(p)][0][13] = 0x43;
    for (int s = 64; s < 72; ++s) expected->mixValues[static_cast<std::size_t>(s)][1][0] = 48;
    EXPECT_TRUE(*record == *expected);
}

}  // namespace
