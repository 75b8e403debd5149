/*
 * Finds which suite program an executable name stands for by walking SuiteProcessList in index
 * order; the first matching row's index becomes the SuiteProcess value.
 */
#include "common/names/ProcessNames.h"

#include "platform/process/ProcessTable.h"

namespace korvane {

using platform::ProcessTable;

namespace {
// An empty name or a bare extension names no program.
bool namesAProgram(std::string_view name) {
    const std::string image = ProcessTable::imageName(name);
    return !image.empty() && !ProcessTable::sameImage(image, ".exe");
}
}  // namespace

bool IsSameProcessName(std::string_view a, std::string_view b) {
    // Testing a alone is enough, since b must be the same image to match.
    return namesAProgram(a) && ProcessTable::sameImage(a, b);
}

std::optional<SuiteProcess> FindSuiteProcess(std::string_view name) {
    for (std::size_t i = 0; i < SuiteProcessList.size(); ++i)
        if (IsSameProcessName(SuiteProcessList[i], name)) return static_cast<SuiteProcess>(i);
    return std::nullopt;
}

}  // namespace korvane
