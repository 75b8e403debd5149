/*
 * Checks how Intel HEX text becomes the list of records a board is to be sent, and which texts are
 * refused with which message. A helper builds well-formed lines, so most cases need no checksum
 * worked out by hand. One test runs a single image through several device numbers and compares
 * whole record lists. The other feeds in broken texts and compares the exception's wording
 * exactly, so a reworded message in the parser fails here.
 */
#include "testkit/console/ExpectedBoardImage.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace korvane::testkit;
using Bytes = std::vector<std::uint8_t>;

namespace {

// ":LLAAAATT<data>CC" with its checksum.
std::string hexLine(std::uint8_t type, std::uint16_t address, const Bytes& data) {
    Bytes bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                   static_cast<std::uint8_t>(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (const std::uint8_t b : bytes) sum += b;
    // Two's complement of the sum, so all bytes of the line add up to 0 modulo 256. For {1, 2, 3}
    // at 0x0010 the sum is 3 + 0x10 + 1 + 2 + 3 = 0x19, and the checksum is 0xE7.
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string line = ":";
    char pair[3];
    for (const std::uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
    }
    return line;
}

}  // namespace

TEST(ExpectedBoardImageTest, GivesTheRecordsEachBootLoaderIsSent) {
    // The order matters: an extended record (type 4) sets the upper address for the data after it.
    // With 0x1D00 in force, 0xFFF0 becomes 0x1D00FFF0; the first data record comes before any such
    // record and stays at 0x10.
    const std::string image = hexLine(0, 0x0010, {1, 2, 3}) + "\n" + hexLine(4, 0x0000, {0x1D, 0x00}) + "\n" +
                              hexLine(0, 0xFFF0, Bytes(16, 7)) + "\n" + hexLine(4, 0x0000, {0x1D, 0x10}) + "\n" +
                              hexLine(0, 0x0000, {9, 9, 9, 9, 9}) + "\n" + hexLine(1, 0x0000, {});
    struct Case {
        const char* name;
        int device;
        std::vector<BoardRecord> records;
    };
    // Device 1 takes only the low byte of the extended value, so 0x1D10 gives 0x100000. Device 19
    // takes all of it and pads data with zeros to a multiple of four: 3 bytes become 4, and 5
    // become 8. For device 35 the end address is excluded, which drops the record at 0x1D100000.
    const Case cases[] = {
        {"a PIC: every record, the extended byte from address 0's extended record", 1,
         {{0, 0x000010, {1, 2, 3}}, {4, 0x000000, {0x1D, 0x00}}, {0, 0x00FFF0, Bytes(16, 7)},
          {4, 0x100000, {0x1D, 0x10}}, {0, 0x100000, {9, 9, 9, 9, 9}}, {1, 0x100000, {}}}},
        {"a PIC32 of the part Original: every record, 32-bit addresses, whole words", 19,
         {{0, 0x00000010, {1, 2, 3, 0}}, {4, 0x1D000000, {0x1D, 0x00, 0, 0}}, {0, 0x1D00FFF0, Bytes(16, 7)},
          {4, 0x1D100000, {0x1D, 0x10, 0, 0}}, {0, 0x1D100000, {9, 9, 9, 9, 9, 0, 0, 0}}, {1, 0x1D100000, {}}}},
        {"a 1024 part: only data inside 0x1D000000-0x1D100000", 35, {{0, 0x1D00FFF0, Bytes(16, 7)}}},
        {"a 2048 part: its flash ends at 0x1D200000", 37,
         {{0, 0x1D00FFF0, Bytes(16, 7)}, {0, 0x1D100000, {9, 9, 9, 9, 9, 0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExpectedBoardImage::fromHex(image, c.device).records, c.records);
    }
    // Line ends of either kind, a last line without one, blank lines.
    std::string crlf;
    for (char ch : image) {
        if (ch == '\n') crlf += '\r';
        crlf += ch;
    }
    EXPECT_EQ(ExpectedBoardImage::fromHex(crlf + "\r\n\r\n", 19), ExpectedBoardImage::fromHex(image, 19));
    EXPECT_TRUE(ExpectedBoardImage::fromHex("", 2).empty());
}

TEST(ExpectedBoardImageTest, RefusesWhatIsNoSoundImage) {
    const std::string good = hexLine(0, 0x0010, {1, 2, 3});
    std::string badSum = good;
    // Swaps the last digit for another valid one, so neither the digit check nor the length check
    // can fire before the checksum check.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    struct Case {
        std::string text;
        int device;
        const char* message;
    };
    // Line numbers in the messages count from 1. The fourth text announces 4 data bytes but
    // carries 3, and its checksum is off as well, so it also pins that the length is reported
    // first.
    const Case cases[] = {
        {good + "\n" + good.substr(1), 2, "line 2: a record starts with a colon"},
        {":0300100001G203E7", 2, "line 1: a character that is no hex digit"},
        {good + "0", 2, "line 1: an odd count of hex digits"},
        {":0400100001020306", 2, "line 1: its length does not match its count"},
        {badSum, 2, "line 1: its checksum does not match"},
        {hexLine(0, 0, Bytes(50, 1)), 2, "line 1: a record too long for one message"},
        {good, 24, "device 24 takes a binary image"},
        {good, 39, "device 39 is not 0 to 38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ExpectedBoardImage::fromHex(c.text, c.device);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // 49 data bytes pass where 50 were refused above, which fixes the limit from both sides.
    EXPECT_NO_THROW(ExpectedBoardImage::fromHex(hexLine(0, 0, Bytes(49, 1)), 2));
}
