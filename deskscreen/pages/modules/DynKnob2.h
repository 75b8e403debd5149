#pragma once
// The dynamics module page's knob window for the threshold.

#include "deskscreen/pages/modules/DynKnobWnd.h"

namespace korvane {

class CDynKnob2 : public CDynKnobWnd {
public:
    explicit CDynKnob2(CPageSink& socket) : CDynKnobWnd(1, socket) {}
};

}  // namespace korvane
