// MixEngine: the automation engine.

#include "common/names/FolderNames.h"
#include "mixengine/app/MixEngineApp.h"
#include "platform/system/CrashHandler.h"
#include "platform/system/SuiteRoot.h"

int main(int argc, char** argv) {
    // A crash leaves its log (signal, thread, call stack) in the crash-log folder.
    korvane::platform::CrashHandler::install(korvane::platform::SuiteRoot::mapPath(korvane::CrashLogFolder));
    return korvane::CMixEngineApp::Main(argc, argv);
}
