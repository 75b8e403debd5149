/*
 * Hands out numbered slots to several lists; the free slots and the lists are chains through the
 * one m_Next table, so a slot moves by relinking indices.
 */
#include "mixengine/events/SlotPool.h"

namespace korvane {

void CSlotPool::InitSlotFreeList() {
    for (int slot = 0; slot < kSlots; ++slot) m_Next[slot] = slot + 1 < kSlots ? slot + 1 : kEnd;
    m_nFree = 0;
    m_Heads.fill(kEnd);
    m_nCount = 0;
}

int CSlotPool::Take(int list) {
    if (list < 0 || list >= kLists || m_nFree == kEnd) return kEnd;
    const int slot = m_nFree;
    m_nFree = m_Next[slot];
    m_Next[slot] = m_Heads[list];
    m_Heads[list] = slot;
    ++m_nCount;
    return slot;
}

bool CSlotPool::Release(int list, int slot) {
    if (list < 0 || list >= kLists || slot < 0 || slot >= kSlots) return false;
    // link points at the index that leads to the slot, be it the head or an m_Next entry, so both
    // unlink alike.
    for (int* link = &m_Heads[list]; *link != kEnd; link = &m_Next[*link]) {
        if (*link != slot) continue;
        *link = m_Next[slot];
        m_Next[slot] = m_nFree;
        m_nFree = slot;
        --m_nCount;
        return true;
    }
    return false;
}

}  // namespace korvane
