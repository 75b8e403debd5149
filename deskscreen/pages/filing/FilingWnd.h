#pragma once
// The filing page (base of CLSFilingWindow): stores and snapshots, the settings backup.

#include <string_view>

#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class CFilingWnd : public CScreenPage {
public:
    // The window message the page takes a store status from DeskEngine with (wParam the status).
    static constexpr UINT kFilingStoreStatusMessage = 0x702;

    // Posts kFilingStoreStatusMessage (status, 0) to the page.
    virtual void PostStoreStatus(int status) = 0;
    // Sends a load of the store at the path (program text), asking the operator first only when
    // told to.
    virtual void LoadStore(std::string_view storePath, bool ask) = 0;
    // Event 34: the console asks for a backup or restore of the default settings.
    virtual void BackupRestoreSettings() = 0;
};

}  // namespace korvane
