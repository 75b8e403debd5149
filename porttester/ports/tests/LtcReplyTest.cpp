/*
 * Runs fixed replies through IsGood and Text, covering the carry into byte 6, its ignored high
 * bits and digits above 9. In the first row 0x10 + 0x20 + 0x30 + 0x01 + 0x00 is 0x61, the value
 * byte 5 carries.
 */
#include "porttester/ports/LtcReply.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace korvane;

TEST(LtcReplyTest, AReplyIsShownOnlyWhenItsSumHolds) {
    const struct {
        std::array<std::uint8_t, 7> bytes;
        bool good;
        const char* text;
    } cases[] = {
        {{0x10, 0x20, 0x30, 0x01, 0x00, 0x61, 0x00}, true, "01:30:20:10 + status:00000000"},
        {{0x00, 0x00, 0x00, 0x00, 0x81, 0x81, 0x00}, true, "00:00:00:00 + status:|000000|"},
        {{0x10, 0x20, 0x30, 0x01, 0x00, 0x61, 0xF8}, true, "01:30:20:10 + status:00000000"},  // high bits of byte 6 ignored
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x04}, true, "1515:1515:1515:1515 + status:||||||||"},  // sum 1275
        {{0x10, 0x20, 0x30, 0x01, 0x00, 0x62, 0x00}, false, nullptr},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00}, false, nullptr},  // the sum's high bits missing
    };
    for (const auto& c : cases) {
        LtcReply reply{c.bytes};
        EXPECT_EQ(reply.IsGood(), c.good);
        // Rows with a bad sum have no expected text, so Text is not called for them.
        if (c.text != nullptr) {
            EXPECT_EQ(reply.Text(), c.text);
        }
    }
}
