#pragma once
// The engine's answer to what the console input asks of its other parts: each action goes to the
// part the engine joined to it (the selection modes and DAW keys, the automation parts, the
// section keys and the plug-in link), and to the panel map, the MDAC marks and the DAW bridge
// through the input's links. Before a part is joined its actions do nothing, except that a fader
// move or a switch state goes into the mix values, and the DAW modes and talkback into the
// input's own flags.
//
// Runs on the "MainAss" thread.

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleInputActions.h"

namespace korvane {

class CAutomationKeys;
class CDawKeys;
class CFaderAutomation;
class CKeyModes;
class CPluginLink;
class CSectionKeys;
class CSelectionModes;

class CEngineInputActions : public ConsoleInputActions {
public:
    explicit CEngineInputActions(CConsoleInput::Links links) : m_Links(std::move(links)) {}
    CEngineInputActions(const CEngineInputActions&) = delete;
    CEngineInputActions& operator=(const CEngineInputActions&) = delete;

    // The console input whose mix values and flags the actions fall back to.
    void JoinInput(CConsoleInput& input) { m_pInput = &input; }
    // The selection modes and the DAW keys that the select, navigation, function and DAW keys,
    // the DAW knobs and automatic talkback reach.
    void JoinSelection(CSelectionModes* modes, CDawKeys* daw) {
        m_pSelectionModes = modes;
        m_pDawKeys = daw;
    }
    // The fader values, touch, cut, solo, gang and knob switches with automation, the key modes
    // and the automation master and select keys.
    void JoinAutomation(CFaderAutomation* faders, CAutomationKeys* keys, CKeyModes* modes) {
        m_pFaderAutomation = faders;
        m_pAutomationKeys = keys;
        m_pKeyModes = modes;
    }
    // The EQ and dynamics section keys and the selection-step keys.
    void JoinSectionKeys(CSectionKeys* keys) { m_pSectionKeys = keys; }
    // The DAW plug-in link; none: no channel is a plug-in channel.
    void JoinPluginLink(CPluginLink* link) { m_pPluginLink = link; }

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
    void SetKnobTouch(int path, int section, int parameter, bool touched) override;
    void SetPluginParameter(int path, int parameter) override;
    void SetKnobMoves(int channel, int control, int value) override;
    void MarkChanged(int changeSet, int path) override;
    void MarkAllChanged(int changeSet) override;
    bool IsCardGroupFitted(int group) const override;
    int ReadAutoTalkbackSetting(std::string_view name) const override;

private:
    std::int16_t& MixValue(int path, int section, int parameter);

    CConsoleInput::Links m_Links;
    CConsoleInput* m_pInput = nullptr;
    CSelectionModes* m_pSelectionModes = nullptr;
    CDawKeys* m_pDawKeys = nullptr;
    CFaderAutomation* m_pFaderAutomation = nullptr;
    CAutomationKeys* m_pAutomationKeys = nullptr;
    CKeyModes* m_pKeyModes = nullptr;
    CSectionKeys* m_pSectionKeys = nullptr;
    CPluginLink* m_pPluginLink = nullptr;
};

}  // namespace korvane
