#pragma once
// The picture numbers of the dynamics page and its meters window, the external monitor page,
// the 2-track mixer page, the processing-order page and the routing page. The dynamics page's
// link buttons, ORD and x5 buttons share the EQ module page's pictures (EqPictureIds.h).

#include "framework/windows/WinDefs.h"

namespace korvane::res {

// Dynamics module page: background 640 x 200, knob windows 135 x 101.
inline constexpr UINT IDB_DYN_BACKGROUND = 388;
inline constexpr UINT IDB_DYN_KNOB_PANEL = 710;
// View title (Compressor, Gate/Expander) and knob captions (Ratio/Range, Threshold, Release).
inline constexpr UINT IDB_DYN_TITLE_COMP = 802, IDB_DYN_TITLE_GATE = 803;
inline constexpr UINT IDB_DYN_CAPTION_COMP = 804, IDB_DYN_CAPTION_GATE = 805;
// The view button: off (Compressor), off pressed, on (Gate / Exp), on pressed.
inline constexpr UINT IDB_DYN_VIEW_COMP = 3460, IDB_DYN_VIEW_COMP_PRESSED = 3461, IDB_DYN_VIEW_GATE = 3458,
                      IDB_DYN_VIEW_GATE_PRESSED = 3459;
inline constexpr UINT IDB_DYN_METERS = 3603, IDB_DYN_METERS_PRESSED = 3604;
// The page's meter: LEDs 8 x 8 and the placeholder 50 x 83.
inline constexpr UINT IDB_DYN_METER_OFF = 3601, IDB_DYN_METER_GREEN = 3597, IDB_DYN_METER_YELLOW = 3595,
                      IDB_DYN_METER_RED = 3596;
inline constexpr UINT IDB_DYN_METER_PLACEHOLDER = 3599;
// The meters window: strip separator 2 x 90 and LEDs 12 x 6.
inline constexpr UINT IDB_DYNM_SEPARATOR = 3602;
inline constexpr UINT IDB_DYNM_OFF_GREEN = 3736, IDB_DYNM_OFF_YELLOW = 3735, IDB_DYNM_OFF_RED = 3737;
inline constexpr UINT IDB_DYNM_GREEN = 3739, IDB_DYNM_YELLOW = 3738, IDB_DYNM_RED = 3740;
inline constexpr UINT IDD_DYN_METERS = 953;

// External monitor page: background 640 x 240, source buttons 42 x 42, indicator 11 x 11.
inline constexpr UINT IDB_EXTMON_BACKGROUND = 849;
inline constexpr UINT IDB_EXTMON_LIT = 850, IDB_EXTMON_UNLIT = 851;
inline constexpr UINT IDB_EXTMON_DOT_LIT = 853, IDB_EXTMON_DOT_UNLIT = 852;
inline constexpr UINT IDB_EXTMON_EXIT = 820, IDB_EXTMON_EXIT_PRESSED = 821, IDB_EXTMON_EXIT_ON = 823,
                      IDB_EXTMON_EXIT_ON_PRESSED = 819, IDB_EXTMON_EXIT_DISABLED = 822, IDB_EXTMON_EXIT_EXTRA = 824;

// 2-track mixer page: background 640 x 161 and the column captions.
inline constexpr UINT IDB_2T_BACKGROUND = 650;
inline constexpr UINT IDB_2T_GRP1 = 653, IDB_2T_GRP2 = 656, IDB_2T_GRP3 = 657, IDB_2T_GRP4 = 658;
inline constexpr UINT IDB_2T_SUR1 = 659, IDB_2T_SUR2 = 662, IDB_2T_SUR3 = 660, IDB_2T_LEVEL = 654;
inline constexpr UINT IDB_2T_BASIC_BANK = 661, IDB_2T_BASIC_FEED = 663, IDB_2T_BASIC_OSC = 652,
                      IDB_2T_BASIC_LEVEL = 655;

// Processing-order page: background 640 x 240, items 41 x 41 (clear, set), markers 62 x 15,
// the rows' "all" buttons 65 x 15.
inline constexpr UINT IDB_ORD_BACKGROUND = 3131;
inline constexpr UINT IDB_ORD_DYN = 3162, IDB_ORD_DYN_SET = 3135;
inline constexpr UINT IDB_ORD_EQ = 3161, IDB_ORD_EQ_SET = 3134;
inline constexpr UINT IDB_ORD_KIND3 = 3159, IDB_ORD_KIND3_SET = 3132;
inline constexpr UINT IDB_ORD_KIND4 = 3160, IDB_ORD_KIND4_SET = 3133;
inline constexpr UINT IDB_ORD_EQ_SECOND = 3163, IDB_ORD_EQ_SECOND_SET = 3141;
inline constexpr UINT IDB_ORD_MARKER1 = 3144, IDB_ORD_MARKER2 = 3143;
inline constexpr UINT IDB_ORD_ALL = 3164, IDB_ORD_ALL_ON = 3165;

// Routing page: cells 19 x 15, backgrounds (page 640 x 262, grid 480 x 229 over three blocks).
inline constexpr UINT IDB_ROUTE_SET = 640, IDB_ROUTE_LINK = 3086, IDB_ROUTE_HIGHLIGHT = 3087,
                      IDB_ROUTE_DISABLED = 3088;
inline constexpr UINT IDB_ROUTE_BACKGROUND = 3089, IDB_ROUTE_GRID = 639;
inline constexpr UINT IDB_ROUTE_CLEAR = 680, IDB_ROUTE_CLEAR_PRESSED = 679;
inline constexpr UINT IDB_ROUTE_SETALL = 899, IDB_ROUTE_SETALL_PRESSED = 898, IDB_ROUTE_SETALL_CH = 3070,
                      IDB_ROUTE_SETALL_CH_PRESSED = 3072;
inline constexpr UINT IDB_ROUTE_LINKALL = 929, IDB_ROUTE_LINKALL_PRESSED = 924, IDB_ROUTE_LINKALL_CH = 3071,
                      IDB_ROUTE_LINKALL_CH_PRESSED = 3073;
inline constexpr UINT IDB_ROUTE_CH_PATH = 3078, IDB_ROUTE_CH_PATH_PRESSED = 3080, IDB_ROUTE_CH_PATH_ON = 3079;
inline constexpr UINT IDB_ROUTE_MON_PATH = 3081, IDB_ROUTE_MON_PATH_PRESSED = 3083, IDB_ROUTE_MON_PATH_ON = 3082;
inline constexpr UINT IDB_ROUTE_LABEL_CH = 3074, IDB_ROUTE_LABEL_MON = 3075;
inline constexpr UINT IDB_ROUTE_LEGEND = 3090, IDB_ROUTE_LEGEND_LINK = 3091, IDB_ROUTE_LEGEND_CH = 3092;

}  // namespace korvane::res
