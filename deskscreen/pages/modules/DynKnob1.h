#pragma once
// The dynamics module page's knob window for the ratio (compressor) and range (gate).

#include "deskscreen/pages/modules/DynKnobWnd.h"

namespace korvane {

class CDynKnob1 : public CDynKnobWnd {
public:
    explicit CDynKnob1(CPageSink& socket) : CDynKnobWnd(0, socket) {}
};

}  // namespace korvane
