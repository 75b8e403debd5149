#pragma once
// The recall page's picture numbers: the section panels, the fader panel and its cap, the knob
// pictures of the panels and the large display, the large display's backgrounds, the page's
// corner picture and its buttons.

#include "framework/windows/WinDefs.h"

namespace korvane::res {

// Section panels, 100 x 367: channel strip Top, Mid, Bot; then Top, Mid, Bot of sections 1-4.
inline constexpr UINT IDB_RECALL_CHAN_TOP = 900, IDB_RECALL_CHAN_MID = 901, IDB_RECALL_CHAN_BOT = 902;
inline constexpr UINT IDB_RECALL_SECTION_FIRST = 903;  // 903 + 3 (n - 1) + 0/1/2
// Monitor panels, 100 x 363.
inline constexpr UINT IDB_RECALL_MON_CUE1 = 915, IDB_RECALL_MON_CUE2 = 916;
// Knob pictures by knob type: panel 30 x 30, large display 122 x 122; the top-left pixel's
// colour is the transparent one.
inline constexpr UINT IDB_RECALL_KNOB_BIG = 917, IDB_RECALL_KNOB = 918;                 // types 4 and 7
inline constexpr UINT IDB_RECALL_KNOB_TYPE0 = 919, IDB_RECALL_KNOB_TYPE0_BIG = 920;     // type 0
inline constexpr UINT IDB_RECALL_KNOB_TYPE8 = 921, IDB_RECALL_KNOB_TYPE8_BIG = 922;     // type 8
// The large display's backgrounds, 200 x 200: a knob, and the fader.
inline constexpr UINT IDB_RECALL_BIG = 923, IDB_RECALL_BIG_FADER = 928;
// The fader panel, 81 x 367, and its cap, 20 x 32.
inline constexpr UINT IDB_RECALL_FADER = 925, IDB_RECALL_FADER_CAP = 926;
// The page's corner picture, 34 x 20.
inline constexpr UINT IDB_RECALL_CORNER = 927;
// The page's buttons (off, off pressed, on, on pressed, disabled; the select and stop buttons
// also a state-4 picture): select and stop 61 x 23, the walk modes 50 x 23.
inline constexpr UINT IDB_RECALL_SELECT = 808, IDB_RECALL_SELECT_PRESSED = 809, IDB_RECALL_SELECT_ON = 811,
                      IDB_RECALL_SELECT_ON_PRESSED = 812, IDB_RECALL_SELECT_DISABLED = 810,
                      IDB_RECALL_SELECT_EXTRA = 807;
inline constexpr UINT IDB_RECALL_STOP = 814, IDB_RECALL_STOP_PRESSED = 815, IDB_RECALL_STOP_ON = 817,
                      IDB_RECALL_STOP_ON_PRESSED = 813, IDB_RECALL_STOP_DISABLED = 816, IDB_RECALL_STOP_EXTRA = 818;
inline constexpr UINT IDB_RECALL_MODE_CHANNELS = 835;  // 835-839: off, pressed, disabled, on, on pressed
inline constexpr UINT IDB_RECALL_MODE_SECTIONS = 825;  // 825-829
inline constexpr UINT IDB_RECALL_MODE_LAST = 840;      // 840-844
inline constexpr UINT IDB_RECALL_MODE_ALL = 830;       // 830-834

}  // namespace korvane::res
