#pragma once
// The converter configurator's button faces and its routing menu.

#include "framework/windows/WinDefs.h"

namespace korvane::res {

inline constexpr UINT IDB_FW_APPLY_UP = 932, IDB_FW_APPLY_DOWN = 933;
inline constexpr UINT IDB_FW_CLOSE_UP = 934, IDB_FW_CLOSE_DOWN = 935;
inline constexpr UINT IDB_FW_MAPPING_UP = 936, IDB_FW_MAPPING_DOWN = 937;
inline constexpr UINT IDB_FW_RESCAN_UP = 3153, IDB_FW_RESCAN_DOWN = 3154;
inline constexpr UINT IDR_FW_CLEAR_ROUTING = 954;
inline constexpr UINT ID_FW_CLEAR_ALL_ROUTING = 32774;

}  // namespace korvane::res
