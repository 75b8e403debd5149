#pragma once
// What the console input (CConsoleInput) asks of the engine's other parts: the solo, mute,
// select, touch, gang and knob switches with automation, the section, selection-step, DAW and
// navigation keys, the automation master keys, the plug-in link, the DAW bridge, the MDAC marks
// and the settings. The engine's implementation is CEngineInputActions; the console input's
// tests and fuzz target record or check them instead.
//
// Runs on the "MainAss" thread.

#include <cstdint>
#include <span>
#include <string_view>

namespace korvane {

class ConsoleMessage;

class ConsoleInputActions {
public:
    virtual ~ConsoleInputActions() = default;

    // --- switches ---
    virtual void SendDawButton(int channel, int code, int state) = 0;
    // A DAW strip's fader level to the DAW bridge port whose bucket holds the strip.
    virtual void SendDawValue(int path, int code, std::int16_t level) = 0;
    virtual void OnDawKnob(const ConsoleMessage& message) = 0;
    virtual void OnFaderTouch(const ConsoleMessage& message) = 0;
    virtual void OnSoloButton(const ConsoleMessage& message) = 0;
    virtual void OnMuteButton(const ConsoleMessage& message) = 0;
    virtual void OnSelButton(const ConsoleMessage& message) = 0;
    virtual void On8TSelButton(const ConsoleMessage& message) = 0;
    virtual void OnLocalSelButton(const ConsoleMessage& message) = 0;
    virtual void OnGangButton(const ConsoleMessage& message) = 0;
    virtual void OnFaderStatusButton(const ConsoleMessage& message) = 0;
    virtual void OnKnobSwitch(int path, int section, int parameter, bool pressed, int forced, int value) = 0;
    virtual void MovePathValue(int path, int section, int level, int panelType) = 0;

    // --- keys; true: the key was taken ---
    virtual bool OnEqSectionKey(int button, bool pressed) = 0;
    virtual bool OnDynSectionKey(int button, bool pressed) = 0;
    virtual bool OnSelectionStepKey(int button, bool pressed) = 0;
    virtual bool OnDawFunctionKey(int button, bool pressed) = 0;
    virtual bool OnMasterNavKey(int button, bool pressed) = 0;
    virtual void SetDawMode(int kind, int value) = 0;
    virtual void SetSelMode(int mode) = 0;
    virtual void AutoTalkbackOff() = 0;
    virtual void RefreshMasterLamps() = 0;
    virtual void OnAutomationRunKey(bool pressed) = 0;
    virtual void OnAutomationMaster(int button, bool pressed) = 0;
    virtual void OnAutoMixStep(int button, bool pressed) = 0;
    virtual void ApplyDawFader(int path, bool on) = 0;

    // --- plug-in link and strip queries ---
    virtual bool IsPluginChannel(int path) const = 0;
    // The number of strips a plug-in channel's plug-in spans (0 none).
    virtual int PluginStripSpan(int path) const = 0;
    // The panels' init states to the plug-in link.
    virtual void OnPluginControlRecord(std::span<const std::uint8_t> record) = 0;
    // Whether a path lies in one of the DAW bridge's used MIDI buckets.
    virtual bool IsDawBucketPath(int path) const = 0;
    // Automation key mode 1 or 2, or trim mode: the select lamps show gangs or links.
    virtual bool KeyModeShowsSelects() const = 0;
    // One switch state into the path's mix values (and, with automation, to MixEngine).
    // notify: the change is the operator's (touch and record tags around it, the knob switch's
    // own tags); init states and switch reports do not notify.
    virtual void SetControlValue(int path, int section, int parameter, int value, bool notify = false) = 0;
    // The MDAC data of the marked strips goes out.
    virtual void SendMdacData() = 0;
    // One of the MDAC data's pending console updates is raised.
    virtual void RaisePendingUpdate(int update) = 0;
    // Path-link table A and the gang store are reset (each element its own ring, every gang
    // cleared, both suspends off).
    virtual void ResetLinksAndGangs() = 0;
    virtual void SetKnobTouch(int path, int section, int parameter, bool touched) = 0;
    virtual void SetPluginParameter(int path, int parameter) = 0;
    virtual void SetKnobMoves(int channel, int control, int value) = 0;
    virtual void MarkChanged(int changeSet, int path) = 0;
    virtual void MarkAllChanged(int changeSet) = 0;
    // Whether a card serves the group of 8 strips (the panel map's answer).
    virtual bool IsCardGroupFitted(int group) const = 0;
    virtual int ReadAutoTalkbackSetting(std::string_view name) const = 0;
};

}  // namespace korvane
