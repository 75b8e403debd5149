#pragma once
// The periodic save of the live mix setup: every keep interval a changed mix is written, unless
// a run goes on or the save is held (the front panel's save-now, DeskScreen's hold, an
// engineer's form).

#include <atomic>
#include <cstdint>

namespace korvane {

struct PeriodicSave {
    std::uint32_t keepInterval = 0;
    std::uint64_t lastSaveTime = 0;
    bool mixChanged = false;
    std::atomic<bool> hold{false};
};

}  // namespace korvane
