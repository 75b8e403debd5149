#pragma once
// The dynamics module page's knob window for the ratio (compressor) and range (gate).

#include "deskscreen/pages/modules/DynKnobWnd.h"

namespace korvane {

class CDynKnob1 : public CDynKnobWnd {
public:
    CDynKnob1() : CDynKnobWnd(0) {}
};

}  // namespace korvane
