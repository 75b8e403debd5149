#pragma once
// The "System Diagnostics" dialog, run modally by the main dialog (from its menu, and after a
// panel list that changed the desk). It reports the panel table, and with the previous desk
// setup, what changed.

#include "framework/windows/WinDefs.h"

namespace korvane {

class CConsolePanelMap;
struct DeskSetupRecord;

class CLSDiagnosticDlg {
public:
    virtual ~CLSDiagnosticDlg() = default;

    virtual void SetPanelTable(const CConsolePanelMap& panelTable) = 0;
    // The panel table and a copy of the previous desk setup, when the desk has changed.
    virtual void SetPanelTableAndDeskSetup(const CConsolePanelMap& panelTable, const DeskSetupRecord& previous) = 0;
    virtual INT_PTR DoModal() = 0;
};

}  // namespace korvane
