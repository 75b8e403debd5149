// SuiteUpdater: checks for, downloads, verifies and installs a newer release of the suite.

#include "updater/app/SuiteUpdaterApp.h"

int main(int argc, char** argv) { return korvane::CSuiteUpdaterApp::Main(argc, argv); }
