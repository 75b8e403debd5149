#pragma once
// What the main dialog asks of the "System Diagnostics" dialog: run it modally (from its menu,
// and after a panel list that changed the desk) over the panel table, and with the previous desk
// setup, to show what changed. The dialog is CLSDiagnosticDlg; the main dialog's tests give it
// a recording fake.

#include "framework/windows/WinDefs.h"

namespace korvane {

class CConsolePanelMap;
struct DeskSetupRecord;

class CDiagnosticsTarget {
public:
    virtual ~CDiagnosticsTarget() = default;

    virtual void SetPanelTable(const CConsolePanelMap& panelTable) = 0;
    // The panel table and a copy of the previous desk setup, when the desk has changed.
    virtual void SetPanelTableAndDeskSetup(const CConsolePanelMap& panelTable, const DeskSetupRecord& previous) = 0;
    virtual INT_PTR DoModal() = 0;
};

}  // namespace korvane
