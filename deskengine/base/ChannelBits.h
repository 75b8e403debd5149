#pragma once
// A set of bits, one per strip or item: bit n lives in byte n / 8 at bit n % 8. Bit numbers
// outside the set are refused (std::out_of_range), never written past the bytes.

#include <cstdint>
#include <span>
#include <vector>

namespace korvane {

class ChannelBits {
public:
    // Allocated and cleared.
    explicit ChannelBits(int bitCount);

    // Bytes for the bit count (rounded up), cleared, then copied from the source's bytes when
    // one is given (as many as both hold).
    void Allocate(const ChannelBits* source = nullptr);

    bool GetBit(int bit) const;
    // Returns the new value of the byte that holds the bit.
    std::uint8_t SetBit(int bit, bool on);

    int GetBitCount() const { return m_nBitCount; }
    int GetByteCount() const { return static_cast<int>(m_Bytes.size()); }
    std::span<const std::uint8_t> Bytes() const { return m_Bytes; }

    bool operator==(const ChannelBits&) const = default;

private:
    void Check(int bit) const;

    std::vector<std::uint8_t> m_Bytes;
    int m_nBitCount;
};

// Bit 0..7 of one byte; returns the new byte.
std::uint8_t SetBit(std::uint8_t& byte, int bit, bool on);

}  // namespace korvane
