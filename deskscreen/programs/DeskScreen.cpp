// DeskScreen: the console's main screen.

#include "deskscreen/core/DeskScreenApp.h"
#include "common/names/FolderNames.h"
#include "platform/process/CommandLine.h"
#include "platform/system/CrashHandler.h"
#include "platform/system/SuiteRoot.h"

namespace {

constexpr const char* kUsage =
    "usage: DeskScreen\n"
    "The console's main screen. It takes no arguments: it starts DeskEngine from the program folder,\n"
    "its settings are in the suite's registry, its event log in <suite root>/log/DeskScreen.log.\n"
    "SIGTERM, SIGINT or SIGHUP end it.\n";

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    if (!line.arguments().empty()) return line.refuseArgument(line.arguments().front());
    // A crash leaves its log (signal, thread, call stack) in the crash-log folder.
    korvane::platform::CrashHandler::install(korvane::platform::SuiteRoot::mapPath(korvane::CrashLogFolder));
    return korvane::CDeskScreenApp::Main(argc, argv);
}
