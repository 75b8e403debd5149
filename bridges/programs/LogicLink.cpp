// LogicLink: the Mackie Control bridge between the console's DAW section and a DAW.

#include <memory>

#include "bridges/logiclink/LogicLinkApp.h"
#include "bridges/mcu/McuPort.h"

int main(int argc, char** argv) {
    const korvane::CMcuVariant& variant = korvane::CMcuVariant::Logic();
    return korvane::CLogicLinkApp::Main(argc, argv, variant,
                                        [&variant](int index, korvane::CSocketComms* engine, korvane::CSocketComms* screen) {
                                            return std::make_unique<korvane::CMcuPort>(variant, index, engine, screen);
                                        });
}
