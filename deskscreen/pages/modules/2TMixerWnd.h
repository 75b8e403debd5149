#pragma once
// The 2-track mixer page (base of CLS2TMixerWindow).

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class C2TMixerWnd : public CScreenPage {
public:
    // Page 4 (extended, 1) or page 10 (basic, 0), set before the page shows.
    virtual void ShowExtended(bool extended) = 0;
    // The F8 key while page 4 is shown.
    virtual void SetPostPre(int post, int flag) = 0;
    // Type 15 and type 16 records.
    virtual void SetSwitchRecord(const TwoTrackSwitchMessage& record) = 0;
    virtual void SetLevelRecord(const TwoTrackLevelMessage& record) = 0;
    virtual const TwoTrackSwitchMessage& GetSwitchRecord() const = 0;
    // Event 30: knob 0-3; action 1 toggles its switch, 2 and 3 step it down or up by the amount.
    virtual void ApplyRemoteControl(int knob, int action, int amount) = 0;
};

}  // namespace korvane
