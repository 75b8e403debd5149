#pragma once
// The engine's answer to what the console input asks of its other parts: each action goes to the
// part the engine gave it (the selection modes and DAW keys, the automation parts, the section
// keys and the plug-in link), and to the panel map, the MDAC marks and the DAW bridge through the
// input's links. Where a part is not given (an input made alone) its actions do nothing, except
// that a fader move or a switch state goes into the mix values, and the DAW modes and talkback
// into the input's own flags.
//
// The actions and the input are made over each other: the actions first, given the input that
// is made over them next (CConsoleInputParts makes the two for the engine). Neither uses the
// other while it is being made.
//
// Runs on the "MainAss" thread.

#include <functional>

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleInputActions.h"

namespace korvane {

class CAutomationKeys;
class CDawKeys;
class CEngineSections;
class CFaderAutomation;
class CKeyModes;
class CPluginLink;
class CSectionKeys;
class CSelectionModes;
class CSelectionParts;

class CEngineInputActions : public ConsoleInputActions {
public:
    // The parts the actions reach, made after the console input (the engine's parts owner gives
    // its members, which the actions reach only once it has made them all); a null one: never.
    // Parts{} gives none.
    // The selection modes and the DAW keys take the select, navigation, function and DAW keys,
    // the DAW knobs and automatic talkback; the fader part, the automation keys and the key modes
    // the fader values, touch, cut, solo, gang and knob switches with automation and the
    // automation master and select keys; the section keys the EQ and dynamics section keys and
    // the selection-step keys.
    // The automation parts: the fader part, the automation keys and the key modes (the engine's
    // CEngineAutomation, which makes the three together).
    class AutomationParts {
    public:
        virtual CFaderAutomation& Faders() = 0;
        virtual CAutomationKeys& Keys() = 0;
        virtual CKeyModes& KeyModes() = 0;

    protected:
        ~AutomationParts() = default;
    };
    struct Parts {
        CSelectionParts* selection;
        AutomationParts* automation;
        CEngineSections* sections;
    };

    // input: the console input made over these actions, which the actions outlive; it may be
    // made after them. pluginLink: the DAW plug-in link; none: no channel is a plug-in channel.
    CEngineInputActions(CConsoleInput& input, CConsoleInput::Links links, CPluginLink* pluginLink = nullptr,
                        Parts parts = {})
        : m_Input(input), m_Links(std::move(links)), m_pPluginLink(pluginLink), m_Parts(std::move(parts)) {}
    CEngineInputActions(const CEngineInputActions&) = delete;
    CEngineInputActions& operator=(const CEngineInputActions&) = delete;

    void SendDawButton(int channel, int code, int state) override;
    void SendDawValue(int path, int code, std::int16_t level) override;
    void OnDawKnob(const ConsoleMessage& message) override;
    void OnFaderTouch(const ConsoleMessage& message) override;
    void OnSoloButton(const ConsoleMessage& message) override;
    void OnMuteButton(const ConsoleMessage& message) override;
    void OnSelButton(const ConsoleMessage& message) override;
    void On8TSelButton(const ConsoleMessage& message) override;
    void OnLocalSelButton(const ConsoleMessage& message) override;
    void OnGangButton(const ConsoleMessage& message) override;
    void OnFaderStatusButton(const ConsoleMessage& message) override;
    void OnKnobSwitch(int path, int section, int parameter, bool pressed, int forced, int value) override;
    void MovePathValue(int path, int section, int level, int panelType) override;
    bool OnEqSectionKey(int button, bool pressed) override;
    bool OnDynSectionKey(int button, bool pressed) override;
    bool OnSelectionStepKey(int button, bool pressed) override;
    bool OnDawFunctionKey(int button, bool pressed) override;
    bool OnMasterNavKey(int button, bool pressed) override;
    void SetDawMode(int kind, int value) override;
    void SetSelMode(int mode) override;
    void AutoTalkbackOff() override;
    void RefreshMasterLamps() override;
    void OnAutomationRunKey(bool pressed) override;
    void OnAutomationMaster(int button, bool pressed) override;
    void OnAutoMixStep(int button, bool pressed) override;
    void ApplyDawFader(int path, bool on) override;
    bool IsPluginChannel(int path) const override;
    int PluginStripSpan(int path) const override;
    void OnPluginControlRecord(std::span<const std::uint8_t> record) override;
    bool IsDawBucketPath(int path) const override;
    bool KeyModeShowsSelects() const override;
    void SetControlValue(int path, int section, int parameter, int value, bool notify = false) override;
    void SendMdacData() override;
    void RaisePendingUpdate(int update) override;
    void ResetLinksAndGangs() override;
    void SetKnobTouch(int path, int section, int parameter, bool touched) override;
    void SetPluginParameter(int path, int parameter) override;
    void SetKnobMoves(int channel, int control, int value) override;
    void MarkChanged(int changeSet, int path) override;
    void MarkAllChanged(int changeSet) override;
    bool IsCardGroupFitted(int group) const override;
    int ReadAutoTalkbackSetting(std::string_view name) const override;

private:
    std::int16_t& MixValue(int path, int section, int parameter);

    // The input whose flags the actions fall back to.
    CConsoleInput& m_Input;
    CConsoleInput::Links m_Links;
    CSelectionModes* SelectionModes() const;
    CDawKeys* DawKeys() const;
    CFaderAutomation* Faders() const;
    CAutomationKeys* AutomationKeys() const;
    CKeyModes* KeyModes() const;
    CSectionKeys* SectionKeys() const;
    CPluginLink* m_pPluginLink = nullptr;
    Parts m_Parts;
};

}  // namespace korvane
