/*
 * Builds the palette on the first call and returns the same object afterwards.
 */
#include "common/gui/RecallPanelPalette.h"

namespace korvane {

RecallPanelPalette& RecallPanelPalette::Get() {
    static RecallPanelPalette palette;
    return palette;
}

}  // namespace korvane
