/*
 * Brings the engine up, runs its thread and takes it down again. The constructor reads the
 * settings, reaches the console, opens the servers for the companion programs and makes the
 * MixEngine link before it starts the thread. The thread builds the engine's parts, resets the
 * desk and then the mix under the engine lock, and hands over to CEngineLoop. The steps share
 * their results through m_State, whose link pointers are borrowed from the sockets owned here.
 * Shutdown has to join the thread before the sockets are deleted, and calls from other threads
 * take the engine lock.
 */
#include "deskengine/engine/MainAss.h"

#include "deskengine/engine/EngineLoop.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/AutomationControl.h"

#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/FrontPanelUpdate.h"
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
#include "common/names/FolderNames.h"
#include "common/names/IoNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/base/LogNewThread.h"
#include "common/names/ProcessNames.h"
#include "common/names/RegistryNames.h"
#include "common/registry/ServerSettings.h"
#include "common/devices/SocketComms.h"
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
#include "deskengine/engine/EngineSends.h"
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
#include "deskengine/links/PreampHuiLink.h"
#include "deskengine/links/PreampLink.h"
#include "deskengine/base/ProcessObjects.h"
#include "deskengine/links/ScreenLink.h"
#include "deskengine/panellink/SerialLinkTable.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/links/StatusLinkHandler.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "platform/net/TcpServer.h"
#include "platform/system/Clock.h"
#include "platform/system/CrashHandler.h"
#include "platform/bus/MessageBus.h"
#include "platform/process/Thread.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane {

namespace {

using platform::Clock;

// HKCU under SuiteRegistryKey: 1 switches automation on where the older program is installed.
constexpr std::string_view kAutomationTypeValueName = "AutomationType";
using Error = CGenericCommunicationsDeviceError;

// Pauses in milliseconds, used for start-up and for switching bootloading. Most go through m_Wait,
// which is built on the stop token; the bootload pause uses the clock instead.
constexpr std::uint32_t kListenPauseMs = 100;
constexpr std::uint32_t kStartPauseMs = 1000;
constexpr std::uint32_t kAttachPauseMs = 1000;
constexpr std::uint32_t kQueueStartPauseMs = 250;
constexpr std::uint32_t kBootloadPauseMs = 100;
constexpr std::uint32_t kWindowPollMs = 100;


}  // namespace



// --- construction -------------------------------------------------------------------------------

CMainAss::CMainAss(CEngineRoot* root, CTimecodeReceiver* timecode, CConsolePanelMap* panelMap,
                   CGenericCommunicationsDevice* toConsole, CGenericCommunicationsDevice* fromConsole,
                   std::stop_token stop)
    : m_pRoot(root),
      m_CallerStop(std::move(stop),
                   [this] {
                       // Passes the caller's stop on to the engine's own stop source, then signals
                       // the input so that a thread waiting for console data notices. If the
                       // caller has already asked to stop, a stop callback runs during
                       // construction, so both members used here must be constructed before this
                       // one.
                       m_Stop.request_stop();
                       m_pInputSignal->signal();
                   }),
      m_Wait(m_Stop.get_token()) {
    // Bytes 1-3 address the timing message to all panels; ReadLinkTiming fills the values from
    // byte 4 on and leaves these bytes as they are.
    m_State.console.linkTimingMessage[1] = ConsoleMessageType::LinkTiming;
    m_State.console.linkTimingMessage[2] = PanelId::All;
    m_State.console.linkTimingMessage[3] = enAllPanelTypes;
    ReadLinkTiming();

    CConsoleConfig config;
    ConsoleConfiguration configuration = GetConsoleConfiguration();
    configuration.BravikConsoleType = 8;
    // The changed copy has to be set before WriteSettings, which is given no configuration of its
    // own.
    SetConsoleConfiguration(configuration);
    config.WriteSettings();

    // Must run before the links are made: automationLink decides how CMixEngineLink and
    // CEngineSends are built and whether the file server link opens at all.
    ReadAutomationSettings();

    m_State.links.timecode = timecode;
    m_State.links.panelMap = panelMap;
    m_State.links.muxer = m_pRoot != nullptr ? m_pRoot->m_pMuxer.get() : nullptr;

    // Without a console device from the caller, the engine connects to the embedded host, which
    // then connects back to a server opened here, and the panels are asked for. A caller that
    // passes devices also has to supply the panel map's contents, as no discovery runs.
    if (toConsole == nullptr) {
        ConnectEmbeddedHost();
        DiscoverHostPanels();
    } else {
        m_State.links.toConsole = toConsole;
        m_State.links.fromConsole = fromConsole;
    }

    // Holds the screen and preamplifier sockets until they are moved into CEngineSends; the DAW
    // bridge socket stays a member here.
    CEngineSends::Sockets programs = OpenCompanionLinks();
    // The second callback can come before the thread has built the parts, which EndRunAfterLoss
    // allows for.
    m_pMixEngineLink = std::make_unique<CMixEngineLink>(
        m_State.settings.automationLink, m_Stop.get_token(), [this] { m_pInputSignal->signal(); }, [this] { EndRunAfterLoss(); });
    CMixEngineLink& link = *m_pMixEngineLink;
    // Made after the link because it takes the link's greeting state and write side, and reports
    // write errors back to it. The lambda's reference is to the object on the heap, so it holds as
    // long as m_pMixEngineLink keeps that object.
    m_pSends = std::make_unique<CEngineSends>(std::move(programs), m_State.settings.automationLink, link.Greeted(), link.WriteLink(),
                                              std::chrono::milliseconds(CMixEngineLink::kAutomationTimeoutMs),
                                              [&link](const Error& error) { link.OnLinkError(error); });
    OpenFileServerLink();

    // The thread uses the state, the sends and the link, so it starts only once all of them exist.
    m_Thread = std::thread(&CMainAss::ThreadMain, this);
    link.StartAttach();
}

// Stop joins the thread first; deleting the sockets while a pass still used them would leave it
// with dangling pointers.
CMainAss::~CMainAss() {
    Stop();
    DeleteSockets();
}

// May be called more than once: a repeated stop request changes nothing, and a thread already
// joined is no longer joinable. The destructor relies on this after an explicit Stop.
void CMainAss::Stop() {
    m_Stop.request_stop();
    m_pInputSignal->signal();
    m_pMixEngineLink->Stop();
    if (m_Thread.joinable()) {
        // A pass blocked on a link ends when the link is stopped.
        if (m_pHostServerSocket != nullptr) m_pHostServerSocket->Abort();
        m_pMixEngineLink->AbortRead();
        m_Thread.join();
    }
}

