/*
 * Pins down the stored layout of the mix setup record, its default values and the small rules
 * around it. Most layout checks go through the byte image: a field is set or defaulted, toImage
 * writes the record out, and bytes are compared at fixed offsets, while fromImage supplies the
 * opposite direction. The offsets are written as plain numbers, so moving or resizing a field
 * fails here instead of silently changing how stored files are read. Later tests cover names,
 * which parameters a strip uses, snapshot storage and copying part of an image from one record
 * into another.
 */
#include "deskengine/base/MixSetupRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using korvane::MixSetupRecord;
using Image = std::vector<std::uint8_t>;

// A record whose image is all zeros. CreateNew won't do for the offset test, because its many
// non-zero defaults would hide which bytes a single field writes.
std::unique_ptr<MixSetupRecord> ZeroRecord() {
    auto record = std::make_unique<MixSetupRecord>();
    const Image zeros(MixSetupRecord::kSize, 0);
    record->fromImage(std::span<const std::uint8_t, MixSetupRecord::kSize>(zeros.data(), MixSetupRecord::kSize));
    return record;
}

// Puts the bytes together by hand, lowest first, so the result doesn't depend on the machine's
// byte order. FF FF 00 00 reads as 65535. The top byte is made unsigned before the shift because
// it can reach the sign bit.
std::int32_t ImageI32(const Image& image, std::size_t offset) {
    return static_cast<std::int32_t>(image[offset] | image[offset + 1] << 8 | image[offset + 2] << 16 |
                                     static_cast<std::uint32_t>(image[offset + 3]) << 24);
}

// The cast brings back the sign: bytes 00 E0 make 0xE000, which reads as -8192.
std::int16_t ImageI16(const Image& image, std::size_t offset) {
    return static_cast<std::int16_t>(image[offset] | image[offset + 1] << 8);
}

