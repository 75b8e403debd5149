/*
 * Turns a result code into the fixed text and icon value shown to the operator, through a single
 * switch with no state. Each text is a string literal, so the returned view stays valid after the
 * call and callers need not copy it.
 */
#include "updater/check/UpdateResult.h"

namespace korvane {

// Takes a plain int, so a value outside UpdateResult still gets an answer.
UpdateResultMessage MessageOf(int result) {
    switch (result) {
        case 0: return {"", 0};
        case 1:
            return {"Internet Connection Failure!\r\nNote: Internet Connection is required for updates. Please check "
                    "for updates again later.",
                    145};
        case 2:
            return {"Internet Session Failure!\r\nPossible Reasons for Failure: Update files not found. Please check "
                    "for updates again later.",
                    145};
        case 3: return {"No updates available at this time. Please check for updates again later.", 139};
        case 6: return {"Your software is up to date. Please check for updates again later.", 143};
        case 7: return {"Update Cancelled. Please check for updates again later.", 145};
        case 8:
            return {"The update server's version file is too large or could not be saved.\r\nNo update was "
                    "downloaded. Please check for updates again later.",
                    145};
        // Code 4 lands here, and so do 5, which the enum leaves out, and negative codes.
        default:
            return {"There was a problem downloading the update.\r\nPossible Reasons for Failure: Update files not "
                    "found. Please check for updates again later.",
                    145};
    }
}

}  // namespace korvane