void CMainAss::DeleteSockets() {
    // Aborts before destroying, so that a call blocked on the socket is ended first; an empty
    // pointer is passed over.
    const auto close = [](std::unique_ptr<CSocketComms>& socket) {
        if (socket) socket->Abort();
        socket.reset();
    };
    if (m_pSends) m_pSends->ClosePreampLinks();
    close(m_pDawBridgeSocket);
    if (m_pSends) m_pSends->CloseScreenLink();
    for (std::unique_ptr<CSocketComms>* socket : {&m_pSpareSocket, &m_pHostServerSocket, &m_pHostSocket})
        close(*socket);
    if (m_State.links.toConsole == m_pHostServerSocket.get()) m_State.links.toConsole = nullptr;
    if (m_State.links.fromConsole == m_pHostServerSocket.get()) m_State.links.fromConsole = nullptr;
    if (m_pFileServerLink) m_pFileServerLink->Abort();
    // The answers' writer uses the link: it ends before the link goes (the abort ended its write).
    if (m_pParts) m_pParts->StatusLink().StopAnswers();
    m_pFileServerLink.reset();
    m_State.links.fileServerLink = nullptr;
}

void CMainAss::OpenFileServerLink() {
    // Only the status requests read it, and only with automation: without, a peer's requests
    // would wait unread for ever, so there is no link to attach to.
    if (!m_State.settings.automationLink) return;
    // The waiting role on both channels; its service thread attaches whenever the peer comes.
    m_pFileServerLink = std::make_unique<CSharedLinkAdaptor>(CSharedLinkAdaptor::kClientChannelSize, true,
                                                                  FileServerLinkName);
    // An answer waits until the peer has read it: a peer that asks and does not read holds the
    // loop no longer than this, and the answer is dropped.
    m_pFileServerLink->SetTimeout(kFileServerWriteTimeoutS);
    // A borrowed pointer for the readers of status requests; DeleteSockets clears it when the link
    // goes. It stays null without automation.
    m_State.links.fileServerLink = m_pFileServerLink.get();
}



void CMainAss::QueueMessageBox(std::string_view text) {
    {
        // The lock covers only the queue, so the front panel's thread can collect texts while the
        // message is being posted.
        std::lock_guard lock(m_MessageBoxLock);
        m_MessageBoxTexts.emplace_back(text);
    }
    // The front panel's thread shows it; the loop goes on at once.
    EngineSettings& settings = GetEngineSettings();
    const platform::WindowHandle window = settings.hMainWindow.load();
    const std::uint32_t message = settings.nAssignDlgUpdate.load();
    // Before the window or its message number is known, nothing is posted. The text stays queued
    // and is handed out with the next TakeMessageBoxTexts.
    if (window != 0 && message != 0)
        platform::MessageBus::post(window, message, static_cast<std::uint64_t>(kMessageBoxUpdate), 0);
}

void CMainAss::EndRunAfterLoss() {
    // MixEngine runs no more; a pass under way ends as an abort does (its questions answer
    // "no automation answer" at once, its tags are dropped).
    m_State.automation.mixEngineRun = 0;
    // The link can be lost during the thread's start pause, before the parts exist. The cleared
    // run state is then all there is to do.
    if (m_pParts == nullptr) return;
    // A running pass is aborted; with none running, only the run lamp has to follow the cleared
    // state.
    if (m_State.automation.autoRunning != 0) {
        m_pParts->AutomationControl().AbortAutomationRun();
    } else {
        m_pParts->AutomationControl().UpdateRunLamp();
    }
}

std::vector<std::string> CMainAss::TakeMessageBoxTexts() {
    std::lock_guard lock(m_MessageBoxLock);
    // Takes all waiting texts and leaves the queue empty in one step under the lock, so a text is
    // handed out once.
    return std::exchange(m_MessageBoxTexts, {});
}

void CMainAss::Sleep(std::uint32_t milliseconds) { m_Wait.SleepFor(milliseconds); }

// Builds the rest of the link timing message from the user's registry values: RTS delay at byte 4,
// COM port timeout at 8, serial delay at 12 and block size at 16. A missing value takes the
// default given in its read.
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
    // Works on a copy of the message, including the header bytes already set, and copies the whole
    // back at the end.
    ByteArray timing{std::span<const std::uint8_t>(m_State.console.linkTimingMessage)};
    timing.putI32(4, rtsDelay);
    timing.putI32(8, comPortTimeout);
    timing.putI32(12, serialDelay);
    timing.putI32(16, blockSize);
    std::copy(timing.begin(), timing.end(), m_State.console.linkTimingMessage.begin());
}

// Settles whether the engine uses automation. It needs both the older program's presence and a
// registry type other than 0 and 2.
void CMainAss::ReadAutomationSettings() {
    ServerSettings server;
    ReadServerSettings(server);
    m_State.settings.automationLink = CheckLegacyAutomation(server, false);
    m_State.settings.automationDisabled = false;
    CCurrentUserRegistryObject settings;
    std::uint32_t type = 0;
    settings.ReadDword(SuiteRegistryKey, kAutomationTypeValueName, type, 0);
    m_State.settings.automationType = static_cast<std::uint8_t>(type);
    // Types 0 and 2 switch automation off; automationDisabled then records that it would have been
    // available. With the program present and type 0, the link ends up false and disabled true.
    if (type == 2 || type == 0) {
        if (m_State.settings.automationLink) m_State.settings.automationDisabled = true;
        // Has to come after the test above, which still needs the detected value.
        m_State.settings.automationLink = false;
    } else if (!m_State.settings.automationLink) {
        // A type that asks for automation where the program is missing is set to 0, and the write
        // below stores it, so the registry shows what is in force.
        m_State.settings.automationType = 0;
    }
    settings.WriteDword(SuiteRegistryKey, kAutomationTypeValueName, m_State.settings.automationType);
}

