// HuiLink: the HUI bridge between the console's DAW section and a DAW.

#include <memory>

#include "bridges/hui/HuiPort.h"
#include "bridges/huilink/HuiLinkApp.h"

int main(int argc, char** argv) {
    return korvane::CHuiLinkApp::Main(argc, argv, [](int index, korvane::CSocketComms* engine,
                                                     korvane::CSocketComms* screen) {
        return std::make_unique<korvane::CHuiPort>(index, engine, screen);
    });
}
