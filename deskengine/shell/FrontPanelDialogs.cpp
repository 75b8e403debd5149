/*
 * Holds the one shared FrontPanelDialogs, made on the first Instance call.
 */
#include "deskengine/shell/FrontPanelDialogs.h"

namespace korvane {

FrontPanelDialogs& FrontPanelDialogs::Instance() {
    static FrontPanelDialogs dialogs;
    return dialogs;
}

}  // namespace korvane
