/*
 * Stores a fixed number of bits packed into bytes, lowest bit first. Member access checks the bit
 * number before it indexes a byte, and writing goes on to the free function that changes one byte.
 */
#include "deskengine/base/ChannelBits.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace korvane {

ChannelBits::ChannelBits(int bitCount) : m_nBitCount(bitCount) {
    if (bitCount < 0) throw std::invalid_argument("negative bit count");
    Allocate();
}

void ChannelBits::Allocate(const ChannelBits* source) {
    // Rounds up without adding to the count first, so a count near INT_MAX cannot overflow: 16
    // bits take 2 bytes, 17 take 3. The clearing precedes the copy, so the source must be another
    // object.
    m_Bytes.assign(static_cast<std::size_t>(m_nBitCount / 8 + (m_nBitCount % 8 != 0 ? 1 : 0)), 0);
    if (source != nullptr) {
        const std::size_t count = std::min(m_Bytes.size(), source->m_Bytes.size());
        std::copy_n(source->m_Bytes.begin(), count, m_Bytes.begin());
    }
}

void ChannelBits::Check(int bit) const {
    if (bit < 0 || bit >= m_nBitCount) {
        throw std::out_of_range("bit " + std::to_string(bit) + " of " + std::to_string(m_nBitCount));
    }
}

bool ChannelBits::GetBit(int bit) const {
    Check(bit);
    return (m_Bytes[static_cast<std::size_t>(bit / 8)] >> (bit % 8) & 1) != 0;
}

std::uint8_t ChannelBits::SetBit(int bit, bool on) {
    Check(bit);
    // Qualified because the member's name hides the free function.
    return korvane::SetBit(m_Bytes[static_cast<std::size_t>(bit / 8)], bit % 8, on);
}

std::uint8_t SetBit(std::uint8_t& byte, int bit, bool on) {
    if (bit < 0 || bit > 7) throw std::out_of_range("bit " + std::to_string(bit) + " of a byte");
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    byte = static_cast<std::uint8_t>(on ? (byte | mask) : (byte & ~mask));
    return byte;
}

}  // namespace korvane
