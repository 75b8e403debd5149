// MixEngine: the automation engine.

#include "mixengine/app/MixEngineApp.h"

int main(int argc, char** argv) { return korvane::CMixEngineApp::Main(argc, argv); }
