/*
 * Keeps waiting saves in arrival order and refreshes an unreported save's waiting copy in place.
 */
#include "deskengine/engine/MixSaveQueue.h"

#include <algorithm>

#include "platform/system/NoCase.h"

namespace korvane {

bool CMixSaveQueue::Put(std::string_view fileName, const MixSetupRecord& record, bool reported) {
    const auto waiting = std::find_if(m_Jobs.begin(), m_Jobs.end(),
                                      [&](const Job& job) { return platform::equalsNoCase(job.fileName, fileName); });
    // The job keeps its place and its reported flag; only the record's contents change.
    if (waiting != m_Jobs.end() && !reported) {
        *waiting->record = record;
        return false;
    }
    m_Jobs.push_back(Job{std::make_unique<MixSetupRecord>(record), std::string(fileName), reported});
    return true;
}

std::optional<CMixSaveQueue::Job> CMixSaveQueue::Take() {
    if (m_Jobs.empty()) return std::nullopt;
    // Moving the job out first keeps its record alive past the pop.
    Job job = std::move(m_Jobs.front());
    m_Jobs.pop_front();
    return job;
}

}  // namespace korvane