// Starts the companion programs against servers that are already listening. Old instances are
// ended before the ports open and again just before the restart, so one that came up in between
// does not stay beside the new one.
CEngineSends::Sockets CMainAss::OpenCompanionLinks() {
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

    // DeskScreen listens before it starts the engine: one connection attempt now, and again from
    // the link's own thread whenever the screen goes or is dropped (its link greets it then).
    CEngineSends::Sockets sockets;
    sockets.screen = std::make_unique<CSocketComms>();
    // Set before Open, so that the link's own retries cover a first attempt that fails. A missing
    // screen is logged and does not stop the engine.
    sockets.screen->SetReconnect(CScreenLink::kReconnectTime);
    sockets.screen->Open(kScreenPort, LocalHostName, 0);
    EngineEventLog().LogInformation(sockets.screen->IsOpen() ? "DeskScreen connected"
                                                             : "DeskScreen is not listening: running without it");

    m_pDawBridgeSocket = std::make_unique<CSocketComms>();
    m_State.links.dawBridgeSocket = m_pDawBridgeSocket.get();
    sockets.preampLink = std::make_unique<CSocketComms>();
    sockets.preampHui = std::make_unique<CSocketComms>();
    for (const auto& [socket, port] : {std::pair{m_State.links.dawBridgeSocket, kDawBridgePort},
                                       std::pair{sockets.preampLink.get(), kPreampLinkPort},
                                       std::pair{sockets.preampHui.get(), kPreampHuiPort}}) {
        // Only the DAW bridge's server gets this grace time; the preamplifier servers keep their
        // default.
        if (port == kDawBridgePort) socket->SetSilentClientGrace(kDawBridgeSilentGraceMs);
        socket->StartServer(port);
        Sleep(kListenPauseMs);
    }

    killBridges();
    std::uint32_t dawType = DawTypeDefault;
    // The registry's DAW type chooses which one of the bridge programs is started, although all
    // three are ended above.
    CLocalMachineRegistryObject().ReadDword(SuiteRegistryKey, DawTypeValueName, dawType, DawTypeDefault);
    // Comes after the listening loop: a bridge started earlier could try its port before the
    // server is there.
    programs.RestartProgram(ProgramFolder, SuiteProcessName(DawBridgeProcess(static_cast<std::int32_t>(dawType))), "",
                            true);
    killPreamps();
    programs.RestartProgram(ProgramFolder, SuiteProcessName(SuiteProcess::PreampLink), "", false);
    programs.RestartProgram(ProgramFolder, SuiteProcessName(SuiteProcess::PreampHuiLink), "", false);

    m_pSpareSocket = std::make_unique<CSocketComms>();
    return sockets;
}

// --- the embedded console host ------------------------------------------------------------------

