/*
 * Checks how HEX text becomes records and how a faulty image is turned down with a reason. The
 * texts come from HexLine and SmallHexImage, so their checksums hold unless a test spoils them on
 * purpose. Records walks an image to its end for comparison, while Validate is checked apart from
 * it, by a table of spoiled texts.
 */
#include <gtest/gtest.h>

#include "FirmwareTestSupport.h"
#include "deskengine/firmware/HexImage.h"

namespace korvane::firmwaretest {
namespace {

TEST(HexImageTest, ParseHexDigitsReadsEachPlaceAndCountsOthersAsZero) {
    // Each place keeps its weight: a wrong or missing digit counts as 0 there, so "Z9" is 0x09 and
    // "7" read as two digits is 0x70, not 0x07.
    struct Case {
        std::string_view text;
        int count;
        std::uint32_t value;
    } cases[] = {{"1G", 2, 0x10}, {"ff", 2, 0xFF}, {"A0", 2, 0xA0}, {"1d00", 4, 0x1D00}, {"Z9", 2, 0x09},
                 {"7", 2, 0x70}};
    for (const Case& c : cases) EXPECT_EQ(ParseHexDigits(c.count, c.text), c.value) << c.text;
}

std::vector<HexRecord> Records(const HexImage& image) {
    std::vector<HexRecord> records;
    // The image is const, so the place reached is kept here; NextHexRecord moves it on and gives
    // nothing at the end, which ends the loop.
    std::size_t position = 0;
    while (auto record = image.NextHexRecord(position)) records.push_back(*record);
    return records;
}

TEST(HexImageTest, WindowsAndBareLineEndsGiveTheSameRecords) {
    const auto lf = Records(HexImage(SmallHexImage(3, "\n")));
    const auto crlf = Records(HexImage(SmallHexImage(3, "\r\n")));
    ASSERT_EQ(lf.size(), 4u);
    ASSERT_EQ(crlf.size(), lf.size());
    for (std::size_t i = 0; i < lf.size(); ++i) {
        EXPECT_EQ(lf[i].count, crlf[i].count);
        EXPECT_EQ(lf[i].address, crlf[i].address);
        EXPECT_EQ(lf[i].type, crlf[i].type);
        EXPECT_EQ(lf[i].data, crlf[i].data);
    }
    // Record 1 starts at 1 * 16 = 0x10, and its last byte is 1 * 16 + 15 = 0x1F.
    EXPECT_EQ(lf[1].address, 0x10);
    EXPECT_EQ(lf[1].data[15], 0x1F);
    EXPECT_EQ(lf[3].type, 0x01);
}

TEST(HexImageTest, ALastLineWithoutLineEndStillGivesItsRecordAndNoColonGivesNone) {
    const std::string text = HexLine(0, 0x0100, {1, 2, 3}) + "\n" + HexLine(4, 0, {0x1D, 0x00});
    const auto records = Records(HexImage(text));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].type, 4);
    EXPECT_EQ(records[1].data[0], 0x1D);
    EXPECT_TRUE(Records(HexImage("no records here\n")).empty());
    EXPECT_TRUE(Records(HexImage("garbage:")).empty());
}

TEST(HexImageTest, ValidateAcceptsASoundImageAndNamesTheLineOfEachFault) {
    EXPECT_EQ(HexImage(SmallHexImage(2, "\r\n")).Validate(), "");
    const std::string good = HexLine(0, 0, {1, 2, 3, 4});
    std::string badSum = good;
    // The last digit is swapped for another valid one, so the sum is the only fault.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    std::string badDigit = good;
    // Index 10 is the second digit of the first data byte, after the colon and the count, address
    // and type digits (1 + 2 + 4 + 2).
    badDigit[10] = 'G';
    const std::string eof = HexLine(1, 0, {});
    struct Case {
        std::string text;
        std::string_view reason;
    } cases[] = {
        {good + "\n" + badSum + "\n" + eof, "line 2: checksum"},
        {good + "\n" + badDigit + "\n", "line 2: 'G' is not a hexadecimal digit"},
        {good.substr(0, good.size() - 2) + "\n", "line 1:"},
        {good + "00\n", "digits where the count 4 needs"},
        {"0400000001020304F2\n", "line 1: a record must begin with ':'"},
        {good + "\n" + HexLine(0, 0x10, std::vector<std::uint8_t>(50, 0xAA)) + "\n", "does not fit in one message"},
        {HexLine(0x07, 0, {1}) + "\n", "unknown record type 07"},
        {HexLine(4, 0, {1}) + "\n" + good + "\n", "an address record with 1 data bytes"},
        {eof + "\n" + good + "\n", "line 2: a record after the end-of-file record"},
        {eof + "\n", "no data record"},
        {"", "no data record"},
    };
    for (const Case& c : cases) {
        const std::string reason = HexImage(c.text).Validate();
        EXPECT_NE(reason.find(c.reason), std::string::npos) << "got \"" << reason << "\" for " << c.text;
    }
    // The largest record a message carries is accepted.
    EXPECT_EQ(HexImage(HexLine(0, 0, std::vector<std::uint8_t>(49, 1)) + "\n").Validate(), "");
}

}  // namespace
}  // namespace korvane::firmwaretest
