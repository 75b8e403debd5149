/*
 * Appends copy to a write position and reads copy from a separate read position in the same
 * buffer, so reading frees no space.
 */
#include "kcinterface/DataQ.h"

#include <cstring>

DataQ::DataQ() : m_pData(std::make_unique<std::uint8_t[]>(256)) {}

DataQ::~DataQ() = default;

void DataQ::Append(const void* bytes, std::uint32_t count) {
    if (count > m_nFree) {
        // Rounds up to the next multiple of 128, with a whole extra block for an exact multiple:
        // 100 grows by 128, 256 by 384.
        const std::uint32_t grow = count + m_nBlockSize - count % m_nBlockSize;
        auto bigger = std::make_unique<std::uint8_t[]>(m_nCapacity + grow);
        std::memcpy(bigger.get(), m_pData.get(), m_nWritePos);
        m_pData = std::move(bigger);
        m_nCapacity += grow;
        m_nFree += grow;
    }
    if (count != 0) std::memcpy(m_pData.get() + m_nWritePos, bytes, count);
    m_nWritePos += count;
    m_nFree -= count;
}

bool DataQ::Read(void* destination, std::uint32_t count) {
    // Summed in 64 bits so that a huge count cannot wrap around and pass.
    if (static_cast<std::uint64_t>(m_nReadPos) + count > m_nWritePos) return false;
    if (count != 0) std::memcpy(destination, m_pData.get() + m_nReadPos, count);
    m_nReadPos += count;
    return true;
}
