#pragma once
// The console as a DAW controller: DAW mode and NDAW mode, the DAW meter and panel modes, the
// centre-section function keys as DAW keys (with the half-bank stepping of the DAW fader view),
// the DAW knobs with their acceleration, the DAW keys' packets to the DAW bridge outlet, and the lamp
// reports the DAW sends back (keyboard and jog lamps, automatic talkback).
//
// Runs on the "MainAss" thread.

#include <array>
#include <cstdint>

#include "deskengine/engine/ConsoleInput.h"

namespace korvane {

class ConsoleMessage;
class DawBridgeOutlet;
class CSelectionEvents;
class CSelectionModes;
class CEngineSections;
class SelectionLinks;

class CDawKeys {
public:
    static constexpr int kBuckets = 6;
    static constexpr int kAllUnits = 253;
    static constexpr int kUnitZero = 254;
    static constexpr int kNoBucket = 255;
    static constexpr std::uint32_t kDawModeSettleMs = 100;
    static constexpr double kKnobExponent = 1.5;
    static constexpr double kAcceleratedExponent = 2.2;

    // modes and events are the selection parts made with this one (CSelectionParts); the
    // packets go to the outlet.
    CDawKeys(CConsoleInput& input, CConsoleInput::Links links, SelectionLinks& parts, CEngineSections& sections,
             DawBridgeOutlet& outlet, CSelectionModes& modes, CSelectionEvents& events);

    // Kind 1 sets NDAW mode, any other kind DAW mode.
    void SetDawMode(int kind, int on);
    void SetDawMeterMode(std::int32_t on);
    void SetDawPanelMode(std::int32_t on);
    void SendDawButton(int unit, int button, int state);
    // A 16-bit value (a fader level, code 68-75) for the strip, to the bridge port whose bucket
    // holds it (253 and 254 pass through); a strip no bucket holds is not sent.
    void SendDawValue(int strip, int code, std::int16_t value);
    bool SendDawAllButton(std::uint8_t value, std::uint8_t state);
    bool OnDawFunctionKey(int key, int state);
    void OnDawKnob(const ConsoleMessage& message);
    bool OnHuiSpecialKey(std::uint8_t key, std::uint8_t lampBits);
    bool OnHuiAutoTB(std::uint8_t key, std::uint8_t lampBits);
    void AutoTalkbackOff();

    // The bucket 0-5 whose 8 strips hold the strip (253 and 254 pass through), 255 none.
    int MapChannelToBucket(int strip, bool alternate) const;
    // Whether the strip group 0-8 is a DAW bank of the table.
    bool IsDawBankGroup(int group, bool alternate) const;
    // The number of DAW key presses a knob step byte gives (value in the low nibble, speed in the
    // high nibble) with the exponent.
    static int KnobCount(int speed, double exponent);
    // The DAW fader view's new first strip after key 109 (down) or 111 (up) from offset.
    int StepDawView(int offset, bool up) const;

    // The engine timers' share: the DAW banks are refreshed once the DAW mode change settled, in
    // the first pass after its deadline (a pass at the deadline itself is not after it).
    void ServiceTimers(std::uint64_t now);
    // When ServiceTimers next has something to do; 0 when nothing is set.
    std::uint64_t NextTimerDue() const { return m_qwDawModeDeadline != 0 ? m_qwDawModeDeadline + 1 : 0; }

    std::int32_t DawMeterMode() const { return m_nDawMeterMode; }
    // The meter and panel modes sent again as they stand (after the DAW banks were refreshed).
    void ResendMeterAndPanelModes();
    // The DAW banks were refreshed: the refresh the DAW mode change set up is not due any more.
    void ForgetDawModeSettle() { m_qwDawModeDeadline = 0; }
    // The DAW key option: in NDAW mode key 99 is then no DAW key.
    void SetNDawKeyOption(bool on) { m_bNDawKeyFlag = on; }
    // Whether the four-band EQ's function switch 1-4 is on (the knob's switch as last reported).
    bool IsEq4FunctionSwitchOn(int number) const {
        return number >= 1 && number <= 4 && m_Eq4KnobSwitches[static_cast<std::size_t>(number - 1)] != 0;
    }

private:
    // The dynamics section's knobs go to the plug-in host while it asked for them and the
    // dynamics strip is one of its channels (the EQ section's too, when it is on that strip).
    bool TakenByPlugin(int strip, int knob, int value, int count);
    int SelMode() const;
    void SendDawModeMessage(int panelId, int panelType, int on, int ndaw);
    void SendDawRepeated(int unit, int button, int value, int count);
    bool JogPresent() const;
    void SendJogLamp(int lamp, int state);
    void SendEvent(int code, std::span<const std::uint8_t> data);
    int ReadAutoTalkback() const;

    CConsoleInput& m_Input;
    CConsoleInput::Links m_Links;
    SelectionLinks& m_Parts;
    CEngineSections& m_Sections;
    DawBridgeOutlet& m_Outlet;
    CSelectionModes* m_pModes = nullptr;
    CSelectionEvents* m_pEvents = nullptr;

    std::int32_t m_nDawMeterMode = 0;
    std::int32_t m_nDawPanelMode = 0;
    std::uint64_t m_qwDawModeDeadline = 0;  // 0 none
    bool m_bNDawKeyFlag = false;
    // The switch of knobs 0-3 of the four-band EQ last reported to the screen.
    std::array<std::uint8_t, 4> m_Eq4KnobSwitches{};
    std::array<std::uint8_t, 4> m_Eq4KnobReported{};
};

}  // namespace korvane
