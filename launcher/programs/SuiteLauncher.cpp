// SuiteLauncher: starts, watches and stops the suite.

#include "launcher/app/SuiteLauncherApp.h"

int main(int argc, char** argv) { return korvane::CSuiteLauncherApp::Main(argc, argv); }
