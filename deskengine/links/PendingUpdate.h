#pragma once
// The pending console updates: each number names one group of console settings that the next
// refresh pass sends to the panels (SetPendingUpdate marks one, the pass sends and clears
// every marked one in this order). 13 and 19 send nothing.

namespace korvane {

enum PendingUpdate : int {
    kUpdateMonitorBuffer1 = 0,    // monitor command 6, the engine's monitor buffer 1
    kUpdateRouting = 1,           // monitor command 5, the linked channel's record
    kUpdateMonitorBuffer2 = 2,    // monitor command 16, the engine's monitor buffer 2
    kUpdateRevAux = 3,            // the Rev/Aux buffer and its state bit
    kUpdateFlags = 4,             // the settings block's flag bits
    kUpdateLevels = 5,            // the settings block's 24 levels
    kUpdateSwitches = 6,          // the settings block's 8 switches
    kUpdateSelectors = 7,         // selectors 0-3 of the settings block
    kUpdateTwoTrackSwitches = 8,  // the kept 2-track switch message
    kUpdateTwoTrackLevels = 9,    // the kept 2-track level message
    kUpdateExtMonA = 10,          // the external-monitor groups' two controls
    kUpdateExtMonB = 11,          // the 19 external-monitor source toggles
    kUpdateAutoTalkback = 12,     // "AutoTB_Settings"
    kUpdateLockCrm = 14,          // "LockCRM_Settings"
    kUpdateDLine = 15,            // "DLine_Settings", every channel bank
    kUpdateTalkbackEnable = 16,   // "TBEnable_Settings"
    kUpdateFncControl = 17,       // "FNCControl_Settings", every channel bank
    kUpdateExternalTalkback = 18, // the external talkback values
    kUpdateDirectFader = 20,      // the direct-fader MDAC state of each channel panel
};

inline constexpr int kPendingUpdateCount = 21;

}  // namespace korvane
