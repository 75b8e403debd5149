#pragma once
// The filing windows' picture numbers: the browsers' frames, the page's buttons (off, off
// pressed, on, on pressed, disabled where they have them), the network explorer's arrows and
// the snapshot dialog's Save button. The page pictures behind the filing page are the main
// backgrounds (897, and 992 for console type 1).

#include "framework/windows/WinDefs.h"

namespace korvane::res {

// Frames, 640 x 178: the PC browser, the USB browser, the network explorer.
inline constexpr UINT IDB_FILING_PC_PANEL = 194, IDB_FILING_USB_PANEL = 193, IDB_FILING_NETWORK_PANEL = 195;
// The page's buttons: Backup Settings 121 x 23, Refresh 53 x 23, the others 53 x 21.
inline constexpr UINT IDB_FILING_BACKUP = 3745, IDB_FILING_BACKUP_PRESSED = 3746, IDB_FILING_BACKUP_DISABLED = 3748;
inline constexpr UINT IDB_FILING_REFRESH = 3886, IDB_FILING_REFRESH_PRESSED = 3887;
inline constexpr UINT IDB_FILING_NETWORK = 197, IDB_FILING_NETWORK_PRESSED = 198, IDB_FILING_NETWORK_ON = 199,
                      IDB_FILING_NETWORK_DISABLED = 238;
inline constexpr UINT IDB_FILING_USB = 201, IDB_FILING_USB_PRESSED = 202, IDB_FILING_USB_ON = 203,
                      IDB_FILING_USB_DISABLED = 276;
inline constexpr UINT IDB_FILING_LOAD = 190, IDB_FILING_LOAD_PRESSED = 191, IDB_FILING_LOAD_DISABLED = 630;
inline constexpr UINT IDB_FILING_SAVE = 192, IDB_FILING_SAVE_PRESSED = 189, IDB_FILING_SAVE_DISABLED = 629;
// The network explorer's arrows, 16 x 13: off, pressed, disabled.
inline constexpr UINT IDB_FILING_RIGHT = 267, IDB_FILING_RIGHT_PRESSED = 270, IDB_FILING_RIGHT_DISABLED = 271;
inline constexpr UINT IDB_FILING_LEFT = 268, IDB_FILING_LEFT_PRESSED = 269, IDB_FILING_LEFT_DISABLED = 272;
// The snapshot dialog's Save button, 53 x 21.
inline constexpr UINT IDB_SNAPSHOT_SAVE = 703, IDB_SNAPSHOT_SAVE_PRESSED = 708;

}  // namespace korvane::res
