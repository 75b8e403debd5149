#pragma once
// DeskScreen's dialog templates and the control ids of the skinned boxes.

#include "framework/windows/WinDefs.h"

namespace korvane::res {

inline constexpr UINT IDD_MAIN = 102;
inline constexpr UINT IDD_STATUS = 138;
inline constexpr UINT IDD_MESSAGE_BOX = 237;
inline constexpr UINT IDD_MESSAGE_TICK_BOX = 794;
inline constexpr UINT IDD_SAVE_SNAPSHOT = 378;
// The snapshot save dialog's controls.
inline constexpr int IDC_SET_AS_CUSTOM = 1085, IDC_SNAPSHOT_NAME = 2077, IDC_SNAPSHOT_SAVE = 2078;

inline constexpr int IDC_STATUS_TEXT = 2080;
inline constexpr int IDC_TICK_BOX = 3019;
inline constexpr int IDC_TICK_HIDDEN_OK = 3020;
inline constexpr int IDC_TICK_HIDDEN_CANCEL = 3021;
inline constexpr int IDC_TICK_QUESTION = 3054;
inline constexpr int IDC_TICK_LIST = 1178;
inline constexpr int IDC_TICK_YES = 3028;
inline constexpr int IDC_TICK_NO = 3029;

}  // namespace korvane::res
