/*
 * Packs entries back to back, in call order, into storage sized once for eight, so appending never
 * reallocates.
 */
#include "deskengine/panellink/PanelUpdateList.h"

#include <algorithm>

namespace korvane {

CPanelUpdateList::CPanelUpdateList(int entrySize, int byteLimit)
    : m_nByteLimit(byteLimit),
      m_nEntrySize(entrySize),
      m_Entries(static_cast<std::size_t>(kMaxEntries * entrySize), 0) {}

bool CPanelUpdateList::Add(int channelBit, const std::uint8_t* entry) {
    if (channelBit < 0 || channelBit > 7 || entry == nullptr) return false;
    // With 10-byte entries and limit 59, a fifth makes 50 bytes and fits; a sixth would make 60.
    if (m_nCount >= kMaxEntries || (m_nCount + 1) * m_nEntrySize >= m_nByteLimit) return false;
    std::copy_n(entry, m_nEntrySize, m_Entries.begin() + static_cast<std::ptrdiff_t>(m_nCount * m_nEntrySize));
    ++m_nCount;
    m_Bits.SetBit(channelBit, true);
    return true;
}

}  // namespace korvane
