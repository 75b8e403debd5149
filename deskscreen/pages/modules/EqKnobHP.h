#pragma once
// The EQ module page's window for the high shelf band (10 kHz to 16 kHz).

#include "deskscreen/pages/modules/EqBandWnd.h"

namespace korvane {

class CEqKnobHP : public CEqBandWnd {
public:
    explicit CEqKnobHP(CPageSink& socket) : CEqBandWnd(High, socket) {}
};

}  // namespace korvane