void CMainAss::ConnectEmbeddedHost() {
    const std::string address = ReadEmbeddedHostAddress();
    m_pHostSocket = std::make_unique<CSocketComms>();
    // The time limit is tested after an attempt, so the host is tried at least once however short
    // the wait is.
    const std::uint64_t start = platform::uptimeMs();
    for (;;) {
        // Thrown out of the constructor, before the engine thread exists, so there is no thread to
        // join.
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
    // The computer name goes ahead of the attach record, and the pause gives the host time to act
    // on both before the engine waits for its connection.
    m_pHostSocket->Send(BuildComputerNameRecord());
    m_pHostSocket->Send(BuildAttachRecord());
    Sleep(kAttachPauseMs);
}

// Asks the host one thing and waits for the matching answer. The result is empty when no reply is
// expected, on a stop, on a timeout and when reading fails; a caller that needs the answer treats
// these alike.
std::optional<std::array<std::uint8_t, 64>> CMainAss::HostRequest(std::uint8_t subCommand, std::int32_t argument,
                                                                  bool expectReply) {
    ByteArray block(kMuxerBlockSize);
    // The argument fills the first four bytes of the block, for example the panel's index for
    // subcommand 1.
    block.putI32(0, argument);
    SendMuxerCommand(*m_State.links.toConsole, subCommand, block.data());
    if (!expectReply) return std::nullopt;
    // Anything else the host says meanwhile (its link statistics) is passed over.
    const std::uint64_t deadline = platform::uptimeMs() + kHostReplyTimeoutMs;
    while (!m_Wait.StopRequested()) {
        // Taken afresh in each round, so messages that do not match use up the waiting time and
        // cannot extend it.
        const std::uint64_t now = platform::uptimeMs();
        if (now >= deadline) break;
        if (m_State.links.fromConsole->BytesAvailable() == 0) {
            // The reply's arrival ends the wait (and a stop does): waited for, not polled.
            m_State.links.fromConsole->WaitForInput(*m_pInputSignal, std::chrono::milliseconds(deadline - now));
            continue;
        }
        ConsoleMessage reply;
        if (!ReadMessage(*m_State.links.fromConsole, reply)) break;
        // A reply is matched by its type and by the subcommand repeated in byte 4; the size test
        // keeps that byte within the message. The values callers use start at byte 5.
        if (reply.Type() == ConsoleMessageType::LinkStatistics && reply.size() > 4 && reply[4] == subCommand)
            return reply.storage();
    }
    return std::nullopt;
}

// Waits for the host to connect back, then asks for its panels and fills the panel map. A host
// that does not attach ends the start, while one that attaches but stops answering leaves the
// engine running with the panels found so far.
void CMainAss::DiscoverHostPanels() {
    // The server is made once; a repeated call keeps it and its connection and only asks again.
    if (m_pHostServerSocket == nullptr) {
        // The engine reads the host's connection itself: one console message after another.
        m_pHostServerSocket = std::make_unique<CSocketComms>(false);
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
        // One connection carries both directions, so both pointers name the same socket.
        // HostRequest needs them set before the first request.
        m_State.links.toConsole = m_pHostServerSocket.get();
        m_State.links.fromConsole = m_pHostServerSocket.get();
    }
    TraceLine("Waiting for Console Attached");
    // The host's connection wakes the wait (so does a stop): it is waited for, not polled.
    m_pHostServerSocket->SetArrivalSignal(m_pInputSignal);
    const std::uint64_t start = platform::uptimeMs();
    while (!m_pHostServerSocket->IsOpen()) {
        if (m_Wait.StopRequested()) throw EngineStartError("Asked to end while waiting for the console host", kExitHostMissing);
        // The signal also wakes for other reasons, so each round works out how much of the limit
        // is left. The check below keeps the subtraction in the wait from going below zero.
        const std::uint64_t waited = platform::uptimeMs() - start;
        if (waited >= kHostWaitMs) {
            EngineEventLog().LogError("The embedded console host did not attach");
            throw EngineStartError("The embedded console host did not attach", kExitHostMissing);
        }
        m_pInputSignal->wait(std::chrono::milliseconds(kHostWaitMs - waited));
    }
    TraceLine("Booting...");

    try {
        // Subcommand 0 asks for the number of panels, answered in byte 5.
        const auto count = HostRequest(0, 0, true);
        if (!count) throw Error(Error::ReadTimeout);
        const int panels = (*count)[5];
        for (int i = 0; i < panels; ++i) {
            // Subcommand 1 describes panel i: bytes 5-12 are its identity and bytes 13-16 its link
            // number. One missing answer ends the discovery through the catch below.
            const auto panel = HostRequest(1, i, true);
            if (!panel) throw Error(Error::ReadTimeout);
            std::array<std::uint8_t, 8> identity{};
            std::copy_n(panel->begin() + 5, identity.size(), identity.begin());
            std::int32_t link = 0;
            // Copied bytewise because offset 13 is not aligned for a 32-bit read; the number is
            // taken in this machine's byte order.
            std::memcpy(&link, panel->data() + 13, sizeof link);
            m_State.links.panelMap->AddFoundPanel(link, identity);
            TraceLine(fmt::sprintf("Panel FOUND ID:%d P:%s M:%d P:%s MBM:%d SBMB:%s", identity[2],
                                   PanelTypeName(identity[3]), identity[4], FormatBits(identity[5], false),
                                   identity[6], FormatBits(identity[7], false)));
        }
        // Subcommand 5 tells whether the console has just booted. Any non-zero answer is kept as
        // 1, and MixReset uses it to choose which mix setup to load.
        const auto firstBoot = HostRequest(5, 0, true);
        if (!firstBoot) throw Error(Error::ReadTimeout);
        m_State.links.panelMap->SetFirstBoot((*firstBoot)[5] != 0 ? 1 : 0);
        // Sent last and without waiting; the empty result is expected here.
        HostRequest(2, 0, false);
    } catch (const Error& error) {
        // The engine goes on with what it learnt; the panels it missed stay unserved.
        EngineEventLog().LogError("The embedded console host did not answer its panel requests: " +
                                  std::string(Error::TextOf(error.GetErrorCode())));
    }
    Sleep(kQueueStartPauseMs);

    for (const auto& [id, type] : {std::pair{PanelId::Master, enFaders}, std::pair{PanelId::Master, enRevAux},
                                  std::pair{PanelId::Monitor, enMonitor}, std::pair{PanelId::Keys, enKeyboard}}) {
        // Only a log of the main panels: a negative link means the panel was not found, and the
        // start goes on regardless.
        const int link = m_State.links.panelMap->GetPanelLink(id, type);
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
    // Start returns normally when the loop ends or a stop comes; anything thrown lands below with
    // its text kept for the report.
    try {
        Start();
        return;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "an exception of unknown type";
    }
    // An error while stopping is taken as a result of the stop, such as an aborted link, and is
    // only logged.
    if (m_Wait.StopRequested()) {
        EngineEventLog().LogInformation("The engine ended while asked to end: " + failure);
        return;
    }
    if (m_pRoot != nullptr) m_pRoot->SetEngineFailed(failure);
    else EngineEventLog().LogError("The engine stopped: " + failure);
}

void CMainAss::Start() {
    // A stop during the first pause ends the thread before any part is made, which is why the
    // getters below allow for null parts.
    if (!m_Wait.SleepFor(kStartPauseMs)) return;
    {
        // Held over the building and both resets, so SaveNow or SetBootloadingMode from another
        // thread waits for a complete engine. DeskReset itself calls SetBootloadingMode, which
        // locks again on this thread, so the lock has to allow that.
        auto lock = LockEngine();
        CEngineParts::Callbacks callbacks;
        callbacks.showMessageBox = [this](std::string_view text) { QueueMessageBox(text); };
        m_pParts = std::make_unique<CEngineParts>(m_State, *m_pSends, *m_pMixEngineLink, m_Wait, std::move(callbacks));
        // The greeting needs the tag sender and the tag reader, and the reader exists only once
        // the parts are built.
        m_pMixEngineLink->Greet(m_pSends->TagSender(), m_pParts->TagReader().GetReader());
        m_pParts->ScreenLinkEngine().SendEngineStarted();
        TraceLine("Desk reset");
        DeskReset();
        TraceLine("Mix reset");
        MixReset();
        TraceLine("Entering Main Loop");
        EngineEventLog().LogInformation("Entering Main Loop");
        m_pRoot->SetBooted();
    }
    const std::uint64_t booted = platform::uptimeMs();
    // Waits without the lock for the front panel's window. When the time runs out the engine goes
    // on without it; a stop also ends the wait and is told apart by the test after the loop.
    while (!platform::WindowDirectory::isWindow(GetEngineSettings().hMainWindow.load())) {
        if (platform::uptimeMs() - booted >= kMainWindowWaitMs || !m_Wait.SleepFor(kWindowPollMs)) break;
    }
    if (m_Wait.StopRequested()) return;
    PostAssignDlgUpdate(FrontPanelUpdate::kLinkTiming, 0);
    m_pLoop = std::make_unique<CEngineLoop>(*m_pParts, m_State, *m_pSends, *m_pMixEngineLink, m_Wait, m_pInputSignal,
                                            m_EngineLock, m_pRoot->GetMessages().msgServiceControl);
    // Published only when the loop is complete. The getters called from other threads read this
    // pointer and answer with their idle values until then.
    m_pRunningLoop = m_pLoop.get();
    m_pLoop->Run();
}







// Puts the console side into a known state: panel configuration, input, automation flags, lamps,
// DAW panels, preamplifier slots and bank options. It needs the panel map filled and the parts
// built. Panel writes are sent in groups with a pause after them.
void CMainAss::DeskReset() {
    ResetAudioCalibration();
    TraceLine("Desk Reset");
    CConsolePanelMap& map = *m_State.links.panelMap;
    // Ids outside 0-11 count as absent without asking the map, so computed ids, such as those of
    // the preamplifiers below, need no check of their own.
    const auto present = [&map](int id, int type) { return id >= 0 && id < 12 && map.IsPanelPresent(id, type); };

    CConsoleConfig config;
    ConsoleConfiguration configuration = GetConsoleConfiguration();
    configuration.NumberOfChannelStrips = map.GetChannelCount();
    configuration.KorvaneFaderPanelBits = 0;
    // One bit for each bank with a Faders panel: panels in banks 0 and 2 give 1 + 4 = 5.
    for (int id = 0; id < 8; ++id)
        if (present(id, enFaders)) configuration.KorvaneFaderPanelBits |= 1 << id;
    configuration.NumberOfFaders = 73;
    SetConsoleConfiguration(configuration);
    config.WriteSettings();

    CConsoleInput& input = m_pParts->ConsoleInput();
    m_State.console.bootloading = false;
    input.ResetForDesk(platform::uptimeMs());
    m_pParts->AutomationControl().ResetDesk();
    // Start from a stopped desk with no pass, no MixEngine run and neither of the plus and minus
    // keys held.
    m_State.automation.autoStopped = 1;
    m_State.automation.autoRunning = 0;
    m_State.automation.mixEngineRun = 0;
    m_State.automation.runAborted = 0;
    m_State.automation.plusKey = 0;
    m_State.automation.minusKey = 0;

    CCurrentUserRegistryObject user;
    CLocalMachineRegistryObject machine;
    // Any non-zero registry number counts as on; a missing value gives the default.
    const auto readFlag = [&user](std::string_view name, int def) {
        int value = def;
        user.ReadInt(SuiteRegistryKey, name, value, def);
        return value != 0;
    };
    m_State.desk.eqAccel = readFlag("EQx10", 0);
    m_State.desk.dynAccel = readFlag("DYNx10", 0);
    m_State.desk.showPluginChannel = readFlag("showPluginChannel", 1);
    m_State.desk.directFaderMdac = readFlag("DirectFaderMDAC", 0);
    ClearFunctionLamps();

    m_pParts->ScreenLinkEngine().SendPanelList();

    m_pParts->GangStore().RebuildIndex();
    SetKeyboardLamps(false);
    // The desk mode is due at once; the options check's first look waits for the mix reset.
    m_pParts->Timers().ResetDesk();
    m_pParts->Commands().ResetDesk();

    int consoleType = 0;
    user.ReadInt(SuiteRegistryKey, "ConsoleType_Settings", consoleType, 0);
    int firstDawFader = 9;
    user.ReadInt(SuiteRegistryKey, "KorvaneBlack_FirstDAWFader", firstDawFader, 9);
    // Values from 50 up are replaced by 9 and corrected in the registry too. The highest accepted
    // value, 49, is passed on as 48, whose bank is 6, so the next bank used below is still a
    // channel bank.
    if (firstDawFader >= 50) {
        firstDawFader = 9;
        user.WriteDword(SuiteRegistryKey, "KorvaneBlack_FirstDAWFader", 9);
    }
    // The registry counts faders from 1 and the console input from 0, so the default 9 is passed
    // on as 8.
    input.SetDeskKind(consoleType, firstDawFader - 1, ReadDawType());

    // The first DAW fader's bank and the next one learn whether this is the DAW-controller desk.
    ByteArray dawConsole;
    dawConsole.i32(consoleType == 1 ? 1 : 0);
    // A first DAW fader of 8 gives bank 1, so panels 1 and 2 are told.
    const int bank = input.FirstDawFader() / 8;
    for (int id : {bank, bank + 1}) {
        for (int type : {enFaders, enMeters})
            if (present(id, type)) m_State.links.SendToPanel(id, type, PanelCommand::DawConsole, dawConsole);
    }
    if (present(PanelId::Master, enFaders)) m_State.links.SendToPanel(PanelId::Master, enFaders, PanelCommand::DawConsole, dawConsole);
    if (present(PanelId::Master, enJogBoard) && m_State.links.toConsole != nullptr) {
        const int dawType = input.DawType();
        // DAW type 1 is sent as mode 3, type 2 as mode 4 and any other type as mode 2.
        SendDawMode(*m_State.links.toConsole, PanelId::Master, enJogBoard, dawType == 1 ? 3 : dawType == 2 ? 4 : 2, 0);
    }
    if (consoleType == 1 && m_State.links.toConsole != nullptr) SendPanelLed(*m_State.links.toConsole, PanelId::Keys, enKeyboard, 11, 0);
    Sleep(kPanelBurstPauseMs);
    RefreshDawBanks(true);
    Sleep(kPanelBurstPauseMs);
    // Tells the host that bootloading is over and clears the flag, in case an earlier session left
    // it on.
    SetBootloadingMode(false);
    // Clears the slot states but not the assignments, which the loop below reads again.
    ClearPreampStates();

    // Preamplifier assignments: value v puts the unit on the Channel/BP panel of its channel.
    // Slot states go to PreampHuiLink again only when DeskScreen asks.
    CPreampTables& preamps = m_pParts->ScreenLinkEngine().GetPreamps();
    preamps.refresh = false;
    for (int i = 0; i < 16; ++i) {
        int value = 0;
        machine.ReadInt(SuiteRegistryKey, "MicQ290KorAssign_" + std::to_string(i), value, 0);
        preamps.assignment[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
        // Zero or less means the unit has no panel; the stored assignment is still updated, so an
        // old one does not survive.
        if (value <= 0) continue;
        // Two values share a panel: 3 gives (12 - 4) / 8 = 1 and 4 gives (16 - 4) / 8 = 1. The odd
        // one takes the low four bits (15), the even one the high four (240).
        const int id = (4 * value - 4) / 8;
        const std::uint8_t data[] = {static_cast<std::uint8_t>(value % 2 == 1 ? 15 : 240), 1};
        if (present(id, enChannelBP)) m_State.links.SendToPanel(id, enChannelBP, PanelCommand::PreampRack, data);
    }
    Sleep(kPanelBurstPauseMs);
    map.ClearCardStartChannels();

    m_State.desk.cardBits = 0;
    // Each card panel has two bits and sets the lower one: panels 0 and 3 give 1 + 64 = 65.
    for (int i = 0; i <= 4; ++i)
        if (present(i, enAesFirewire)) m_State.desk.cardBits |= 1u << (2 * i);
    bool anyCard = false;
    for (int b = 0; b < 8; ++b) {
        // Option bits of the bank: 1 for either EQ panel, 2 for dynamics, 4 for a card that starts
        // in it. A bank with EQ and dynamics but no card gets 3.
        std::uint8_t options = 0;
        if (present(b, enEQ) || present(b, enEq4Band)) options |= 1;
        if (present(b, enDynamics)) options |= 2;
        for (int card = 0; card < CConsolePanelMap::kCards; ++card) {
            for (int start : {map.GetMasterCardStart(card), map.GetSlaveCardStart(card)}) {
                // Card starts count channels from 1, with 0 for none: a start of 9 gives (9 - 1) /
                // 8 = bank 1.
                if (start != 0 && (start - 1) / 8 == b) options |= 4;
            }
        }
        anyCard = anyCard || (options & 4) != 0;
        if (present(b, enChannelBP)) {
            m_State.links.SendToPanel(b, enChannelBP, PanelCommand::BankOptions, std::span<const std::uint8_t>(&options, 1));
            Sleep(kPanelBurstPauseMs);
        }
        // Kept even for a bank without a Channel/BP panel, because other code reads the options
        // from here; bank 7's are used just below.
        m_State.desk.bankOptions[static_cast<std::size_t>(b)] = options;
    }
    // The monitor panel's byte takes its EQ and dynamics bits from bank 7 alone, while bit 4
    // stands for a card in any bank. With EQ in bank 7 and a card elsewhere it starts as 1 + 4 =
    // 5.
    std::uint8_t monitor = m_State.desk.bankOptions[7] & 0x03;
    if (anyCard) monitor |= 4;
    if (present(4, enAesFirewire)) monitor |= 8;
    if (present(PanelId::Master, enExtMon16)) monitor |= 16;
    if (present(PanelId::Monitor, enMonitor)) {
        m_State.links.SendToPanel(PanelId::Monitor, enMonitor, PanelCommand::BankOptions, std::span<const std::uint8_t>(&monitor, 1));
        Sleep(kPanelBurstPauseMs);
    }

    m_pParts->ScreenLinkEngine().SendTimecodeLockMode();
    machine.WriteDword(SuiteRegistryKey, "BucketsDetected", m_State.desk.cardBits);
    m_pParts->ScreenLinkEngine().SendCardsFound();

    // The requests go out one after another without waiting; the answers arrive later as ordinary
    // console messages.
    for (int b = 0; b < 8; ++b)
        if (present(b, enChannelBP)) m_State.links.SendToPanel(b, enChannelBP, PanelCommand::RoutingRequest, {});
    Sleep(kPanelBurstPauseMs);
    for (int b = 0; b < 8; ++b)
        if (present(b, enDynamics)) m_State.links.SendToPanel(b, enDynamics, PanelCommand::DynamicsReset, {});
    Sleep(kPanelBurstPauseMs);
}


void CMainAss::SendStoreStatus(std::int32_t action, std::string_view name) {
    StoreMessage store;
    store.action = action;
    std::u16string path;
    // Cut to the message's path length. The cast to unsigned keeps bytes from 128 up as they are:
    // 0xE9 becomes 0x00E9, where a signed char would give 0xFFE9.
    for (char c : name.substr(0, StoreMessage::kMaxPath)) path.push_back(static_cast<unsigned char>(c));
    store.path = path;
    m_pSends->SendToScreen(store.encode().span());
}


// Describes the paths to MixEngine, sends the mix values, then loads a mix setup and brings the
// panels into line with it. It relies on DeskReset having prepared the console input and the
// parts. MixEngine gets the path layout ahead of the values that refer to those paths.
void CMainAss::MixReset() {
    m_State.locateTime = 0;
    m_State.automation.pathCount = kPathCount;
    m_pParts->AutomationControl().ResetPaths();
    // Read after ResetPaths, so the tags below carry the flags as the reset left them.
    const std::array<std::uint8_t, 3> enableFlags = m_pParts->AutomationControl().EnableFlags();
    const std::array<std::uint8_t, 3> touchFlags = m_pParts->AutomationControl().TouchEnableFlags();
    // Paths 64-72 always; every other path when its bank's Channel/BP or Faders panel is there.
    std::array<std::uint8_t, kPathCount> allocated{};
    for (int path = 0; path < kPathCount; ++path) {
        // Path 20 looks at panel 2; paths 73-75 look at panel 9.
        const int id = path / 8;
        allocated[static_cast<std::size_t>(path)] =
            (path >= 64 && path <= 72) || m_State.links.panelMap->IsPanelPresent(id, enChannelBP) ||
                    m_State.links.panelMap->IsPanelPresent(id, enFaders)
                ? 1
                : 0;
    }
    // Fourteen pairs of 32-bit numbers, 112 bytes in all. The first is (0, kPathCount) and covers
    // all paths; the others are (kPathCount, 0), which start past the last path and cover none.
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
    // Each record takes 44 bytes: 32 bytes of 0xFF from its byte 4, then -1 at byte 36. For record
    // 2, which starts at 88, these are bytes 92-123 and 124-127.
    for (std::size_t r = 0; r < 500; ++r) {
        records.putBytes(r * 44 + 4, unset);
        records.putI32(r * 44 + 36, -1);
    }
    const auto tag = [](RecordTag t) -> const AutomationTag& { return AutomationTags::get(t); };
    m_pSends->SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_enable_flags), {0, std::span<const std::uint8_t>(enableFlags)}));
    m_pSends->SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_touch_enable_flags), {0, std::span<const std::uint8_t>(touchFlags)}));
    m_pSends->SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_path_in_partition),
                                            {0, kPathCount, std::span<const std::uint8_t>(inPartition)}));
    m_pSends->SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_paths_allocated),
                                            {kPathCount, std::span<const std::uint8_t>(allocated), partitions.span(),
                                             records.span(), 1}));
    for (int path = 0; path < kPathCount; ++path)
        m_pSends->SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_all_mode), {path, 8, 1}));
    // Follows the allocation tags, so the values arrive for paths MixEngine has already been told
    // about.
    m_pParts->SendAllMixValues();
    m_pSends->SendMixEngineTag(AutomationTags::encode(tag(RecordTag::auto_save_mode), {1}));
    m_pSends->SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_mixeng_pref), {58, 1}));

    m_State.automation.passPhase = 0;
    m_State.automation.nudgeTime = 0;
    m_State.automation.nudgeStarted = 0;
    m_State.automation.runAborted = 0;
    for (auto& selection : m_State.automation.trimSelect) selection = {0, 0};
    CConsoleInput& input = m_pParts->ConsoleInput();
    // Touches are cleared on both sides: here in the console input and, with the two tags below,
    // in MixEngine.
    input.ClearSwapsAndTouches();
    m_pSends->SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_clear_collect_touch_buffer), {0, 0}));
    m_pSends->SendMixEngineTag(AutomationTags::encode(tag(RecordTag::autom_clear_collect_touch_buffer), {0, 1}));
    RefreshAutoMasterLamps();
    m_pParts->MixSetup().monitorFaderPos = MixSetupRecord::kNoMonitorFaderPos;

    // Comes before the insert orders are sent and before the start-up choice is read below, since
    // both are taken from the mix setup this may fill in.
    m_pParts->MixSetupStore().RecoverAsWas(&m_pParts->GangStore());

    // Each channel strip's insert order to its panel.
    for (int bank = 0; bank < 8; ++bank) {
        if (!m_State.links.panelMap->IsPanelPresent(bank, enChannelBP) || m_State.links.toConsole == nullptr) continue;
        for (int strip = 0; strip < 8; ++strip) {
            std::array<std::uint8_t, 10> data{};
            // The strip is named by its bit, so strip 3 sends 8. Byte 1 stays 0 and the order's
            // slots follow from byte 2; a longer order would not fit the ten bytes.
            data[0] = static_cast<std::uint8_t>(1 << strip);
            const auto& order = m_pParts->MixSetup().insertOrder[static_cast<std::size_t>(bank * 8 + strip)];
            std::copy(order.begin(), order.end(), data.begin() + 2);
            m_State.links.SendToPanel(bank, enChannelBP, PanelCommand::SelectedBank, data);
            Sleep(kPanelBurstPauseMs);
        }
    }
    Sleep(kPanelBurstPauseMs);
    m_State.save.keepInterval = CAutomationControl::ReadKeepIntervalMs();
    m_State.save.lastSaveTime = platform::uptimeMs();

    // Becomes true once a mix setup is in place. While it is false, the default one is loaded
    // further down.
    bool written = false;
    const bool firstBoot = m_State.links.panelMap->GetFirstBoot() != 0;
    if (firstBoot) {
        std::string lastStore;
        CCurrentUserRegistryObject().ReadString(SuiteRegistryKey, LastStoreValueName, lastStore, "");
        const std::string custom = GetCustomStorePath();
        std::optional<std::string> store;
        // The mix setup's own byte chooses what a freshly booted console starts with: 0 nothing, 1
        // the default, 2 the last store, 3 the custom store. Other values leave store empty and so
        // lead to the default.
        switch (m_pParts->MixSetup().commandsBlock.bytes[CStripState::kAsWasByte]) {
        case 0:
            SendStoreStatus(StoreMessage::kEnded, "");
            // With no store to load, the first value of section 0 is zeroed for strips 0-72 and
            // that of section 1 for the 64 channels. Nothing is sent here; UpdateAfterStoreLoad at
            // the end follows up the change.
            for (int strip = 0; strip <= 72; ++strip) m_pParts->MixSetup().mixValues[static_cast<std::size_t>(strip)][0][0] = 0;
            for (int strip = 0; strip < 64; ++strip) m_pParts->MixSetup().mixValues[static_cast<std::size_t>(strip)][1][0] = 0;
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
            SendStoreStatus(StoreMessage::kEngineLoading, *store);
            // A load that fails returns false, so the default setup below takes its place.
            written = m_pParts->SnapshotStore().LoadSnapshotFile(*store, firstBoot, true);
        }
    }
    // Reached when the console was already up, when the chosen store failed to load and when the
    // choice was unknown.
    if (!written) {
        m_pParts->MixSetupStore().LoadMixSetup(DefaultMixSetupPath, m_State.settings.automationLink, &m_pParts->GangStore(), nullptr, false);
        SendStoreStatus(StoreMessage::kEnded, "");
    }
    // Only raises the request; the download itself happens later, in the loop.
    RequestAudioCalibration();
    StartCardPoll();

    std::array<std::uint8_t, 4> zero{};
    for (int id = 0; id < m_State.links.panelMap->GetChannelCount() / 8; ++id) m_State.links.SendToPanel(id, enChannelBP, PanelCommand::ChannelPanelValue, zero);
    m_State.links.SendToPanel(PanelId::Master, enRevAux, PanelCommand::ChannelPanelValue, zero);
    for (int b = 0; b < 8; ++b)
        if (m_State.links.panelMap->IsPanelPresent(b, enChannelBP)) m_State.links.SendToPanel(b, enChannelBP, PanelCommand::RoutingRequest, {});
    Sleep(kPanelBurstPauseMs);
    for (int b = 0; b < 8; ++b)
        if (m_State.links.panelMap->IsPanelPresent(b, enDynamics)) m_State.links.SendToPanel(b, enDynamics, PanelCommand::DynamicsReset, {});
    Sleep(kPanelBurstPauseMs);
    // The lock is lifted in the console input first and then on the panels, so a key pressed as
    // soon as the panels are free is not refused here.
    input.SetAutomationLock(false);
    const std::uint8_t off[] = {0};
    for (int b = 0; b < 8; ++b)
        if (m_State.links.panelMap->IsPanelPresent(b, enChannelBP)) m_State.links.SendToPanel(b, enChannelBP, PanelCommand::AutomationLock, off);
    Sleep(kPanelBurstPauseMs);
    // Has to follow the loading, whichever way the setup came, because it spreads the values now
    // in the mix setup to the rest of the engine.
    m_pParts->UpdateAfterStoreLoad();
    StartDelayedRefreshes();
}

