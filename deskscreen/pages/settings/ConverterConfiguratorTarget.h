#pragma once
// What the main dialog and its dispatcher use of the converter configurator (CFW_Configurator):
// it is created once, hidden (it is made with the console link it sends on); it takes the converter statuses and the
// monitor phase invert event; the main dialog's status strip reads what it shows, and a double
// click on that strip shows it.

#include "deskscreen/pages/PageSink.h"
#include "common/wire/DeskRecords.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CWnd;

class CConverterConfiguratorTarget {
public:
    virtual ~CConverterConfiguratorTarget() = default;

    // Creates the hidden modeless dialog (template 135) over parent.
    virtual BOOL Create(UINT templateId, CWnd* parent) = 0;
    // A type-28 record.
    virtual void OnCardStatus(const ConverterStatusMessage& record) = 0;
    // Event 45: the monitor converter's phase invert.
    virtual void SetMonitorPhaseInvert(bool on) = 0;

    // What the main dialog's status display reads: "Show System Status on Korvane Desktop"
    // (check box 3458), the converter system (0 FireWire, 1 MADI), the clock source (0-3), the
    // sample-rate selection (combo box 1074, 0-5, -1 for none) and the lock text (control 1136).
    virtual bool IsStatusShownOnDesktop() const = 0;
    virtual int GetMadiSelected() const = 0;
    virtual int GetExternalSyncSource() const = 0;
    virtual int GetSampleRateIndex() const = 0;
    virtual bool IsLocked() const = 0;
    virtual void ShowConfigurator() = 0;
};

}  // namespace korvane
