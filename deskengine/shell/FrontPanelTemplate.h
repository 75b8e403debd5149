#pragma once
// The front panel's dialog template (102, 534 x 349 dialog units): the simulated console in the
// upper half (per-fader switches, faders and read-outs, the automation masters, the monitor and
// keyboard keys, the external monitor, logicators and master functions) and the engineers'
// controls in the lower half (service buttons, settings, link timing and the test tools).

#include "framework/dialogs/DialogTemplate.h"

namespace korvane {

class FrontPanelTemplate {
public:
    static constexpr UINT kId = 102;
    // The template with its font ("Arial") at the given size; the same table every time.
    static const DialogTemplate& Get(int pointSize);
};

}  // namespace korvane