// --- reset steps ---------------------------------------------------------------------------------

void CMainAss::ResetAudioCalibration() {
    m_State.automation.calDebug = 0;
    m_State.automation.calibrationRequest = 0;
}

void CMainAss::RequestAudioCalibration() {
    // The automation service downloads the calibration to the panels when it sees the request.
    m_State.automation.calibrationRequest = 1;
}

void CMainAss::ClearFunctionLamps() {
    m_pParts->SelectionModes().ClearFunctionLamps();
}

void CMainAss::SetKeyboardLamps(bool on) {
    m_pParts->SelectionEvents().SetKeyboardLamps(on ? 1 : 0);
}

void CMainAss::RefreshDawBanks(bool sendDawMode) {
    m_pParts->SelectionEvents().RefreshDawBanks(sendDawMode);
}

void CMainAss::StartCardPoll() { m_pParts->Timers().StartCardPoll(platform::uptimeMs()); }

void CMainAss::StartDelayedRefreshes() { m_pParts->Timers().StartDelayedRefreshes(platform::uptimeMs()); }

void CMainAss::ClearPreampStates() {
    CPreampTables& preamps = m_pParts->ScreenLinkEngine().GetPreamps();
    // The assignments of units to panels are left alone; only what was learnt about the slots and
    // sent for them goes.
    for (auto& unit : preamps.slotStates) unit.fill({});
    for (auto& unit : preamps.previous) unit.fill({});
    preamps.online.fill(0);
    // No state goes to PreampHuiLink until DeskScreen asks again; no report has been sent.
    preamps.refresh = false;
    for (auto& unit : preamps.lastStateSentMs) unit.fill(0);
}

