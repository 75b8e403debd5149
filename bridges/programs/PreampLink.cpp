// PreampLink: the console's link to its Q290 microphone preamplifier units.

#include "bridges/preamplink/PreampLinkApp.h"

int main(int argc, char** argv) { return korvane::CPreampLinkApp::Main(argc, argv); }
