#pragma once
// The EQ pages' picture numbers: the EQ module page (background, band windows, buttons) and the
// 4-band EQ page (background, buttons, switch LEDs, key hints). The 4-band page's knob pictures
// are named, not numbered (EqKnobPictures.h).

#include "framework/windows/WinDefs.h"

namespace korvane::res {

// EQ module page: background 640 x 200, band windows 135 x 101.
inline constexpr UINT IDB_EQ_MODULE_BACKGROUND = 386;
inline constexpr UINT IDB_EQ_BAND_LOW = 729, IDB_EQ_BAND_MID = 727, IDB_EQ_BAND_HIGH = 728;
// Its buttons (off, off pressed; on and on pressed where the button latches).
inline constexpr UINT IDB_EQ_BYPASS = 3094, IDB_EQ_BYPASS_PRESSED = 3100, IDB_EQ_BYPASS_ON = 3116;
inline constexpr UINT IDB_EQ_COPY = 3095, IDB_EQ_COPY_PRESSED = 3101;
inline constexpr UINT IDB_EQ_PASTE = 3096, IDB_EQ_PASTE_PRESSED = 3102;
inline constexpr UINT IDB_EQ_SETUP_LINKS = 3097, IDB_EQ_SETUP_LINKS_PRESSED = 3103;
inline constexpr UINT IDB_EQ_SHOW_LINKS = 3098, IDB_EQ_SHOW_LINKS_PRESSED = 3104;
inline constexpr UINT IDB_EQ_CLEAR_LINKS = 3099, IDB_EQ_CLEAR_LINKS_PRESSED = 3105;
inline constexpr UINT IDB_EQ_LINKED = 3106, IDB_EQ_LINKED_PRESSED = 3118;
inline constexpr UINT IDB_EQ_ORD = 3168, IDB_EQ_ORD_PRESSED = 3169;
inline constexpr UINT IDB_EQ_X5 = 3406, IDB_EQ_X5_PRESSED = 3407, IDB_EQ_X5_ON = 3408, IDB_EQ_X5_ON_PRESSED = 3409;

// 4-band EQ page: background 640 x 348.
inline constexpr UINT IDB_EQ4_BACKGROUND = 3412;
inline constexpr UINT IDB_EQ4_BYPASS = 3567, IDB_EQ4_BYPASS_PRESSED = 3574, IDB_EQ4_BYPASS_ON = 3581,
                      IDB_EQ4_BYPASS_ON_PRESSED = 3594;
inline constexpr UINT IDB_EQ4_COPY = 3568, IDB_EQ4_COPY_PRESSED = 3575;
inline constexpr UINT IDB_EQ4_PASTE = 3569, IDB_EQ4_PASTE_PRESSED = 3576;
inline constexpr UINT IDB_EQ4_SETUP_LINKS = 3570, IDB_EQ4_SETUP_LINKS_PRESSED = 3577, IDB_EQ4_SETUP_LINKS_ON = 3582;
inline constexpr UINT IDB_EQ4_SHOW_LINKS = 3571, IDB_EQ4_SHOW_LINKS_PRESSED = 3578;
inline constexpr UINT IDB_EQ4_CLEAR_LINKS = 3572, IDB_EQ4_CLEAR_LINKS_PRESSED = 3579;
inline constexpr UINT IDB_EQ4_LINKED = 3573, IDB_EQ4_LINKED_PRESSED = 3580, IDB_EQ4_LINKED_ON = 3583;
inline constexpr UINT IDB_EQ4_DEFAULT = 3734, IDB_EQ4_DEFAULT_PRESSED = 3733;
inline constexpr UINT IDB_EQ4_ORD = 3587, IDB_EQ4_ORD_PRESSED = 3588;
inline constexpr UINT IDB_EQ4_X5 = 3589, IDB_EQ4_X5_PRESSED = 3590, IDB_EQ4_X5_ON = 3591, IDB_EQ4_X5_ON_PRESSED = 3592;
// Key hints shown while the console's knobs show their frequency, and the bypass dot.
inline constexpr UINT IDB_EQ4_HINT_HI_PEAK = 3584, IDB_EQ4_HINT_LO_PEAK = 3585, IDB_EQ4_HINT_HP = 3586;
inline constexpr UINT IDB_EQ4_BYPASS_DOT = 3566;
// Switch LEDs: HP dark and lit; Lo Peak and Hi Peak as peak (shelf LED dark) and shelf (lit).
inline constexpr UINT IDB_EQ4_HP_DARK = 3726, IDB_EQ4_HP_LIT = 3727;
inline constexpr UINT IDB_EQ4_LO_PEAK = 3728, IDB_EQ4_LO_SHELF = 3729;
inline constexpr UINT IDB_EQ4_HI_PEAK = 3730, IDB_EQ4_HI_SHELF = 3731;

}  // namespace korvane::res
