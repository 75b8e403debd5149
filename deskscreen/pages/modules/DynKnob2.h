#pragma once
// The dynamics module page's knob window for the threshold.

#include "deskscreen/pages/modules/DynKnobWnd.h"

namespace korvane {

class CDynKnob2 : public CDynKnobWnd {
public:
    CDynKnob2() : CDynKnobWnd(1) {}
};

}  // namespace korvane
