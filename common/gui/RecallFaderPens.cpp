/*
 * Makes the fader pens on first use and hands out that one shared set.
 */
#include "common/gui/RecallFaderPens.h"

namespace korvane {

RecallFaderPens& RecallFaderPens::Get() {
    static RecallFaderPens pens;
    return pens;
}

}  // namespace korvane
