// DeskEngine: the console's assignment engine.

#include "deskengine/dialogs/FrontPanelWindows.h"
#include "deskengine/shell/DeskEngineApp.h"
#include "platform/process/CommandLine.h"

namespace {

constexpr const char* kUsage =
    "usage: DeskEngine\n"
    "The console's assignment engine. It takes no arguments: its settings are in the suite's registry,\n"
    "its event log in <suite root>/log/DeskEngine.log. SIGTERM, SIGINT or SIGHUP end it.\n";

}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    if (!line.arguments().empty()) return line.refuseArgument(line.arguments().front());
    // The diagnostics, key-map and recall test windows the front panel opens.
    const korvane::CFrontPanelWindows windows;
    return korvane::CDeskEngineApp::Main(argc, argv);
}
