/*
 * Compares process names by their image names and finds a name's place in the suite's list.
 */
#include "common/ProcessNames.h"

#include "platform/ProcessTable.h"

namespace korvane {

using platform::ProcessTable;


bool IsSameProcessName(std::string_view a, std::string_view b) {
    return !ProcessTable::imageName(a).empty() && ProcessTable::sameImage(a, b);
}

std::optional<SuiteProcess> FindSuiteProcess(std::string_view name) {
    // The index becomes the enum value, so the list must keep SuiteProcess's order.
    for (std::size_t i = 0; i < SuiteProcessList.size(); ++i)
        if (IsSameProcessName(SuiteProcessList[i], name)) return static_cast<SuiteProcess>(i);
    return std::nullopt;
}

}  // namespace korvane
