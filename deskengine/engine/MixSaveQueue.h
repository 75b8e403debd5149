#pragma once
// The background saves of the mix setup store that wait for its writer thread, oldest first. A
// save of a file whose copy still waits replaces that copy's contents in its place (file names
// compared without regard to case, as the suite's paths are): however fast the saves come, one
// copy per file waits, and it is the newest (but for the saves whose outcome is reported, below).
// Not locked itself: the store's lock guards it.

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "deskengine/base/MixSetupRecord.h"

namespace korvane {

class CMixSaveQueue {
public:
    struct Job {
        std::unique_ptr<MixSetupRecord> record;
        std::string fileName;
        // Whoever asked waits for how the write ended (a store saved for the screen).
        bool reported = false;
    };

    // A copy of record for fileName waits; true when it took a place of its own, false when it
    // replaced the contents of the copy of that file that waited already. A reported save always
    // takes a place of its own at the end, so the outcomes come in the order they were asked for
    // (a later save of its file still puts its newer contents into it).
    bool Put(std::string_view fileName, const MixSetupRecord& record, bool reported = false);
    // The oldest waiting copy, taken out; nullopt when none waits.
    std::optional<Job> Take();
    bool IsEmpty() const { return m_Jobs.empty(); }
    std::size_t Size() const { return m_Jobs.size(); }

private:
    std::deque<Job> m_Jobs;
};

}  // namespace korvane
