#pragma once
// What a backward locate from the end of an event buffer needs without reading every event it
// passes: for suffixes of the buffer that start at checkpoints, the first event of each standard
// value slot in the suffix, the events of other slots in it, and the suffix's lowest frame. A
// locate back from the end to a frame at or below that lowest frame takes the suffix's deciding
// events from here and walks only the events before the checkpoint.
//
// Built from the end down, a slice at a time (Extend), on the thread that owns the buffer. It
// describes the buffer's first Length() events as they stood when it was built; the store drops
// it whenever the buffer may have been written.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "mixengine/base/AutoEvent.h"

namespace korvane {

class CLocateIndex {
public:
    // The standard value slots: path (0..499), process (0..4), control (0..8).
    static constexpr int kPaths = 500;
    static constexpr int kProcesses = 5;
    static constexpr int kSlots = 9;
    static constexpr std::int32_t kStandardSlots = kPaths * kProcesses * kSlots;
    // Events between two checkpoints: what a locate may still walk.
    static constexpr std::int32_t kSpacing = 65536;
    // Events indexed per Extend.
    static constexpr std::int32_t kSlice = 32768;

    // The standard slot of an event, or -1 for an event of another process or out of range.
    static std::int32_t StandardSlot(const AutoEvent& event) {
        if (event.path < 0 || event.path >= kPaths || event.process >= kProcesses || event.control >= kSlots) return -1;
        return (event.path * kProcesses + event.process) * kSlots + event.control;
    }

    // A suffix [start, length): {slot, index of its first event} of every standard slot in it,
    // and the indices of its other events, highest first.
    struct Suffix {
        std::int32_t start = 0;
        std::span<const std::pair<std::int32_t, std::int32_t>> firsts;
        std::span<const std::int32_t> others;
    };

    // Empty: describes nothing.
    void Clear();
    // Starts again for a buffer of length events.
    void Start(std::int32_t length);
    bool Started() const { return m_bStarted; }
    std::int32_t Length() const { return m_nLength; }
    // Whether every event down to the first is indexed.
    bool Complete() const { return m_bStarted && m_nCursor == 0; }
    // Indexes up to kSlice more events of events (the buffer it was started for) below those done.
    void Extend(const AutoEvent* events);
    // The longest indexed suffix whose events all lie at or after frame target; nullopt when none.
    std::optional<Suffix> Covering(std::int32_t target) const;
    // The index of a buffer that holds, from offset on, a copy of this one's events from from to its
    // end (and that ends there): the suffixes at or after from, moved by offset - from. The events
    // before offset are indexed as Extend reaches them.
    void CopyShiftedInto(CLocateIndex& into, std::int32_t from, std::int32_t offset) const;

private:
    struct Checkpoint {
        std::int32_t start = 0;
        std::int32_t lowestFrame = 0;
        std::vector<std::pair<std::int32_t, std::int32_t>> firsts;
        std::size_t others = 0;  // how many of m_Others lie in the suffix
    };
    // The running state at the lowest checkpoint, from which Extend goes on.
    void Resume();

    bool m_bStarted = false;
    std::int32_t m_nLength = 0;
    std::int32_t m_nCursor = 0;  // events from here to the end are indexed
    std::int32_t m_nLowestFrame = 0;
    std::vector<Checkpoint> m_Checkpoints;  // starts falling
    std::vector<std::int32_t> m_Others;     // indices falling
    // The running first event of each standard slot (-1: none yet) and the slots that have one.
    std::vector<std::int32_t> m_First;
    std::vector<std::int32_t> m_Touched;
};

}  // namespace korvane
