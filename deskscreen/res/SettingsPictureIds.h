#pragma once
// The console settings page's picture numbers: the page image with its fixed labels and empty
// boxes, the highlight a lit box shows, the label strips above the calibration entry buttons,
// the 8T groups title and cover, and the four utility buttons (off, pressed); and the settings
// dialogs' pictures.

#include "framework/windows/WinDefs.h"

namespace korvane::res {

// 640 x 356.
inline constexpr UINT IDB_SETTINGS_PAGE = 292;
// 16 x 13.
inline constexpr UINT IDB_SETTINGS_HIGHLIGHT = 287;
// 179 x 10: the channel numbers 1-8 ... 57-64 of sections "CH" and "MON".
inline constexpr UINT IDB_SETTINGS_CAL_CHANNELS[8] = {300, 302, 303, 304, 305, 306, 307, 308};
// 179 x 10: the entry labels of sections "8T", "MIX", "2T", "A/P", "LS", "REV".
inline constexpr UINT IDB_SETTINGS_CAL_8T = 311, IDB_SETTINGS_CAL_MIX = 312, IDB_SETTINGS_CAL_2T = 3055,
                      IDB_SETTINGS_CAL_AP = 309, IDB_SETTINGS_CAL_LS = 310, IDB_SETTINGS_CAL_REV = 301;
// 55 x 12 and 92 x 21.
inline constexpr UINT IDB_SETTINGS_GROUPS_TITLE = 3869, IDB_SETTINGS_COVER = 3870;
// 86 x 17, off and pressed.
inline constexpr UINT IDB_SETTINGS_SERVICES = 315, IDB_SETTINGS_SERVICES_PRESSED = 316;
inline constexpr UINT IDB_SETTINGS_CONVERTERS = 881, IDB_SETTINGS_CONVERTERS_PRESSED = 879;
inline constexpr UINT IDB_SETTINGS_TALKBACK = 3862, IDB_SETTINGS_TALKBACK_PRESSED = 3861;
inline constexpr UINT IDB_SETTINGS_AUTOMATION = 3874, IDB_SETTINGS_AUTOMATION_PRESSED = 3875;

// The "Board Mapping" dialog's OK button, 61 x 23: down, up (also its focus look), disabled.
inline constexpr UINT IDB_MAPPING_OK_DOWN = 940, IDB_MAPPING_OK_UP = 941, IDB_MAPPING_OK_DISABLED = 942;
// The question icon of the board mapping's restart box.
inline constexpr UINT IDI_MAPPING_RESTART = 949;

}  // namespace korvane::res