void CMainAss::RefreshAutoMasterLamps() {
    m_pParts->Automation().KeyModes().RefreshAutoMasterLamps();
}

bool CMainAss::IsConsoleSaturated() const {
    return m_State.links.IsConsoleSaturated();
}

// --- the parts, as the front panel, the dialogs and the tests find them ---------------------------

CMixSetupStore* CMainAss::GetMixSetupStore() const { return m_pParts ? &m_pParts->MixSetupStore() : nullptr; }
// Null until the thread has built the parts, as with the getters around it, so callers have to
// test the result. The object still belongs to m_pParts.
CGangStore* CMainAss::GetGangStore() const { return m_pParts ? &m_pParts->GangStore() : nullptr; }
CSnapshotStore* CMainAss::GetSnapshotStore() const { return m_pParts ? &m_pParts->SnapshotStore() : nullptr; }
CEngineScreenLink* CMainAss::GetScreenLinkEngine() const { return m_pParts ? &m_pParts->ScreenLinkEngine() : nullptr; }
CConsoleInput* CMainAss::GetConsoleInput() const { return m_pParts ? &m_pParts->ConsoleInput() : nullptr; }
CSelectionModes* CMainAss::GetSelectionModes() const { return m_pParts ? &m_pParts->SelectionModes() : nullptr; }
CDawKeys* CMainAss::GetDawKeys() const { return m_pParts ? &m_pParts->DawKeys() : nullptr; }
CEngineSections* CMainAss::GetSections() const { return m_pParts ? &m_pParts->Sections() : nullptr; }
CEngineMdacLink* CMainAss::GetMdacLink() const { return m_pParts ? &m_pParts->MdacLink() : nullptr; }
CAutomationControl* CMainAss::GetAutomationControl() const { return m_pParts ? &m_pParts->AutomationControl() : nullptr; }
CEngineAutomation* CMainAss::GetAutomation() const { return m_pParts ? &m_pParts->Automation() : nullptr; }

