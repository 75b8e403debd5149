#include "deskengine/engine/MainAss.h"

#include "deskengine/base/EngineCodes.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/EngineSnapshotHost.h"
#include "deskengine/engine/GenericReplies.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/printf.h>

#include "common/wire/ByteArray.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "common/names/FolderNames.h"
#include "common/names/IoNames.h"
#include "common/wire/KorvaneSocketAdaptor.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/base/LogNewThread.h"
#include "common/wire/PanelListMessage.h"
#include "common/names/ProcessNames.h"
#include "common/names/RegistryNames.h"
#include "common/registry/ServerSettings.h"
#include "common/devices/SharedOcclink.h"
#include "common/wire/SocketComms.h"
#include "common/wire/StoreMessage.h"
#include "common/names/WindowMessageNames.h"
#include "deskengine/base/AssignDlgUpdate.h"
#include "deskengine/engine/AutomationTagReader.h"
#include "deskengine/links/AutomationTagSender.h"
#include "deskengine/base/CompanionPrograms.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/engine/ConsoleCommands.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineInputActions.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineSelectionLinks.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsoleMuxer.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/engine/EngineHostRecords.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/base/EngineLog.h"
#include "common/devices/SharedLinkAdaptor.h"
#include "common/names/IoNames.h"
#include "deskengine/engine/EngineRoot.h"
#include "deskengine/engine/EngineScreenLink.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/base/FormatBits.h"
#include "deskengine/base/ProcessControl.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/engine/EnginePluginHost.h"
#include "kcinterface/Com.h"
#include "deskengine/links/PreampHuiLink.h"
#include "deskengine/links/PreampLink.h"
#include "deskengine/base/ProcessObjects.h"
#include "deskengine/links/ScreenLink.h"
#include "deskengine/panellink/SerialLinkTable.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/links/StatusLinkHandler.h"
#include "deskengine/base/Stopwatch.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "platform/net/TcpServer.h"
#include "platform/system/Clock.h"
#include "platform/system/CrashHandler.h"
#include "platform/bus/MessageBus.h"
#include "platform/process/Thread.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

namespace {

bool SendRecord(CSocketComms* socket, int a, int b, int c, int d) {
    if (socket == nullptr) return false;
    const std::array<std::uint8_t, 4> record{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                             static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
    return socket->Send(record);
}

using platform::Clock;

// HKCU under SuiteRegistryKey: 1 switches automation on where the older program is installed.
constexpr std::string_view kAutomationTypeValueName = "AutomationType";
using Error = CGenericCommunicationsDeviceError;

constexpr std::uint32_t kListenPauseMs = 100;
constexpr std::uint32_t kStartPauseMs = 1000;
constexpr std::uint32_t kAttachPauseMs = 1000;
constexpr std::uint32_t kQueueStartPauseMs = 250;
constexpr std::uint32_t kMixEnginePauseMs = 500;
constexpr std::uint32_t kMixEngineRetryPauseMs = 1000;
constexpr std::uint32_t kBootloadPauseMs = 100;
constexpr std::uint32_t kWindowPollMs = 100;
// The front-panel update that tells the panel the engine has started (link timing shown).
constexpr std::int32_t kStartedUpdate = 1045;


}  // namespace

// --- the engine timers' view of the engine -----------------------------------------------------

class CMainAss::TimerHost : public CEngineTimers::Host {
public:
    explicit TimerHost(CMainAss& engine) : m_Engine(engine) {}

    bool IsBootloading() const override { return m_Engine.m_bBootloading.load(); }
    bool IsPanelPresent(int panelId, int panelType) const override {
        return m_Engine.m_pPanelMap != nullptr && panelId >= 0 && panelId < 12 &&
               m_Engine.m_pPanelMap->IsPanelPresent(panelId, panelType);
    }
    bool IsSnapshotStoreIdle() const override { return m_Engine.IsSnapshotStoreIdle(); }
    void MarkBankChanged(int changeSet, int bank) override {
        if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkBankChanged(changeSet, bank);
    }
    void SendDeskMode() override {
        if (CConsoleInput* input = m_Engine.GetConsoleInput()) input->SendDeskMode();
    }
    void SendToConsole(std::span<const std::uint8_t> message) override {
        if (m_Engine.m_pToConsole == nullptr) return;
        std::vector<std::uint8_t> copy(message.begin(), message.end());
        try {
            SendMessage(*m_Engine.m_pToConsole, copy.data(), static_cast<int>(copy.size()));
        } catch (const CGenericCommunicationsDeviceError&) {
            // A console link that refuses a poll is polled again at the next turn.
        }
    }
    std::uint8_t RoutingHardwareReplies(int bank) const override {
        const CSelectionModes* modes = m_Engine.GetSelectionModes();
        return modes != nullptr ? modes->m_RoutingReported[static_cast<std::size_t>(bank)] : 0xFF;
    }
    std::uint8_t OptionsPresent(int bank) const override {
        return m_Engine.GetMdacLink() != nullptr ? m_Engine.GetMdacLink()->GetState().optionsPresent[static_cast<std::size_t>(bank)]
                                                 : 0xFF;
    }
    void SetOptionsRequest(int bank, std::uint8_t bits) override {
        if (m_Engine.GetMdacLink() != nullptr) m_Engine.GetMdacLink()->GetState().optionsRequest[static_cast<std::size_t>(bank)] = bits;
    }

private:
    CMainAss& m_Engine;
};

// --- the automation part's view of the engine -------------------------------------------------

class CMainAss::AutomationHost : public CAutomationControl::Host {
public:
    explicit AutomationHost(CMainAss& engine) : m_Engine(engine) {}

    bool IsAutomationEnabled() const override { return m_Engine.m_bAutomationLink; }
    void SendTag(const ByteArray& message) override { m_Engine.SendMixEngineTag(message); }
    std::optional<CAutomationControl::Reply> NextReply(std::uint64_t deadline) override {
        return m_Engine.NextAutomationReply(deadline);
    }
    MixSetupRecord& MixSetup() override { return *m_Engine.m_pMixSetup; }
    int ChannelCount() const override { return m_Engine.m_pPanelMap->GetChannelCount(); }
    bool IsPanelPresent(int panelId, int panelType) const override {
        return panelId >= 0 && panelId < 12 && m_Engine.m_pPanelMap->IsPanelPresent(panelId, panelType);
    }
    void MarkChanged(int changeSet, int path) override {
        if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->MarkChanged(changeSet, path);
    }
    void SendPanelLed(int panelId, int panelType, int lamp, int state) override {
        if (m_Engine.m_pToConsole == nullptr) return;
        try {
            ::korvane::SendPanelLed(*m_Engine.m_pToConsole, static_cast<std::uint8_t>(panelId),
                                    static_cast<std::uint8_t>(panelType), static_cast<std::uint8_t>(lamp),
                                    static_cast<std::uint8_t>(state));
        } catch (const CGenericCommunicationsDeviceError&) {
            // The lamp is sent again with the next change.
        }
    }
    void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override {
        m_Engine.SendToPanel(panelId, panelType, command, data);
    }
    void SendAudioCal(int panelId, int panelType, int kind, int mask, std::span<const std::uint8_t> data) override {
        if (m_Engine.m_pToConsole == nullptr) return;
        if (IsConsoleTraceOn())
            TraceLine(fmt::sprintf("CD AUDIO_CAL ID:%d P:%s, Type:%d bits:%s pos:%d  Count:%d\n", panelId,
                                   PanelTypeName(panelType), kind, FormatBits(static_cast<std::uint8_t>(mask), false),
                                   data.empty() ? 0 : data[0], static_cast<int>(data.size())));
        // The automation part spaces the messages itself: sent at once.
        ConsoleMessage message(ConsoleMessageType::AudioCal, static_cast<std::uint8_t>(panelId),
                               static_cast<std::uint8_t>(panelType));
        message.Append(static_cast<std::uint8_t>(kind));
        message.Append(static_cast<std::uint8_t>(mask));
        message.Append(data);
        try {
            SendMessage(*m_Engine.m_pToConsole, message);
        } catch (const CGenericCommunicationsDeviceError&) {
            // A panel that misses its calibration keeps the old one until the next request.
        }
    }
    bool IsConsoleSaturated() const override { return m_Engine.IsConsoleSaturated(); }
    void SendToScreen(std::span<const std::uint8_t> bytes) override { m_Engine.SendToScreen(bytes); }
    void PostFrontPanel(std::int32_t code, std::int32_t value) override { PostAssignDlgUpdate(code, value); }
    void ShowMessageBox(std::string_view text) override { m_Engine.QueueMessageBox(text); }
    bool IsCutHeld(int path, int kind) const override {
        CEngineAutomation* automation = m_Engine.m_pAutomation.get();
        if (automation == nullptr || path < 0 || path >= CFaderAutomation::kFlagPaths || kind < 0 || kind > 1) return false;
        return automation->Faders().m_CutHeld[static_cast<std::size_t>(path)][static_cast<std::size_t>(kind)] != 0;
    }
    void Pause(std::uint32_t milliseconds) override { m_Engine.Sleep(milliseconds); }

