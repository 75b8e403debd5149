#pragma once
// The picture numbers of the DAW page and the microphone-preamplifier page.

#include "framework/windows/WinDefs.h"

namespace korvane::res {

// DAW page: backgrounds (HUI strip 640 x 161, Logic/Nuendo page 640 x 370) and the aux and pan
// knob windows (135 x 101).
inline constexpr UINT IDB_DAW_HUI_BACKGROUND = 730;
inline constexpr UINT IDB_DAW_BACKGROUND = 3067;
inline constexpr UINT IDB_DAW_AUX_KNOB_WINDOW = 520;
inline constexpr UINT IDB_DAW_PAN_KNOB_WINDOW = 519;

// Preamplifier page: the background (640 x 370: eight strip panels and the rack row), the gain
// knob's eleven frames (47 x 47; the line knob uses frames 0, 2, 5, 8 and 10), the OFF cover,
// the meter cover (7 x 79), the channel digits 0-9, the rack labels R1-R16, the rack buttons,
// the three page buttons (off, pressed) and the switch pictures (off, on unassigned, on assigned).
inline constexpr UINT IDB_Q290_BACKGROUND = 3177;
inline constexpr UINT IDB_Q290_KNOB_FIRST = 3237;  // to 3247
inline constexpr UINT IDB_Q290_OFF_COVER = 3256;
inline constexpr UINT IDB_Q290_METER_COVER = 3258;
inline constexpr UINT IDB_Q290_DIGIT_FIRST = 3282;  // 0 to 9
inline constexpr UINT IDB_Q290_RACK_LABEL_FIRST = 3307;  // R1 to R16
inline constexpr UINT IDB_Q290_RACK_OFFLINE = 3339, IDB_Q290_RACK_ONLINE = 3340;
inline constexpr UINT IDB_Q290_PRE_SETUP = 3374, IDB_Q290_PRE_SETUP_PRESSED = 3375;
inline constexpr UINT IDB_Q290_ASSIGN = 3376, IDB_Q290_ASSIGN_PRESSED = 3377;
inline constexpr UINT IDB_Q290_SWITCH_OFF = 3380, IDB_Q290_SWITCH_ON = 3381, IDB_Q290_SWITCH_ON_ASSIGNED = 3382;
inline constexpr UINT IDB_Q290_USB = 3383, IDB_Q290_USB_PRESSED = 3384;

}  // namespace korvane::res
