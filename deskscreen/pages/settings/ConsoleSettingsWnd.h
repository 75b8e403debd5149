#pragma once
// The console settings page (base of CLSConsoleSettingsWindow).

#include <cstdint>
#include <span>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/ScreenPage.h"

namespace korvane {

class C2TMixerWnd;
class CFW_Configurator;

class CConsoleSettingsWnd : public CScreenPage {
public:
    // The console socket and the monitor-select socket (port 5503).
    virtual void SetSockets(CSocketComms* console, CSocketComms* monitor) = 0;
    virtual void SetConfigurator(CFW_Configurator* configurator) = 0;
    virtual void SetTwoTrackWindow(C2TMixerWnd* twoTrack) = 0;
    virtual void SetDawMode(int flag) = 0;
    virtual void SetOption16(int value) = 0;

    // A type-1 record, or one item of it (type 8).
    virtual void SetSettingsRecord(const SettingsMessage& record) = 0;
    virtual void SetBitFlag(int bit, bool on) = 0;
    virtual void SetLevel(int index, std::uint8_t value) = 0;
    virtual void SetSwitch(int index, std::uint8_t value) = 0;
    virtual void SetSelector(int index, std::uint8_t value) = 0;

    // A type-23 record: the monitor table; tells the main dialog the selected entry.
    virtual void SetMonitorRecord(const MonitorTableMessage& record) = 0;
    // The selected monitor entry (port 5503); nothing when unchanged.
    virtual void SetMonitorSelection(int entry) = 0;

    // Events 14, 40 (enable, suspend) and 42.
    virtual void SetDLine(bool on) = 0;
    virtual void Set8TGroups(std::span<const std::uint8_t, 2> groups) = 0;
    virtual void SetLockedMode(bool on) = 0;
};

}  // namespace korvane