// --- the main loop, as the shell and the tests see it -----------------------------------------

bool CMainAss::IsInMainLoop() const {
    // Loaded once into a local, so the test and the call use the same pointer. Before the loop is
    // made, the answer is false.
    const CEngineLoop* loop = m_pRunningLoop.load();
    return loop != nullptr && loop->IsInMainLoop();
}

std::uint64_t CMainAss::GetWorkPassCount() const {
    const CEngineLoop* loop = m_pRunningLoop.load();
    return loop != nullptr ? loop->GetWorkPassCount() : 0;
}

std::uint64_t CMainAss::GetLoopPassCount() const {
    const CEngineLoop* loop = m_pRunningLoop.load();
    return loop != nullptr ? loop->GetLoopPassCount() : 0;
}

bool CMainAss::IsWaitingForInput() const {
    const CEngineLoop* loop = m_pRunningLoop.load();
    return loop != nullptr && loop->IsWaitingForInput();
}

std::uint64_t CMainAss::IdleWaitUntil(std::uint64_t now) {
    CEngineLoop* loop = m_pRunningLoop.load();
    // Without a loop the wait ends at the present moment, so a caller does not sleep on an engine
    // that is still starting.
    return loop != nullptr ? loop->IdleWaitUntil(now) : now;
}

// --- calls from other threads -------------------------------------------------------------------

