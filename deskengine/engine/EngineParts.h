#pragma once
// The one owner of DeskEngine's engine parts. Its constructor makes every part in the order of
// what each is made over (the live mix setup record first, the automation parts last); the
// members are destroyed in the reverse order, so a part never outlives what it uses. The engine
// root makes it in its start sequence, under the engine lock, and keeps it until the engine ends.
//
// A part finds what was made before it by reference. Where a part reaches one made after it (the
// selection parts, the sections, the automation parts), its adapter asks the owner, whose getter
// is null until that part is made.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "deskengine/engine/EngineState.h"

namespace korvane {

class CAutomationControl;
class CAutomationControlHost;
class CAutomationTagReader;
class CConsoleCommands;
class CConsoleInput;
class CConsoleInputParts;
class CConsoleMessageDecoder;
class CDawBridgeLink;
class CDawKeys;
class CEngineAutomation;
class CEngineAutomationHost;
class CEngineMdacLink;
class CEnginePluginHost;
class CEngineScreenLink;
class CEngineSections;
class CEngineSelectionLinks;
class CEngineSends;
class CEngineSnapshotHost;
class CEngineTimerHost;
class CEngineTimers;
class CGangStore;
class CGenericReplies;
class CHuiMidiSettings;
class CMdacData;
class CMixEngineLink;
class CMixSetupStore;
class CPluginLink;
class CPreampHuiLink;
class CPreampLink;
class CScreenLink;
class CSelectionEvents;
class CSelectionModes;
class CSelectionParts;
class CSnapshotStore;
class CStatusLinkHandler;
class StopWait;
struct MixSetupRecord;

class CEngineParts {
public:
    // What the parts ask of the engine around them.
    struct Callbacks {
        // A message box for the front panel's thread to show; the engine never waits for it.
        std::function<void(std::string_view)> showMessageBox;
    };

    // state, sends, the MixEngine link and the wait outlive the parts.
    CEngineParts(EngineState& state, CEngineSends& sends, CMixEngineLink& mixEngine, StopWait& wait,
                 Callbacks callbacks);
    ~CEngineParts();
    CEngineParts(const CEngineParts&) = delete;
    CEngineParts& operator=(const CEngineParts&) = delete;

    EngineState& State() { return m_State; }
    const EngineState& State() const { return m_State; }

    MixSetupRecord& MixSetup() { return *m_pMixSetup; }
    CEngineTimers& Timers() { return *m_pTimers; }
    CMixSetupStore& MixSetupStore() { return *m_pMixSetupStore; }
    CHuiMidiSettings& HuiMidiSettings() { return *m_pHuiMidiSettings; }
    CConsoleMessageDecoder& Decoder() { return *m_pDecoder; }
    CConsoleInput& ConsoleInput();
    CEngineScreenLink& ScreenLinkEngine() { return *m_pScreenLinkEngine; }
    CPreampLink& PreampLink() { return *m_pPreampLink; }
    CPreampHuiLink& PreampHuiLink() { return *m_pPreampHuiLink; }
    CScreenLink& ScreenLink() { return *m_pScreenLink; }
    CAutomationTagReader& TagReader() { return *m_pTagReader; }
    CStatusLinkHandler& StatusLink() { return *m_pStatusLink; }
    CAutomationControl& AutomationControl() { return *m_pAutomationControl; }
    CDawBridgeLink& DawBridgeLink() { return *m_pDawBridgeLink; }
    CConsoleCommands& Commands() { return *m_pCommands; }

    // Each null until the constructor has made it: the parts made before it reach it through these.
    CEngineTimers* GetTimers() const { return m_pTimers.get(); }
    CMixSetupStore* GetMixSetupStore() const { return m_pMixSetupStore.get(); }
    CHuiMidiSettings* GetHuiMidiSettings() const { return m_pHuiMidiSettings.get(); }
    CEngineMdacLink* GetMdacLink() const { return m_pMdacLink.get(); }
    CMdacData* GetMdacData() const { return m_pMdacData.get(); }
    CConsoleMessageDecoder* GetDecoder() const { return m_pDecoder.get(); }
    CConsoleInput* GetConsoleInput() const;
    CEngineScreenLink* GetScreenLinkEngine() const { return m_pScreenLinkEngine.get(); }
    CEngineSections* GetSections() const { return m_pSections.get(); }
    CAutomationTagReader* GetTagReader() const { return m_pTagReader.get(); }
    CPluginLink* GetPluginLink() const { return m_pPluginLink.get(); }
    CGangStore* GetGangStore() const { return m_pGangStore.get(); }
    CSnapshotStore* GetSnapshotStore() const { return m_pSnapshotStore.get(); }
    CAutomationControl* GetAutomationControl() const { return m_pAutomationControl.get(); }
    CSelectionModes* GetSelectionModes() const;
    CSelectionEvents* GetSelectionEvents() const;
    CDawKeys* GetDawKeys() const;
    CDawBridgeLink* GetDawBridgeLink() const { return m_pDawBridgeLink.get(); }
    CEngineAutomation* GetAutomation() const { return m_pAutomation.get(); }

