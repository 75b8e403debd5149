#pragma once
// DeskScreen's picture numbers. Knob frames are consecutive numbers from a family's first.

#include "framework/windows/WinDefs.h"

namespace korvane::res {

// Skinned dialogs.
inline constexpr UINT IDB_MESSAGE_AREA = 240;      // 308 x 69
inline constexpr UINT IDB_CLOSE = 241;             // 11 x 11
inline constexpr UINT IDB_CLOSE_PRESSED = 259;
inline constexpr UINT IDB_CAPTION_ACTIVE = 243;    // 310 x 15
inline constexpr UINT IDB_CAPTION_INACTIVE = 244;
// Box buttons, 55 x 19: off, pressed, focus.
inline constexpr UINT IDB_OK = 245, IDB_OK_PRESSED = 246, IDB_OK_FOCUS = 260;
inline constexpr UINT IDB_YES = 247, IDB_YES_PRESSED = 258, IDB_YES_FOCUS = 261;
inline constexpr UINT IDB_ABORT = 249, IDB_ABORT_PRESSED = 248, IDB_ABORT_FOCUS = 262;
inline constexpr UINT IDB_CANCEL = 251, IDB_CANCEL_PRESSED = 250, IDB_CANCEL_FOCUS = 263;
inline constexpr UINT IDB_IGNORE = 253, IDB_IGNORE_PRESSED = 252, IDB_IGNORE_FOCUS = 264;
inline constexpr UINT IDB_NO = 255, IDB_NO_PRESSED = 254, IDB_NO_FOCUS = 265;
inline constexpr UINT IDB_RETRY = 257, IDB_RETRY_PRESSED = 256, IDB_RETRY_FOCUS = 266;
inline constexpr UINT IDB_YESTOALL = 273, IDB_YESTOALL_PRESSED = 275, IDB_YESTOALL_FOCUS = 274;
inline constexpr UINT IDB_TICK_YES = 3022, IDB_TICK_YES_PRESSED = 3023, IDB_TICK_YES_FOCUS = 3024;
inline constexpr UINT IDB_TICK_NO = 3026, IDB_TICK_NO_PRESSED = 3025, IDB_TICK_NO_FOCUS = 3027;

// Spin arrows, 12 x 8.
inline constexpr UINT IDB_SPIN_UP = 293, IDB_SPIN_DOWN = 294, IDB_SPIN_UP_DIM = 295, IDB_SPIN_UP_PRESSED = 296;
inline constexpr UINT IDB_SPIN_DOWN_DIM = 297, IDB_SPIN_DOWN_PRESSED = 298;

// Scroll window: vertical (11 wide) and horizontal (11 high).
inline constexpr UINT IDB_VSCROLL_UP_PRESSED = 205, IDB_VSCROLL_DOWN = 206, IDB_VSCROLL_DOWN_PRESSED = 207;
inline constexpr UINT IDB_VSCROLL_UP = 208, IDB_VSCROLL_THUMB = 209, IDB_VSCROLL_TRACK = 210;
inline constexpr UINT IDB_HSCROLL_TRACK = 633, IDB_HSCROLL_THUMB = 634, IDB_HSCROLL_LEFT = 635;
inline constexpr UINT IDB_HSCROLL_LEFT_PRESSED = 636, IDB_HSCROLL_RIGHT = 637, IDB_HSCROLL_RIGHT_PRESSED = 638;

// LEDs, 9 x 9, by state 0 to 5.
inline constexpr UINT IDB_LED_RED = 383, IDB_LED_GREEN = 385, IDB_LED_OFF = 384;
inline constexpr UINT IDB_LED_WHITE = 709, IDB_LED_YELLOW = 800, IDB_LED_DIM_YELLOW = 801;

// Knob families: first frame. Main pictures 97 x 93 (EQ 68 x 69), alternative 68 x 65 (EQ 48 x 49).
inline constexpr UINT IDB_AUX_GREEN = 731, IDB_AUX_GREEN_ALT = 522;
inline constexpr UINT IDB_AUX_RED = 553, IDB_AUX_RED_ALT = 583;  // frames 1-9 (no frame 0)
inline constexpr UINT IDB_PAN_DOT_GREEN = 741, IDB_PAN_DOT_GREEN_ALT = 532;
inline constexpr UINT IDB_PAN_DOT_RED = 563, IDB_PAN_DOT_RED_ALT = 614;
inline constexpr UINT IDB_PAN_ARC_GREEN = 543, IDB_PAN_ARC_GREEN_ALT = 593;
inline constexpr UINT IDB_PAN_ARC_RED = 573, IDB_PAN_ARC_RED_ALT = 603;  // frames 1-10 (no frame 0)
inline constexpr UINT IDB_EQ_STRIP_FIRST = 394, IDB_EQ_STRIP_LAST = 466;  // a wrapping strip of 73
inline constexpr UINT IDB_EQ_ALT = 467;                                    // 49 frames
inline constexpr int kEqStripOffset = 31;

// The shared set's four-picture buttons (on, off, pressed from on, pressed from off).
inline constexpr UINT IDB_HIQ_ON = 0x2D6, IDB_HIQ_OFF = 0x2D5, IDB_HIQ_ON_PRESSED = 0x2A3, IDB_HIQ_OFF_PRESSED = 0x2A4;
inline constexpr UINT IDB_EXP_ON = 0x2CA, IDB_EXP_OFF = 0x2C9, IDB_EXP_ON_PRESSED = 0x2CB, IDB_EXP_OFF_PRESSED = 0x2CC;
inline constexpr UINT IDB_ARROW_ON = 0x2D2, IDB_ARROW_OFF = 0x2D1, IDB_ARROW_ON_PRESSED = 0x2D3,
                      IDB_ARROW_OFF_PRESSED = 0x2D4;
inline constexpr UINT IDB_DARROW_ON = 0x2CE, IDB_DARROW_OFF = 0x2CD, IDB_DARROW_ON_PRESSED = 0x2CF,
                      IDB_DARROW_OFF_PRESSED = 0x2D0;

// Displays.
inline constexpr UINT IDB_DOT_FONT_5X7 = 3593;  // 32 x 8 cells of 6 x 8
inline constexpr UINT IDB_LABEL_STRIP = 151;    // 9 cells
inline constexpr UINT IDB_DIGITS_RED = 154;     // 272 x 27, 16 cells
inline constexpr UINT IDB_DIGITS_GREEN = 155;

// Message icons (32 x 32).
inline constexpr UINT IDI_NOTICE = 944, IDI_WARNING = 946, IDI_RESOLUTION = 947, IDI_QUESTION = 948;
inline constexpr UINT IDI_CHOICE = 950, IDI_SUCCESS = 952;

// The application core: splash pictures (640 x 480) and the timecode strip's buttons (51 x 19:
// off, off pressed, on, on pressed), plug-in indicator (28 x 16) and button bar (318 x 19).
inline constexpr UINT IDB_SPLASH = 895, IDB_SPLASH_CONSOLE1 = 896;
inline constexpr UINT IDB_TC_LTC = 776, IDB_TC_LTC_PRESSED = 779, IDB_TC_LTC_ON = 777, IDB_TC_LTC_ON_PRESSED = 778;
inline constexpr UINT IDB_TC_MTC = 780, IDB_TC_MTC_PRESSED = 783, IDB_TC_MTC_ON = 781, IDB_TC_MTC_ON_PRESSED = 782;
inline constexpr UINT IDB_TC_PLUGIN = 958, IDB_TC_PLUGIN_ON = 959;
inline constexpr UINT IDB_TC_FEET = 146, IDB_TC_FEET_PRESSED = 147, IDB_TC_FEET_ON = 148, IDB_TC_FEET_ON_PRESSED = 145;
inline constexpr UINT IDB_TC_FEET_DISABLED = 150;
inline constexpr UINT IDB_TC_DAW = 626, IDB_TC_DAW_PRESSED = 625, IDB_TC_DAW_ON = 627, IDB_TC_DAW_ON_PRESSED = 628;
inline constexpr UINT IDB_TC_DAW_PLAIN = 963, IDB_TC_DAW_PLAIN_ON = 962;
inline constexpr UINT IDB_TC_PLUGIN_INDICATOR = 957, IDB_TC_BUTTON_BAR = 231;

}  // namespace korvane::res
