/*
 * Walks an event buffer from its end towards its front and saves checkpoints for later lookups.
 * Start puts the cursor at the buffer's length, each Extend lowers it by at most one slice, and a
 * checkpoint copies the running firsts but keeps just a count into the shared m_Others. Covering
 * returns spans into these vectors, so a Suffix must be used up before the next call that changes
 * the index.
 */
#include "mixengine/events/LocateIndex.h"

#include <algorithm>
#include <limits>

namespace korvane {

void CLocateIndex::Clear() {
    m_bStarted = false;
    m_nLength = m_nCursor = 0;
    m_Checkpoints.clear();
    m_Others.clear();
}

void CLocateIndex::Start(std::int32_t length) {
    Clear();
    if (m_First.empty()) m_First.assign(static_cast<std::size_t>(kStandardSlots), -1);
    // Clear leaves m_Touched alone, so just the slots in use are reset here, not all 22500.
    for (std::int32_t slot : m_Touched) m_First[static_cast<std::size_t>(slot)] = -1;
    m_Touched.clear();
    m_bStarted = true;
    m_nLength = m_nCursor = std::max(length, 0);
    m_nLowestFrame = std::numeric_limits<std::int32_t>::max();
}

void CLocateIndex::Extend(const AutoEvent* events) {
    if (!m_bStarted || m_nCursor == 0 || events == nullptr) return;
    const std::int32_t end = std::max(0, m_nCursor - kSlice);
    for (std::int32_t i = m_nCursor - 1; i >= end; --i) {
        const AutoEvent& event = events[i];
        m_nLowestFrame = std::min(m_nLowestFrame, event.frame);
        const std::int32_t slot = StandardSlot(event);
        if (slot < 0) {
            m_Others.push_back(i);
        } else {
            std::int32_t& first = m_First[static_cast<std::size_t>(slot)];
            if (first < 0) m_Touched.push_back(slot);
            // The walk goes down, so the last write to a slot is its lowest index, the first event
            // in the suffix.
            first = i;
        }
        // With 70000 events the cursor goes 70000, 37232, 4464, 0, and checkpoints fall at 65536
        // and 0.
        if (i % kSpacing != 0) continue;
        Checkpoint& point = m_Checkpoints.emplace_back();
        point.start = i;
        point.lowestFrame = m_nLowestFrame;
        point.others = m_Others.size();
        point.firsts.reserve(m_Touched.size());
        for (std::int32_t touched : m_Touched) point.firsts.emplace_back(touched, m_First[static_cast<std::size_t>(touched)]);
    }
    m_nCursor = end;
}

std::optional<CLocateIndex::Suffix> CLocateIndex::Covering(std::int32_t target) const {
    // The suffixes' lowest frames fall with their starts.
    const Checkpoint* found = nullptr;
    for (const Checkpoint& point : m_Checkpoints) {
        if (point.lowestFrame < target) break;
        found = &point;
    }
    if (found == nullptr) return std::nullopt;
    return Suffix{found->start, found->firsts, std::span<const std::int32_t>(m_Others.data(), found->others)};
}

void CLocateIndex::CopyShiftedInto(CLocateIndex& into, std::int32_t from, std::int32_t offset) const {
    // With 200000 events, from 65536 and offset 1000 the shift is -64536, and the checkpoint at
    // 131072 moves to 66536. Moved starts need not be multiples of kSpacing.
    const std::int32_t shift = offset - from;
    into.Start(m_nLength + shift);
    if (!m_bStarted || from < 0 || from > m_nLength) return;
    for (const Checkpoint& point : m_Checkpoints) {
        if (point.start < from) break;
        Checkpoint& moved = into.m_Checkpoints.emplace_back();
        moved.start = point.start + shift;
        moved.lowestFrame = point.lowestFrame;
        moved.others = point.others;
        moved.firsts.reserve(point.firsts.size());
        for (const auto& [slot, index] : point.firsts) moved.firsts.emplace_back(slot, index + shift);
    }
    if (into.m_Checkpoints.empty()) return;
    into.m_Others.reserve(into.m_Checkpoints.back().others);
    for (std::size_t n = 0; n < into.m_Checkpoints.back().others; ++n) into.m_Others.push_back(m_Others[n] + shift);
    into.Resume();
}

// Needs at least one checkpoint and a fresh Start, since it adds to m_Touched without looking for
// slots already there.
void CLocateIndex::Resume() {
    const Checkpoint& lowest = m_Checkpoints.back();
    m_nCursor = lowest.start;
    m_nLowestFrame = lowest.lowestFrame;
    for (const auto& [slot, index] : lowest.firsts) {
        m_First[static_cast<std::size_t>(slot)] = index;
        m_Touched.push_back(slot);
    }
}

}  // namespace korvane
