/*
 * Stores entries in push order, not strip order.
 */
#include "deskengine/links/ByteRing.h"

namespace korvane {

bool CByteRing::Push(int maskBit, std::uint8_t item) {
    if (maskBit < 0 || maskBit > 7) return false;
    if (m_nCount >= kCapacity || m_nCount + 1 >= kSizeLimit) return false;
    m_Items[static_cast<std::size_t>(m_nCount++)] = item;
    // A strip pushed twice adds two entries but sets one bit.
    m_Mask.SetBit(maskBit, true);
    return true;
}

}  // namespace korvane
