/*
 * Holds the process-wide mix setup path and MTC stopwatch as function-local statics, built on
 * first use, so callers don't depend on initialisation order between source files.
 */
#include "deskengine/base/ProcessObjects.h"

#include <mutex>

#include "common/names/FolderNames.h"
#include "deskengine/base/Stopwatch.h"

namespace korvane {

static_assert(DefaultMixSetupPath == AsWasSnapshotPath);

namespace {

std::mutex& PathMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& PathText() {
    static std::string path;
    return path;
}

}  // namespace

std::string GetCurrentMixSetupPath() {
    std::lock_guard lock(PathMutex());
    // The returned copy is made while the lock is held, so a later set cannot change it.
    return PathText();
}

void SetCurrentMixSetupPath(std::string_view path) {
    std::lock_guard lock(PathMutex());
    PathText() = std::string(path);
}

CStopwatch& MtcStopwatch() {
    static CStopwatch stopwatch("MTC Time:", true);
    return stopwatch;
}

}  // namespace korvane
