#pragma once
// SuiteLauncher's resources: the main dialog (never shown) and the remote keys debug window, the
// two tray menus, the sockets message, and the icons: 136 the program's (48 x 48, also the idle
// tray icon) and 137 to 148 the twelve 16 x 16 frames the tray cycles through while DeskEngine's
// heartbeat comes, all drawn here.

#include "framework/windows/WinDefs.h"

namespace korvane::launcher_res {

inline constexpr UINT kMainDialog = 102;
inline constexpr UINT kSocketsFailedString = 103;
inline constexpr UINT kMenuNewComputer = 129;
inline constexpr UINT kMenuEmbeddedHost = 130;
inline constexpr UINT kRemoteKeysDialog = 133;
inline constexpr UINT kProgramIcon = 136;
inline constexpr UINT kFirstFrameIcon = 137;
inline constexpr UINT kLastFrameIcon = 148;
inline constexpr UINT kDebugEdit = 1044;
inline constexpr const char* kMainWindowClass = "SuiteLauncherUniqueClass";

// Registers everything once per process.
void RegisterLauncherResources();

}  // namespace korvane::launcher_res