    bool IsFaderTouched(int path, int kind) const override {
        return Input() != nullptr && InRange(path, kind) && Input()->IsFaderTouched(path, kind);
    }
    bool IsTouchLatched(int path, int kind) const override {
        return Input() != nullptr && InRange(path, kind) && Input()->IsTouchLatched(path, kind);
    }
    std::vector<int> HeldButtons(int path) const override {
        return Input() != nullptr ? Input()->HeldButtons(path) : std::vector<int>{};
    }
    void ClearPathTouch(int path) override {
        if (Input() != nullptr) Input()->ClearPathTouch(path);
    }
    void NamePluginChannel(int strip) override {
        if (m_Engine.m_pPluginLink != nullptr && m_Engine.m_pPluginLink->IsPluginChannel(strip))
            m_Engine.m_pPluginLink->SendChannelData(strip);
    }
    void SetKnobTouchEnabled() override {
        if (Input() != nullptr) Input()->EnableKnobTouch();
    }
    std::uint8_t KeyboardLamp(int lamp) const override {
        return Input() != nullptr && lamp >= 0 && lamp < CConsoleInput::kKeyboardLamps ? Input()->KeyboardLampState(lamp) : 0;
    }
    void SetKeyboardLamp(int lamp, std::uint8_t state) override {
        if (Input() != nullptr && lamp >= 0 && lamp < CConsoleInput::kKeyboardLamps) Input()->SetKeyboardLampState(lamp, state);
    }
    void SetLampFlash(int lamp, bool on) override {
        if (Input() != nullptr && lamp >= 0 && lamp < CConsoleInput::kKeyboardLamps) Input()->SetLampFlash(lamp, on ? 1 : 0);
    }
    bool IsRecordToEndShift() const override { return Input() != nullptr && Input()->IsRecordToEndShift(); }
    void ClearRecordToEnd() override {
        if (Input() == nullptr) return;
        Input()->ClearRecordToEnd();
    }
    void SetAutomationLock(bool on) override {
        if (Input() != nullptr) Input()->SetAutomationLock(on);
    }
    void SendDeskMode() override {
        if (Input() != nullptr) Input()->SendDeskMode();
    }
    void SetMdacRefreshAll() override {
        if (m_Engine.m_pMdacData != nullptr) m_Engine.m_pMdacData->SetPending(kUpdateDirectFader);
    }
    bool IsDirectFaderMdac() const override { return m_Engine.m_bDirectFaderMdac; }
    void ServiceDeferredSave() override {
        if (m_Engine.m_bMixChanged && m_Engine.m_Automation.autoRunning == 0 && !m_Engine.m_bMixSaveHold.load()) {
            m_Engine.m_pMixSetupStore->SaveCurrentMixSetup(true);
            m_Engine.m_qwLastSaveTime = platform::uptimeMs();
            m_Engine.m_bMixChanged = false;
        }
    }
    void RefreshAutoMasterLamps() override { m_Engine.RefreshAutoMasterLamps(); }
    void OnAutomationRunKey(bool pressed) override {
        if (Input() != nullptr) Input()->PressRunKey(pressed);
    }
    void SetTimecodeOption(int which, int value) override {
        if (m_Engine.m_pTimecode == nullptr) return;
        if (which == 0) m_Engine.m_pTimecode->SetStartThreshold(value);
        else m_Engine.m_pTimecode->SetStallLimit(value);
    }
    std::int32_t SetTimecodeLockedMode(int value) override {
        if (m_Engine.m_pTimecode == nullptr) return value;
        m_Engine.m_pTimecode->SetLockedMode(value);
        return m_Engine.m_pTimecode->GetLockedMode();
    }
    // The key modes, the gang store and path-link table A (the engine's automation parts).
    void SetKeyMode(int kind, int flag) override {
        if (Modes() != nullptr) Modes()->SetKeyMode(kind, static_cast<std::uint8_t>(flag));
    }
    void SendKeyModeBits() override {
        if (Modes() != nullptr) Modes()->SendKeyModeBits();
    }
    bool ModeBitsToggle() const override { return Modes() != nullptr && Modes()->m_bModeBitsToggle; }
    void SetModeBitsToggle(bool on) override {
        if (Modes() != nullptr) Modes()->m_bModeBitsToggle = on;
    }
    void OnDeskChange(int code) override {
        if (Modes() != nullptr) Modes()->OnDeskChange(static_cast<std::uint8_t>(code));
    }
    // MixEngine started: the other key mode goes back to 1 and is no longer held.
    void SetOtherKeyMode(int mode) override {
        if (Modes() != nullptr) Modes()->SetOtherKeyMode(mode, false);
    }
    bool IsGangStoreSuspended() const override { return Gangs() != nullptr && Gangs()->m_bHold; }
    bool IsLinkTableASuspended() const override {
        return m_Engine.m_pAutomation != nullptr && m_Engine.m_pAutomation->PathLinks(0).m_bSuspended;
    }
    void SetLinkTableASuspended(bool on) override {
        if (m_Engine.m_pAutomation != nullptr) m_Engine.m_pAutomation->PathLinks(0).m_bSuspended = on;
    }
    void RefreshGang(int element) override {
        if (Gangs() != nullptr) Gangs()->RefreshGang(CGangStore::StripOf(element), CGangStore::SectionOf(element), false, false);
    }
    void SendGangMaps(int request) override {
        if (Gangs() != nullptr) Gangs()->SendGangMaps(static_cast<std::uint8_t>(request));
    }
    void ClearGangs(std::span<const std::int16_t> leaders) override {
        if (Gangs() != nullptr) Gangs()->ClearGangs(leaders);
    }
    // The reader's three flag bytes: send the trim, with the list, clear.
    void CoalesceGang(int leader, std::array<std::uint8_t, 3> flags) override {
        if (Gangs() != nullptr) Gangs()->Coalesce(leader, flags[0] != 0, flags[1] != 0, flags[2] != 0);
    }
    void SendGangMap(int gang) override {
        if (Gangs() != nullptr) Gangs()->SendGangMap(gang);
    }

private:
    static std::size_t Index(int value) { return static_cast<std::size_t>(value); }
    static bool InRange(int path, int kind) { return path >= 0 && path < CConsoleInput::kPathCount && (kind == 0 || kind == 1); }
    CConsoleInput* Input() const { return m_Engine.m_pConsoleInput.get(); }
    CKeyModes* Modes() const { return m_Engine.m_pAutomation != nullptr ? &m_Engine.m_pAutomation->KeyModes() : nullptr; }
    CGangStore* Gangs() const { return m_Engine.m_pGangStore; }
    CMainAss& m_Engine;
};

// --- construction -------------------------------------------------------------------------------

CMainAss::CMainAss(CEngineRoot* root, CTimecodeReceiver* timecode, CConsolePanelMap* panelMap,
                   CGenericCommunicationsDevice* toConsole, CGenericCommunicationsDevice* fromConsole,
                   std::stop_token stop)
    : m_pRoot(root),
      m_CallerStop(std::move(stop),
                   [this] {
                       m_Stop.request_stop();
                       m_pInputSignal->signal();
                   }),
      m_Wait(m_Stop.get_token()),
      m_LoopFailures(EngineEventLog(), "A pass of the engine's main loop") {
    m_pTimerHost = std::make_unique<TimerHost>(*this);
    m_pTimers = std::make_unique<CEngineTimers>(*m_pTimerHost);
    m_LinkTimingMessage[1] = ConsoleMessageType::LinkTiming;
    m_LinkTimingMessage[2] = PanelId::All;
    m_LinkTimingMessage[3] = enAllPanelTypes;
    ReadLinkTiming();

    CConsoleConfig config;
    ConsoleConfiguration configuration = GetConsoleConfiguration();
    configuration.BravikConsoleType = 8;
    SetConsoleConfiguration(configuration);
    config.WriteSettings();

    ReadAutomationSettings();

    m_pTimecode = timecode;
    m_pPanelMap = panelMap;
    m_pHostServerSocket = nullptr;
    m_pHostSocket = nullptr;

    if (toConsole == nullptr) {
        ConnectEmbeddedHost();
        DiscoverHostPanels();
    } else {
        m_pToConsole = toConsole;
        m_pFromConsole = fromConsole;
    }

    OpenCompanionLinks();
    OpenAutomationLinks();
    OpenFileServerLink();

    m_Thread = std::thread(&CMainAss::ThreadMain, this);
    // MixEngine that is not there at the start is attached later; the engine runs without it.
    if (m_bAutomationLink) m_AttachThread = std::thread(&CMainAss::AttachThread, this);
}

CMainAss::~CMainAss() {
    Stop();
    DeleteSockets();
}

void CMainAss::Stop() {
    m_Stop.request_stop();
    m_pInputSignal->signal();
    {
        std::lock_guard lock(m_AttachLock);
    }
    m_AttachSignal.notify_all();
    if (m_AttachThread.joinable()) m_AttachThread.join();
    if (m_Thread.joinable()) {
        // A pass blocked on a link ends when the link is stopped.
        if (m_pHostServerSocket != nullptr) m_pHostServerSocket->Abort();
        if (m_pAutomationReadLink != nullptr) m_pAutomationReadLink->Abort();
        m_Thread.join();
    }
}

void CMainAss::DeleteSockets() {
    for (std::unique_ptr<CSocketComms>* socket :
         {&m_pPreampLinkSocketOwned, &m_pPreampHuiSocketOwned, &m_pDawBridgeSocketOwned, &m_pScreenSocketOwned,
          &m_pSpareSocketOwned, &m_pHostServerSocketOwned, &m_pHostSocketOwned}) {
        if (*socket) (*socket)->Abort();
        socket->reset();
    }
    if (m_pToConsole == m_pHostServerSocket) m_pToConsole = nullptr;
    if (m_pFromConsole == m_pHostServerSocket) m_pFromConsole = nullptr;
    m_pPreampLinkSocket = m_pPreampHuiSocket = m_pDawBridgeSocket = m_pScreenSocket = nullptr;
    m_pSpareSocket = m_pHostServerSocket = m_pHostSocket = nullptr;
    if (m_pFileServerLinkOwned) m_pFileServerLinkOwned->Abort();
    m_pFileServerLinkOwned.reset();
    m_pFileServerLink = nullptr;
}

void CMainAss::OpenFileServerLink() {
    // Only the status requests read it, and only with automation: without, a peer's requests
    // would wait unread for ever, so there is no link to attach to.
    if (!m_bAutomationLink) return;
    // The waiting role on both channels; its service thread attaches whenever the peer comes.
    m_pFileServerLinkOwned = std::make_unique<CSharedLinkAdaptor>(CSharedLinkAdaptor::kClientChannelSize, true,
                                                                  FileServerLinkName);
    // An answer waits until the peer has read it: a peer that asks and does not read holds the
    // loop no longer than this, and the answer is dropped.
    m_pFileServerLinkOwned->SetTimeout(kFileServerWriteTimeoutS);
    m_pFileServerLink = m_pFileServerLinkOwned.get();
}

void CMainAss::SetEngineOption(std::int32_t code, std::uint8_t value) {
    if (IsConsoleTraceOn()) TraceLine(fmt::sprintf("Engine option %d: %d\n", code & 0xFF, value));
    if (m_pAutomationControl) m_pAutomationControl->SetStatusOption(static_cast<std::uint8_t>(code & 0xFF), value);
}

void CMainAss::SendTag140(std::uint8_t first, std::uint8_t second) {
    if (m_pAutomationControl) m_pAutomationControl->SendTag140(first, second);
}

void CMainAss::QueueMessageBox(std::string_view text) {
    {
        std::lock_guard lock(m_MessageBoxLock);
        m_MessageBoxTexts.emplace_back(text);
    }
    // The front panel's thread shows it; the loop goes on at once.
    EngineSettings& settings = GetEngineSettings();
    const platform::WindowHandle window = settings.hMainWindow.load();
    const std::uint32_t message = settings.nAssignDlgUpdate.load();
    if (window != 0 && message != 0)
        platform::MessageBus::post(window, message, static_cast<std::uint64_t>(kMessageBoxUpdate), 0);
}

void CMainAss::OnAutomationLinkError(const CGenericCommunicationsDeviceError& error) {
    const int code = error.GetErrorCode();
    // A peer that went shows as a closed or reset socket, or as a generic link error: a TCP
    // write to it fails, and a shared channel closes itself when its wait finds the peer gone.
    if (code != Error::SocketClosedError && code != Error::SocketResetError && code != Error::GenericLinkError &&
        code != Error::LinkReadAborted)
        return;
    if (auto* socket = dynamic_cast<CKorvaneSocketAdaptor*>(m_pAutomationReadLink)) {
        // A TCP link whose peer went stays "open" on this side.
        if (code == Error::LinkReadAborted || !socket->IsOpen()) return;
        CloseLostAutomationLink();
        return;
    }
    if (!AreAutomationLinksOpen() || !IsMixEnginePresent()) CloseLostAutomationLink();
}

bool CMainAss::IsMixEnginePresent() const {
    for (CGenericCommunicationsDevice* link : {m_pAutomationReadLink, m_pAutomationWriteLink}) {
        auto* channel = dynamic_cast<COccLink*>(link);
        if (channel != nullptr && !channel->IsPeerPresent()) return false;
    }
    return true;
}

void CMainAss::CloseLostAutomationLink() {
    const bool wasOpen = (m_pAutomationReadLink != nullptr && m_pAutomationReadLink->IsOpen()) ||
                         (m_pAutomationWriteLink != nullptr && m_pAutomationWriteLink->IsOpen());
    if (m_pAutomationReadLink != nullptr) m_pAutomationReadLink->Close();
    if (m_pAutomationWriteLink != nullptr && m_pAutomationWriteLink != m_pAutomationReadLink)
        m_pAutomationWriteLink->Close();
    const bool wasGreeted = m_bAutomationGreeted.exchange(false);
    if (wasOpen || wasGreeted) {
        EngineEventLog().LogWarning("The automation link to MixEngine was lost; it is attached again when MixEngine is back");
        m_bEndRunAfterLoss = true;
    }
    m_AttachSignal.notify_all();
}

void CMainAss::EndRunAfterLoss() {
    m_bEndRunAfterLoss = false;
    // MixEngine runs no more; a pass under way ends as an abort does (its questions answer
    // "no automation answer" at once, its tags are dropped).
    m_Automation.mixEngineRun = 0;
    if (m_pAutomationControl == nullptr) return;
    if (m_Automation.autoRunning != 0) {
        AbortAutomationRun();
    } else {
        m_pAutomationControl->UpdateRunLamp();
    }
}

std::vector<std::string> CMainAss::TakeMessageBoxTexts() {
    std::lock_guard lock(m_MessageBoxLock);
    return std::exchange(m_MessageBoxTexts, {});
}

std::optional<CAutomationControl::Reply> CMainAss::NextAutomationReply(std::uint64_t deadline) {
    if (!m_bAutomationGreeted || !AreAutomationLinksOpen() || m_pTagReader == nullptr) return std::nullopt;
    CReplayTagReader& reader = m_pTagReader->GetReader();
    reader.SetLinks(m_pTagSender, m_pAutomationReadLink, m_pTimecode);
    try {
        if (auto reply = reader.ReadReply(deadline)) return reply;
        LogIfTracing("An answer MixEngine sent cannot be read");
    } catch (const Error& error) {
        LogIfTracing(std::string("No answer from MixEngine: ") + error.what());
        OnAutomationLinkError(error);
        if (!AreAutomationLinksOpen()) return std::nullopt;
    }
    // The stream is taken up again from what comes next.
    reader.DrainReplayLink();
    return std::nullopt;
}

bool CMainAss::SendPreampLinkRecord(int a, int b, int c, int d) {
    return SendRecord(m_pPreampLinkSocket, a, b, c, d);
}

bool CMainAss::SendPreampHuiRecord(int a, int b, int c, int d) { return SendRecord(m_pPreampHuiSocket, a, b, c, d); }

void CMainAss::Sleep(std::uint32_t milliseconds) { m_Wait.SleepFor(milliseconds); }

void CMainAss::ReadLinkTiming() {
    CCurrentUserRegistryObject settings;
    int serialDelay = 0;
    int comPortTimeout = 200;
    int rtsDelay = 0;
    int blockSize = 1;
    settings.ReadInt(SuiteRegistryKey, "SerialDelay", serialDelay, 0);
    settings.ReadInt(SuiteRegistryKey, ComPortTimeoutValueName, comPortTimeout, ComPortTimeoutDefault);
    settings.ReadInt(SuiteRegistryKey, RtsDelayValueName, rtsDelay, 0);
    settings.ReadInt(SuiteRegistryKey, "BlockSize", blockSize, 1);
    ByteArray timing{std::span<const std::uint8_t>(m_LinkTimingMessage)};
    timing.putI32(4, rtsDelay);
    timing.putI32(8, comPortTimeout);
    timing.putI32(12, serialDelay);
    timing.putI32(16, blockSize);
    std::copy(timing.begin(), timing.end(), m_LinkTimingMessage.begin());
}

void CMainAss::ReadAutomationSettings() {
    ServerSettings server;
    ReadServerSettings(server);
    m_bAutomationLink = CheckLegacyAutomation(server, false);
    m_bAutomationDisabled = false;
    CCurrentUserRegistryObject settings;
    std::uint32_t type = 0;
    settings.ReadDword(SuiteRegistryKey, kAutomationTypeValueName, type, 0);
    m_nAutomationType = static_cast<std::uint8_t>(type);
    if (type == 2 || type == 0) {
        if (m_bAutomationLink) m_bAutomationDisabled = true;
        m_bAutomationLink = false;
    } else if (!m_bAutomationLink) {
        m_nAutomationType = 0;
    }
    settings.WriteDword(SuiteRegistryKey, kAutomationTypeValueName, m_nAutomationType);
}

void CMainAss::OpenCompanionLinks() {
    CompanionPrograms& programs = CompanionPrograms::Instance();
    const auto killBridges = [&programs] {
        for (const SuiteProcess bridge : {SuiteProcess::HuiLink, SuiteProcess::LogicLink, SuiteProcess::NuendoLink})
            programs.KillProgram(SuiteProcessName(bridge));
    };
    const auto killPreamps = [&programs] {
        programs.KillProgram(SuiteProcessName(SuiteProcess::PreampHuiLink));
        programs.KillProgram(SuiteProcessName(SuiteProcess::PreampLink));
    };
    killBridges();
    killPreamps();

    // DeskScreen listens before it starts the engine: one connection attempt.
    m_pScreenSocketOwned = std::make_unique<CSocketComms>();
    m_pScreenSocket = m_pScreenSocketOwned.get();
    m_pScreenSocket->Open(kScreenPort, LocalHostName, 0);
    EngineEventLog().LogInformation(m_pScreenSocket->IsOpen() ? "DeskScreen connected"
                                                               : "DeskScreen is not listening: running without it");

    for (const auto& [owned, socket, port] :
         {std::tuple{&m_pDawBridgeSocketOwned, &m_pDawBridgeSocket, kDawBridgePort},
          std::tuple{&m_pPreampLinkSocketOwned, &m_pPreampLinkSocket, kPreampLinkPort},
          std::tuple{&m_pPreampHuiSocketOwned, &m_pPreampHuiSocket, kPreampHuiPort}}) {
        *owned = std::make_unique<CSocketComms>();
        *socket = owned->get();
        if (port == kDawBridgePort) (*socket)->SetSilentClientGrace(kDawBridgeSilentGraceMs);
        (*socket)->StartServer(port);
        Sleep(kListenPauseMs);
    }

    killBridges();
    std::uint32_t dawType = DawTypeDefault;
    CLocalMachineRegistryObject().ReadDword(SuiteRegistryKey, DawTypeValueName, dawType, DawTypeDefault);
    programs.RestartProgram(ProgramFolder, SuiteProcessName(DawBridgeProcess(static_cast<std::int32_t>(dawType))), "",
                            true);
    killPreamps();
    programs.RestartProgram(ProgramFolder, SuiteProcessName(SuiteProcess::PreampLink), "", false);
    programs.RestartProgram(ProgramFolder, SuiteProcessName(SuiteProcess::PreampHuiLink), "", false);

    m_pSpareSocketOwned = std::make_unique<CSocketComms>();
    m_pSpareSocket = m_pSpareSocketOwned.get();
}

void CMainAss::OpenAutomationLinks() {
    ServerSettings server;
    ReadServerSettings(server);
    CompanionPrograms& programs = CompanionPrograms::Instance();
    if (server.SharedMemComms) {
        auto read = std::make_unique<CSharedOcclink>(true, COccLink::kDefaultSize, "REPLAY_LINK");
        auto write = std::make_unique<CSharedOcclink>(true, COccLink::kDefaultSize, "RECORD_LINK");
        // An attach, a read or a write that MixEngine never answers ends with the link's error.
        read->SetTimeout(static_cast<int>(kAutomationTimeoutMs / 1000));
        write->SetTimeout(static_cast<int>(kAutomationTimeoutMs / 1000));
        // A MixEngine that ends without closing (killed, crashed) is seen within a slice of
        // any wait rather than after the whole time-out.
        read->SetPeerWatch(true);
        write->SetPeerWatch(true);
        m_pAutomationReadOwned = std::move(read);
        m_pAutomationWriteOwned = std::move(write);
        m_pAutomationReadLink = m_pAutomationReadOwned.get();
        m_pAutomationWriteLink = m_pAutomationWriteOwned.get();
        if (m_bAutomationLink) {
            programs.RestartProgram(GetLegacyAutomationFolder(), MixEngineProcessName, "", true);
            Sleep(kMixEnginePauseMs);
            m_pAutomationReadLink->Open(1);
            m_pAutomationWriteLink->Open(1);
        }
    } else {
        auto link = std::make_unique<CKorvaneSocketAdaptor>();
        link->SetReadTimeout(kAutomationTimeoutMs);
        m_pAutomationReadLink = link.get();
        m_pAutomationWriteLink = link.get();
        m_pAutomationReadOwned = std::move(link);
        if (m_bAutomationLink) {
            m_pAutomationReadLink->Open(kAutomationPort);
            if (!m_pAutomationReadLink->IsOpen()) {
                programs.RestartProgram(GetLegacyAutomationFolder(), MixEngineProcessName, "", true);
                Sleep(kMixEngineRetryPauseMs);
                m_pAutomationReadLink->Open(kAutomationPort);
            }
        }
    }
}

bool CMainAss::AreAutomationLinksOpen() const {
    return m_pAutomationReadLink != nullptr && m_pAutomationReadLink->IsOpen() && m_pAutomationWriteLink != nullptr &&
           m_pAutomationWriteLink->IsOpen();
}

void CMainAss::AttachAutomationLinks() {
    m_nAttachAttempts.fetch_add(1);
    if (m_pAutomationReadLink == m_pAutomationWriteLink) {
        // TCP: one connection carries both directions.
        m_pAutomationReadLink->Open(kAutomationPort);
        return;
    }
    // Shared memory: each channel waits briefly for MixEngine's end. A channel still attached to
    // a MixEngine that went (its other channel found it first) is closed and attached anew.
    for (CGenericCommunicationsDevice* link : {m_pAutomationReadLink, m_pAutomationWriteLink}) {
        auto* channel = dynamic_cast<COccLink*>(link);
        if (channel != nullptr && channel->IsOpen() && !channel->IsPeerPresent()) channel->Close();
    }
    if (!m_pAutomationReadLink->IsOpen()) m_pAutomationReadLink->Open(0);
    if (m_pAutomationReadLink->IsOpen() && !m_pAutomationWriteLink->IsOpen()) m_pAutomationWriteLink->Open(0);
}

void CMainAss::AttachThread() {
    LogNewThread("AutoAttach");
    std::unique_lock lock(m_AttachLock);
    for (;;) {
        if (Clock::instance().waitFor(m_AttachSignal, lock, Clock::Millis(kAttachRetryMs),
                                      [this] { return m_Stop.stop_requested(); }))
            return;
        if (m_pAutomationReadLink == nullptr || AreAutomationLinksOpen()) continue;
        lock.unlock();
        try {
            AttachAutomationLinks();
        } catch (const Error&) {
            // Tried again after the next pause.
        }
        if (AreAutomationLinksOpen()) {
            TraceLine("Automation link attached");
            m_pInputSignal->signal();
        }
        lock.lock();
    }
}

// --- the embedded console host ------------------------------------------------------------------

void CMainAss::ConnectEmbeddedHost() {
    const std::string address = ReadEmbeddedHostAddress();
    m_pHostSocketOwned = std::make_unique<CSocketComms>();
    m_pHostSocket = m_pHostSocketOwned.get();
    const std::uint64_t start = platform::uptimeMs();
    for (;;) {
        if (m_Wait.StopRequested()) throw EngineStartError("Asked to end while reaching the console host", kExitHostMissing);
        // An unknown host is tried again like a refused one: the address may come up later.
        m_pHostSocket->Open(kHostPort, address, 0);
        if (m_pHostSocket->IsOpen() || platform::uptimeMs() - start >= kHostWaitMs) break;
        Sleep(kHostRetryMs);
    }
    if (!m_pHostSocket->IsOpen()) {
        EngineEventLog().LogError("The embedded console host did not answer on " + address);
        throw EngineStartError("The embedded console host is not reachable", kExitHostMissing);
    }
    m_pHostSocket->Send(BuildComputerNameRecord());
    m_pHostSocket->Send(BuildAttachRecord());
    Sleep(kAttachPauseMs);
}

std::optional<std::array<std::uint8_t, 64>> CMainAss::HostRequest(std::uint8_t subCommand, std::int32_t argument,
                                                                  bool expectReply) {
    ByteArray block(kMuxerBlockSize);
    block.putI32(0, argument);
    SendMuxerCommand(*m_pToConsole, subCommand, block.data());
    if (!expectReply) return std::nullopt;
    // Anything else the host says meanwhile (its link statistics) is passed over.
    const std::uint64_t deadline = platform::uptimeMs() + kHostReplyTimeoutMs;
    while (!m_Wait.StopRequested()) {
        const std::uint64_t now = platform::uptimeMs();
        if (now >= deadline) break;
        if (m_pFromConsole->BytesAvailable() == 0) {
            // The reply's arrival ends the wait (and a stop does): waited for, not polled.
            m_pFromConsole->WaitForInput(*m_pInputSignal, std::chrono::milliseconds(deadline - now));
            continue;
        }
        ConsoleMessage reply;
        if (!ReadMessage(*m_pFromConsole, reply)) break;
        if (reply.Type() == ConsoleMessageType::LinkStatistics && reply.size() > 4 && reply[4] == subCommand)
            return reply.storage();
    }
    return std::nullopt;
}

void CMainAss::DiscoverHostPanels() {
    if (m_pHostServerSocket == nullptr) {
        // The engine reads the host's connection itself: one console message after another.
        m_pHostServerSocketOwned = std::make_unique<CSocketComms>(false);
        m_pHostServerSocket = m_pHostServerSocketOwned.get();
        m_pHostServerSocket->SetReadTimeout(kHostReplyTimeoutMs);
        const std::string hostAddress = ReadEmbeddedHostAddress();
        // Whoever reaches the port, only the host is taken for the console.
        m_pHostServerSocket->SetPeerAllowList(EmbeddedHostPeers(hostAddress));
        // The host is on another computer: it must reach this server through that computer's
        // interface, not loopback.
        // The machine's peer bind address when it is set; else the interface facing the
        // embedded host (loopback while the host is this computer).
        m_pHostServerSocket->StartServer(kHostServerPort, platform::TcpServer::configuredPeerBindAddress().value_or(
                                                              HostFacingBindAddress(hostAddress)));
        Sleep(kListenPauseMs);
        m_pToConsole = m_pHostServerSocket;
        m_pFromConsole = m_pHostServerSocket;
    }
    TraceLine("Waiting for Console Attached");
    // The host's connection wakes the wait (so does a stop): it is waited for, not polled.
    m_pHostServerSocket->SetArrivalSignal(m_pInputSignal);
    const std::uint64_t start = platform::uptimeMs();
    while (!m_pHostServerSocket->IsOpen()) {
        if (m_Wait.StopRequested()) throw EngineStartError("Asked to end while waiting for the console host", kExitHostMissing);
        const std::uint64_t waited = platform::uptimeMs() - start;
        if (waited >= kHostWaitMs) {
            EngineEventLog().LogError("The embedded console host did not attach");
            throw EngineStartError("The embedded console host did not attach", kExitHostMissing);
        }
        m_pInputSignal->wait(std::chrono::milliseconds(kHostWaitMs - waited));
    }
    TraceLine("Booting...");

    try {
        const auto count = HostRequest(0, 0, true);
        if (!count) throw Error(Error::ReadTimeout);
        const int panels = (*count)[5];
        for (int i = 0; i < panels; ++i) {
            const auto panel = HostRequest(1, i, true);
            if (!panel) throw Error(Error::ReadTimeout);
            std::array<std::uint8_t, 8> identity{};
            std::copy_n(panel->begin() + 5, identity.size(), identity.begin());
            std::int32_t link = 0;
            std::memcpy(&link, panel->data() + 13, sizeof link);
            m_pPanelMap->AddFoundPanel(link, identity);
            TraceLine(fmt::sprintf("Panel FOUND ID:%d P:%s M:%d P:%s MBM:%d SBMB:%s", identity[2],
                                   PanelTypeName(identity[3]), identity[4], FormatBits(identity[5], false),
                                   identity[6], FormatBits(identity[7], false)));
        }
        const auto firstBoot = HostRequest(5, 0, true);
        if (!firstBoot) throw Error(Error::ReadTimeout);
        m_pPanelMap->SetFirstBoot((*firstBoot)[5] != 0 ? 1 : 0);
        HostRequest(2, 0, false);
    } catch (const Error& error) {
        // The engine goes on with what it learnt; the panels it missed stay unserved.
        EngineEventLog().LogError("The embedded console host did not answer its panel requests: " +
                                  std::string(Error::TextOf(error.GetErrorCode())));
    }
    Sleep(kQueueStartPauseMs);

    for (const auto& [id, type] : {std::pair{PanelId::Master, enFaders}, std::pair{PanelId::Master, enRevAux},
                                  std::pair{PanelId::Monitor, enMonitor}, std::pair{PanelId::Keys, enKeyboard}}) {
        const int link = m_pPanelMap->GetPanelLink(id, type);
        if (link >= 0)
            TraceLine(fmt::sprintf("FOUND Panel ID:%d Panel:%s Link:%d \n", id, PanelTypeName(type), link));
        else
            TraceLine(fmt::sprintf("WARNING **NOT FOUND Panel ID:%d Panel:%s", id, PanelTypeName(type)));
    }
}

// --- the "MainAss" thread -----------------------------------------------------------------------

void CMainAss::ThreadMain() {
    LogNewThread("MainAss");
    platform::CrashHandler::prepareThread();
    platform::Thread::setCurrentPriority(platform::Thread::Priority::AboveNormal);
    // Past here the process has no engine: unless it was asked to end, the program ends with
    // the error rather than live on without a loop or a heartbeat.
    std::string failure;
    try {
        Start();
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an exception of unknown type";
    }
    if (m_Wait.StopRequested()) {
        EngineEventLog().LogInformation("The engine ended while asked to end: " + failure);
        return;
    }
    if (m_pRoot != nullptr) m_pRoot->SetEngineFailed(failure);
    else EngineEventLog().LogError("The engine stopped: " + failure);
}

void CMainAss::Start() {
    if (!m_Wait.SleepFor(kStartPauseMs)) return;
    {
        auto lock = LockEngine();
        InitEngine();
        GreetMixEngine();
        EventMessage started;
        started.code = 1;
        started.argument = 2;
        started.data[0] = static_cast<std::uint8_t>(m_bAutomationLink);
        started.data[1] = static_cast<std::uint8_t>(m_bAutomationDisabled);
        SendToScreen(started.encode().span());
        TraceLine("Desk reset");
        DeskReset();
        TraceLine("Mix reset");
        MixReset();
        TraceLine("Entering Main Loop");
        EngineEventLog().LogInformation("Entering Main Loop");
        m_pRoot->SetBooted();
    }
    const std::uint64_t booted = platform::uptimeMs();
    while (!platform::WindowDirectory::isWindow(GetEngineSettings().hMainWindow.load())) {
        if (platform::uptimeMs() - booted >= kMainWindowWaitMs || !m_Wait.SleepFor(kWindowPollMs)) break;
    }
    if (m_Wait.StopRequested()) return;
    PostAssignDlgUpdate(kStartedUpdate, 0);
    MainLoop();
}

void CMainAss::InitEngine() {
    m_pMixSetupOwned = MixSetupRecord::CreateNew();
    m_pMixSetupOwned->consoleConfigWord = m_pPanelMap->GetChannelCount();
    m_pMixSetup = m_pMixSetupOwned.get();
    m_pMixSetupStore = std::make_unique<CMixSetupStore>(m_pMixSetup);

    m_pHuiMidiSettings = std::make_unique<CHuiMidiSettings>();
    m_pMdacLink = std::make_unique<CEngineMdacLink>(*this);
    m_pMdacDataOwned = std::make_unique<CMdacData>(m_pPanelMap, m_pToConsole, *m_pMdacLink, m_pPanelMap->GetChannelCount());
    m_pMdacData = m_pMdacDataOwned.get();
    m_pDecoderOwned = std::make_unique<CConsoleMessageDecoder>(m_pFromConsole, nullptr);
    m_pDecoder = m_pDecoderOwned.get();
    CConsoleInput::Links inputLinks;
    inputLinks.toConsole = m_pToConsole;
    inputLinks.panelMap = m_pPanelMap;
    inputLinks.mixSetup = m_pMixSetup;
    inputLinks.mdacData = m_pMdacData;
    inputLinks.dawState = &m_pMdacLink->GetDawState();
    inputLinks.toScreen = [this](std::span<const std::uint8_t> bytes) { SendToScreen(bytes); };
    inputLinks.toMixEngine = [this](const ByteArray& message) { SendMixEngineTag(message); };
    // The DAW banks are the HUI MIDI buckets; a DAW strip's fader switch selects it on the DAW link.
    inputLinks.isDawBucketPath = [this](int path) {
        return path >= 0 && m_pHuiMidiSettings->MapChannelToBucket(path, false) < CHuiMidiSettings::kPortCount;
    };
    inputLinks.applyDawFader = [this](int path, bool on) {
        if (m_pDawBridgeLink != nullptr && on) m_pDawBridgeLink->ApplyDawFader(path, true);
    };
    m_pInputActions = std::make_unique<CEngineInputActions>(inputLinks);
    m_pConsoleInput = std::make_unique<CConsoleInput>(std::move(inputLinks), *m_pInputActions);
    m_pInputActions->JoinInput(*m_pConsoleInput);
    m_pConsoleInput->SetAutomationLink(m_bAutomationLink);
    m_pDecoder->SetHandlers(m_pConsoleInput.get());
    m_pScreenLinkEngine = std::make_unique<CEngineScreenLink>(*this);
    m_pPreampLinkOwned = std::make_unique<CPreampLink>(m_pPreampLinkSocket, *m_pScreenLinkEngine);
    m_pPreampLink = m_pPreampLinkOwned.get();
    m_pPreampHuiLinkOwned = std::make_unique<CPreampHuiLink>(m_pPreampHuiSocket, *m_pScreenLinkEngine);
    m_pPreampHuiLink = m_pPreampHuiLinkOwned.get();
    m_pScreenLinkOwned = std::make_unique<CScreenLink>(*this, m_pScreenSocket, [this] { return IsConsoleSaturated(); });
    m_pScreenLink = m_pScreenLinkOwned.get();
    m_pScreenLink->SetHandler(m_pScreenLinkEngine.get());
    MakeSections();
    m_pTagReaderOwned = std::make_unique<CAutomationTagReader>(*this);
    m_pTagReader = m_pTagReaderOwned.get();
    m_pTagReader->Reset();
    m_pStatusLinkOwned = std::make_unique<CStatusLinkHandler>(
        m_pFileServerLink, [this] { return m_bAutomationLink; },
        [this](std::int32_t code, std::uint8_t value) { SetEngineOption(code, value); });
    m_pStatusLink = m_pStatusLinkOwned.get();
    m_pPluginHost = std::make_unique<CEnginePluginHost>(*this);
    m_pPluginLinkOwned = std::make_unique<CPluginLink>(m_pPluginHost.get());
    m_pPluginLink = m_pPluginLinkOwned.get();
    m_pInputActions->JoinPluginLink(m_pPluginLink);
    if (m_pSections) m_pSections->m_pPluginLink = m_pPluginLink;
    m_pGangStoreOwned = std::make_unique<CGangStore>(m_pMixSetup);
    m_pGangStore = m_pGangStoreOwned.get();
    m_pSnapshotHost = std::make_unique<CEngineSnapshotHost>(*this);
    m_pSnapshotStoreOwned = std::make_unique<CSnapshotStore>(*m_pSnapshotHost);
    m_pSnapshotStore = m_pSnapshotStoreOwned.get();
    m_pConsoleInput->JoinSnapshotStore(m_pSnapshotStore);
    // The record tags wait in the connection's (or the memory channel's) queue for a writer of its
    // own: a MixEngine that stops reading holds up no pass, and is dropped after the link's time.
    m_pTagSenderOwned = std::make_unique<CAutomationTagSender>(&m_bAutomationGreeted, m_pAutomationWriteLink,
                                                               std::chrono::milliseconds(kAutomationTimeoutMs));
    m_pTagSender = m_pTagSenderOwned.get();
    m_pAutomationHost = std::make_unique<AutomationHost>(*this);
    m_pAutomationControl = std::make_unique<CAutomationControl>(*m_pAutomationHost, m_Automation);
    MakeSelectionParts();
    MakeCommands();
    MakeGenericReplies();
    MakeAutomationParts();
}

void CMainAss::MakeGenericReplies() {
    CGenericReplies::Links links;
    links.input = m_pConsoleInput.get();
    links.pluginLink = m_pPluginLink;
    links.toConsole = m_pToConsole;
    links.mixSetup = m_pMixSetup;
    links.mdacData = m_pMdacData;
    links.mdacState = &m_pMdacLink->GetState();
    links.modes = m_pSelectionModes.get();
    links.events = m_pSelectionEvents.get();
    links.dawKeys = m_pDawKeys.get();
    links.revLink = m_pSections ? &m_pSections->Rev() : nullptr;
    links.bankOptions = &m_BankOptions;
    links.preamps = &m_pScreenLinkEngine->GetPreamps();
    links.toScreen = [this](std::span<const std::uint8_t> bytes) { SendToScreen(bytes); };
    links.sendPreampSelect = [this](int unit, int slot) { m_pScreenLinkEngine->SendPreampSelect(unit, slot); };
    links.sendPreampState = [this](int unit, int slot) { m_pScreenLinkEngine->SendPreampState(unit, slot); };
    links.sendPreampLinkRecord = [this](int unit, int control, int slot, int value) {
        SendPreampLinkRecord(unit, control, slot, value);
    };
    m_pGenericReplies = std::make_unique<CGenericReplies>(std::move(links));
    m_pConsoleInput->JoinGenericReplies(m_pGenericReplies.get());
    if (m_pSections) m_pSections->Rev().m_pEightTrackEnable = m_pGenericReplies->m_EightTrackEnable.data();
}

void CMainAss::MakeAutomationParts() {
    m_pAutomation = std::make_unique<CEngineAutomation>(*this);
    CEngineAutomation& automation = *m_pAutomation;
    m_pInputActions->JoinAutomation(&automation.Faders(), &automation.Keys(), &automation.KeyModes());
    if (m_pSections) m_pSections->JoinAutomation(m_pAutomation.get());
}

void CMainAss::MakeSelectionParts() {
    CConsoleInput& input = *m_pConsoleInput;
    CConsoleInput::Links links;
    links.toConsole = m_pToConsole;
    links.panelMap = m_pPanelMap;
    links.mixSetup = m_pMixSetup;
    links.dawState = &m_pMdacLink->GetDawState();
    links.toScreen = [this](std::span<const std::uint8_t> bytes) { SendToScreen(bytes); };
    links.toMixEngine = [this](const ByteArray& message) { SendMixEngineTag(message); };
    m_pSelectionLinks = std::make_unique<CEngineSelectionLinks>(*this, input);
    m_pSelectionModes = std::make_unique<CSelectionModes>(input, links, *m_pSelectionLinks);
    m_pSelectionEvents = std::make_unique<CSelectionEvents>(input, links, *m_pSelectionLinks);
    m_pDawKeys = std::make_unique<CDawKeys>(input, links, *m_pSelectionLinks);
    m_pSelectionModes->Join(m_pDawKeys.get(), m_pSelectionEvents.get());
    m_pSelectionEvents->Join(m_pSelectionModes.get(), m_pDawKeys.get());
    m_pDawKeys->Join(m_pSelectionModes.get(), m_pSelectionEvents.get());
    // The DAW bridge link reaches the engine through the same parts.
    m_pDawBridgeLinkOwned = std::make_unique<CDawBridgeLink>(m_pDawBridgeSocket, *m_pSelectionLinks, ReadDawType());
    m_pDawBridgeLink = m_pDawBridgeLinkOwned.get();
    CSelectionEvents::EngineFlags flags;
    flags.autoMode = &m_Automation.autoMode;
    flags.autoStopped = &m_Automation.autoStopped;
    flags.trimMode = &m_Automation.trimMode;
    flags.trimSelect = &m_Automation.trimSelect;
    flags.showPluginChannel = &m_bShowPluginChannel;
    flags.directFaderMdac = &m_bDirectFaderMdac;
    flags.routingQuery = &m_pTimers->m_bHardwareBitsCheck;
    m_pSelectionEvents->BindEngineFlags(flags);
    m_pDawKeys->m_nAutomationType = m_nAutomationType;
    m_pInputActions->JoinSelection(m_pSelectionModes.get(), m_pDawKeys.get());
    // The selected and the section strip are the selection modes' own; the section keys use them.
    if (m_pSections != nullptr)
        m_pSections->Keys().UseStrips(&m_pSelectionModes->m_nSelectedStrip, &m_pSelectionModes->m_nSectionStrip);
}

void CMainAss::MakeCommands() {
    CConsoleCommands::Links links;
    links.mixSetup = m_pMixSetup;
    links.toScreen = [this](std::span<const std::uint8_t> bytes) { SendToScreen(bytes); };
    links.setPending = [this](int update) { m_pMdacData->SetPending(update); };
    MdacEngineState& state = m_pMdacLink->GetState();
    links.talkbackBuffer = std::span<std::uint8_t>(state.revAuxBuffer);
    links.talkbackLength = &state.revAuxLength;
    links.sendButtonStates = [this](const ConsoleMessage& message) { m_pConsoleInput->SendButtonStates(message); };
    links.getSelMode = [this] { return m_pSelectionModes->GetSelMode(); };
    links.setSelMode = [this](int mode) { m_pSelectionModes->SetSelMode(mode, false, true); };
    links.markMixChanged = [this] { m_pConsoleInput->MarkMixChanged(); };
    m_pCommands = std::make_unique<CConsoleCommands>(std::move(links));
    m_pConsoleInput->JoinCommands(m_pCommands.get());
}

void CMainAss::MakeSections() {
    CEngineSections::Links links;
    links.mixSetup = m_pMixSetup;
    links.panelMap = m_pPanelMap;
    links.toConsole = m_pToConsole;
    links.toScreen = [this](std::span<const std::uint8_t> bytes) { SendToScreen(bytes); };
    links.markChanged = [this](int changeSet, int strip) { m_pScreenLinkEngine->MarkChanged(changeSet, strip); };
    links.setPendingUpdate = [this](int update) { m_pScreenLinkEngine->SetPendingUpdate(update); };
    links.eqAccel = &m_bEqAccel;
    links.dynAccel = &m_bDynAccel;
    links.trimMode = &m_Automation.trimMode;
    links.localSelectStrip = [this] { return m_pConsoleInput->LocalSelPath(); };
    links.setLocalSelectStrip = [this](int strip) { m_pConsoleInput->SetLocalSelPath(strip); };
    // The selection parts are made after the sections: each call finds them when it comes.
    links.setF1 = [this](int control, int state) {
        if (m_pSelectionModes == nullptr) return false;
        m_pSelectionModes->SetF1(control, state);
        return true;
    };
    links.refreshBypassLamp = [this] {
        if (m_pSelectionModes == nullptr) return false;
        m_pSelectionModes->RefreshBypassLamp();
        return true;
    };
    links.showLinkChain = [this](int strip) {
        if (m_pSelectionEvents == nullptr) return false;
        m_pSelectionEvents->ShowLinkChain(strip);
        return true;
    };
    links.setWindowTitle = [this](const std::string& title) {
        if (m_pMdacLink != nullptr) m_pMdacLink->ShowWindowTitle(title);
    };
    links.eq4FunctionSwitch = [this](int number) {
        return m_pDawKeys != nullptr && number >= 1 && number <= 4 &&
               m_pDawKeys->m_Eq4KnobSwitches[static_cast<std::size_t>(number - 1)] != 0;
    };
    m_pSections = std::make_unique<CEngineSections>(std::move(links));
    m_pInputActions->JoinSectionKeys(&m_pSections->Keys());
}

void CMainAss::GreetMixEngine() {
    if (!m_bAutomationLink) return;
    // Greeted once per attach, even when the greeting fails: the frames find a broken link.
    m_bAutomationGreeted = true;
    try {
        std::uint8_t greeting = 0;
        std::uint32_t got = 0;
        if (m_pAutomationReadLink == nullptr || !m_pAutomationReadLink->IsOpen())
            throw Error(Error::LinkNotOpened);
        // What the replay reader read ahead of the link before belongs to the session that went.
        if (m_pTagReader != nullptr) m_pTagReader->GetReader().DropInput();
        m_pAutomationReadLink->Read(&greeting, 1, got);
        if (got != 1) m_pAutomationReadLink->ThrowError(Error::GenericLinkError);
        // MixEngine reads the answer's flags as its console type lays them out, and takes the TCP
        // link only on console types other than 8 (type 8 always talks over shared memory): over
        // TCP it reads four flags, over shared memory the three of type 8. A fourth flag missing
        // would leave it a byte ahead of every tag that follows.
        if (m_pAutomationReadLink == m_pAutomationWriteLink)
            m_pTagSender->SendTag(AutomationTags::get(RecordTag::autom_config_info), {0, 1, 1, 0});
        else
            m_pTagSender->SendTag(AutomationTags::configInfo(8), {0, 1, 1});
        // Kind 2 (the console is ready), value 0, no block.
        m_pTagSender->SendTag(AutomationTags::get(RecordTag::autom_generic_command),
                              {2, 0, 0, std::span<const std::uint8_t>()});
        EngineEventLog().LogInformation("MixEngine greeted on the automation link");
    } catch (const Error& error) {
        LogMessage("Cannot Conenct to engine");
        OnAutomationLinkError(error);
    } catch (const std::invalid_argument&) {
        LogMessage("Cannot Conenct to engine");
    }
    // A frame's replay tags come at once: a link that stops answering holds a read for a second.
    if (auto* socket = dynamic_cast<CKorvaneSocketAdaptor*>(m_pAutomationReadLink)) {
        socket->SetReadTimeout(kFrameReadTimeoutMs);
    } else if (m_pAutomationReadLink != nullptr) {
        m_pAutomationReadLink->SetTimeout(static_cast<int>(kFrameReadTimeoutMs / 1000));
    }
}

void CMainAss::DeskReset() {
    ResetAudioCalibration();
    TraceLine("Desk Reset");
    CConsolePanelMap& map = *m_pPanelMap;
    const auto present = [&map](int id, int type) { return id >= 0 && id < 12 && map.IsPanelPresent(id, type); };

    CConsoleConfig config;
    ConsoleConfiguration configuration = GetConsoleConfiguration();
    configuration.NumberOfChannelStrips = map.GetChannelCount();
    configuration.KorvaneFaderPanelBits = 0;
    for (int id = 0; id < 8; ++id)
        if (present(id, enFaders)) configuration.KorvaneFaderPanelBits |= 1 << id;
    configuration.NumberOfFaders = 73;
    SetConsoleConfiguration(configuration);
    config.WriteSettings();

    CConsoleInput& input = *m_pConsoleInput;
    m_bBootloading = false;
    input.ResetForDesk(platform::uptimeMs());
    m_pAutomationControl->ResetDesk();
    m_Automation.autoStopped = 1;
    m_Automation.autoRunning = 0;
    m_Automation.mixEngineRun = 0;
    m_Automation.runAborted = 0;
    m_Automation.plusKey = 0;
    m_Automation.minusKey = 0;

    CCurrentUserRegistryObject user;
    CLocalMachineRegistryObject machine;
    const auto readFlag = [&user](std::string_view name, int def) {
        int value = def;
        user.ReadInt(SuiteRegistryKey, name, value, def);
        return value != 0;
    };
    m_bEqAccel = readFlag("EQx10", 0);
    m_bDynAccel = readFlag("DYNx10", 0);
    m_bShowPluginChannel = readFlag("showPluginChannel", 1);
    m_bDirectFaderMdac = readFlag("DirectFaderMDAC", 0);
    ClearFunctionLamps();

    PanelListMessage panels;
    const std::vector<PanelEntry>& found = map.GetFoundPanels();
    panels.panels.assign(found.begin(),
                         found.begin() + static_cast<std::ptrdiff_t>(std::min(found.size(), PanelListMessage::kMaxPanels)));
    SendToScreen(panels.encode().span());

    m_pGangStore->RebuildIndex();
    SetKeyboardLamps(false);
    CreateTagTimer();
    // The desk mode is due at once; the options check's first look waits for the mix reset.
    m_pTimers->ResetDesk();
    m_pCommands->ResetDesk();

    int consoleType = 0;
    user.ReadInt(SuiteRegistryKey, "ConsoleType_Settings", consoleType, 0);
    int firstDawFader = 9;
    user.ReadInt(SuiteRegistryKey, "KorvaneBlack_FirstDAWFader", firstDawFader, 9);
    if (firstDawFader >= 50) {
        firstDawFader = 9;
        user.WriteDword(SuiteRegistryKey, "KorvaneBlack_FirstDAWFader", 9);
    }
    input.SetDeskKind(consoleType, firstDawFader - 1, ReadDawType());

    // The first DAW fader's bank and the next one learn whether this is the DAW-controller desk.
    ByteArray dawConsole;
    dawConsole.i32(consoleType == 1 ? 1 : 0);
    const int bank = input.FirstDawFader() / 8;
    for (int id : {bank, bank + 1}) {
        for (int type : {enFaders, enMeters})
            if (present(id, type)) SendToPanel(id, type, PanelCommand::DawConsole, dawConsole);
    }
    if (present(PanelId::Master, enFaders)) SendToPanel(PanelId::Master, enFaders, PanelCommand::DawConsole, dawConsole);
    if (present(PanelId::Master, enJogBoard) && m_pToConsole != nullptr) {
        const int dawType = input.DawType();
        SendDawMode(*m_pToConsole, PanelId::Master, enJogBoard, dawType == 1 ? 3 : dawType == 2 ? 4 : 2, 0);
    }
    if (consoleType == 1 && m_pToConsole != nullptr) SendPanelLed(*m_pToConsole, PanelId::Keys, enKeyboard, 11, 0);
    Sleep(kPanelBurstPauseMs);
    RefreshDawBanks(true);
    Sleep(kPanelBurstPauseMs);
    SetBootloadingMode(false);
    ClearPreampStates();

    // Preamplifier assignments: value v puts the unit on the Channel/BP panel of its channel.
    // Slot states go to PreampHuiLink again only when DeskScreen asks.
    CPreampTables& preamps = m_pScreenLinkEngine->GetPreamps();
    preamps.refresh = false;
    for (int i = 0; i < 16; ++i) {
        int value = 0;
        machine.ReadInt(SuiteRegistryKey, "MicQ290KorAssign_" + std::to_string(i), value, 0);
        preamps.assignment[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
        if (value <= 0) continue;
        const int id = (4 * value - 4) / 8;
        const std::uint8_t data[] = {static_cast<std::uint8_t>(value % 2 == 1 ? 15 : 240), 1};
        if (present(id, enChannelBP)) SendToPanel(id, enChannelBP, PanelCommand::PreampRack, data);
    }
    Sleep(kPanelBurstPauseMs);
    map.ClearCardStartChannels();

    m_dwCardBits = 0;
    for (int i = 0; i <= 4; ++i)
        if (present(i, enAesFirewire)) m_dwCardBits |= 1u << (2 * i);
    bool anyCard = false;
    for (int b = 0; b < 8; ++b) {
        std::uint8_t options = 0;
        if (present(b, enEQ) || present(b, enEq4Band)) options |= 1;
        if (present(b, enDynamics)) options |= 2;
        for (int card = 0; card < CConsolePanelMap::kCards; ++card) {
            for (int start : {map.GetMasterCardStart(card), map.GetSlaveCardStart(card)}) {
                if (start != 0 && (start - 1) / 8 == b) options |= 4;
            }
        }
        anyCard = anyCard || (options & 4) != 0;
        if (present(b, enChannelBP)) {
            SendToPanel(b, enChannelBP, PanelCommand::BankOptions, std::span<const std::uint8_t>(&options, 1));
            Sleep(kPanelBurstPauseMs);
        }
        m_BankOptions[static_cast<std::size_t>(b)] = options;
    }
    std::uint8_t monitor = m_BankOptions[7] & 0x03;
    if (anyCard) monitor |= 4;
    if (present(4, enAesFirewire)) monitor |= 8;
    if (present(PanelId::Master, enExtMon16)) monitor |= 16;
    if (present(PanelId::Monitor, enMonitor)) {
        SendToPanel(PanelId::Monitor, enMonitor, PanelCommand::BankOptions, std::span<const std::uint8_t>(&monitor, 1));
        Sleep(kPanelBurstPauseMs);
    }

    SendToScreen(EventMessage::withValue(0, m_pTimecode->GetLockedMode()).encode().span());
    machine.WriteDword(SuiteRegistryKey, "BucketsDetected", m_dwCardBits);
    const std::uint8_t cards[] = {static_cast<std::uint8_t>(m_dwCardBits != 0 ? 1 : 0)};
    SendToScreen(EventMessage::withBytes(14, cards).encode().span());

    for (int b = 0; b < 8; ++b)
        if (present(b, enChannelBP)) SendToPanel(b, enChannelBP, PanelCommand::RoutingRequest, {});
    Sleep(kPanelBurstPauseMs);
    for (int b = 0; b < 8; ++b)
        if (present(b, enDynamics)) SendToPanel(b, enDynamics, PanelCommand::DynamicsReset, {});
    Sleep(kPanelBurstPauseMs);
}

void CMainAss::SendToPanel(int panelId, int panelType, int command, std::span<const std::uint8_t> data) {
    if (m_pToConsole == nullptr) return;
    try {
        SendGenericCommand(*m_pToConsole, static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(panelType),
                           static_cast<std::uint8_t>(command), data);
    } catch (const Error&) {
        // A console link that refuses a write leaves the rest of the reset as it is.
    }
}

void CMainAss::SendMixEngineTag(const ByteArray& message) {
    if (!m_bAutomationLink || m_pTagSender == nullptr) return;
    try {
        m_pTagSender->SendEncoded(message);
    } catch (const Error& error) {
        LogIfTracing(std::string("Tag not sent: ") + error.what());
        OnAutomationLinkError(error);
    }
}

void CMainAss::ReleaseMixEngineTags() {
    if (m_pTagSender == nullptr) return;
    try {
        m_pTagSender->Release();
    } catch (const Error& error) {
        LogIfTracing(std::string("Tags not sent: ") + error.what());
        OnAutomationLinkError(error);
    }
}

void CMainAss::SendAllMixValues() {
    if (!m_bAutomationLink) return;
    // The 5940 tags go in blocks of many: on shared memory every write waits until MixEngine has
    // taken the whole block, and one write a tag made a mix reset wait for thousands of hand-offs
    // between the two programs. MixEngine reads the tags of a block one after the other, as it
    // reads tags written apart.
    constexpr std::size_t kBlockBytes = 4096;
    ByteArray block;
    const AutomationTag& recordEvent = AutomationTags::get(RecordTag::record_event);
    const MixSetupRecord defaults = [] {
        MixSetupRecord record;
        record.SetDefaults();
        return record;
    }();
    for (int path = 0; path < 132; ++path) {
        for (int section = 0; section < MixSetupRecord::kSectionCount; ++section) {
            for (int parameter = 0; parameter < MixSetupRecord::kParameterCount; ++parameter) {
                // Paths beyond the record and the unused parameter 6 of the fader sections take
                // the defaults.
                const bool fromRecord = path < MixSetupRecord::kStripCount && !(section <= 1 && parameter == 6);
                const MixSetupRecord& source = fromRecord ? *m_pMixSetup : defaults;
                const int strip = fromRecord ? path : 0;
                const int value = source.mixValues[static_cast<std::size_t>(strip)][static_cast<std::size_t>(section)]
                                                  [static_cast<std::size_t>(parameter)];
                block.bytes(AutomationTags::encode(recordEvent, {path, section, parameter, value, 1}).span());
                if (block.size() >= kBlockBytes) {
                    SendMixEngineTag(block);
                    block = ByteArray();
                }
            }
        }
    }
    if (!block.empty()) SendMixEngineTag(block);
}

void CMainAss::SendStoreStatus(std::int32_t action, std::string_view name) {
    StoreMessage store;
    store.action = action;
    std::u16string path;
    for (char c : name.substr(0, StoreMessage::kMaxPath)) path.push_back(static_cast<unsigned char>(c));
    store.path = path;
    SendToScreen(store.encode().span());
}

void CMainAss::UpdateAfterStoreLoad() {
    if (IsConsoleTraceOn()) TraceLine("            ***    UpdateAfterStoreLoad    ***            ");
    const MixSetupRecord& mix = *m_pMixSetup;
    const auto send = [this](std::uint8_t type, std::initializer_list<std::span<const std::uint8_t>> parts) {
        std::vector<std::uint8_t> bytes{type};
        for (auto part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
        SendToScreen(bytes);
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
    SendToScreen(mix.monitorMessage15);
    SendToScreen(mix.monitorMessage16);
    send(1, {mix.commandsBlock.bytes});
    if (m_bAutomationLink) {
        const std::uint8_t groups[] = {mix.eightTrackGroupsEnable, mix.eightTrackGroupsSuspend};
        SendToScreen(EventMessage::withBytes(40, groups).encode().span());
    }
    if (m_pSelectionEvents) m_pSelectionEvents->UpdateAfterStoreLoad();
}

void CMainAss::MixReset() {
    m_nLocateTime = 0;
    m_Automation.pathCount = kPathCount;
    m_pAutomationControl->ResetPaths();
    const std::array<std::uint8_t, 3> enableFlags = m_pAutomationControl->m_EnableFlags;
    const std::array<std::uint8_t, 3> touchFlags = m_pAutomationControl->m_TouchEnableFlags;
    // Paths 64-72 always; every other path when its bank's Channel/BP or Faders panel is there.
    std::array<std::uint8_t, kPathCount> allocated{};
    for (int path = 0; path < kPathCount; ++path) {
        const int id = path / 8;
        allocated[static_cast<std::size_t>(path)] =
            (path >= 64 && path <= 72) || m_pPanelMap->IsPanelPresent(id, enChannelBP) ||
                    m_pPanelMap->IsPanelPresent(id, enFaders)
                ? 1
                : 0;
    }
    ByteArray partitions(112);
    partitions.putI32(0, 0);
    partitions.putI32(4, kPathCount);
    for (int entry = 1; entry < 14; ++entry) {
        partitions.putI32(8 * entry, kPathCount);
        partitions.putI32(8 * entry + 4, 0);
    }
    const std::array<std::uint8_t, 4 * kPathCount> inPartition{};
    ByteArray records(500 * 44);
    const std::array<std::uint8_t, 32> unset = [] {
        std::array<std::uint8_t, 32> bytes{};
        bytes.fill(0xFF);
        return bytes;
    }();
    for (std::size_t r = 0; r < 500; ++r) {
        records.putBytes(r * 44 + 4, unset);
        records.putI32(r * 44 + 36, -1);
    }
    const auto tag = [](RecordTag t) -> const AutomationTag& { return AutomationTags::get(t); };
    SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_enable_flags), {0, std::span<const std::uint8_t>(enableFlags)}));
    SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_touch_enable_flags), {0, std::span<const std::uint8_t>(touchFlags)}));
    SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_path_in_partition),
                                            {0, kPathCount, std::span<const std::uint8_t>(inPartition)}));
    SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_paths_allocated),
                                            {kPathCount, std::span<const std::uint8_t>(allocated), partitions.span(),
                                             records.span(), 1}));
    for (int path = 0; path < kPathCount; ++path)
        SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_all_mode), {path, 8, 1}));
    SendAllMixValues();
    SendMixEngineTag(AutomationTags::encode(tag(RecordTag::auto_save_mode), {1}));
    SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_mixeng_pref), {58, 1}));

    m_Automation.passPhase = 0;
    m_Automation.nudgeTime = 0;
    m_Automation.nudgeStarted = 0;
    m_Automation.runAborted = 0;
    for (auto& selection : m_Automation.trimSelect) selection = {0, 0};
    CConsoleInput& input = *m_pConsoleInput;
    input.ClearSwapsAndTouches();
    SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_clear_collect_touch_buffer), {0, 0}));
    SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_clear_collect_touch_buffer), {0, 1}));
    RefreshAutoMasterLamps();
    m_pMixSetup->monitorFaderPos = MixSetupRecord::kNoMonitorFaderPos;

    m_pMixSetupStore->RecoverAsWas(m_pGangStore);

    // Each channel strip's insert order to its panel.
    for (int bank = 0; bank < 8; ++bank) {
        if (!m_pPanelMap->IsPanelPresent(bank, enChannelBP) || m_pToConsole == nullptr) continue;
        for (int strip = 0; strip < 8; ++strip) {
            std::array<std::uint8_t, 10> data{};
            data[0] = static_cast<std::uint8_t>(1 << strip);
            const auto& order = m_pMixSetup->insertOrder[static_cast<std::size_t>(bank * 8 + strip)];
            std::copy(order.begin(), order.end(), data.begin() + 2);
            SendToPanel(bank, enChannelBP, PanelCommand::SelectedBank, data);
            Sleep(kPanelBurstPauseMs);
        }
    }
    Sleep(kPanelBurstPauseMs);
    ReadKeepInterval();
    m_qwLastSaveTime = platform::uptimeMs();

    bool written = false;
    const bool firstBoot = m_pPanelMap->GetFirstBoot() != 0;
    if (firstBoot) {
        std::string lastStore;
        CCurrentUserRegistryObject().ReadString(SuiteRegistryKey, LastStoreValueName, lastStore, "");
        const std::string custom = GetCustomStorePath();
        std::optional<std::string> store;
        switch (m_pMixSetup->commandsBlock.bytes[CStripState::kAsWasByte]) {
        case 0:
            SendStoreStatus(3, "");
            for (int strip = 0; strip <= 72; ++strip) m_pMixSetup->mixValues[static_cast<std::size_t>(strip)][0][0] = 0;
            for (int strip = 0; strip < 64; ++strip) m_pMixSetup->mixValues[static_cast<std::size_t>(strip)][1][0] = 0;
            written = true;
            break;
        case 1:
            store = std::string(DefaultMixSetupPath);
            break;
        case 2:
            store = lastStore;
            break;
        case 3:
            store = custom;
            break;
        default:
            break;
        }
        if (store) {
            SendStoreStatus(4, *store);
            written = m_pSnapshotStore->LoadSnapshotFile(*store, firstBoot, true);
        }
    }
    if (!written) {
        m_pMixSetupStore->LoadMixSetup(DefaultMixSetupPath, m_bAutomationLink, m_pGangStore, nullptr, false);
        SendStoreStatus(3, "");
    }
    RequestAudioCalibration();
    StartCardPoll();

    std::array<std::uint8_t, 4> zero{};
    for (int id = 0; id < m_pPanelMap->GetChannelCount() / 8; ++id) SendToPanel(id, enChannelBP, PanelCommand::ChannelPanelValue, zero);
    SendToPanel(PanelId::Master, enRevAux, PanelCommand::ChannelPanelValue, zero);
    for (int b = 0; b < 8; ++b)
        if (m_pPanelMap->IsPanelPresent(b, enChannelBP)) SendToPanel(b, enChannelBP, PanelCommand::RoutingRequest, {});
    Sleep(kPanelBurstPauseMs);
    for (int b = 0; b < 8; ++b)
        if (m_pPanelMap->IsPanelPresent(b, enDynamics)) SendToPanel(b, enDynamics, PanelCommand::DynamicsReset, {});
    Sleep(kPanelBurstPauseMs);
    input.SetAutomationLock(false);
    const std::uint8_t off[] = {0};
    for (int b = 0; b < 8; ++b)
        if (m_pPanelMap->IsPanelPresent(b, enChannelBP)) SendToPanel(b, enChannelBP, PanelCommand::AutomationLock, off);
    Sleep(kPanelBurstPauseMs);
    UpdateAfterStoreLoad();
    StartDelayedRefreshes();
}

