#include "deskengine/engine/EngineParts.h"

#include <fmt/printf.h>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/EventMessage.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/AutomationControlHost.h"
#include "deskengine/engine/AutomationTagReader.h"
#include "deskengine/engine/ConsoleCommands.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/EngineAutomationHost.h"
#include "deskengine/engine/EngineInputActions.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EnginePluginHost.h"
#include "deskengine/engine/EngineScreenLink.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/EngineSelectionLinks.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/EngineSnapshotHost.h"
#include "deskengine/engine/EngineTimerHost.h"
#include "deskengine/engine/EngineTimers.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/GenericReplies.h"
#include "deskengine/engine/MixEngineLink.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/engine/StopWait.h"
#include "deskengine/base/ProcessControl.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/links/PreampHuiLink.h"
#include "deskengine/links/PreampLink.h"
#include "deskengine/links/ScreenLink.h"
#include "deskengine/links/StatusLinkHandler.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsolePanelMap.h"

namespace korvane {

CEngineParts::CEngineParts(EngineState& state, CEngineSends& sends, CMixEngineLink& mixEngine, StopWait& wait,
                           Callbacks callbacks)
    : m_State(state), m_Sends(sends), m_MixEngine(mixEngine), m_Wait(wait), m_Callbacks(std::move(callbacks)) {
    const EngineLinks& links = m_State.links;
    m_pTimerHost = std::make_unique<CEngineTimerHost>(*this);
    m_pTimers = std::make_unique<CEngineTimers>(*m_pTimerHost);
    m_pMixSetup = MixSetupRecord::CreateNew();
    m_pMixSetup->consoleConfigWord = links.panelMap->GetChannelCount();
    m_pMixSetupStore = std::make_unique<CMixSetupStore>(m_pMixSetup.get());

    m_pHuiMidiSettings = std::make_unique<CHuiMidiSettings>();
    m_pMdacLink = std::make_unique<CEngineMdacLink>(*this, m_Sends);
    m_pMdacData = std::make_unique<CMdacData>(links.panelMap, links.toConsole, *m_pMdacLink, links.panelMap->GetChannelCount());
    // The plug-in link reaches the parts made after it through its host, when the host's
    // messages come; the input's actions and the sections are given it.
    m_pPluginHost = std::make_unique<CEnginePluginHost>(*this, m_Sends);
    m_pPluginLink = std::make_unique<CPluginLink>(m_pPluginHost.get());
    CConsoleInput::Links inputLinks;
    inputLinks.toConsole = links.toConsole;
    inputLinks.panelMap = links.panelMap;
    inputLinks.mixSetup = m_pMixSetup.get();
    inputLinks.mdacData = m_pMdacData.get();
    inputLinks.dawState = &m_pMdacLink->GetDawState();
    inputLinks.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    inputLinks.toMixEngine = [&sends = m_Sends](const ByteArray& message) { sends.SendMixEngineTag(message); };
    // The DAW banks are the HUI MIDI buckets; a DAW strip's fader switch selects it on the DAW link.
    inputLinks.isDawBucketPath = [this](int path) {
        return path >= 0 && m_pHuiMidiSettings->MapChannelToBucket(path, false) < CHuiMidiSettings::kPortCount;
    };
    inputLinks.applyDawFader = [this](int path, bool on) {
        if (m_pDawBridgeLink != nullptr && on) m_pDawBridgeLink->ApplyDawFader(path, true);
    };
    // The parts the console input's actions reach are made after it: found when an action comes.
    CEngineInputActions::Parts actionParts;
    actionParts.selectionModes = [this] { return GetSelectionModes(); };
    actionParts.dawKeys = [this] { return GetDawKeys(); };
    actionParts.faders = [this] { return m_pAutomation ? &m_pAutomation->Faders() : nullptr; };
    actionParts.automationKeys = [this] { return m_pAutomation ? &m_pAutomation->Keys() : nullptr; };
    actionParts.keyModes = [this] { return m_pAutomation ? &m_pAutomation->KeyModes() : nullptr; };
    actionParts.sectionKeys = [this] { return m_pSections ? &m_pSections->Keys() : nullptr; };
    inputLinks.commands = [this] { return m_pCommands.get(); };
    inputLinks.snapshotStore = [this] { return m_pSnapshotStore.get(); };
    inputLinks.genericReplies = [this] { return m_pGenericReplies.get(); };
    m_pConsoleInput = std::make_unique<CConsoleInputParts>(std::move(inputLinks), m_pPluginLink.get(), std::move(actionParts));
    ConsoleInput().SetAutomationLink(m_State.settings.automationLink);
    m_pDecoder = std::make_unique<CConsoleMessageDecoder>(links.fromConsole, &ConsoleInput());
    m_pScreenLinkEngine = std::make_unique<CEngineScreenLink>(*this, m_Sends, *m_pMixSetup, *m_pMixSetupStore,
                                                              *m_pMdacData, *links.panelMap, ConsoleInput(), links.timecode);
    m_pPreampLink = std::make_unique<CPreampLink>(m_Sends.PreampLinkSocket(), *m_pScreenLinkEngine);
    m_pPreampHuiLink = std::make_unique<CPreampHuiLink>(m_Sends.PreampHuiSocket(), *m_pScreenLinkEngine);
    m_pScreenLink = std::make_unique<CScreenLink>(m_Sends.ScreenSocket(), *m_pScreenLinkEngine,
                                                  [this] { return IsConsoleSaturated(); });
    MakeSections();
    m_pTagReader = std::make_unique<CAutomationTagReader>(*this, m_MixEngine, m_Sends.TagSender());
    m_pTagReader->Reset();
    m_pStatusLink = std::make_unique<CStatusLinkHandler>(
        links.fileServerLink, [this] { return m_State.settings.automationLink; },
        [this](std::int32_t code, std::uint8_t value) { SetEngineOption(code, value); });
    m_pAutomationPartsHost = std::make_unique<CEngineAutomationHost>(*this, m_Sends);
    m_pGangStore = std::make_unique<CGangStore>(m_pMixSetup.get(), m_pAutomationPartsHost.get());
    m_pSnapshotHost = std::make_unique<CEngineSnapshotHost>(*this, m_Sends);
    m_pSnapshotStore = std::make_unique<CSnapshotStore>(*m_pSnapshotHost);
    m_pAutomationHost = std::make_unique<CAutomationControlHost>(*this, m_Sends, *m_pTagReader);
    m_pAutomationControl = std::make_unique<CAutomationControl>(*m_pAutomationHost, m_State.automation);
    MakeSelectionParts();
    MakeCommands();
    MakeGenericReplies();
    MakeAutomationParts();
}

CEngineParts::~CEngineParts() = default;

CConsoleInput& CEngineParts::ConsoleInput() { return m_pConsoleInput->Input(); }

CConsoleInput* CEngineParts::GetConsoleInput() const { return m_pConsoleInput ? &m_pConsoleInput->Input() : nullptr; }

CSelectionModes* CEngineParts::GetSelectionModes() const { return m_pSelection ? &m_pSelection->Modes() : nullptr; }

CSelectionEvents* CEngineParts::GetSelectionEvents() const { return m_pSelection ? &m_pSelection->Events() : nullptr; }

CDawKeys* CEngineParts::GetDawKeys() const { return m_pSelection ? &m_pSelection->DawKeys() : nullptr; }

void CEngineParts::Pause(std::uint32_t milliseconds) { m_Wait.SleepFor(milliseconds); }

bool CEngineParts::IsConsoleSaturated() const { return m_State.links.IsConsoleSaturated(); }

void CEngineParts::ShowMessageBox(std::string_view text) {
    if (m_Callbacks.showMessageBox) m_Callbacks.showMessageBox(text);
}

void CEngineParts::SetEngineOption(std::int32_t code, std::uint8_t value) {
    if (IsConsoleTraceOn()) TraceLine(fmt::sprintf("Engine option %d: %d\n", code & 0xFF, value));
    if (m_pAutomationControl) m_pAutomationControl->SetStatusOption(static_cast<std::uint8_t>(code & 0xFF), value);
}

void CEngineParts::MakeGenericReplies() {
    CGenericReplies::Links links;
    links.input = &ConsoleInput();
    links.pluginLink = m_pPluginLink.get();
    links.toConsole = m_State.links.toConsole;
    links.mixSetup = m_pMixSetup.get();
    links.mdacData = m_pMdacData.get();
    links.mdacState = &m_pMdacLink->GetState();
    links.modes = GetSelectionModes();
    links.events = GetSelectionEvents();
    links.dawKeys = GetDawKeys();
    links.revLink = m_pSections ? &m_pSections->Rev() : nullptr;
    links.bankOptions = &m_State.desk.bankOptions;
    links.eightTrackEnable = &m_State.desk.eightTrackEnable;
    links.preamps = &m_pScreenLinkEngine->GetPreamps();
    links.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    links.sendPreampSelect = [this](int unit, int slot) { m_pScreenLinkEngine->SendPreampSelect(unit, slot); };
    links.sendPreampState = [this](int unit, int slot) { m_pScreenLinkEngine->SendPreampState(unit, slot); };
    links.sendPreampLinkRecord = [&sends = m_Sends](int unit, int control, int slot, int value) {
        sends.SendPreampLinkRecord(unit, control, slot, value);
    };
    m_pGenericReplies = std::make_unique<CGenericReplies>(std::move(links));
}

void CEngineParts::MakeAutomationParts() {
    m_pAutomation = std::make_unique<CEngineAutomation>(*this, *m_pAutomationPartsHost);
}

void CEngineParts::MakeSelectionParts() {
    CConsoleInput& input = ConsoleInput();
    CConsoleInput::Links links;
    links.toConsole = m_State.links.toConsole;
    links.panelMap = m_State.links.panelMap;
    links.mixSetup = m_pMixSetup.get();
    links.dawState = &m_pMdacLink->GetDawState();
    links.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    links.toMixEngine = [&sends = m_Sends](const ByteArray& message) { sends.SendMixEngineTag(message); };
    m_pSelectionLinks = std::make_unique<CEngineSelectionLinks>(*this, m_Sends, input, m_State.links.dawBridgeSocket);
    m_pSelection = std::make_unique<CSelectionParts>(input, links, *m_pSelectionLinks);
    // The DAW bridge link reaches the engine through the same parts.
    m_pDawBridgeLink = std::make_unique<CDawBridgeLink>(m_State.links.dawBridgeSocket, *m_pSelectionLinks, ReadDawType());
}

void CEngineParts::MakeCommands() {
    CConsoleCommands::Links links;
    links.mixSetup = m_pMixSetup.get();
    links.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    links.setPending = [this](int update) { m_pMdacData->SetPending(update); };
    links.talkback = &m_pMdacLink->GetState();
    links.sendButtonStates = [this](const ConsoleMessage& message) { ConsoleInput().SendButtonStates(message); };
    links.getSelMode = [this] { return GetSelectionModes()->GetSelMode(); };
    links.setSelMode = [this](int mode) { GetSelectionModes()->SetSelMode(mode, false, true); };
    links.markMixChanged = [this] { ConsoleInput().MarkMixChanged(); };
    m_pCommands = std::make_unique<CConsoleCommands>(std::move(links));
}

void CEngineParts::MakeSections() {
    CEngineSections::Links links;
    links.mixSetup = m_pMixSetup.get();
    links.panelMap = m_State.links.panelMap;
    links.toConsole = m_State.links.toConsole;
    links.toScreen = [&sends = m_Sends](std::span<const std::uint8_t> bytes) { sends.SendToScreen(bytes); };
    links.markChanged = [this](int changeSet, int strip) { m_pScreenLinkEngine->MarkChanged(changeSet, strip); };
    links.setPendingUpdate = [this](int update) { m_pScreenLinkEngine->SetPendingUpdate(update); };
    links.eightTrackEnable = &m_State.desk.eightTrackEnable;
    links.eqAccel = &m_State.desk.eqAccel;
    links.dynAccel = &m_State.desk.dynAccel;
    links.trimMode = &m_State.automation.trimMode;
    links.localSelectStrip = [this] { return ConsoleInput().LocalSelPath(); };
    links.setLocalSelectStrip = [this](int strip) { ConsoleInput().SetLocalSelPath(strip); };
    // The selection parts are made after the sections: each call finds them when it comes.
    links.setF1 = [this](int control, int state) {
        if (GetSelectionModes() == nullptr) return false;
        GetSelectionModes()->SetF1(control, state);
        return true;
    };
    links.refreshBypassLamp = [this] {
        if (GetSelectionModes() == nullptr) return false;
        GetSelectionModes()->RefreshBypassLamp();
        return true;
    };
    links.showLinkChain = [this](int strip) {
        if (GetSelectionEvents() == nullptr) return false;
        GetSelectionEvents()->ShowLinkChain(strip);
        return true;
    };
    links.selectedStrip = [this] { return GetSelectionModes() != nullptr ? GetSelectionModes()->SelectedStrip() : -1; };
    links.setSelectedStrip = [this](std::int32_t strip) {
        if (GetSelectionModes() != nullptr) GetSelectionModes()->SetSelectedStrip(strip);
    };
    links.setSectionStrip = [this](std::int32_t strip) {
        if (GetSelectionModes() != nullptr) GetSelectionModes()->SetSectionStrip(strip);
    };
    links.setWindowTitle = [this](const std::string& title) {
        if (m_pMdacLink != nullptr) m_pMdacLink->ShowWindowTitle(title);
    };
    links.eq4FunctionSwitch = [this](int number) {
        return GetDawKeys() != nullptr && GetDawKeys()->IsEq4FunctionSwitchOn(number);
    };
    links.pluginLink = m_pPluginLink.get();
    links.automation = [this] { return m_pAutomation.get(); };
    m_pSections = std::make_unique<CEngineSections>(std::move(links));
}

void CEngineParts::UpdateAfterStoreLoad() {
    if (IsConsoleTraceOn()) TraceLine("            ***    UpdateAfterStoreLoad    ***            ");
    const MixSetupRecord& mix = *m_pMixSetup;
    const auto send = [this](std::uint8_t type, std::initializer_list<std::span<const std::uint8_t>> parts) {
        std::vector<std::uint8_t> bytes{type};
        for (auto part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
        m_Sends.SendToScreen(bytes);
    };
    const auto raw = [](const auto& table) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(table.data()), sizeof(table));
    };
    // Little-endian tables in memory are their image bytes on this machine.
    std::vector<std::uint8_t> routing;
    for (const auto& entry : mix.routing) routing.insert(routing.end(), entry.begin(), entry.end());
    send(6, {routing});
    std::vector<std::uint8_t> eq;
    for (const auto& strip : mix.eqValues)
        for (std::int16_t v : strip) {
            eq.push_back(static_cast<std::uint8_t>(v));
            eq.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    send(11, {eq, raw(mix.eqFlags)});
    std::vector<std::uint8_t> dyn;
    for (const auto& strip : mix.dynValues)
        for (std::int16_t v : strip) {
            dyn.push_back(static_cast<std::uint8_t>(v));
            dyn.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    send(18, {dyn, raw(mix.dynFlagsA), raw(mix.dynFlagsB)});
    m_Sends.SendToScreen(mix.monitorMessage15);
    m_Sends.SendToScreen(mix.monitorMessage16);
    send(1, {mix.commandsBlock.bytes});
    if (m_State.settings.automationLink) {
        const std::uint8_t groups[] = {mix.eightTrackGroupsEnable, mix.eightTrackGroupsSuspend};
        m_Sends.SendToScreen(EventMessage::withBytes(40, groups).encode().span());
    }
    if (GetSelectionEvents()) GetSelectionEvents()->UpdateAfterStoreLoad();
}

void CEngineParts::SendToPanel(int panelId, int panelType, int command, std::span<const std::uint8_t> data) {
    if (m_State.links.toConsole == nullptr) return;
    try {
        SendGenericCommand(*m_State.links.toConsole, static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(panelType),
                           static_cast<std::uint8_t>(command), data);
    } catch (const CGenericCommunicationsDeviceError&) {
        // A console link that refuses a write leaves the rest of the reset as it is.
    }
}


}  // namespace korvane
