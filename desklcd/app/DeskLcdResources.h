#pragma once
// DeskLcd's resources, drawn here: the logo dialog's template (102), the logo (bitmap 129,
// 320 x 96), the program icon (128) and string 103.

#include <QImage>

#include "framework/windows/WinDefs.h"

namespace korvane::desklcd_res {

inline constexpr UINT kLogoDialog = 102;
inline constexpr UINT kProgramIcon = 128;
inline constexpr UINT kLogoBitmap = 129;
inline constexpr UINT kSocketsFailedString = 103;
inline constexpr int kLogoWidth = 320;
inline constexpr int kLogoHeight = 96;

void RegisterDeskLcdResources();
QImage DrawLogo();

}  // namespace korvane::desklcd_res
