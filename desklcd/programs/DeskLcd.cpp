// DeskLcd: the console's logo on its second, small monitor.

#include "desklcd/app/DeskLcdApp.h"

int main(int argc, char** argv) { return korvane::CDeskLcdApp::Main(argc, argv); }