// --- reset steps ---------------------------------------------------------------------------------

void CMainAss::ResetAudioCalibration() {
    m_Automation.calDebug = 0;
    m_Automation.calibrationRequest = 0;
    m_dwCalResetTick = platform::tickCount();
}

void CMainAss::RequestAudioCalibration() {
    // The automation service downloads the calibration to the panels when it sees the request.
    m_Automation.calibrationRequest = 1;
}

void CMainAss::ClearFunctionLamps() {
    if (m_pSelectionModes) m_pSelectionModes->ClearFunctionLamps();
}

void CMainAss::SetKeyboardLamps(bool on) {
    if (m_pSelectionEvents) m_pSelectionEvents->SetKeyboardLamps(on ? 1 : 0);
}

void CMainAss::RefreshDawBanks(bool sendDawMode) {
    if (m_pSelectionEvents) m_pSelectionEvents->RefreshDawBanks(sendDawMode);
}

void CMainAss::CreateTagTimer() { m_pTagTimer = std::make_unique<CStopwatch>("TagTimer", true); }

void CMainAss::StartCardPoll() { m_pTimers->StartCardPoll(platform::uptimeMs()); }

void CMainAss::StartDelayedRefreshes() { m_pTimers->StartDelayedRefreshes(platform::uptimeMs()); }

