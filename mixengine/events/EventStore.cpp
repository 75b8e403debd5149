/*
 * Holds two equally large event blocks and trades their roles by flipping one slot number, so a
 * swap moves no events. MakeRoom leads through GrowEventStorage to FillTo, which writes the new
 * slots, while FillAhead calls FillTo earlier so that less is left for the growth. A pending copy
 * is described by slot number, not by role, which lets it outlive a swap; readers either finish it
 * or look through it. Locate indexes and lent marks belong to slots in the same way.
 */
#include "mixengine/events/EventStore.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/base/DebugPrint.h"

namespace korvane {

// m_nFilled counts the slots already written in both blocks and may run ahead of m_nCapacity.
// Writing starts there, so events below it stay intact.
void CEventStore::FillTo(std::int32_t end) {
    end = std::min(end, kMaxCapacity);
    if (end <= m_nFilled) return;
    if (!m_Slots[0]) {
        // Room for the cap, left untouched (and so without memory behind it) until filled.
        for (std::unique_ptr<AutoEvent[]>& slot : m_Slots) slot.reset(new AutoEvent[kMaxCapacity]);
    }
    const auto bytes = static_cast<std::size_t>(end - m_nFilled) * sizeof(AutoEvent);
    for (std::unique_ptr<AutoEvent[]>& slot : m_Slots) std::memset(slot.get() + m_nFilled, 0xFF, bytes);
    m_nFilled = end;
}

std::int32_t CEventStore::GrowEventStorage(std::int32_t increment) {
    // Summed in 64 bits, then cut: 1,200,000 + 600,000 gives 1,500,000. A negative increment
    // counts as 0, so the capacity never shrinks here.
    const std::int64_t wanted = std::int64_t{m_nCapacity} + std::max<std::int32_t>(increment, 0);
    const auto next = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, kMaxCapacity));
    DebugPrint("ALLOCATING NEW STORAGE %d -> %d events\n", m_nCapacity, next);
    if (next == m_nCapacity) return m_nCapacity;
    FillTo(next);
    m_nCapacity = next;
    buffersChanged = true;
    return m_nCapacity;
}

void CEventStore::FillAhead() {
    if (m_nCapacity == 0) return;
    // Keep this step equal to the one in MakeRoom, or the fill would stop short of the next growth
    // or pass it. From 400,000 the target is 600,000, reached in 13 calls.
    const std::int64_t nextGrowth = std::int64_t{m_nCapacity} + std::max(m_nCapacity / 2, kLowWater);
    const auto target = static_cast<std::int32_t>(std::min<std::int64_t>(nextGrowth, kMaxCapacity));
    FillTo(std::min(target, m_nFilled + kFillSlice));
}

std::int32_t CEventStore::FreeEvents() const {
    const std::int32_t usedRecord = std::max(recordPosition, recordLength);
    const std::int32_t usedReplay = std::max(replayPosition, replayLength);
    return m_nCapacity - std::max(usedRecord, usedReplay);
}

bool CEventStore::MakeRoom() {
    // With 391,000 of 400,000 used, 9,000 are free and the capacity becomes 600,000. At the cap no
    // growth is tried, and the result stays true until the last slot is used.
    if (FreeEvents() < kLowWater && m_nCapacity < kMaxCapacity) GrowEventStorage(std::max(m_nCapacity / 2, kLowWater));
    return FreeEvents() > 0;
}

void CEventStore::CopyLater(std::int32_t from, std::int32_t to, std::int32_t count) {
    // There is room for one pending copy, so an earlier one is completed before its description is
    // overwritten.
    FinishCopy();
    if (count <= 0) return;
    m_Pending = Pending{1 - m_nReplaySlot, from, to, count, 0};
}

void CEventStore::CopyAhead() { CopySome(kCopySlice); }

void CEventStore::CopySome(std::int32_t most) const {
    Pending& pending = m_Pending;
    if (pending.slot < 0) return;
    const std::int32_t n = std::min(most, pending.count - pending.done);
    std::copy_n(m_Slots[1 - pending.slot].get() + pending.from + pending.done, n,
                m_Slots[pending.slot].get() + pending.to + pending.done);
    pending.done += n;
    if (pending.done == pending.count) pending = Pending{};
}

