#pragma once
// The bound of a queue that something outside the bridge fills: Admit says whether one more
// entry may go in beside those queued; past the bound the entry is refused and counted, and the
// first refusal of each spell (the refusals until an entry is taken again) is logged once under
// the queue's name, so a flood costs one log entry, not one per entry. Callers keep it under
// the lock of the queue it bounds.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

class CQueueOverflow {
public:
    CQueueOverflow(std::string name, std::size_t bound) : m_strName(std::move(name)), m_nBound(bound) {}

    bool Admit(std::size_t queued);

    std::size_t Bound() const { return m_nBound; }
    std::uint64_t Dropped() const { return m_nDropped.load(); }
    // Spells of refusals so far (each logged once).
    std::uint64_t Spells() const { return m_nSpells.load(); }

private:
    const std::string m_strName;
    const std::size_t m_nBound;
    bool m_bInSpell = false;
    std::atomic<std::uint64_t> m_nDropped{0};
    std::atomic<std::uint64_t> m_nSpells{0};
};

}  // namespace korvane
