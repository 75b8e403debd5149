#pragma once
// The converter configurator: a hidden modeless dialog the main dialog shows on a double click
// on its status strip, and whose settings the main dialog's converter status display reads.

#include "common/wire/DeskRecords.h"

namespace korvane {

class CFW_Configurator {
public:
    virtual ~CFW_Configurator() = default;

    // A type-28 record: the card's interface, slave flag and lock state.
    virtual void OnCardStatus(const ConverterStatusMessage& record) = 0;
    // Event 45.
    virtual void SetStatusFlag(bool on) = 0;

    // What the main dialog's status display reads: "Show System Status on Korvane Desktop"
    // (check box 3458), "MADI Selected" (0 FireWire, 1 MADI), "ExternalSyncSource" (0-3), the
    // sample-rate selection (combo box 1074, 0-5) and the lock text (control 1136).
    virtual bool IsStatusShownOnDesktop() const = 0;
    virtual int GetMadiSelected() const = 0;
    virtual int GetExternalSyncSource() const = 0;
    virtual int GetSampleRateIndex() const = 0;
    virtual bool IsLocked() const = 0;
    virtual void ShowConfigurator() = 0;
};

}  // namespace korvane
