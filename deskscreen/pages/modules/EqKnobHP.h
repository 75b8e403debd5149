#pragma once
// The EQ module page's window for the high shelf band (10 kHz to 16 kHz).

#include "deskscreen/pages/modules/EqBandWnd.h"

namespace korvane {

class CEqKnobHP : public CEqBandWnd {
public:
    CEqKnobHP() : CEqBandWnd(High) {}
};

}  // namespace korvane
