#pragma once
// The dynamics module page's knob window for the release.

#include "deskscreen/pages/modules/DynKnobWnd.h"

namespace korvane {

class CDynKnob3 : public CDynKnobWnd {
public:
    CDynKnob3() : CDynKnobWnd(2) {}
};

}  // namespace korvane
