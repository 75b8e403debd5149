// The queue slot pool: one free list and four lists through one next-slot array.

#include <gtest/gtest.h>

#include <set>

#include "mixengine/events/SlotPool.h"

namespace korvane {
namespace {

// Walks one list from its head to kEnd, so the result keeps list order; a chain that looped would
// never end here.
std::vector<int> List(const CSlotPool& pool, int list) {
    std::vector<int> slots;
    for (int slot = pool.Head(list); slot != CSlotPool::kEnd; slot = pool.Next(slot)) slots.push_back(slot);
    return slots;
}

TEST(SlotPoolTest, StartsWithEverySlotFreeInOrder) {
    CSlotPool pool;
    EXPECT_EQ(pool.FreeHead(), 0);
    for (int slot = 0; slot < 511; ++slot) ASSERT_EQ(pool.Next(slot), slot + 1);
    EXPECT_EQ(pool.Next(511), CSlotPool::kEnd);
    for (int list = 0; list < CSlotPool::kLists; ++list) EXPECT_EQ(pool.Head(list), CSlotPool::kEnd);
    EXPECT_EQ(pool.Count(), 0);
}

TEST(SlotPoolTest, SlotsMoveBetweenTheListsAndTheFreeListWithoutLoss) {
    CSlotPool pool;
    // Slots come off the free list as 0 to 5, even ones to list 0 and odd ones to list 1. The
    // expected vectors run backwards because a taken slot becomes its list's new head.
    for (int i = 0; i < 6; ++i) ASSERT_EQ(pool.Take(i % 2), i);
    EXPECT_EQ(List(pool, 0), (std::vector<int>{4, 2, 0}));
    EXPECT_EQ(List(pool, 1), (std::vector<int>{5, 3, 1}));
    EXPECT_TRUE(pool.Release(0, 2));
    EXPECT_FALSE(pool.Release(0, 2)) << "no longer on the list";
    EXPECT_FALSE(pool.Release(1, 4)) << "on another list";
    EXPECT_FALSE(pool.Release(4, 0)) << "no list 4";
    EXPECT_EQ(List(pool, 0), (std::vector<int>{4, 0}));
    EXPECT_EQ(pool.Count(), 5);
    // Slot 2 is reused ahead of slot 6, which has not been taken yet.
    EXPECT_EQ(pool.Take(3), 2) << "a freed slot is taken first";
    EXPECT_EQ(pool.Take(-1), CSlotPool::kEnd);

    while (pool.Take(2) != CSlotPool::kEnd) {
    }
    EXPECT_EQ(pool.Count(), CSlotPool::kSlots);
    // An insert that fails exposes a slot on two lists, and the final size exposes a lost one.
    std::set<int> seen;
    for (int list = 0; list < CSlotPool::kLists; ++list)
        for (const int slot : List(pool, list)) EXPECT_TRUE(seen.insert(slot).second) << "slot " << slot << " twice";
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(CSlotPool::kSlots));

    // Runs with no slot left free, so it must empty the lists as well.
    pool.InitSlotFreeList();
    EXPECT_EQ(pool.Count(), 0);
    EXPECT_EQ(pool.Take(0), 0);
}

}  // namespace
}  // namespace korvane
