#pragma once
// Numbers of the settings dialogs' pictures (SettingsPictures.cpp).

#include "framework/windows/WinDefs.h"

namespace korvane::res {

// The "Board Mapping" dialog's OK button, 61 x 23: down, up (also its focus look), disabled.
inline constexpr UINT IDB_MAPPING_OK_DOWN = 940, IDB_MAPPING_OK_UP = 941, IDB_MAPPING_OK_DISABLED = 942;
// The question icon of the board mapping's restart box.
inline constexpr UINT IDI_MAPPING_RESTART = 949;

}  // namespace korvane::res
