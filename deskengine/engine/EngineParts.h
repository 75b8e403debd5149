#pragma once
// The one owner of DeskEngine's engine parts. Its constructor makes every part in the order of
// what each is made over (the live mix setup record first, the automation parts last); the
// members are destroyed in the reverse order, so a part never outlives what it uses. The engine
// root makes it in its start sequence, under the engine lock, and keeps it until the engine ends.
//
// Every part and every adapter between them is a member here, and each is given the parts it
// uses by reference in its constructor. Where parts use each other (the timers and the selection
// modes, the MDAC links and the sections, the automation part and its tag reader), the one made
// first is given a reference to the member made after it: it may keep the reference but uses
// none before the constructor has made every part, and no part calls another while being made.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/AutomationControlHost.h"
#include "deskengine/engine/AutomationTagReader.h"
#include "deskengine/engine/ConsoleCommands.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/EngineAutomationHost.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EnginePluginHost.h"
#include "deskengine/engine/EngineScreenLink.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/EngineSelectionLinks.h"
#include "deskengine/engine/EngineSnapshotHost.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/EngineTimerHost.h"
#include "deskengine/engine/EngineTimers.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/GenericReplies.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/links/DawBridgeSocketOutlet.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/links/PreampHuiLink.h"
#include "deskengine/links/PreampLink.h"
#include "deskengine/links/ScreenLink.h"
#include "deskengine/links/StatusLinkHandler.h"

namespace korvane {

class CEngineSends;
class CMixEngineLink;
class StopWait;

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
    CEngineTimers& Timers() { return m_Timers; }
    CMixSetupStore& MixSetupStore() { return m_MixSetupStore; }
    CEngineMdacLink& MdacLink() { return m_MdacLink; }
    CMdacData& MdacData() { return m_MdacData; }
    CPluginLink& PluginLink() { return m_PluginLink; }
    CConsoleInput& ConsoleInput() { return m_ConsoleInput.Input(); }
    CConsoleMessageDecoder& Decoder() { return m_Decoder; }
    CEngineScreenLink& ScreenLinkEngine() { return m_ScreenLinkEngine; }
    CPreampLink& PreampLink() { return m_PreampLink; }
    CPreampHuiLink& PreampHuiLink() { return m_PreampHuiLink; }
    CScreenLink& ScreenLink() { return m_ScreenLink; }
    CEngineSections& Sections() { return m_Sections; }
    CAutomationTagReader& TagReader() { return m_TagReader; }
    CStatusLinkHandler& StatusLink() { return m_StatusLink; }
    CGangStore& GangStore() { return m_GangStore; }
    CSnapshotStore& SnapshotStore() { return m_SnapshotStore; }
    CAutomationControl& AutomationControl() { return m_AutomationControl; }
    CSelectionModes& SelectionModes() { return m_Selection.Modes(); }
    CSelectionEvents& SelectionEvents() { return m_Selection.Events(); }
    CDawKeys& DawKeys() { return m_Selection.DawKeys(); }
    CDawBridgeLink& DawBridgeLink() { return m_DawBridgeLink; }
    CConsoleCommands& Commands() { return m_Commands; }
    CEngineAutomation& Automation() { return m_Automation; }

    // The desk shown again after a mix setup was loaded: the record's tables to DeskScreen.
    void UpdateAfterStoreLoad() { m_SnapshotHost.UpdateAfterStoreLoad(); }
    // Every mix value to MixEngine (the mix reset's share; a load sends them in its update).
    void SendAllMixValues() { m_SnapshotHost.SendAllMixValues(); }
    // An option the automation side sets through a status request (only the low byte of the
    // code counts), traced and handed to the automation part.
    void SetEngineOption(std::int32_t code, std::uint8_t value);

private:
    static std::unique_ptr<MixSetupRecord> MakeMixSetup(const EngineLinks& links);
    CConsoleInput::Links InputLinks();
    CEngineSections::Links SectionLinks();
    CEngineSelectionLinks::Parts SelectionLinkParts();
    CConsoleInput::Links SelectionInputLinks();
    CConsoleCommands::Links CommandLinks();
    CGenericReplies::Links ReplyLinks();

    EngineState& m_State;
    CEngineSends& m_Sends;
    CMixEngineLink& m_MixEngine;
    StopWait& m_Wait;
    Callbacks m_Callbacks;

    // The parts, in the order the constructor makes them: each goes before what it was made over.
    CEngineTimerHost m_TimerHost;
    CEngineTimers m_Timers;
    std::unique_ptr<MixSetupRecord> m_pMixSetup;
    // Waiting background saves are written before the record goes.
    CMixSetupStore m_MixSetupStore;
    CHuiMidiSettings m_HuiMidiSettings;
    // The engine as the MDAC change sets read it; made before them.
    CEngineMdacLink m_MdacLink;
    CMdacData m_MdacData;
    // The engine as the plug-in link sees it; made before the link and freed after it.
    CEnginePluginHost m_PluginHost;
    CPluginLink m_PluginLink;
    // The console input with what it asks of the other parts, made together.
    CConsoleInputParts m_ConsoleInput;
    // What the console sends, decoded and handed to the input.
    CConsoleMessageDecoder m_Decoder;
    // The handlers of what DeskScreen sends, over the engine's own state; the screen link is made over them.
    CEngineScreenLink m_ScreenLinkEngine;
    CPreampLink m_PreampLink;
    CPreampHuiLink m_PreampHuiLink;
    CScreenLink m_ScreenLink;
    CEngineSections m_Sections;
    CAutomationTagReader m_TagReader;
    CStatusLinkHandler m_StatusLink;
    // What the gang store and the automation parts made last use of the engine; made before both.
    CEngineAutomationHost m_AutomationPartsHost;
    CGangStore m_GangStore;
    // The engine as the snapshot store sees it; made before the store and freed after it.
    CEngineSnapshotHost m_SnapshotHost;
    CSnapshotStore m_SnapshotStore;
    // The automation part and what it uses of the engine.
    CAutomationControlHost m_AutomationHost;
    CAutomationControl m_AutomationControl;
    // Everything sent to the DAW bridges, over the DAW bridge socket; made before the parts that send.
    CDawBridgeSocketOutlet m_DawOutlet;
    CEngineSelectionLinks m_SelectionLinks;
    // The selection modes, selection events and DAW keys, made together.
    CSelectionParts m_Selection;
    CDawBridgeLink m_DawBridgeLink;
    // The console's commands message, over the record, the refresh and the selection modes.
    CConsoleCommands m_Commands;
    // The panels' generic-command replies; made after the selection parts they reach.
    CGenericReplies m_GenericReplies;
    // The automation keys, key modes, fader values, path links and gangs; made last.
    CEngineAutomation m_Automation;
};

}  // namespace korvane
