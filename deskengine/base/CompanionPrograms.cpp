/*
 * Routes program starts and kills through one replaceable object, falling back to a static default
 * that calls the process toolkit.
 */
#include "deskengine/base/CompanionPrograms.h"

#include <atomic>
#include <chrono>
#include <sstream>
#include <vector>

#include "deskengine/base/ProcessControl.h"

namespace korvane {

namespace {

ToolkitCompanions g_default;
std::atomic<CompanionPrograms*> g_installed{nullptr};

}  // namespace

CompanionPrograms& CompanionPrograms::Instance() {
    CompanionPrograms* installed = g_installed.load();
    // The installed object is not owned, so it must outlive every use of the returned reference.
    return installed != nullptr ? *installed : g_default;
}

void CompanionPrograms::Install(CompanionPrograms* programs) { g_installed.store(programs); }

void ToolkitCompanions::KillProgram(std::string_view imageName) {
    ::korvane::KillProgram(static_cast<std::uint32_t>(kProgramKillWait.count()), imageName);
}

void ToolkitCompanions::RestartProgram(std::string_view folder, std::string_view file,
                                            std::string_view arguments, bool kill) {
    std::vector<std::string> args;
    std::istringstream words{std::string(arguments)};
    // Quotes have no meaning here: the text -a "b c" becomes three arguments, and blank text gives
    // none.
    for (std::string word; words >> word;) args.push_back(word);
    ::korvane::RestartProgram(folder, file, args, kill, false);
}

}  // namespace korvane
