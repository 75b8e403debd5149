#pragma once
// The EQ module page's window for the low shelf band (35 Hz to 220 Hz).

#include "deskscreen/pages/modules/EqBandWnd.h"

namespace korvane {

class CEqKnobLP : public CEqBandWnd {
public:
    explicit CEqKnobLP(CPageSink& socket) : CEqBandWnd(Low, socket) {}
};

}  // namespace korvane