bool CMainAss::IsSnapshotStoreIdle() const {
    return m_pSnapshotStore == nullptr || m_pSnapshotStore->IsIdle();
}

void CMainAss::ClearPreampStates() {
    if (!m_pScreenLinkEngine) return;
    CPreampTables& preamps = m_pScreenLinkEngine->GetPreamps();
    for (auto& unit : preamps.slots) unit.fill({});
    for (auto& unit : preamps.previous) unit.fill({});
    preamps.online.fill(0);
    // No state goes to PreampHuiLink until DeskScreen asks again; no report has been sent.
    preamps.refresh = false;
    for (auto& unit : preamps.lastStateSentMs) unit.fill(0);
}

void CMainAss::RefreshAutoMasterLamps() {
    if (m_pAutomation) m_pAutomation->KeyModes().RefreshAutoMasterLamps();
}

bool CMainAss::IsConsoleSaturated() const {
    return m_pRoot != nullptr && m_pRoot->m_pMuxer != nullptr && m_pRoot->m_pMuxer->IsToConsoleSaturated();
}

void CMainAss::SendToScreen(std::span<const std::uint8_t> bytes) {
    if (m_pScreenSocket != nullptr && m_pScreenSocket->IsOpen()) m_pScreenSocket->Send(bytes);
}

