#pragma once
// The desk-wide commands block: 43 bytes kept in the mix setup record and sent whole as the
// body of the commands DeskMessage. Only the bytes that storing and loading act on are named
// here; what the others mean belongs to the commands handler.

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane {

class CStripState {
public:
    static constexpr std::size_t kSize = 43;
    static constexpr std::size_t kAsWasByte = 4;       // 1: start-up takes the whole block back
    static constexpr std::size_t kStoreBlockByte = 7;  // set: a loaded store's block replaces the live one
    static constexpr std::size_t kSwitchSetByte = 16;  // 128 switches, bit n in byte 16 + n / 8
    static constexpr int kSwitchCount = 128;

    std::array<std::uint8_t, kSize> bytes{};

    // The values of a fresh block: As Was on, byte 5 on, everything else 0.
    void Clear();

    bool asWas() const { return bytes[kAsWasByte] == 1; }
    bool storeBlockFlag() const { return bytes[kStoreBlockByte] != 0; }
    // Switch n of the 128-bit set; n outside 0..127 throws std::out_of_range.
    bool switchBit(int n) const;
    void setSwitchBit(int n, bool on);

    bool operator==(const CStripState&) const = default;
};

}  // namespace korvane
