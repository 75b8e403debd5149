#pragma once
// A list of 1-byte entries for one multi-strip panel message: at most 8 entries within a byte
// limit of 64, with the bit of each strip (0-7 of the bank) that has an entry.

#include <array>
#include <cstdint>

#include "deskengine/base/ChannelBits.h"

namespace korvane {

class CByteRing {
public:
    static constexpr int kCapacity = 8;
    static constexpr int kSizeLimit = 64;

    // Appends the item and sets the mask bit. False, with nothing changed, when the list is full,
    // the next item would reach the size limit or the mask bit lies outside 0-7.
    bool Push(int maskBit, std::uint8_t item);

    int GetCount() const { return m_nCount; }
    // The mask as the one byte the writers take.
    std::uint8_t GetMask() const { return m_Mask.Bytes()[0]; }
    const std::uint8_t* GetData() const { return m_Items.data(); }
    // The first item, or 0 for an empty list.
    std::uint8_t PeekFirst() const { return m_nCount > 0 ? m_Items[0] : 0; }

private:
    int m_nCount = 0;
    ChannelBits m_Mask{8};
    std::array<std::uint8_t, kCapacity> m_Items{};
};

}  // namespace korvane
