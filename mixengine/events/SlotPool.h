#pragma once
// A pool of 512 queue slots with a free list and four lists chained through the same next-slot
// array (the takeover and direction queues file their entries by path mod 4). The entries
// themselves live in the owner's arrays, indexed by slot.

#include <array>

namespace korvane {

class CSlotPool {
public:
    static constexpr int kSlots = 512;
    static constexpr int kLists = 4;
    static constexpr int kEnd = -1;

    CSlotPool() { InitSlotFreeList(); }

    // Every slot free (0 -> 1 -> ... -> 511), the four lists empty, none counted.
    void InitSlotFreeList();
    // Takes the first free slot and pushes it on the list; kEnd when none is free or the list
    // number is not one of the four.
    int Take(int list);
    // Unlinks the slot from the list and frees it; false when it is not on that list.
    bool Release(int list, int slot);

    int Head(int list) const { return list >= 0 && list < kLists ? m_Heads[list] : kEnd; }
    int Next(int slot) const { return slot >= 0 && slot < kSlots ? m_Next[slot] : kEnd; }
    int FreeHead() const { return m_nFree; }
    int Count() const { return m_nCount; }

private:
    std::array<int, kSlots> m_Next{};
    std::array<int, kLists> m_Heads{};
    int m_nFree = kEnd;
    int m_nCount = 0;
};

}  // namespace korvane