// --- the main loop ------------------------------------------------------------------------------

void CMainAss::MainLoop() {
    const std::uint64_t now = platform::uptimeMs();
    m_qwLastHeartbeat = now;
    m_qwLastSeenTick = now;
    m_nBusyPasses = 0;
    m_nLastTimecodeSent = 0;
    m_qwLastWorkTime = now;
    m_Automation.runStartTick = 0;
    m_Automation.runFrames = 0;
    WatchLinks(true);
    m_EngineLock.WakeOnRelease(m_pInputSignal, std::this_thread::get_id());
    m_bInMainLoop = true;
    while (!m_Wait.StopRequested()) {
        {
            auto lock = LockEngine();
            if (m_pTagSender != nullptr) m_pTagSender->Hold();
            try {
                LoopPass();
            } catch (...) {
                // A failed pass ends there; the next one starts with the counters kept.
                m_LoopFailures.Report(std::current_exception(), platform::uptimeMs());
            }
            ReleaseMixEngineTags();
        }
        m_nLoopPasses.fetch_add(1);
        PassSleep();
    }
    m_bInMainLoop = false;
    m_EngineLock.WakeOnRelease(nullptr, {});
    WatchLinks(false);
}

void CMainAss::LoopPass() {
    const std::uint64_t now = platform::uptimeMs();
    if (now - m_qwLastHeartbeat > kHeartbeatMs) {
        m_qwLastHeartbeat = now;
        if (const auto message = m_pRoot->GetMessages().msgServiceControl)
            platform::MessageBus::broadcast(*message, static_cast<std::uint32_t>(ServiceControlCode::Heartbeat), 0);
    }

    // A link attached in the background is greeted; one that went is attached again.
    if (m_bAutomationLink) {
        // MixEngine may go while nothing waits on the link: the loop looks now and then.
        if (now >= m_qwNextPeerCheck) {
            m_qwNextPeerCheck = now + kPeerCheckMs;
            // A greeted link that is no longer open was closed under the engine: the tag writer
            // dropped a MixEngine that took nothing for the link's time.
            if (AreAutomationLinksOpen() ? !IsMixEnginePresent() : m_bAutomationGreeted.load())
                CloseLostAutomationLink();
        }
        if (m_bEndRunAfterLoss) EndRunAfterLoss();
        const bool open = AreAutomationLinksOpen();
        if (open && !m_bAutomationGreeted) GreetMixEngine();
        if (!open) m_bAutomationGreeted = false;
    }

    // Only the automation's pacing needs the frame period (it is read under the timecode's lock).
    const double period = m_bAutomationLink ? m_pTimecode->GetFramePeriodMs() : 0.0;
    if (!m_bAutomationLink) {
        WorkPass();
    } else if (m_Automation.runAborted != 0) {
        m_Automation.runAborted = 0;
    } else if (m_Automation.autoMode != 0 && m_Automation.autoRunning != 0) {
        if (period > 0 && static_cast<double>(now - m_Automation.runStartTick) / period > m_Automation.runFrames) {
            ++m_Automation.runFrames;
            WorkPass();
        }
        m_qwLastWorkTime = now;
    } else if (m_Automation.autoMode != 0) {
        if (static_cast<double>(now - m_qwLastWorkTime) >= period) WorkPass();
        m_qwLastWorkTime = now;
    } else if (FrameDue()) {
        if (m_pTimecode->IsMtcActive() && m_Automation.mixEngineRun != 0) {
            if (m_Automation.autoRunning == 0) RunAutomation(static_cast<std::int32_t>(m_pTimecode->GetPosition()));
        } else if (m_Automation.autoRunning != 0) {
            AbortAutomationRun();
        }
        WorkPass();
    }

    if (!m_bBootloading) {
        const std::uint64_t decoded = m_pDecoder->GetMessageCount();
        m_pDecoder->DecodeMessages();
        if (m_pDecoder->GetMessageCount() != decoded && now != m_qwConsoleTicks[1])
            m_qwConsoleTicks = {m_qwConsoleTicks[1], now};
        m_pSnapshotStore->Service();
    }
    m_pDawBridgeLink->Service();
    m_pScreenLink->Service();
    m_pStatusLink->Service();
    m_pPreampLink->Service();
    m_pPreampHuiLink->Service();
}

