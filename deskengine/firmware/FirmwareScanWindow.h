#pragma once
// What the firmware scan and auto update use of the firmware window beside what every exchange
// shows (FirmwareUpdateSink): the log as a whole, the scan's texts and overall bar, its
// questions, and the force and updated flags. The window hands each call to its GUI thread;
// the message boxes wait for the answer.

#include <string>
#include <string_view>

#include "deskengine/firmware/FirmwareUpdateSink.h"

namespace korvane {

class FirmwareScanWindow : public FirmwareUpdateSink {
public:
    // The window's controls the scan shows, hides and writes.
    enum : int {
        IDC_STATUS = 1006,
        IDC_CURRENT_LABEL = 1493,
        IDC_CURRENT_BAR = 1010,
        IDC_OVERALL_LABEL = 1492,
        IDC_OVERALL_BAR = 1011,
        IDC_TIME_LEFT = 1491,
    };
    // The message-box icons of the program's resources.
    enum : unsigned { kIconQuestion = 141, kIconRelaunch = 142, kIconCross = 143, kIconWarning = 145, kIconTick = 147 };

    virtual void ClearLog() = 0;
    virtual void ShowItem(int id, bool show) = 0;
    virtual void SetItemText(int id, std::string_view text) = 0;
    virtual void SetOverallRange(int lower, int upper) = 0;
    virtual void SetOverallPos(int position) = 0;
    // A Yes/No box of the window with one of the icons above: true for Yes.
    virtual bool AskYesNo(std::string_view text, unsigned icon) = 0;
    // An OK box of the window with one of the icons above.
    virtual void Tell(std::string_view text, unsigned icon) = 0;
    virtual bool IsForceUpdate() const = 0;
    virtual void SetForceUpdate(bool on) = 0;
    // Firmware was written: Exit asks for a relaunch.
    virtual void SetUpdated() = 0;
};

}  // namespace korvane
