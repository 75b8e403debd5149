#pragma once
// The dynamics module page's knob window for the release.

#include "deskscreen/pages/modules/DynKnobWnd.h"

namespace korvane {

class CDynKnob3 : public CDynKnobWnd {
public:
    explicit CDynKnob3(CPageSink& socket) : CDynKnobWnd(2, socket) {}
};

}  // namespace korvane