bool CMainAss::FrameDue() {
    if (m_pTimecode->IsMtcActive()) return m_pTimecode->StepInterpolator();
    const std::uint32_t now = platform::tickCount();
    if (!m_dwFrameReference) m_dwFrameReference = now;
    const std::uint32_t elapsed = now - *m_dwFrameReference;
    // A thread held up for a second skips the missed frames instead of running them in a burst.
    if (elapsed > 1000) m_dwFrameReference = now;
    const auto period = static_cast<std::uint32_t>(m_pTimecode->GetFramePeriodMs());
    if (elapsed < period) return false;
    *m_dwFrameReference += period;
    return true;
}

void CMainAss::PassSleep() {
    Clock& clock = Clock::instance();
    if (m_pPluginLink != nullptr && m_pPluginLink->IsConnected()) {
        clock.sleep(Clock::Millis(2));
        return;
    }
    if (m_nBusyPasses == kBusyPassLimit) {
        clock.sleep(Clock::Millis(1));
        m_nBusyPasses = 0;
        return;
    }
    const std::uint64_t now = clock.uptimeMs();
    if (now == m_qwLastSeenTick) {
        // A quiet console would otherwise wake the loop a thousand times a second for nothing.
        // A console that keeps talking (messages in two ticks running, the last one now or just
        // before) is taken once a millisecond, as the loop's 1 ms rule says, rather than at each
        // arrival; a message alone is taken at once.
        const bool talking = m_qwConsoleTicks[1] - m_qwConsoleTicks[0] == 1 && now - m_qwConsoleTicks[1] <= 1;
        if (IsIdle() && !talking) {
            WaitForInput();
        } else {
            clock.sleep(Clock::Millis(1));
        }
        m_nBusyPasses = 0;
        return;
    }
    m_qwLastSeenTick = now;
    ++m_nBusyPasses;
}

