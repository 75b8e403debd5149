/*
 * Checks a reply's sum and formats its bytes as text; Text does not call IsGood, so the caller
 * decides which comes first.
 */
#include "porttester/ports/LtcReply.h"

#include <fmt/printf.h>

namespace korvane {

bool LtcReply::IsGood() const {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 5; ++i) sum += bytes[i];
    // Bytes 5 and 6 of 0xFB and 0x04 give 0x4FB, 1275, the largest sum five bytes can reach.
    const unsigned carried = (static_cast<unsigned>(bytes[6] & 7) << 8) | bytes[5];
    return carried == sum;
}

std::string LtcReply::Text() const {
    std::string status;
    for (int bit = 7; bit >= 0; --bit) status += (bytes[4] >> bit) & 1 ? '|' : '0';
    const auto hi = [&](std::size_t i) { return bytes[i] >> 4; };
    const auto lo = [&](std::size_t i) { return bytes[i] & 0x0F; };
    const std::string timecode =
        fmt::sprintf("%d%d:%d%d:%d%d:%d%d", hi(3), lo(3), hi(2), lo(2), hi(1), lo(1), hi(0), lo(0));
    return fmt::sprintf("%s + status:%s", timecode, status);
}

}  // namespace korvane
