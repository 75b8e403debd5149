/*
 * Builds the engine's parts and wires them to each other over one engine state, one live mix setup
 * record and one set of senders. The constructor's initializer list makes the parts, and small
 * builder functions called from it fill the link structs through which parts reach one another. A
 * builder may call only parts already made; for a later part it takes the address or wraps the
 * call in a lambda that runs later. Console messages go from the decoder to the console input, and
 * DeskScreen's go from the screen link to its engine, with both sides working on the same record.
 */
#include "deskengine/engine/EngineParts.h"

#include <fmt/printf.h>

#include "deskengine/base/EngineLog.h"
#include "deskengine/base/ProcessControl.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineInputActions.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/MixEngineLink.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/engine/StopWait.h"
#include "deskengine/panellink/ConsolePanelMap.h"

namespace korvane {

// Members are made in the order the header declares them, whatever the order of this list, so
// moving a declaration can make a builder call a part that does not exist yet. state.links must be
// filled before this runs: the panel map is dereferenced for the channel count and for the screen
// link engine, and the sends are asked for their sockets. The callbacks are moved into m_Callbacks
// first, so later members must read that member and not the emptied parameter.
CEngineParts::CEngineParts(EngineState& state, CEngineSends& sends, CMixEngineLink& mixEngine, StopWait& wait,
                           Callbacks callbacks)
    : m_State(state),
      m_Sends(sends),
      m_MixEngine(mixEngine),
      m_Wait(wait),
      m_Callbacks(std::move(callbacks)),
      m_TimerHost(m_State, m_MdacLink, m_MdacData, m_ConsoleInput, m_SnapshotStore, m_Selection),
      m_Timers(m_TimerHost),
      m_pMixSetup(MakeMixSetup(m_State.links)),
      m_MixSetupStore(m_pMixSetup.get()),
      m_MdacLink(m_State, *m_pMixSetup, m_HuiMidiSettings, m_ConsoleInput, m_Sections, m_Selection, m_PluginLink,
                 m_Automation),
      m_MdacData(m_State.links.panelMap, m_State.links.toConsole, m_MdacLink, m_State.links.panelMap->GetChannelCount()),
      m_PluginHost(m_State, m_Sends, *m_pMixSetup, m_MdacData, m_ConsoleInput, m_Sections, m_Selection, m_Automation),
      m_PluginLink(&m_PluginHost),
      m_ConsoleInput(InputLinks(), &m_PluginLink, {&m_Selection, &m_Automation, &m_Sections}, m_State.settings.automationLink),
      m_Decoder(m_State.links.fromConsole, &m_ConsoleInput.Input()),
      m_ScreenLinkEngine(m_State, m_Sends, *m_pMixSetup, m_MixSetupStore, m_MdacData, *m_State.links.panelMap,
                         m_ConsoleInput.Input(), m_State.links.timecode, m_Sections, m_Selection, m_SnapshotStore,
                         m_PluginLink, m_DawBridgeLink, m_AutomationControl),
      m_PreampLink(m_Sends.PreampLinkSocket(), m_ScreenLinkEngine),
      m_PreampHuiLink(m_Sends.PreampHuiSocket(), m_ScreenLinkEngine),
      m_ScreenLink(m_Sends.ScreenSocket(), m_ScreenLinkEngine, [&links = m_State.links] { return links.IsConsoleSaturated(); }),
      m_Sections(SectionLinks()),
      m_TagReader(m_State, m_MixEngine, m_Sends.TagSender(), m_ConsoleInput.Input(), m_MdacData, m_GangStore,
                  m_AutomationControl, m_Automation),
      m_StatusLink(
          m_State.links.fileServerLink, [this] { return m_State.settings.automationLink; },
          [this](std::int32_t code, std::uint8_t value) { SetEngineOption(code, value); }),
      m_AutomationPartsHost(m_State, m_ConsoleInput.Input(), m_MdacData, m_Sections, m_Selection, m_AutomationControl),
      m_GangStore(*m_pMixSetup, m_AutomationPartsHost, m_AutomationControl),
      m_SnapshotHost(m_State, m_Sends, *m_pMixSetup, m_MixSetupStore, m_MdacData, m_GangStore, m_PluginLink, m_Selection),
      m_SnapshotStore(m_SnapshotHost),
      m_AutomationHost(m_State, m_Sends, m_TagReader, m_Wait, m_Callbacks.showMessageBox, *m_pMixSetup, m_MixSetupStore,
                       m_MdacData, m_PluginLink, m_ConsoleInput.Input(), m_GangStore, m_Automation),
      m_AutomationControl(m_AutomationHost, m_State.automation),
      m_DawOutlet(m_State.links.dawBridgeSocket),
      m_SelectionLinks(SelectionLinkParts()),
      m_Selection(m_ConsoleInput.Input(), SelectionInputLinks(), m_SelectionLinks, m_Sections, m_DawOutlet),
      // The DAW bridge link reaches the engine through the selection parts' links.
      m_DawBridgeLink(m_State.links.dawBridgeSocket, m_DawOutlet, m_SelectionLinks, ReadDawType()),
      m_Commands(CommandLinks()),
      m_GenericReplies(ReplyLinks()),
      m_Automation({*m_pMixSetup, m_GangStore, m_ConsoleInput.Input(), m_PluginLink, m_Sections, m_Selection,
                    m_State.automation, m_State.desk},
                   m_AutomationPartsHost, m_AutomationControl) {}

// The console input and the sections are destroyed after the selection parts and the automation
// part, yet still hold links to them. Their destructors must therefore not call through those
// links.
CEngineParts::~CEngineParts() = default;

// Static, and given the links as an argument, because it runs while most members are still unmade.
std::unique_ptr<MixSetupRecord> CEngineParts::MakeMixSetup(const EngineLinks& links) {
    std::unique_ptr<MixSetupRecord> mix = MixSetupRecord::CreateNew();
    // The channel count is written before any part sees the record, so all of them start from the
    // same console size: a panel map with 48 channels gives a config word of 48.
    mix->consoleConfigWord = links.panelMap->GetChannelCount();
    return mix;
}

// Runs before the commands, snapshot store and generic replies are made, so only their addresses
// are taken here. The MDAC link already exists, which is why its DAW and engine states can be
// fetched directly.
CConsoleInput::Links CEngineParts::InputLinks() {
    const EngineLinks& links = m_State.links;
    CConsoleInput::Links inputLinks;
    inputLinks.toConsole = links.toConsole;
    inputLinks.panelMap = links.panelMap;
    inputLinks.mixSetup = m_pMixSetup.get();
    inputLinks.mdacData = &m_MdacData;
    inputLinks.dawState = &m_MdacLink.GetDawState();
    inputLinks.mdacState = &m_MdacLink.GetState();
    // Captures the sends by reference rather than this: they belong to the engine root and outlive
    // every part.
    inputLinks.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    inputLinks.toMixEngine = [&sends = m_Sends](const ByteArray& message) { sends.SendMixEngineTag(message); };
    // The DAW banks are the HUI MIDI buckets; a DAW strip's fader switch selects it on the DAW link.
    inputLinks.isDawBucketPath = [this](int path) {
        // The range test comes first so that a negative path never reaches the bucket lookup. A
        // bucket number of kPortCount or higher means the path belongs to no DAW bank.
        return path >= 0 && m_HuiMidiSettings.MapChannelToBucket(path, false) < CHuiMidiSettings::kPortCount;
    };
    inputLinks.applyDawFader = [this](int path, bool on) {
        // Only switching on is passed to the DAW bridge; an off call is dropped here and sends
        // nothing.
        if (on) m_DawBridgeLink.ApplyDawFader(path, true);
    };
    inputLinks.commands = &m_Commands;
    inputLinks.snapshotStore = &m_SnapshotStore;
    inputLinks.genericReplies = &m_GenericReplies;
    return inputLinks;
}

// The status link calls this through the lambda given to it in the constructor.
void CEngineParts::SetEngineOption(std::int32_t code, std::uint8_t value) {
    if (IsConsoleTraceOn()) TraceLine(fmt::sprintf("Engine option %d: %d\n", code & 0xFF, value));
    // The mask drops the upper bytes before the option is set: code 0x0103 sets option 3, and -1
    // becomes 255. The trace applies the same mask, so the log shows the number really used.
    m_AutomationControl.SetStatusOption(static_cast<std::uint8_t>(code & 0xFF), value);
}

// Called late in the constructor, when the selection parts, sections and screen link engine exist,
// so their inner objects can be fetched now instead of through lambdas.
CGenericReplies::Links CEngineParts::ReplyLinks() {
    CGenericReplies::Links links;
    links.input = &m_ConsoleInput.Input();
    links.pluginLink = &m_PluginLink;
    links.toConsole = m_State.links.toConsole;
    links.mixSetup = m_pMixSetup.get();
    links.mdacData = &m_MdacData;
    // The same state object that the console input and the commands get, so a change made by one
    // is seen by the others.
    links.mdacState = &m_MdacLink.GetState();
    links.modes = &m_Selection.Modes();
    links.events = &m_Selection.Events();
    links.dawKeys = &m_Selection.DawKeys();
    links.revLink = &m_Sections.Rev();
    links.bankOptions = &m_State.desk.bankOptions;
    links.eightTrackEnable = &m_State.desk.eightTrackEnable;
    // Points at the screen link engine's own preamps, so panel replies and screen messages work on
    // one set of values.
    links.preamps = &m_ScreenLinkEngine.GetPreamps();
    links.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    links.sendPreampSelect = [this](int unit, int slot) { m_ScreenLinkEngine.SendPreampSelect(unit, slot); };
    links.sendPreampState = [this](int unit, int slot) { m_ScreenLinkEngine.SendPreampState(unit, slot); };
    links.sendPreampLinkRecord = [&sends = m_Sends](int unit, int control, int slot, int value) {
        sends.SendPreampLinkRecord(unit, control, slot, value);
    };
    return links;
}

// A smaller set than InputLinks gives, for the selection parts. It shares the record, DAW state
// and senders with the main console input, but leaves the MDAC data, commands, snapshot store,
// replies and DAW fader functions at their defaults, so code using these links must not count on
// them.
CConsoleInput::Links CEngineParts::SelectionInputLinks() {
    CConsoleInput::Links links;
    links.toConsole = m_State.links.toConsole;
    links.panelMap = m_State.links.panelMap;
    links.mixSetup = m_pMixSetup.get();
    links.dawState = &m_MdacLink.GetDawState();
    links.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    links.toMixEngine = [&sends = m_Sends](const ByteArray& message) { sends.SendMixEngineTag(message); };
    return links;
}

CEngineSelectionLinks::Parts CEngineParts::SelectionLinkParts() {
    // Filled by position, so the order must match the fields of Parts. The selection parts, DAW
    // bridge link and automation part are not made yet; they are only bound here and must not be
    // called until the constructor ends.
    return {m_State,          m_Sends,         m_ConsoleInput.Input(), m_DawOutlet,
            *m_pMixSetup,     m_HuiMidiSettings, m_MdacLink,
            m_MdacData,       m_PluginLink,    m_Timers,
            m_GangStore,      m_Selection,     m_DawBridgeLink,        m_Automation};
}

// The selection modes are reached by lambdas that look them up on each call, so the commands
// always see the current mode.
CConsoleCommands::Links CEngineParts::CommandLinks() {
    CConsoleCommands::Links links;
    links.mixSetup = m_pMixSetup.get();
    links.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    // Goes straight to the MDAC data, whereas the sections set their pending updates through the
    // screen link engine.
    links.setPending = [this](int update) { m_MdacData.SetPending(update); };
    links.talkback = &m_MdacLink.GetState();
    links.sendButtonStates = [this](const ConsoleMessage& message) { m_ConsoleInput.Input().SendButtonStates(message); };
    links.getSelMode = [this] { return m_Selection.Modes().GetSelMode(); };
    links.setSelMode = [this](int mode) { m_Selection.Modes().SetSelMode(mode, false, true); };
    links.markMixChanged = [this] { m_ConsoleInput.Input().MarkMixChanged(); };
    return links;
}

// The sections are made before the selection and automation parts, so nothing here may call those
// two directly while the struct is being filled.
CEngineSections::Links CEngineParts::SectionLinks() {
    CEngineSections::Links links;
    links.mixSetup = m_pMixSetup.get();
    links.panelMap = m_State.links.panelMap;
    links.toConsole = m_State.links.toConsole;
    links.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    // Changes are marked through the screen link engine, which was made before the sections
    // although it holds a reference to them.
    links.markChanged = [this](int changeSet, int strip) { m_ScreenLinkEngine.MarkChanged(changeSet, strip); };
    links.setPendingUpdate = [this](int update) { m_ScreenLinkEngine.SetPendingUpdate(update); };
    // This and the next three are pointers into the engine state, not copies, so a setting changed
    // elsewhere takes effect at the sections' next read.
    links.eightTrackEnable = &m_State.desk.eightTrackEnable;
    links.eqAccel = &m_State.desk.eqAccel;
    links.dynAccel = &m_State.desk.dynAccel;
    links.trimMode = &m_State.automation.trimMode;
    // The selected strip is kept by the console input alone; the sections read and write it there,
    // using path and strip as the same number.
    links.localSelectStrip = [this] { return m_ConsoleInput.Input().LocalSelPath(); };
    links.setLocalSelectStrip = [this](int strip) { m_ConsoleInput.Input().SetLocalSelPath(strip); };
    // The sections and the selection parts are a declared pair (CSelectionParts): the selection
    // parts, made after the sections, are given them; the sections reach the selection parts
    // through these functions only once every part is made.
    links.setF1 = [this](int control, int state) { m_Selection.Modes().SetF1(control, state); };
    links.refreshBypassLamp = [this] { m_Selection.Modes().RefreshBypassLamp(); };
    links.showLinkChain = [this](int strip) { m_Selection.Events().ShowLinkChain(strip); };
    links.selectedStrip = [this] { return m_Selection.Modes().SelectedStrip(); };
    links.setSelectedStrip = [this](std::int32_t strip) { m_Selection.Modes().SetSelectedStrip(strip); };
    links.setSectionStrip = [this](std::int32_t strip) { m_Selection.Modes().SetSectionStrip(strip); };
    // The title is only stored for the main window to collect on its own thread, so the sections
    // never touch the window themselves.
    links.setWindowTitle = [this](const std::string& title) { m_MdacLink.ShowWindowTitle(title); };
    links.eq4FunctionSwitch = [this](int number) { return m_Selection.DawKeys().IsEq4FunctionSwitchOn(number); };
    links.pluginLink = &m_PluginLink;
    // The automation part is the last member made, so this address must not be used before
    // construction is complete.
    links.automation = &m_Automation;
    return links;
}

}  // namespace korvane