std::array<CSocketComms*, 4> CMainAss::ServedSockets() const {
    return {m_pScreenSocket, m_pDawBridgeSocket, m_pPreampLinkSocket, m_pPreampHuiSocket};
}

void CMainAss::WatchLinks(bool watch) {
    const std::shared_ptr<platform::WakeSignal> signal = watch ? m_pInputSignal : nullptr;
    if (m_pFromConsole != nullptr) m_pFromConsole->SetArrivalSignal(signal);
    for (CSocketComms* socket : ServedSockets())
        if (socket != nullptr) socket->SetArrivalSignal(signal);
    // So do the status requests (their link is there only with automation, which serves them).
    if (m_pFileServerLink != nullptr) m_pFileServerLink->SetArrivalSignal(signal);
    // The plug-in host's blocks and its connection's changes wake the idle wait too.
    KCP::com::setArrivalSignal(signal);
}

bool CMainAss::IsIdle() {
    // Between passes the loop holds no lock, while other threads change these flags under it.
    const auto lock = LockEngine();
    // With automation, a run, timecode and automation mode pace the work pass by the millisecond.
    if (m_bAutomationLink && (m_Automation.autoRunning != 0 || m_Automation.autoMode != 0 || m_pTimecode->IsMtcActive()))
        return false;
    // A held trim key repeats on every work pass.
    if (m_Automation.trimMode != 0 && (m_Automation.plusKey != 0 || m_Automation.minusKey != 0)) return false;
    return !IsInputWaiting();
}

