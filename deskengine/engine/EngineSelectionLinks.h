#pragma once
// The engine's parts as the selection modes, selection events and DAW keys use them: the marks,
// master flags and fader data go to the engine's MDAC change sets (the master and section lamp
// sets fill the monitor buffers the refresh sends), the window title goes through the MDAC link's hand-off and
// front-panel updates are posted to the main window; whether the DAW bridges are reachable is the
// DAW bridge outlet's, which the DAW keys and the DAW bridge link send through themselves. The DAW
// bucket map is the engine's HUI MIDI port table and the DAW view is the DAW bridge link's; the
// same object is the DAW bridge link's way into the engine. The plug-in queries and the keys the
// plug-in takes are the DAW plug-in link's.
//
// Runs on the "MainAss" thread.

#include "deskengine/engine/SelectionLinks.h"
#include "deskengine/links/DawBridgeEngine.h"

namespace korvane {

class CConsoleInput;
class CDawBridgeLink;
class CEngineAutomation;
class CEngineMdacLink;
class CEngineSends;
class CEngineTimers;
class CGangStore;
class CHuiMidiSettings;
class CMdacData;
class CPluginLink;
class DawBridgeOutlet;
class CSelectionParts;
struct EngineState;
struct MixSetupRecord;

class CEngineSelectionLinks : public SelectionLinks, public DawBridgeEngine {
public:
    // What the links reach. The selection parts, the DAW bridge link and the automation parts
    // are made over these links, after them: the links reach none of them before the parts
    // owner has made them all.
    struct Parts {
        EngineState& engine;
        CEngineSends& sends;
        CConsoleInput& input;
        const DawBridgeOutlet& dawOutlet;
        MixSetupRecord& mixSetup;
        CHuiMidiSettings& huiMidi;
        CEngineMdacLink& mdacLink;
        CMdacData& mdacData;
        CPluginLink& pluginLink;
        CEngineTimers& timers;
        CGangStore& gangs;
        CSelectionParts& selection;
        CDawBridgeLink& dawBridge;
        CEngineAutomation& automation;
    };

    explicit CEngineSelectionLinks(Parts parts);

    void MarkChanged(int changeSet, int strip) override;
    void MarkBankChanged(int changeSet, int bank) override;
    void MarkAllChanged(int changeSet) override;
    // Flags 0 and 2 first copy the master and section lamp sets into monitor buffers 1 and 2.
    void RaiseMasterFlag(int flag) override;
    void DataMdac(int bank) override;
    void RefreshEverything() override;

    DawBridgeView GetDawBridgeView() const override;
    void RestartBridge() override;
    void ApplyDawFader(int offset, bool hui) override;
    void SetDawViewStart(int strip) override;
    int DawBucketGroup(int bucket, bool alternate) const override;
    void ReadHuiMidiChannels(bool flag) override;

    bool IsPluginChannel(int strip) const override;
    bool PluginTakesDawButton(int unit, int button, int state) override;
    void PluginSetActiveSection(int section, int previous) override;
    bool PluginTakesKnob(int strip, int knob, int value, int count) override;
    void PluginSyncSection(std::span<const std::uint8_t> before) override;
    int PluginOptionBit() const override;
    int PluginSectionMode() const override;

    void SetWindowTitle(const std::string& title) override;
    void PostFrontPanelUpdate(int code, int value) override;
    int AutomationType() const override;
    bool IsKnobAccelerated(int mode) const override;
    bool ShowsPluginChannel() const override;
    bool IsDirectFaderMdac() const override;
    bool IsRoutingQueryPending() const override;
    SelectionAutomationParts AutomationParts() const override;
    void LeaveLinksMode(int section) override;
    void SetAutoMode(std::uint8_t on) override;
    std::optional<bool> TrimSelection(int path, int section) const override;

    // --- the DAW bridge link's view (MarkChanged and MarkBankChanged above serve it too)
    DawState& GetDawState() override;
    CHuiMidiSettings& GetHuiMidiSettings() override;
    int SurfaceMode() const override;
    bool IsDawMode() const override;
    bool IsNDawMode() const override;
    bool IsDawModeSwitchOn() const override;
    int DawFaderBase() const override;
    int SelectionMode() const override;
    bool IsDawFader(int path) const override;
    bool IsDawChannel(int path) const override;
    std::uint32_t MsSinceConsoleFaderMove(int channel) const override;
    void SetMasterBit(int control, int state) override;
    bool OnHuiAutoTB(std::uint8_t code, std::uint8_t value) override;
    bool OnHuiSpecialKey(std::uint8_t code, std::uint8_t value) override;
    void SendDawButton(int channel, int button, int state) override;
    void SendDawAllButton(int code, int state) override;
    void SendToScreen(std::span<const std::uint8_t> bytes) override;
    void SendToConsole(std::span<const std::uint8_t> message) override;
    int TitleMirrorId() const override;
    bool IsConsoleTraceOn() const override;
    void Trace(std::string_view text) override;
    void LogMessage(std::string_view text) override;

private:
    void FillMonitorBuffer(int flag);

    EngineState& m_Engine;
    CEngineSends& m_Sends;
    CConsoleInput& m_Input;
    const DawBridgeOutlet& m_DawOutlet;
    MixSetupRecord& m_MixSetup;
    CHuiMidiSettings& m_HuiMidi;
    CEngineMdacLink& m_MdacLink;
    CMdacData& m_MdacData;
    CPluginLink& m_PluginLink;
    CEngineTimers& m_Timers;
    CGangStore& m_Gangs;
    CSelectionParts& m_Selection;
    CDawBridgeLink& m_DawBridge;
    CEngineAutomation& m_Automation;
};

}  // namespace korvane
