/*
 * Fills a fresh block and maps switch numbers to single bits, lowest bit first; reading and
 * setting share one range check, made before a byte is touched.
 */
#include "deskengine/base/StripState.h"

#include <stdexcept>

namespace korvane {

namespace {

std::size_t switchByte(int n) {
    if (n < 0 || n >= CStripState::kSwitchCount) throw std::out_of_range("switch number outside 0..127");
    // Switch 19 lies in byte 16 + 2 = 18, at bit 19 % 8 = 3.
    return CStripState::kSwitchSetByte + static_cast<std::size_t>(n / 8);
}

}  // namespace

void CStripState::Clear() {
    bytes.fill(0);
    bytes[kAsWasByte] = 1;
    bytes[5] = 1;
}

bool CStripState::switchBit(int n) const {
    const std::size_t at = switchByte(n);
    return (bytes[at] >> (n % 8) & 1) != 0;
}

void CStripState::setSwitchBit(int n, bool on) {
    std::uint8_t& byte = bytes[switchByte(n)];
    const auto mask = static_cast<std::uint8_t>(1u << (n % 8));
    byte = on ? static_cast<std::uint8_t>(byte | mask) : static_cast<std::uint8_t>(byte & ~mask);
}

}  // namespace korvane
