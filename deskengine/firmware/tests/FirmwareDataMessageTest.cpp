/*
 * Pins the byte layout of the three download messages to values worked out by hand. Each message
 * test builds a message for the address kTo and looks at its bytes: the length in 0, the checksum
 * in 8, the data count in 9 and the payload behind the header. The range the checksum covers
 * differs by kind, so SumOf takes explicit first and last indexes.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "FirmwareTestSupport.h"
#include "deskengine/firmware/FirmwareDataMessage.h"

namespace korvane::firmwaretest {
namespace {

// The count is taken from the data, so the two cannot disagree. The data has to fit in the
// record's array, as the copy does not check.
HexRecord Record(int type, int address, std::vector<std::uint8_t> data) {
    HexRecord record;
    record.type = static_cast<std::uint8_t>(type);
    record.address = static_cast<std::uint16_t>(address);
    record.count = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), record.data.begin());
    return record;
}

// Both ends are inclusive, hence the + 1, and only the low byte of the sum is kept.
unsigned SumOf(const std::array<std::uint8_t, 64>& m, int from, int to) {
    return std::accumulate(m.begin() + from, m.begin() + to + 1, 0u) & 0xFF;
}

// Panel ID 3, panel type 1, device 2 and mask 0x20: four different values, so swapped fields in a
// header would show.
const FirmwareAddress kTo{3, 1, 2, 0x20};

TEST(FirmwareDataMessageTest, APicRecordOfSixteenBytesIsThirtyOneBytesSummedOverTwentyOne) {
    std::vector<std::uint8_t> data(16);
    std::iota(data.begin(), data.end(), 0xF0);
    const auto m = FirmwareDataMessage::Pic(kTo, Record(0, 0x1234, data), 0x01).bytes();
    // 14 header bytes and 16 data bytes fill indexes 0 to 29, and one more byte follows them.
    EXPECT_EQ(m[0], 31);
    // m[8] is compared with itself here, which leaves the checksum to the separate check below.
    const std::array<std::uint8_t, 14> head = {31, 0x05, 3, 1, 0, 0, 2, 0x20, m[8], 16, 0x01, 0x12, 0x34, 0x00};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), m.begin()));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), m.begin() + 14));
    EXPECT_EQ(m[8], SumOf(m, 9, 29));  // 21 bytes: count, three address bytes, type, 16 data
}

TEST(FirmwareDataMessageTest, APic32RecordIsPaddedToAWholeWordWithZerosAndCarriesItsFullAddress) {
    struct Case {
        int count;
        // Counts up to 16 are rounded up to a multiple of four, so 13 becomes 16, but 17 stays 17.
        int padded;
    } cases[] = {{5, 8}, {1, 4}, {4, 4}, {13, 16}, {16, 16}, {17, 17}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(FirmwareDataMessage::Pic32PaddedCount(c.count), c.padded) << c.count;

    const auto m = FirmwareDataMessage::Pic32(kTo, Record(0, 0xFFF0, {9, 8, 7, 6, 5}), 0x1D, 0x0F).bytes();
    // 15 header bytes and 5 data bytes padded to 8 make 23. The count in byte 9 is the padded one.
    EXPECT_EQ(m[0], 23);
    EXPECT_EQ(m[9], 8);
    // Address low byte first: 0x1D0FFFF0.
    EXPECT_EQ(m[10], 0xF0);
    EXPECT_EQ(m[11], 0xFF);
    EXPECT_EQ(m[12], 0x0F);
    EXPECT_EQ(m[13], 0x1D);
    EXPECT_EQ(m[14], 0x00);
    const std::array<std::uint8_t, 8> payload = {9, 8, 7, 6, 5, 0, 0, 0};
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), m.begin() + 15));
    EXPECT_EQ(m[8], SumOf(m, 9, 22));
}

TEST(FirmwareDataMessageTest, ConverterBlocksAreSixtyTwoBytesFilledWithFFAndSummedOverTheImageBytes) {
    const std::vector<std::uint8_t> full(52, 0xFF);
    const auto a = FirmwareDataMessage::Dice(kTo, full).bytes();
    EXPECT_EQ(a[0], 62);
    EXPECT_EQ(a[9], 52);
    // 52 times 0xFF is 13260, or 0x33CC, whose low byte is 0xCC. Had the count been summed too,
    // the result would be 0x00.
    EXPECT_EQ(a[8], 0xCC);

    const std::vector<std::uint8_t> last = {0x42};
    const auto b = FirmwareDataMessage::Dice(kTo, last).bytes();
    EXPECT_EQ(b[0], 62);
    EXPECT_EQ(b[9], 1);
    EXPECT_EQ(b[8], 0x42);  // the count is not summed
    EXPECT_EQ(b[10], 0x42);
    // The block keeps its full length for a single image byte. The filler at 11 to 61 is not in
    // the checksum, which is just 0x42.
    EXPECT_TRUE(std::all_of(b.begin() + 11, b.begin() + 62, [](std::uint8_t v) { return v == 0xFF; }));
}

}  // namespace
}  // namespace korvane::firmwaretest