// Copies by length, so zero bytes stay in the text and can be compared.
std::string ImageText(const Image& image, std::size_t offset, std::size_t length) {
    return std::string(image.begin() + static_cast<std::ptrdiff_t>(offset),
                       image.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

TEST(MixSetupRecordTest, ImageIsTheRecordSize) {
    EXPECT_EQ(MixSetupRecord::kSize, 555'529u);
    EXPECT_EQ(MixSetupRecord::CreateNew()->toImage().size(), 555'529u);
}

// One field set to a distinctive value lands at the offset stored files have it at, little-
// endian, and touches no other byte of the image.
TEST(MixSetupRecordTest, FieldsSitAtTheirStoredOffsets) {
    struct Case {
        std::string_view field;
        // Changes one field of an otherwise zero record.
        std::function<void(MixSetupRecord&)> set;
        std::size_t offset;
        // Expected bytes from the offset on; the remainder of the image must stay zero.
        std::vector<std::uint8_t> bytes;
    };
    // Array cases use an inner or last element where they can, so that they test the row length as
    // well as the start. For mixValues[1][2][3] the index is (1 * 5 + 2) * 9 + 3 = 66, at two
    // bytes each, so offset 313 + 132 = 445.
    const std::vector<Case> cases = {
        {"version", [](MixSetupRecord& r) { r.version = 0x01020304; }, 0, {4, 3, 2, 1}},
        {"selectionMode", [](MixSetupRecord& r) { r.selectionMode = 12; }, 4, {12, 0, 0, 0}},
        {"reserved8", [](MixSetupRecord& r) { r.reserved8 = 0x5A; }, 8, {0x5A}},
        {"reservedStrip4[75][3]", [](MixSetupRecord& r) { r.reservedStrip4[75][3] = 0x77; }, 312, {0x77}},
        {"mixValues[1][2][3]", [](MixSetupRecord& r) { r.mixValues[1][2][3] = 0x1234; }, 313 + ((1 * 5 + 2) * 9 + 3) * 2,
         {0x34, 0x12}},
        {"mixValues[75][4][8]", [](MixSetupRecord& r) { r.mixValues[75][4][8] = -2; }, 7151, {0xFE, 0xFF}},
        {"routingLegacy[0][1]", [](MixSetupRecord& r) { r.routingLegacy[0][1] = 0x42; }, 7154, {0x42}},
        {"consoleConfigWord", [](MixSetupRecord& r) { r.consoleConfigWord = 64; }, 7609, {64, 0, 0, 0}},
        {"commandsBlock[42]", [](MixSetupRecord& r) { r.commandsBlock.bytes[42] = 0x99; }, 7655, {0x99}},
        {"eqBytesLegacy[0][0]", [](MixSetupRecord& r) { r.eqBytesLegacy[0][0] = 0x81; }, 7656, {0x81}},
        {"monitorMessage15[2]", [](MixSetupRecord& r) { r.monitorMessage15[2] = 0x33; }, 8190, {0x33}},
        {"monitorMessage16[9]", [](MixSetupRecord& r) { r.monitorMessage16[9] = 0x44; }, 8200, {0x44}},
        {"localStore", [](MixSetupRecord& r) { r.localStore = 1; }, 8201, {1, 0, 0, 0}},
        {"snapshotHeader", [](MixSetupRecord& r) { r.snapshotHeader = -1; }, 8205, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"snapshotParts[2][1][0]", [](MixSetupRecord& r) { r.snapshotParts[2][1][0] = 0x21; }, 8209 + (2 * 5 + 1) * 58,
         {0x21}},
        {"snapshotParts[68][4][57]", [](MixSetupRecord& r) { r.snapshotParts[68][4][57] = 17; }, 28218, {17}},
        {"dynBytesLegacy[0][0]", [](MixSetupRecord& r) { r.dynBytesLegacy[0][0] = 0x66; }, 28219, {0x66}},
        {"eqFlags[0]", [](MixSetupRecord& r) { r.eqFlags[0] = 1; }, 29131, {1}},
        {"dynFlagsA[0]", [](MixSetupRecord& r) { r.dynFlagsA[0] = 1; }, 29207, {1}},
        {"dynFlagsB[75]", [](MixSetupRecord& r) { r.dynFlagsB[75] = 1; }, 29358, {1}},
        {"linkRingsA[499]", [](MixSetupRecord& r) { r.linkRingsA[499] = 0x0102; }, 30357, {2, 1}},
        {"linkCtrlMaps[1][2]", [](MixSetupRecord& r) { r.linkCtrlMaps[1][2] = 0xFFFF; }, 30359 + 7 * 4,
         {0xFF, 0xFF, 0, 0}},
        {"linkRouteMaps[0]", [](MixSetupRecord& r) { r.linkRouteMaps[0] = 0xFFFF; }, 40359, {0xFF, 0xFF, 0, 0}},
        {"gangMaps[1][2]", [](MixSetupRecord& r) { r.gangMaps[1][2] = -1; }, 42359 + 1000 + 4, {0xFF, 0xFF}},
        {"gangIndex[499]", [](MixSetupRecord& r) { r.gangIndex[499] = 263; }, 544355, {7, 1, 0, 0}},
        {"extMonRecord[0]", [](MixSetupRecord& r) { r.extMonRecord[0] = 25; }, 544359, {25}},
        {"extMonPageOpen", [](MixSetupRecord& r) { r.setExtMonPageOpen(0x0A0B0C0D); }, 544379, {0x0D, 0x0C, 0x0B, 0x0A}},
        {"extMonPageSide", [](MixSetupRecord& r) { r.setExtMonPageSide(2); }, 544383, {2, 0, 0, 0}},
        {"audioCalTable[512]", [](MixSetupRecord& r) { r.audioCalTable[512] = 100; }, 544900, {100}},
        {"monitorFaderPos", [](MixSetupRecord& r) { r.monitorFaderPos = 0x8000; }, 544901, {0x00, 0x80}},
        {"routing[75][3]", [](MixSetupRecord& r) { r.routing[75][3] = 3; }, 545206, {3}},
        {"linkRingsB[0]", [](MixSetupRecord& r) { r.linkRingsB[0] = 132; }, 545207, {132, 0}},
        {"linkRingsC[0]", [](MixSetupRecord& r) { r.linkRingsC[0] = 133; }, 546207, {133, 0}},
        {"eqValues[1][0]", [](MixSetupRecord& r) { r.eqValues[1][0] = 255; }, 547207 + 14, {255, 0}},
        {"dynValues[0][11]", [](MixSetupRecord& r) { r.dynValues[0][11] = 1; }, 548271 + 22, {1, 0}},
        {"insertOrder[63][7]", [](MixSetupRecord& r) { r.insertOrder[63][7] = 4; }, 550606, {4}},
        {"channelPanelBytes[0][1]", [](MixSetupRecord& r) { r.channelPanelBytes[0][1] = 9; }, 550608, {9}},
        {"eq4Values[0][0]", [](MixSetupRecord& r) { r.eq4Values[0][0] = 127; }, 550735, {127, 0}},
        {"linkRingsD[0]", [](MixSetupRecord& r) { r.linkRingsD[0] = 134; }, 552559, {134, 0}},
        {"channelNames[1][0]", [](MixSetupRecord& r) { r.channelNames[1][0] = 'C'; }, 553571, {'C'}},
        {"monitorNames[75][11]", [](MixSetupRecord& r) { r.monitorNames[75][11] = 'M'; }, 555382, {'M'}},
        {"eightTrackGroupsEnable", [](MixSetupRecord& r) { r.eightTrackGroupsEnable = 1; }, 555383, {1}},
        {"eightTrackGroupsSuspend", [](MixSetupRecord& r) { r.eightTrackGroupsSuspend = 1; }, 555384, {1}},
        {"eightTrackMix[0].level", [](MixSetupRecord& r) { r.eightTrackMix[0].level = -8192; }, 555385,
         {0x00, 0xE0}},
        {"eightTrackMix[1].thirdLevel", [](MixSetupRecord& r) { r.eightTrackMix[1].thirdLevel = 0x0102; },
         555385 + 18 + 14, {2, 1}},
        {"eightTrackMix[7].unusedB", [](MixSetupRecord& r) { r.eightTrackMix[7].unusedB = 0x0304; }, 555527, {4, 3}},
    };
    const Image zeros(MixSetupRecord::kSize, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field));
        // A fresh record for each case, or the values set by earlier cases would show up as stray
        // bytes.
        auto record = ZeroRecord();
        c.set(*record);
        const Image image = record->toImage();
        Image expected = zeros;
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
        // Comparing the whole image catches a field that also spills into a neighbour. The message
        // names the first differing offset, which leads to the field that moved.
        EXPECT_TRUE(image == expected) << "first difference at offset "
                                       << std::distance(image.begin(),
                                                        std::mismatch(image.begin(), image.end(), expected.begin()).first);
    }
}

// Every byte of an image belongs to exactly one field: an image of arbitrary bytes comes back
// unchanged, and equal images give equal records.
TEST(MixSetupRecordTest, ArbitraryImageRoundTripsByteForByte) {
    // The seed is fixed, so the bytes are the same on each run. Random bytes also give fields
    // values that no default has, which shows that loading and saving an image neither corrects
    // nor drops anything; repairs are left to separate calls.
    std::mt19937 random(0x4D495853);
    Image image(MixSetupRecord::kSize);
    for (auto& byte : image) byte = static_cast<std::uint8_t>(random());
    auto record = std::make_unique<MixSetupRecord>();
    record->fromImage(std::span<const std::uint8_t, MixSetupRecord::kSize>(image.data(), MixSetupRecord::kSize));
    EXPECT_TRUE(record->toImage() == image);

    // The byte comparison above doesn't use the record's own equality, so a second record from the
    // same image tests that.
    auto again = std::make_unique<MixSetupRecord>();
    again->fromImage(std::span<const std::uint8_t, MixSetupRecord::kSize>(image.data(), MixSetupRecord::kSize));
    EXPECT_TRUE(*again == *record);
}

TEST(MixSetupRecordTest, NewRecordHoldsTheDefaults) {
    // Defaults are read from the image at their file offsets, so a wrong value and a moved field
    // both fail.
    const Image image = MixSetupRecord::CreateNew()->toImage();

    EXPECT_EQ(ImageI32(image, 0), 8);
    EXPECT_EQ(ImageI32(image, 4), 0);
    EXPECT_EQ(ImageI32(image, 7609), 0) << "only the live record takes the console's strip count";
    // Commands block after a clear: As Was and byte 5 on.
    for (std::size_t i = 0; i < 43; ++i) EXPECT_EQ(image[7613 + i], i == 4 || i == 5 ? 1 : 0) << "commands byte " << i;
    // The length is given because the text holds a zero byte, where a string built from the bare
    // literal would stop.
    EXPECT_EQ(ImageText(image, 8188, 3), std::string("\x0F\xF6\x00", 3));
    EXPECT_EQ(ImageText(image, 8191, 10), std::string("\x10\0\0\0\0\0\0\0\0\0", 10));
    EXPECT_EQ(ImageI32(image, 8201), 1);
    EXPECT_EQ(ImageI32(image, 8205), 0);
    // All 69 * 5 parts of 58 bytes are empty, their length byte included.
    EXPECT_TRUE(std::all_of(image.begin() + 8209, image.begin() + 28219, [](std::uint8_t b) { return b == 0; }));
    // Bytes of FF read as -1 in both the 16-bit gang rows and the 32-bit gangIndex, which lie next
    // to each other, so one range covers the two.
    EXPECT_TRUE(std::all_of(image.begin() + 42359, image.begin() + 544359, [](std::uint8_t b) { return b == 0xFF; }))
        << "gang maps and gangIndex empty";
    EXPECT_EQ(image[544359], 25);
    EXPECT_TRUE(std::all_of(image.begin() + 544360, image.begin() + 544387, [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(image[544387], 0xFF);
    // Entry 0 of audioCalTable, which differs from the 512 entries after it: entry 512 sits at
    // 544900, so the table begins at 544388.
    EXPECT_EQ(image[544388], 23);
    EXPECT_TRUE(std::all_of(image.begin() + 544389, image.begin() + 544901, [](std::uint8_t b) { return b == 100; }));
    EXPECT_EQ(ImageI16(image, 544901), 0) << "the mix reset, not the defaults, sets the monitor fader to none";
    EXPECT_EQ(image[555383], 0);
    EXPECT_EQ(image[555384], 0);

    // One row for each section, one column for each parameter, the same for every strip tested.
    // For strip 64, section 4, parameter 3 the offset is 313 + ((64 * 5 + 4) * 9 + 3) * 2 = 6151,
    // and the value there is 8000.
    const std::int16_t mixDefaults[5][9] = {{-8192, 0, 1, 0, 0, 0, 0, 0, 0},
                                            {-8192, 0, 1, 0, 0, 0, 0, 0, 0},
                                            {0, 0, 1, 1, 1, 1, 0, 0, 0},
                                            {0, 0, 0, 0, 0, 0, 0, 0, 0},
                                            {0, 0, 0, 8000, 0, 0, 0, 0, 0}};
    // The first and last strips, and the pair on either side of 64, where the kind of strip
    // changes.
    for (int strip : {0, 63, 64, 75}) {
        SCOPED_TRACE("strip " + std::to_string(strip));
        for (int section = 0; section < 5; ++section) {
            for (int parameter = 0; parameter < 9; ++parameter) {
                EXPECT_EQ(ImageI16(image, 313 + ((strip * 5 + section) * 9 + parameter) * 2),
                          mixDefaults[section][parameter])
                    << "section " << section << " parameter " << parameter;
            }
        }
        const std::size_t s = static_cast<std::size_t>(strip);
        // The older table keeps one byte per value and eqValues keeps two. Both must start with
        // the same three values of 128 (0x80), or the two copies would disagree in a new record.
        EXPECT_EQ(ImageText(image, 7656 + s * 7, 7), std::string("\x80\x80\x80\0\0\0\0", 7));
        for (int i = 0; i < 7; ++i) EXPECT_EQ(ImageI16(image, 547207 + s * 14 + i * 2), i < 3 ? 128 : 0);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(ImageI16(image, 550735 + s * 24 + i * 2), i < 8 ? 127 : 0);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(ImageI16(image, 548271 + s * 24 + i * 2), 0);
        // Reads the strip's four routing bytes as one number, so a single comparison with 0 covers
        // them all.
        EXPECT_EQ(ImageI32(image, 544903 + s * 4), 0) << "routing";
    }
    // Insert orders and channel panel bytes exist for the first 64 strips only, so these tables
    // are walked apart from the strips above.
    for (std::size_t strip = 0; strip < 64; ++strip) {
        // The same order that CheckLoaded writes over an invalid one; change the two together.
        EXPECT_EQ(ImageText(image, 550095 + strip * 8, 8), std::string("\x03\x04\0\0\0\0\0\0", 8));
        EXPECT_EQ(ImageI16(image, 550607 + strip * 2), 0);
    }
    for (std::size_t ring : {29359u, 545207u, 546207u, 552559u}) {
        // Entry 499 lies beyond the 264 elements but names itself as well, so the default fills
        // the whole table.
        for (int i : {0, 131, 263, 499}) EXPECT_EQ(ImageI16(image, ring + static_cast<std::size_t>(i) * 2), i);
    }
    // Runs over two adjoining tables: 2500 entries of linkCtrlMaps from 30359 and 500 of
    // linkRouteMaps from 40359.
    for (std::size_t i = 0; i < 3000; ++i) EXPECT_EQ(ImageI32(image, 30359 + i * 4), 0xFFFF) << "link map " << i;
    for (std::size_t path = 0; path < 8; ++path) {
        // The same nine values as sections 0 and 1 of a strip. Eight paths of 18 bytes from 555385
        // end at 555529, exactly the record size.
        const std::int16_t expected[9] = {-8192, 0, 1, 0, 0, 0, 0, 0, 0};
        for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(ImageI16(image, 555385 + path * 18 + i * 2), expected[i]);
    }
}

TEST(MixSetupRecordTest, DefaultNamesAreFourCharactersThenBlanks) {
    struct Case {
        int strip;
        std::string_view channel;
        std::string_view monitor;
    };
    // Covers both ends of each name group. The number takes two places, so strip 8 gives "Ch 9"
    // and strip 9 "Ch10". Channel and monitor names differ only for the first 64 strips.
    const Case cases[] = {
        {0, "Ch 1        ", "Mn 1        "},  {8, "Ch 9        ", "Mn 9        "},  {9, "Ch10        ", "Mn10        "},
        {63, "Ch64        ", "Mn64        "}, {64, "8T 1        ", "8T 1        "}, {71, "8T 8        ", "8T 8        "},
        {72, "Rev1        ", "Rev1        "}, {75, "Rev4        ", "Rev4        "},
    };
    auto record = MixSetupRecord::CreateNew();
    for (const Case& c : cases) {
        const auto& channel = record->channelNames[static_cast<std::size_t>(c.strip)];
        const auto& monitor = record->monitorNames[static_cast<std::size_t>(c.strip)];
        // The length is passed on purpose: a name fills its 12 characters with blanks and has no
        // closing zero.
        EXPECT_EQ(std::string_view(channel.data(), channel.size()), c.channel) << "strip " << c.strip;
        EXPECT_EQ(std::string_view(monitor.data(), monitor.size()), c.monitor) << "strip " << c.strip;
    }
}

TEST(MixSetupRecordTest, SetDefaultNamesOverwritesEveryCharacterOfEveryName) {
    auto record = MixSetupRecord::CreateNew();
    // Neither filler occurs in a default name, so a character that SetDefaultNames skipped would
    // remain visible.
    for (auto& name : record->channelNames) name.fill('x');
    for (auto& name : record->monitorNames) name.fill('\0');
    record->SetDefaultNames();
    // Comparing whole records also shows that nothing besides the names was changed.
    EXPECT_TRUE(*record == *MixSetupRecord::CreateNew());
}

// The defaults are the mix state's; the desk-wide blocks a running engine keeps are not reset.
TEST(MixSetupRecordTest, SetDefaultsLeavesVersionCommandsAndCalibrationAlone) {
    // The values written below all differ from those of a new record. The first four must survive
    // SetDefaults, and the last two, a mix value and a gang link, must return to their defaults.
    auto record = MixSetupRecord::CreateNew();
    record->version = 5;
    record->commandsBlock.bytes[0] = 7;
    record->audioCalTable[1] = 1;
    record->monitorMessage16[1] = 3;
    record->mixValues[3][0][0] = 800;
    record->gangMaps[3][3] = 4;
    record->SetDefaults();
    EXPECT_EQ(record->version, 5);
    EXPECT_EQ(record->commandsBlock.bytes[0], 7);
    EXPECT_EQ(record->audioCalTable[1], 1);
    EXPECT_EQ(record->monitorMessage16[1], 3);
    EXPECT_EQ(record->mixValues[3][0][0], -8192);
    EXPECT_EQ(record->gangMaps[3][3], -1);
}

TEST(MixSetupRecordTest, MixParamUseFollowsTheStripKind) {
    struct Case {
        int strip, section, parameter;
        bool used;
    };
    // Storage has room for 5 sections of 9 parameters on every strip, but not each place is used.
    // Section 2 uses parameter 7 on strip 0 but not on strip 64, and parameter 0 likewise. An
    // index outside the table, on either side, counts as unused instead of being an error.
    const Case cases[] = {
        {0, 0, 0, true},    {0, 0, 2, true},    {0, 0, 3, false},   {63, 1, 1, true},   {0, 2, 0, true},
        {0, 2, 7, true},    {0, 2, 8, false},   {0, 3, 5, true},    {0, 3, 8, false},   {0, 4, 3, false},
        {64, 2, 0, false},  {64, 2, 1, true},   {64, 2, 6, true},   {64, 2, 7, false},  {75, 3, 8, true},
        {75, 3, 0, false},  {72, 3, 3, true},   {75, 4, 0, false},  {-1, 0, 0, false}, {76, 0, 0, false},
        {0, -1, 0, false},  {0, 5, 0, false},   {0, 0, -1, false},  {0, 0, 9, false},   {0, 5, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korvane::IsMixParamUsed(c.strip, c.section, c.parameter), c.used)
            << c.strip << "/" << c.section << "/" << c.parameter;
    }
    // Starts one below the first section and ends one above the last, so out-of-range numbers must
    // be neither kind. Section 4 is a real section and is neither kind as well.
    for (int section = -1; section <= 5; ++section) {
        EXPECT_EQ(korvane::IsFaderSection(section), section == 0 || section == 1) << section;
        EXPECT_EQ(korvane::IsKnobSection(section), section == 2 || section == 3) << section;
    }
}

TEST(MixSetupRecordTest, SnapshotPartsAreStoredWithinTheirLimits) {
    struct Case {
        int path, part;
        std::size_t length;
        bool stored;
        // Where the data ends up, which is not always the part asked for: part 6 is stored as part
        // 0, while 5 and 7 are refused. Unused when the call is refused.
        int storedPart;
    };
    // The limits are 69 paths, 0 to 68, and 57 bytes of data. A length of 58 would run into byte
    // 57, where the length itself is kept. Empty data is accepted and stored with length 0.
    const Case cases[] = {
        {0, 0, 17, true, 0},  {68, 4, 57, true, 4}, {5, 6, 12, true, 0},   {67, 1, 0, true, 1},
        {69, 0, 1, false, 0}, {-1, 0, 1, false, 0}, {0, 5, 1, false, 0},   {0, 7, 1, false, 0},
        {0, -1, 1, false, 0}, {0, 0, 58, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.path) + "/" + std::to_string(c.part) + "/" + std::to_string(c.length));
        auto record = MixSetupRecord::CreateNew();
        const auto before = record->toImage();
        std::vector<std::uint8_t> data(c.length);
        // Counting from 1 keeps zeros out of the data, so bytes that were never copied can't pass
        // for the zeros of an empty part.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
        EXPECT_EQ(record->SetSnapshotPart(c.path, c.part, data), c.stored);
        if (!c.stored) {
            // A refused call must not leave a half-written part behind, so the whole image is
            // compared.
            EXPECT_TRUE(record->toImage() == before);
            continue;
        }
        const auto& part = record->snapshotParts[static_cast<std::size_t>(c.path)][static_cast<std::size_t>(c.storedPart)];
        EXPECT_TRUE(std::equal(data.begin(), data.end(), part.begin()));
        // The length byte tells a reader where the data ends; bytes between the two are not
        // checked here.
        EXPECT_EQ(part[57], c.length);
    }
}

TEST(MixSetupRecordTest, ImagePrefixComesFromTheSourceAndTheRestStays) {
    auto live = MixSetupRecord::CreateNew();
    live->routing[0][0] = 0x11;            // 544903, after the prefix
    auto loaded = MixSetupRecord::CreateNew();
    loaded->mixValues[2][0][0] = 100;      // inside the prefix
    loaded->routing[0][0] = 0x22;
    loaded->gangIndex[5] = 7;              // 542379: the prefix ends inside this int32

    // The cut is made by bytes, not by fields. gangIndex[5] starts at 542359 + 5 * 4 = 542379, so
    // just its two low bytes fall inside the prefix.
    live->assignImagePrefix(*loaded, 542'381);
    EXPECT_EQ(live->mixValues[2][0][0], 100);
    EXPECT_EQ(live->routing[0][0], 0x11);
    // The loaded 7 supplies the low bytes 07 00, and the live record's default -1 keeps FF FF on
    // top. A caller that wants whole values must therefore choose a length that ends between
    // fields.
    EXPECT_EQ(live->gangIndex[5], static_cast<std::int32_t>(0xFFFF0007)) << "two bytes from each record";
}

}  // namespace

TEST(FormatStripNameTest, EachStripClassHasItsText) {
    // The flag picks "Ch" when true and "Mn" when false, but only for strips 0 to 63; from 64 on
    // the name has a single form. Strips -1 and 76, just outside the range, give "INV".
    const std::pair<std::pair<int, bool>, const char*> cases[] = {
        {{0, true}, "Ch 1"}, {{8, true}, "Ch 9"},  {{9, true}, "Ch10"}, {{63, false}, "Mn64"},
        {{64, true}, "8T 1"}, {{71, false}, "8T 8"}, {{75, true}, "Rev4"}, {{76, true}, "INV"}, {{-1, true}, "INV"},
    };
    for (const auto& [in, text] : cases) EXPECT_EQ(korvane::FormatStripName(in.first, in.second), text) << in.first;
}
