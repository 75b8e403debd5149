/*
 * Turns the queue length a caller passes in into a yes or no and keeps the refusal counts; the
 * push itself stays with the caller.
 */
#include "bridges/core/QueueOverflow.h"

#include <fmt/format.h>

#include "common/base/EventLogEntry.h"

namespace korvane {

bool CQueueOverflow::Admit(std::size_t queued) {
    // With a bound of 3, the entry is admitted at 2 queued and refused at 3.
    if (queued < m_nBound) {
        m_bInSpell = false;
        return true;
    }
    m_nDropped.fetch_add(1);
    if (!m_bInSpell) {
        m_bInSpell = true;
        m_nSpells.fetch_add(1);
        CEventLogEntry().LogWarning(
            fmt::format("{} is full ({} entries wait): new ones are dropped and counted until there is room again",
                        m_strName, m_nBound));
    }
    return false;
}

}  // namespace korvane
