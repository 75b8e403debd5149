// ComPortProbe: the serial card's port tester.

#include "porttester/dialog/ComPortProbeApp.h"

int main(int argc, char** argv) { return korvane::CComPortProbeApp::Main(argc, argv); }
