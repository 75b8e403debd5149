// The two event buffers: growth keeps what is there and fills the rest with 0xFF, room is made
// ahead of need, the cap holds, and the roles swap at a pass end.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "mixengine/events/EventStore.h"

namespace korvane {
namespace {

bool IsEmptySlot(const AutoEvent& event) {
    AutoEvent empty;
    std::memset(&empty, 0xFF, sizeof empty);
    return std::memcmp(&event, &empty, sizeof event) == 0;
}

TEST(EventStore, GrowthKeepsBothBuffersAndFillsTheNewSlots) {
    CEventStore store;
    store.GrowEventStorage(CEventStore::kInitialCapacity);
    store.RecordBuffer()[0] = AutoEvent{1, 2, 300, 4, 0, 50, 1, 0, -3};
    store.ReplayBuffer()[399999] = AutoEvent{0, 1, -8192, 7, 0, 8, 1, 0, 0};
    store.buffersChanged = false;

    EXPECT_EQ(store.GrowEventStorage(200000), 600000);
    EXPECT_TRUE(store.buffersChanged);
    EXPECT_EQ(store.RecordBuffer()[0].value, 300);
    EXPECT_EQ(store.ReplayBuffer()[399999].value, -8192);
    EXPECT_TRUE(IsEmptySlot(store.RecordBuffer()[400000]));
    EXPECT_TRUE(IsEmptySlot(store.ReplayBuffer()[599999]));
}

TEST(EventStore, MakesRoomByHalfWhenFewerThanTenThousandAreFree) {
    CEventStore store;
    store.GrowEventStorage(CEventStore::kInitialCapacity);
    store.recordPosition = CEventStore::kInitialCapacity - CEventStore::kLowWater;
    ASSERT_TRUE(store.MakeRoom());
    EXPECT_EQ(store.Capacity(), CEventStore::kInitialCapacity) << "exactly 10,000 free: no growth yet";
    store.recordPosition += 1;
    ASSERT_TRUE(store.MakeRoom());
    EXPECT_EQ(store.Capacity(), 600000);
    store.replayLength = 600000 - 5;  // the replay buffer counts too
    ASSERT_TRUE(store.MakeRoom());
    EXPECT_EQ(store.Capacity(), 900000);
}

// The frame pass fills the next growth's slots a slice at a time; the growth then finds them
// ready, and no growth moves the buffers.
TEST(EventStore, FillsTheNextGrowthAheadAndGrowsWithoutMovingTheBuffers) {
    CEventStore store;
    store.GrowEventStorage(CEventStore::kInitialCapacity);
    const AutoEvent* replay = store.ReplayBuffer();
    const AutoEvent* record = store.RecordBuffer();
    int slices = 0;
    while (store.FilledAhead() < CEventStore::kInitialCapacity / 2 && slices < 100) {
        store.FillAhead();
        ++slices;
    }
    EXPECT_EQ(slices, (CEventStore::kInitialCapacity / 2 + CEventStore::kFillSlice - 1) / CEventStore::kFillSlice);
    EXPECT_EQ(store.FilledAhead(), CEventStore::kInitialCapacity / 2);
    store.FillAhead();
    EXPECT_EQ(store.FilledAhead(), CEventStore::kInitialCapacity / 2) << "no further than the next growth";
    EXPECT_TRUE(IsEmptySlot(store.RecordBuffer()[599999]));

    EXPECT_EQ(store.GrowEventStorage(CEventStore::kInitialCapacity / 2), 600000);
    EXPECT_EQ(store.FilledAhead(), 0);
    // Up to the cap, part filled ahead and part at the growth itself.
    store.FillAhead();
    EXPECT_EQ(store.GrowEventStorage(CEventStore::kMaxCapacity), CEventStore::kMaxCapacity);
    EXPECT_TRUE(IsEmptySlot(store.ReplayBuffer()[CEventStore::kMaxCapacity - 1]));
    store.FillAhead();
    EXPECT_EQ(store.FilledAhead(), 0) << "nothing beyond the cap";
    EXPECT_EQ(store.ReplayBuffer(), replay);
    EXPECT_EQ(store.RecordBuffer(), record);
}

TEST(EventStore, NeverGrowsPastTheCapAndSaysWhenItIsFull) {
    CEventStore store;
    EXPECT_EQ(store.GrowEventStorage(2000000), CEventStore::kMaxCapacity);
    store.recordPosition = CEventStore::kMaxCapacity - 1;
    EXPECT_TRUE(store.MakeRoom()) << "one slot is left";
    store.recordPosition = CEventStore::kMaxCapacity;
    EXPECT_FALSE(store.MakeRoom());
    EXPECT_EQ(store.Capacity(), CEventStore::kMaxCapacity);
}

TEST(EventStore, SwapExchangesRolesLengthsAndPositions) {
    CEventStore store;
    store.GrowEventStorage(100);
    store.RecordBuffer()[0].value = 11;
    store.ReplayBuffer()[0].value = 22;
    store.recordLength = 5;
    store.recordPosition = 4;
    store.replayLength = 9;
    store.replayPosition = 2;
    store.Swap();
    EXPECT_EQ(store.ReplayBuffer()[0].value, 11);
    EXPECT_EQ(store.RecordBuffer()[0].value, 22);
    EXPECT_EQ(store.replayLength, 5);
    EXPECT_EQ(store.replayPosition, 4);
    EXPECT_EQ(store.recordLength, 9);
    EXPECT_EQ(store.recordPosition, 2);
}

// A buffer lent for a copy elsewhere is written or freed only after the copies are waited for,
// once; reading it, or writing the other buffer, does not wait.
TEST(EventStore, ALentBufferWaitsForTheCopiesBeforeItIsWrittenOrFreed) {
    CEventStore store;
    store.GrowEventStorage(100);
    int waits = 0;
    store.waitForCopies = [&waits] { ++waits; };
    store.NoteLent(store.ReplayEvents());
    (void)store.ReplayEvents();
    (void)store.RecordBuffer();
    EXPECT_EQ(waits, 0);
    (void)store.ReplayBuffer();
    EXPECT_EQ(waits, 1);
    (void)store.ReplayBuffer();
    EXPECT_EQ(waits, 1);
    store.NoteLent(store.RecordEvents());
    store.Swap();  // the lend follows the buffer
    (void)store.RecordBuffer();
    EXPECT_EQ(waits, 1);
    (void)store.ReplayBuffer();
    EXPECT_EQ(waits, 2);
    store.NoteLent(store.RecordEvents());
    store.Free();
    EXPECT_EQ(waits, 3);
}

// A load's block takes the replay buffer's place without a copy; the old block comes back with
// its events, the record buffer stays, and a block offered before the storage exists is kept.
TEST(EventStore, AnExchangedBlockBecomesTheReplayBuffer) {
    CEventStore early;
    auto kept = std::unique_ptr<AutoEvent[]>(new AutoEvent[CEventStore::kMaxCapacity]);
    const AutoEvent* keptAt = kept.get();
    EXPECT_EQ(early.ExchangeReplay(std::move(kept)).get(), keptAt);

    CEventStore store;
    store.GrowEventStorage(100);
    store.ReplayBuffer()[0].value = 11;
    store.RecordBuffer()[0].value = 22;
    store.replayLength = 1;
    store.IndexAhead();
    auto block = std::unique_ptr<AutoEvent[]>(new AutoEvent[CEventStore::kMaxCapacity]);
    std::memset(static_cast<void*>(block.get()), 0xFF, 100 * sizeof(AutoEvent));
    block[0].value = 33;
    const AutoEvent* blockAt = block.get();
    const std::unique_ptr<AutoEvent[]> old = store.ExchangeReplay(std::move(block));
    EXPECT_EQ(old[0].value, 11);
    EXPECT_EQ(store.ReplayEvents(), blockAt);
    EXPECT_EQ(store.ReplayEvents()[0].value, 33);
    EXPECT_TRUE(IsEmptySlot(store.ReplayEvents()[1]));
    EXPECT_EQ(store.RecordEvents()[0].value, 22);
    EXPECT_EQ(store.ReplayIndex(), nullptr);  // the old block's index is not the new one's
}

// The pass end's copy of the old pass's rest, made a slice a frame: until it is done the kept
// pass reads as if it were (event by event from where it comes, or whole once any access
// finishes it), and the undo save is given it in two pieces.
TEST(EventStore, ACopyLeftForLaterReadsAsMadeAndAnyAccessFinishesIt) {
    const std::int32_t rest = 2 * CEventStore::kCopySlice + 5;
    auto fill = [&](CEventStore& store) {
        store.GrowEventStorage(CEventStore::kMaxCapacity);
        for (std::int32_t i = 0; i < rest + 10; ++i) store.ReplayBuffer()[i].frame = 1000 + i;
        for (std::int32_t i = 0; i < 3; ++i) store.RecordBuffer()[i].frame = i;
        store.CopyLater(10, 3, rest);  // the old pass from 10 on after the kept pass's 3 events
        store.recordLength = 3 + rest;
    };
    CEventStore store;
    fill(store);
    store.CopyAhead();
    ASSERT_TRUE(store.CopyPending());
    const auto [copied, later] = store.RecordPieces(3 + rest);
    EXPECT_EQ(copied.size(), static_cast<std::size_t>(3 + CEventStore::kCopySlice));
    EXPECT_EQ(later.size(), static_cast<std::size_t>(rest - CEventStore::kCopySlice));
    EXPECT_EQ(later.front().frame, 1010 + CEventStore::kCopySlice);
    store.Swap();
    for (const std::int32_t i : {0, 2, 3, 3 + CEventStore::kCopySlice, 2 + rest})
        EXPECT_EQ(store.ReplayEventAt(i).frame, i < 3 ? i : 1007 + i) << i;
    EXPECT_TRUE(store.CopyPending());
    EXPECT_EQ(store.ReplayEvents()[2 + rest].frame, 1007 + 2 + rest);  // reading finishes it
    EXPECT_FALSE(store.CopyPending());

    void (*const accesses[])(CEventStore&) = {
        [](CEventStore& s) { (void)s.RecordEvents(); },
        [](CEventStore& s) { (void)s.RecordBuffer(); },
        [](CEventStore& s) { (void)s.ReplayBuffer(); },  // the source, taken to write
        [](CEventStore& s) { (void)std::as_const(s).RecordBuffer(); },
    };
    for (auto* access : accesses) {
        CEventStore other;
        fill(other);
        access(other);
        EXPECT_FALSE(other.CopyPending());
        EXPECT_EQ(other.RecordEvents()[2 + rest].frame, 1007 + 2 + rest);
    }

    // A load's block replaces the kept pass: the copy into it is not needed.
    CEventStore loaded;
    fill(loaded);
    loaded.Swap();
    auto block = std::unique_ptr<AutoEvent[]>(new AutoEvent[CEventStore::kMaxCapacity]);
    block[0].frame = 77;
    const std::unique_ptr<AutoEvent[]> old = loaded.ExchangeReplay(std::move(block));
    EXPECT_FALSE(loaded.CopyPending());
    EXPECT_EQ(loaded.ReplayEvents()[0].frame, 77);
    EXPECT_EQ(loaded.RecordEvents()[10].frame, 1010);
}

}  // namespace
}  // namespace korvane