    // A generic command to a panel; nothing without a console link, and a refused write is dropped.
    void SendToPanel(int panelId, int panelType, int command, std::span<const std::uint8_t> data);
    // The desk shown again after a mix setup was loaded: the record's tables to DeskScreen.
    void UpdateAfterStoreLoad();
    // Holds the loop (a wait on the suite clock that the engine's stop cuts short).
    void Pause(std::uint32_t milliseconds);
    bool IsConsoleSaturated() const;
    // Queued for the front panel's thread, which shows it.
    void ShowMessageBox(std::string_view text);
    // An option the automation side sets through a status request (only the low byte of the
    // code counts), traced and handed to the automation part.
    void SetEngineOption(std::int32_t code, std::uint8_t value);

private:
    void MakeSections();
    void MakeSelectionParts();
    void MakeCommands();
    void MakeGenericReplies();
    void MakeAutomationParts();

    EngineState& m_State;
    CEngineSends& m_Sends;
    CMixEngineLink& m_MixEngine;
    StopWait& m_Wait;
    Callbacks m_Callbacks;

    // The parts, in the order the constructor makes them: each goes before what it was made over.
    std::unique_ptr<CEngineTimerHost> m_pTimerHost;
    std::unique_ptr<CEngineTimers> m_pTimers;
    std::unique_ptr<MixSetupRecord> m_pMixSetup;
    // Waiting background saves are written before the record goes.
    std::unique_ptr<CMixSetupStore> m_pMixSetupStore;
    std::unique_ptr<CHuiMidiSettings> m_pHuiMidiSettings;
    // The engine as the MDAC change sets read it; made before them.
    std::unique_ptr<CEngineMdacLink> m_pMdacLink;
    std::unique_ptr<CMdacData> m_pMdacData;
    // The engine as the plug-in link sees it; made before the link and freed after it.
    std::unique_ptr<CEnginePluginHost> m_pPluginHost;
    std::unique_ptr<CPluginLink> m_pPluginLink;
    // The console input with what it asks of the other parts, made together.
    std::unique_ptr<CConsoleInputParts> m_pConsoleInput;
    // What the console sends, decoded and handed to the input.
    std::unique_ptr<CConsoleMessageDecoder> m_pDecoder;
    // The handlers of what DeskScreen sends, over the engine's own state; the screen link is made over them.
    std::unique_ptr<CEngineScreenLink> m_pScreenLinkEngine;
    std::unique_ptr<CPreampLink> m_pPreampLink;
    std::unique_ptr<CPreampHuiLink> m_pPreampHuiLink;
    std::unique_ptr<CScreenLink> m_pScreenLink;
    std::unique_ptr<CEngineSections> m_pSections;
    std::unique_ptr<CAutomationTagReader> m_pTagReader;
    std::unique_ptr<CStatusLinkHandler> m_pStatusLink;
    // What the gang store and the automation parts made last use of the engine; made before both.
    std::unique_ptr<CEngineAutomationHost> m_pAutomationPartsHost;
    std::unique_ptr<CGangStore> m_pGangStore;
    // The engine as the snapshot store sees it; made before the store and freed after it.
    std::unique_ptr<CEngineSnapshotHost> m_pSnapshotHost;
    std::unique_ptr<CSnapshotStore> m_pSnapshotStore;
    // The automation part and what it uses of the engine.
    std::unique_ptr<CAutomationControlHost> m_pAutomationHost;
    std::unique_ptr<CAutomationControl> m_pAutomationControl;
    std::unique_ptr<CEngineSelectionLinks> m_pSelectionLinks;
    // The selection modes, selection events and DAW keys, made together.
    std::unique_ptr<CSelectionParts> m_pSelection;
    std::unique_ptr<CDawBridgeLink> m_pDawBridgeLink;
    // The console's commands message, over the record, the refresh and the selection modes.
    std::unique_ptr<CConsoleCommands> m_pCommands;
    // The panels' generic-command replies; made after the selection parts they reach.
    std::unique_ptr<CGenericReplies> m_pGenericReplies;
    // The automation keys, key modes, fader values, path links and gangs; made last.
    std::unique_ptr<CEngineAutomation> m_pAutomation;
};

}  // namespace korvane
