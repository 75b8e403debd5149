/*
 * Keeps the replay and record buffers as two equally large slots, grown together up to a cap and
 * exchanged by changing which slot plays which part.
 */
#include "mixengine/engine/EventStore.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/base/DebugPrint.h"

namespace korvane {

namespace {

AutoEvent EmptyEvent() {
    AutoEvent event;
    // All bits set makes path -1, which the readers of events skip.
    std::memset(&event, 0xFF, sizeof event);
    return event;
}

}  // namespace

// The sum is taken in 64 bits before it is capped. Resizing may move both buffers, so pointers
// taken earlier must be fetched again.
std::int32_t CEventStore::GrowEventStorage(std::int32_t increment) {
    const std::int64_t wanted = std::int64_t{m_nCapacity} + std::max<std::int32_t>(increment, 0);
    const auto next = static_cast<std::int32_t>(std::min<std::int64_t>(wanted, kMaxCapacity));
    DebugPrint("ALLOCATING NEW STORAGE %d -> %d events\n", m_nCapacity, next);
    if (next == m_nCapacity) return m_nCapacity;
    for (std::vector<AutoEvent>& slot : m_Slots) slot.resize(static_cast<std::size_t>(next), EmptyEvent());
    m_nCapacity = next;
    buffersChanged = true;
    return m_nCapacity;
}

std::int32_t CEventStore::FreeEvents() const {
    const std::int32_t usedRecord = std::max(recordPosition, recordLength);
    const std::int32_t usedReplay = std::max(replayPosition, replayLength);
    return m_nCapacity - std::max(usedRecord, usedReplay);
}

bool CEventStore::MakeRoom() {
    // At 400,000 events this adds 200,000, or kLowWater if that is more.
    if (FreeEvents() < kLowWater && m_nCapacity < kMaxCapacity) GrowEventStorage(std::max(m_nCapacity / 2, kLowWater));
    return FreeEvents() > 0;
}

void CEventStore::Free() {
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    for (std::vector<AutoEvent>& slot : m_Slots) std::vector<AutoEvent>().swap(slot);
    m_nCapacity = 0;
    replayPosition = replayLength = recordPosition = recordLength = 0;
}

void CEventStore::Swap() {
    m_nReplaySlot = 1 - m_nReplaySlot;
    std::swap(replayLength, recordLength);
    std::swap(replayPosition, recordPosition);
    buffersChanged = true;
}

}  // namespace korvane
