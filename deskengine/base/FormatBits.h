#pragma once
// The 8-character picture of a byte's bits for trace lines: "|" for a set bit; a clear bit is
// "-" when bit 0 comes first and "0" when bit 7 does.

#include <cstdint>
#include <string>

namespace korvane {

std::string FormatBits(std::uint8_t byte, bool lowBitFirst);

}  // namespace korvane