bool CMainAss::IsInputWaiting() {
    for (const CSocketComms* socket : ServedSockets())
        if (socket != nullptr && socket->GetPacketCount() > 0) return true;
    // A status request waiting keeps the loop awake (its arrival woke the loop).
    if (m_bAutomationLink && m_pFileServerLink != nullptr && m_pFileServerLink->BytesAvailable() > 0) return true;
    if (!m_bBootloading && m_pPluginLink != nullptr && m_pPluginLink->IsConnected() && KCP::com::hasData())
        return true;
    if (m_bBootloading || m_pFromConsole == nullptr || !m_pFromConsole->IsOpen()) return false;
    try {
        return m_pFromConsole->BytesAvailable() > 0;
    } catch (const Error&) {
        return false;  // the decoder meets the same failure in its pass
    }
}

std::uint64_t CMainAss::IdleWaitUntil(std::uint64_t now) {
    std::uint64_t until = m_qwLastHeartbeat + kHeartbeatMs + 1;
    // A periodic save held back (a run, a save hold) waits for what ends the hold, not the clock.
    if (m_Automation.autoRunning == 0 && !m_bMixSaveHold.load())
        until = std::min(until, m_qwLastSaveTime + m_dwKeepInterval + 1);
    if (m_pMdacLink) {
        const std::uint64_t mutes = m_pMdacLink->GetState().dawMutesTimer;
        if (mutes != MdacEngineState::kNoTimer) until = std::min(until, mutes + 1);
    }
    if (!m_bBootloading) {
        if (m_pTimers) until = std::min(until, m_pTimers->NextDue());
        if (m_pConsoleInput) until = std::min(until, m_pConsoleInput->NextTimerDue());
        if (m_pDawKeys && m_pDawKeys->NextTimerDue() != 0) until = std::min(until, m_pDawKeys->NextTimerDue());
        if (m_pSnapshotStore) until = std::min(until, m_pSnapshotStore->NextDue());
        if (m_pMdacData) until = std::min(until, m_pMdacData->NextDue(now));
        if (m_pAutomationControl) until = std::min(until, m_pAutomationControl->NextCalibrationDue());
        if (m_pPluginLink) until = std::min(until, m_pPluginLink->NextDue());
    }
    if (m_bAutomationLink && m_pAutomationReadLink != m_pAutomationWriteLink && AreAutomationLinksOpen())
        until = std::min(until, m_qwNextPeerCheck);
    // A job due already waits the next millisecond, as the loop's 1 ms rule would.
    until = std::max(until, now + 1);
    if (m_bAutomationLink && m_dwFrameReference) {
        const auto period = static_cast<std::uint32_t>(m_pTimecode->GetFramePeriodMs());
        const std::uint32_t elapsed = platform::tickCount() - *m_dwFrameReference;
        until = std::min(until, now + (elapsed < period ? period - elapsed : 0));
    }
    return until;
}

void CMainAss::WaitForInput() {
    const std::uint64_t now = platform::uptimeMs();
    // The parts' deadlines are engine state, which other threads change under the engine lock.
    const std::uint64_t until = [&] {
        auto lock = LockEngine();
        return IdleWaitUntil(now);
    }();
    if (until <= now) return;
    const std::chrono::milliseconds timeout(until - now);
    m_bWaitingForInput = true;
    if (!m_bBootloading && m_pFromConsole != nullptr && m_pFromConsole->IsOpen()) {
        m_pFromConsole->WaitForInput(*m_pInputSignal, timeout);
    } else {
        m_pInputSignal->wait(timeout);
    }
    m_bWaitingForInput = false;
}

void CMainAss::WorkPass() {
    m_nWorkPasses.fetch_add(1);
    if (GetEngineSettings().bTcDebug.load()) {
        if (!m_pCellTimer) m_pCellTimer = std::make_unique<CStopwatch>("CellTimer:", false);
        ++m_nCellPasses;
        if (m_nCellPasses == 49) m_pCellTimer->Report("", true);
        if (m_nCellPasses == 50) {
            TraceLine(m_pCellTimer->Report("-"));
            m_nCellPasses = 0;
        }
    }
    if (m_bAutomationLink) {
        try {
            m_pTagReader->Service();
        } catch (const Error& error) {
            OnAutomationLinkError(error);
            throw;
        }
        if (m_Automation.autoRunning == 0) {
            const std::int32_t position = m_pTimecode->GetCurrentFrames();
            if (std::abs(position - m_nLastTimecodeSent) > 4 && m_Automation.autoStopped != 0) {
                m_pTagSender->SendTag(AutomationTags::get(RecordTag::autom_to_pc_non_play_tc), {position, 0});
                m_nLastTimecodeSent = position;
            }
        }
    }
    if (!m_bBootloading) {
        if (m_pAutomationControl) m_pAutomationControl->ServiceTrimRepeat(platform::tickCount());
        // While the console's link takes nothing more, a refresh would hold the loop in its write
        // (the to-console link waits for its reader, which waits for room): the marks wait for
        // the line instead, as the screen's messages do.
        if (!IsConsoleSaturated()) m_pMdacData->ServiceDirectFaderControl();
        ServiceTimers();
        ServiceAutomation();
        m_pPluginLink->Service();
    }
    m_Automation.passPhase = (m_Automation.passPhase + 1) % 4;
}

void CMainAss::ServiceTimers() {
    const std::uint64_t now = platform::uptimeMs();
    // Elapsed time on the 64-bit clock: no wrap makes a pass save.
    if (now - m_qwLastSaveTime > m_dwKeepInterval && m_Automation.autoRunning == 0 && !m_bMixSaveHold.load()) {
        ReadKeepInterval();
        m_qwLastSaveTime = now;
        m_bMixChanged = true;
    }
    if (m_pDawKeys) {
        m_pDawKeys->m_bEqAccel = m_bEqAccel;
        m_pDawKeys->m_bDynAccel = m_bDynAccel;
        m_pDawKeys->ServiceTimers(now);
    }
    if (m_pMdacLink) {
        std::uint64_t& mutes = m_pMdacLink->GetState().dawMutesTimer;
        if (mutes != MdacEngineState::kNoTimer && now > mutes) {
            if (IsConsoleTraceOn()) TraceLine("m_dwNDAWMutesTimer\n");
            mutes = MdacEngineState::kNoTimer;
            if (m_pDawKeys) m_pDawKeys->SendDawButton(CDawKeys::kAllUnits, 165, 255);
        }
    }
    if (m_pConsoleInput) {
        m_pConsoleInput->ServiceTimers(now);
        if (m_pConsoleInput->TakeMixChanged()) m_bMixChanged = true;
    }
    m_pTimers->Service(now);
}

void CMainAss::ServiceAutomation() { m_pAutomationControl->ServiceAutomation(); }

void CMainAss::ReadKeepInterval() {
    int index = kDefaultKeepIntervalIndex;
    const bool read = CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, "KeepInteval", index, kDefaultKeepIntervalIndex);
    m_dwKeepInterval = CAutomationControl::KeepIntervalMs(read ? std::optional<int>(index) : std::nullopt);
}

void CMainAss::ApplyTrimOffset(std::int16_t step, int section) { m_pAutomationControl->ApplyTrimOffset(step, section); }

void CMainAss::RunAutomation(std::int32_t position) { m_pAutomationControl->RunAutomation(position); }

void CMainAss::AbortAutomationRun() { m_pAutomationControl->AbortAutomationRun(); }

// --- calls from other threads -------------------------------------------------------------------

void CMainAss::SetBootloadingMode(bool on) {
    auto lock = LockEngine();
    std::array<std::uint8_t, kMuxerBlockSize> block{};
    if (on) {
        TraceLine("Set Bootloading ON");
        EngineEventLog().LogInformation("Set Bootloading ON");
        m_bBootloading = true;
        SendMuxerCommand(*m_pToConsole, 4, block.data());
        SendPreampLinkRecord(0, 0xAA, 0, 1);
        Clock::instance().sleep(Clock::Millis(kBootloadPauseMs));
        while (m_pDecoder->DecodeMessages()) {
        }
    } else {
        TraceLine("Set Bootloading OFF");
        EngineEventLog().LogInformation("Set Bootloading OFF");
        SendMuxerCommand(*m_pToConsole, 3, block.data());
        m_bBootloading = false;
        SendPreampLinkRecord(0, 0xAA, 0, 0);
        Clock::instance().sleep(Clock::Millis(kBootloadPauseMs));
    }
}

bool CMainAss::SaveNow() {
    auto lock = LockEngine();
    m_bMixSaveHold = true;
    // The file stands (the screen's copy, or the exit's save); an exit save that failed is tried
    // once more here.
    if (m_pScreenLinkEngine && m_pScreenLinkEngine->IsExitPending() && m_pScreenLinkEngine->IsExitSaveWritten()) {
        TraceLine("Save now: exit pending, the mix setup file is written already");
        return true;
    }
    return m_pMixSetupStore != nullptr && m_pMixSetupStore->SaveCurrentMixSetup(false);
}

}  // namespace korvane