const AutoEvent& CEventStore::ReplayEventAt(std::int32_t index) const {
    const Pending& pending = m_Pending;
    // After a swap the copy's target is the replay buffer. With from 5000, to 100, count 300 and
    // done 50, index 160 is not copied yet and is read from 5060 in the other block.
    if (pending.slot == m_nReplaySlot && index >= pending.to + pending.done && index < pending.to + pending.count)
        return m_Slots[1 - pending.slot][static_cast<std::size_t>(pending.from + index - pending.to)];
    return m_Slots[m_nReplaySlot][static_cast<std::size_t>(index)];
}

std::pair<std::span<const AutoEvent>, std::span<const AutoEvent>> CEventStore::RecordPieces(std::int32_t count) const {
    const int slot = 1 - m_nReplaySlot;
    const AutoEvent* events = m_Slots[slot].get();
    const Pending& pending = m_Pending;
    // The split works when the copy ends exactly at count; otherwise RecordEvents finishes it and
    // one piece is returned. With to 100, count 300 and done 50, a count of 400 gives pieces of
    // 150 and 250 events.
    if (pending.slot != slot || count != pending.to + pending.count)
        return {std::span<const AutoEvent>(RecordEvents(), static_cast<std::size_t>(count)), {}};
    // Copied so far, then the rest from where it comes from.
    return {std::span<const AutoEvent>(events, static_cast<std::size_t>(pending.to + pending.done)),
            std::span<const AutoEvent>(m_Slots[1 - slot].get() + pending.from + pending.done,
                                       static_cast<std::size_t>(pending.count - pending.done))};
}

std::unique_ptr<AutoEvent[]> CEventStore::ExchangeReplay(std::unique_ptr<AutoEvent[]> block) {
    if (!m_Slots[0] || !block) return block;
    // A copy into the block that leaves is not needed any more; any other is finished.
    if (m_Pending.slot == m_nReplaySlot) m_Pending = Pending{};
    // A copy still pending here reads from the block about to leave, so it must be done before the
    // exchange.
    FinishCopy();
    m_Index[m_nReplaySlot].Clear();
    m_bLent[m_nReplaySlot] = false;  // what may be lent leaves with the old block
    std::swap(block, m_Slots[m_nReplaySlot]);
    return block;
}

void CEventStore::NoteLent(const AutoEvent* events) {
    for (int slot = 0; slot < 2; ++slot)
        if (events != nullptr && m_Slots[slot] && events >= m_Slots[slot].get() && events < m_Slots[slot].get() + kMaxCapacity)
            m_bLent[slot] = true;
}

void CEventStore::AwaitCopies() {
    if (waitForCopies) waitForCopies();
    // One wait covers both slots, so both marks are cleared together.
    m_bLent[0] = m_bLent[1] = false;
}

void CEventStore::Free() {
    m_Pending = Pending{};
    // Must come before the blocks are released, as another thread may still be reading them.
    if (m_bLent[0] || m_bLent[1]) AwaitCopies();
    for (std::unique_ptr<AutoEvent[]>& slot : m_Slots) slot.reset();
    for (CLocateIndex& index : m_Index) index.Clear();
    m_nCapacity = 0;
    m_nFilled = 0;
    replayPosition = replayLength = recordPosition = recordLength = 0;
}

void CEventStore::Swap() {
    m_nReplaySlot = 1 - m_nReplaySlot;
    std::swap(replayLength, recordLength);
    std::swap(replayPosition, recordPosition);
    buffersChanged = true;
}

std::int32_t CEventStore::IndexedLength() const { return std::clamp(replayLength, 0, m_nCapacity); }

void CEventStore::IndexAhead() {
    // While a copy is pending, the replay block may still lack events that the index would read
    // directly from it.
    if (!m_Slots[0] || CopyPending()) return;
    CLocateIndex& index = m_Index[m_nReplaySlot];
    if (!index.Started() || index.Length() != IndexedLength()) index.Start(IndexedLength());
    index.Extend(m_Slots[m_nReplaySlot].get());
}

const CLocateIndex* CEventStore::ReplayIndex() const {
    const CLocateIndex& index = m_Index[m_nReplaySlot];
    // A changed replayLength makes the index stale, so null is returned until IndexAhead starts it
    // again.
    return index.Started() && index.Length() == IndexedLength() ? &index : nullptr;
}

void CEventStore::CarryReplayIndex(std::int32_t from, std::int32_t offset) {
    if (ReplayIndex() == nullptr) return;
    // Call this after the last RecordBuffer() for writing, since that call clears the index filled
    // here. After Swap it serves as the replay index.
    m_Index[m_nReplaySlot].CopyShiftedInto(m_Index[1 - m_nReplaySlot], from, offset);
}

}  // namespace korvane
