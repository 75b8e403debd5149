#pragma once
// What the DAW plug-in link uses of the rest of the engine: its flags, the mix setup and the
// panel map it reads, the section links, the touch and swap flags, the change marks, the
// panels, DeskScreen and the log. The engine gives it through CEnginePluginHost; tests give a
// recording fake.
//
// Runs on the "MainAss" thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

class CConsolePanelMap;
struct MixSetupRecord;

class PluginLinkEngine {
public:
    virtual ~PluginLinkEngine() = default;

    // --- the engine's state
    virtual bool IsBootloading() const = 0;
    virtual bool IsAutomationRunning() const = 0;
    virtual bool IsDawMode() const = 0;
    virtual int PathCount() const = 0;
    virtual MixSetupRecord& MixSetup() = 0;
    virtual const CConsolePanelMap& PanelMap() const = 0;
    // The EQ- and dynamics-linked channels and the dynamics section's view.
    virtual int EqStrip() const = 0;
    virtual int DynStrip() const = 0;
    // The name of the mix setup last loaded or saved.
    virtual std::string MixSetupName() const = 0;
    virtual bool ShowPluginChannel() const = 0;
    virtual int ConsoleTypeSettings() const = 0;
    // The folder of the store files (sub-command 1).
    virtual std::string StoresFolder() const = 0;

    // --- touch and swap flags of a path (kind 0 channel fader, 1 monitor fader)
    virtual bool IsTouched(int path, int kind) const = 0;
    virtual void SetTouched(int path, int kind, bool on) = 0;
    virtual void SetRemoteTouched(int path, int kind, bool on) = 0;
    virtual bool IsGangedPathSet(int path, int kind) const = 0;
    virtual bool IsFaderSwapped(int path) const = 0;
    virtual void SetFaderSwapped(int path, bool on) = 0;
    // Swaps the path's button/fader assignment (and tells the host, knob-move control 9).
    virtual void ButtonFaderSwap(int path) = 0;
    virtual void ClearPathTouch(int path) = 0;
    // Whether the path's monitor fader runs on law 8 (else law 6).
    virtual bool IsMonitorLaw8(int path) const = 0;
    virtual void SetSelectedChannel(int channel) = 0;

    // --- what changed
    virtual void MarkChanged(int changeSet, int strip) = 0;
    virtual void MarkControlChanged(int path, int kind, int index) = 0;
    virtual void SetMasterBit(int control, int state) = 0;

    // --- the section links
    virtual void SetEq4Values(std::span<const std::int16_t, 12> values, int channel, std::uint8_t flag) = 0;
    virtual void SetEqValues(std::span<const std::int16_t, 7> values, int channel, std::uint8_t flag) = 0;
    virtual void SetDynParams(std::span<const std::int16_t, 12> values, int channel, std::uint8_t first,
                              std::uint8_t second) = 0;
    virtual void EqLinkChannelIfPanel(int channel) = 0;
    virtual void DynLinkChannel(int channel) = 0;
    // The section records DeskScreen knows (types 10, 30, 17).
    virtual void SendEqRecord(int channel) = 0;
    virtual void SendEq4Record(int channel) = 0;
    virtual void SendDynRecord(int channel) = 0;

    // --- out
    virtual void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) = 0;
    // A Keyboard lamp (panel 10, type 8), the engine's lamp flag following.
    virtual void SendKeyboardLamp(int lamp, bool on) = 0;
    virtual void SendToScreen(std::span<const std::uint8_t> bytes) = 0;
    // To the trace and the event log.
    virtual void LogMessage(std::string_view text) = 0;
};

}  // namespace korvane
