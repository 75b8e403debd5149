// HuiLink: the HUI bridge between the console's DAW section and a DAW.

#include "bridges/huilink/HuiLinkApp.h"

int main(int argc, char** argv) { return korvane::CHuiLinkApp::Main(argc, argv, nullptr); }
