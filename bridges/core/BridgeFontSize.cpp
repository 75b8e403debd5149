/*
 * Computes a dialog font size in integer steps, truncating after each one.
 */
#include "bridges/core/BridgeFontSize.h"

namespace korvane {

int BridgeDialogFontSize(bool rescale, int primaryMonitorHeight) {
    const int h = rescale ? primaryMonitorHeight : kBridgeBaseScreenHeight;
    int size = h * 6 / kBridgeBaseScreenHeight;
    if (rescale && h > kBridgeBaseScreenHeight) {
        // Height 1080 gives 13, then 9 here, then 8, because the 500 step applies as well.
        if (h > 1000)
            size = static_cast<int>(size * 0.7);
        else if (h > 700)
            size = static_cast<int>(size * 0.8);
        if (h > 500) size = static_cast<int>(size * 0.9);
    }
    return size;
}

}  // namespace korvane
