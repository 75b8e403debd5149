// PreampHuiLink: a DAW's preamp control of the console's microphone preamplifiers.

#include "bridges/preamphuilink/PreampHuiLinkApp.h"

int main(int argc, char** argv) { return korvane::CPreampHuiLinkApp::Main(argc, argv); }
