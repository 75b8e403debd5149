#pragma once
// The two event buffers whose roles, record and replay, swap from pass to pass. Both always have
// the same capacity; they start at 400,000 events and grow by half while fewer than 10,000 are
// free, so recording at frame rate finds room already made. The store never holds more than
// 1,500,000 events: a growth that would pass the cap stops at it, and an event for which no
// room is left is refused (and counted) instead of written past the end.
//
// Each buffer is one block with room for the cap, taken once and touched only as far as it is
// filled, so a growth never moves or copies the events and the buffers' addresses stay. The
// slots a growth adds read as 0xFF bytes; the frame pass fills them ahead of need a slice per
// frame (FillAhead), so that the growth itself finds its slots ready and costs nothing.
//
// Each buffer has a locate index (CLocateIndex) that follows it through the swaps. Whoever takes
// a buffer to write (ReplayBuffer, RecordBuffer) drops that buffer's index; ReplayEvents and
// RecordEvents only read and keep it. IndexAhead builds the replay buffer's index a slice per
// frame.
//
// A buffer lent for a copy made on another thread (NoteLent) is written again, or freed, only
// after waitForCopies has returned: the first ReplayBuffer or RecordBuffer of it after the lend
// calls it.
//
// The pass end's copy of the rest of the old pass into the kept one is made a slice per frame
// (CopyLater, CopyAhead): every access to either buffer (read or write) finishes it first, except
// ReplayEventAt, which reads an event not yet copied from where it comes from.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

#include "mixengine/base/AutoEvent.h"
#include "mixengine/events/LocateIndex.h"

namespace korvane {

class CEventStore {
public:
    static constexpr std::int32_t kInitialCapacity = 400000;
    static constexpr std::int32_t kMaxCapacity = 1500000;
    static constexpr std::int32_t kLowWater = 10000;
    // Slots filled ahead per frame: at 1,000 events a frame the fill stays far ahead of use.
    static constexpr std::int32_t kFillSlice = 16384;

    // Empty: no storage until the first growth.
    CEventStore() = default;

    // Grows both buffers by increment events (cut at the cap); kept events stay, new slots read
    // as 0xFF bytes. Returns the capacity after it.
    std::int32_t GrowEventStorage(std::int32_t increment);
    // Makes room ahead of need: grows by half when fewer than kLowWater events are free in
    // either buffer. False when not even one more event fits (the cap is reached and full).
    bool MakeRoom();
    // Fills at most kFillSlice more slots of both buffers beyond the capacity, up to the next
    // growth's size; once that is filled it does nothing.
    void FillAhead();
    // Frees both buffers (capacity 0).
    void Free();
    // Pass end: the buffers exchange roles, lengths and positions.
    void Swap();
    // A block with room for the cap (as a growth makes it) whose first replayLength-to-be events
    // are a pass and whose other slots read as 0xFF bytes takes the replay buffer's place; the
    // block that was there comes back, and may still be lent: it is written only after
    // waitForCopies. Nothing when the storage is not made yet (block kept).
    std::unique_ptr<AutoEvent[]> ExchangeReplay(std::unique_ptr<AutoEvent[]> block);
    // Copies count events of the replay buffer from from into the record buffer at to, later:
    // the record buffer reads as if they were there.
    void CopyLater(std::int32_t from, std::int32_t to, std::int32_t count);
    // Copies the next slice of what CopyLater asked for.
    void CopyAhead();
    bool CopyPending() const { return m_Pending.slot >= 0; }
    // The replay buffer's event at index, without finishing a copy still to be made.
    const AutoEvent& ReplayEventAt(std::int32_t index) const;
    // The record buffer's first count events as they read (two pieces while a copy is still to be
    // made), without finishing that copy.
    std::pair<std::span<const AutoEvent>, std::span<const AutoEvent>> RecordPieces(std::int32_t count) const;
    // Events copied per CopyAhead: 2 MB, a fraction of a millisecond, so that the frames after
    // a pass end stay below the dense replay's own.
    static constexpr std::int32_t kCopySlice = 131072;
    // The buffer that events point into is being copied elsewhere until waitForCopies returns.
    void NoteLent(const AutoEvent* events);
    std::function<void()> waitForCopies;

    std::int32_t Capacity() const { return m_nCapacity; }
    std::int32_t FreeEvents() const;
    // Slots of both buffers beyond the capacity that already read as 0xFF bytes.
    std::int32_t FilledAhead() const { return m_nFilled - m_nCapacity; }
    // A buffer to write: its locate index is dropped.
    AutoEvent* ReplayBuffer() { return Writable(m_nReplaySlot); }
    AutoEvent* RecordBuffer() { return Writable(1 - m_nReplaySlot); }
    const AutoEvent* ReplayBuffer() const { return ReplayEvents(); }
    const AutoEvent* RecordBuffer() const { return RecordEvents(); }
    // A buffer only to read.
    const AutoEvent* ReplayEvents() const {
        FinishCopy();
        return m_Slots[m_nReplaySlot].get();
    }
    const AutoEvent* RecordEvents() const {
        FinishCopy();
        return m_Slots[1 - m_nReplaySlot].get();
    }
    // Indexes up to CLocateIndex::kSlice more events of the replay buffer's first replayLength
    // (cut at the capacity), starting again when that length is not the one indexed.
    void IndexAhead();
    // The replay buffer's index when it describes the buffer's first replayLength events.
    const CLocateIndex* ReplayIndex() const;
    // The record buffer now holds from offset on, and ending there, a copy of the replay buffer's
    // events from from to its end: the replay buffer's index lends it the part that covers them.
    void CarryReplayIndex(std::int32_t from, std::int32_t offset);
    int ReplaySlot() const { return m_nReplaySlot; }

    std::int32_t replayPosition = 0;
    std::int32_t replayLength = 0;
    std::int32_t recordPosition = 0;
    std::int32_t recordLength = 0;
    // Set whenever the storage grows or the buffers swap; the frame pass clears it.
    bool buffersChanged = false;

private:
    void FillTo(std::int32_t end);
    AutoEvent* Writable(int slot) {
        FinishCopy();
        m_Index[slot].Clear();
        if (m_bLent[slot]) AwaitCopies();
        return m_Slots[slot].get();
    }
    void AwaitCopies();
    void FinishCopy() const {
        if (m_Pending.slot >= 0) CopySome(INT32_MAX);
    }
    void CopySome(std::int32_t most) const;
    std::int32_t IndexedLength() const;

    std::unique_ptr<AutoEvent[]> m_Slots[2];
    int m_nReplaySlot = 1;
    std::int32_t m_nCapacity = 0;
    std::int32_t m_nFilled = 0;
    CLocateIndex m_Index[2];
    bool m_bLent[2] = {false, false};
    // A copy still to be made, into slot from the other one (it changes no content either way
    // reads it, hence mutable).
    struct Pending {
        int slot = -1;
        std::int32_t from = 0, to = 0, count = 0, done = 0;
    };
    mutable Pending m_Pending;
};

}  // namespace korvane
