#pragma once
// What the DAW bridge link uses of the rest of the engine: the DAW state it fills, the HUI MIDI
// port table, the surface's DAW switches, the change marks, the master section, the DAW keys'
// packets and lamp reports, DeskScreen, the panels and the trace. The bridge program's restart
// is the DAW bridge outlet's (DawBridgeOutlet). The engine
// gives its parts through CEngineSelectionLinks; tests give a recording fake.
//
// Runs on the "MainAss" thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

class CHuiMidiSettings;
struct DawState;

class DawBridgeEngine {
public:
    virtual ~DawBridgeEngine() = default;

    virtual DawState& GetDawState() = 0;
    virtual CHuiMidiSettings& GetHuiMidiSettings() = 0;

    // --- the surface
    // The console type (1: the DAW console type with its fixed DAW fader banks).
    virtual int SurfaceMode() const = 0;
    virtual bool IsDawMode() const = 0;
    virtual bool IsNDawMode() const = 0;
    // The DAW page's DAW-mode switch.
    virtual bool IsDawModeSwitchOn() const = 0;
    // The first strip of the DAW fader banks (0-based).
    virtual int DawFaderBase() const = 0;
    // The mix setup's selection mode.
    virtual int SelectionMode() const = 0;
    // Whether the strip is under DAW control (-1: whether DAW mode, or N-DAW mode, is on).
    virtual bool IsDawFader(int path) const = 0;
    virtual bool IsDawChannel(int path) const = 0;
    // Milliseconds since the console's own last move of the channel's fader.
    virtual std::uint32_t MsSinceConsoleFaderMove(int channel) const = 0;

    // --- what changed
    virtual void MarkChanged(int changeSet, int strip) = 0;
    virtual void MarkBankChanged(int changeSet, int bank) = 0;
    // A master-section button bit (controls 94-111).
    virtual void SetMasterBit(int control, int state) = 0;
    // The DAW's lamp reports; true when the key was taken.
    virtual bool OnHuiAutoTB(std::uint8_t code, std::uint8_t value) = 0;
    virtual bool OnHuiSpecialKey(std::uint8_t code, std::uint8_t value) = 0;
    // A DAW key to the bridge: a strip is mapped to the port whose bucket holds it; 253 and 254
    // pass through.
    virtual void SendDawButton(int channel, int button, int state) = 0;
    virtual void SendDawAllButton(int code, int state) = 0;
    virtual void SendToScreen(std::span<const std::uint8_t> bytes) = 0;
    virtual void SendToConsole(std::span<const std::uint8_t> message) = 0;
    // The display whose text the main window's title mirrors (8: the Keyboard panel's), and
    // the title itself.
    virtual int TitleMirrorId() const = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;

    virtual bool IsConsoleTraceOn() const = 0;
    virtual void Trace(std::string_view text) = 0;
    // To the trace and the event log.
    virtual void LogMessage(std::string_view text) = 0;
};

}  // namespace korvane
