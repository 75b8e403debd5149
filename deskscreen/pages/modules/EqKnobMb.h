#pragma once
// The EQ module page's window for the mid bell band (0.35 kHz to 7.2 kHz).

#include "deskscreen/pages/modules/EqBandWnd.h"

namespace korvane {

class CEqKnobMb : public CEqBandWnd {
public:
    explicit CEqKnobMb(CPageSink& socket) : CEqBandWnd(Mid, socket) {}
};

}  // namespace korvane