void CMainAss::SetBootloadingMode(bool on) {
    // The lock keeps the engine's pass out while the mode changes, including during the pause, and
    // lets DeskReset call this with the lock already held.
    auto lock = LockEngine();
    std::array<std::uint8_t, kMuxerBlockSize> block{};
    if (on) {
        TraceLine("Set Bootloading ON");
        EngineEventLog().LogInformation("Set Bootloading ON");
        // Set before the host is told, and cleared below only after the host has been told, so the
        // flag covers the whole time the host is in bootloading mode.
        m_State.console.bootloading = true;
        SendMuxerCommand(*m_State.links.toConsole, 4, block.data());
        m_pSends->SendPreampLinkRecord(0, 0xAA, 0, 1);
        Clock::instance().sleep(Clock::Millis(kBootloadPauseMs));
        // Uses up the console messages that arrived before or during the pause, one call after
        // another until none is left. Without parts there is no decoder and nothing is read.
        while (m_pParts != nullptr && m_pParts->Decoder().DecodeMessages()) {
        }
    } else {
        TraceLine("Set Bootloading OFF");
        EngineEventLog().LogInformation("Set Bootloading OFF");
        SendMuxerCommand(*m_State.links.toConsole, 3, block.data());
        m_State.console.bootloading = false;
        m_pSends->SendPreampLinkRecord(0, 0xAA, 0, 0);
        Clock::instance().sleep(Clock::Millis(kBootloadPauseMs));
    }
}

bool CMainAss::SaveNow() {
    auto lock = LockEngine();
    // Set before any return, so it holds even when there are no parts or the file is already
    // written; nothing here clears it again.
    m_State.save.hold = true;
    // The file stands (the screen's copy, or the exit's save); an exit save that failed is tried
    // once more here.
    if (m_pParts == nullptr) return false;
    const CEngineScreenLink& screen = m_pParts->ScreenLinkEngine();
    // Both must be true to skip the write. A pending exit whose save did not succeed falls through
    // to the normal save, whose result is returned.
    if (screen.IsExitPending() && screen.IsExitSaveWritten()) {
        TraceLine("Save now: exit pending, the mix setup file is written already");
        return true;
    }
    return m_pParts->MixSetupStore().SaveCurrentMixSetup(false);
}

}  // namespace korvane
