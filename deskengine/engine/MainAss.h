#pragma once
// The assignment engine: the one object that owns DeskEngine's console state, its links to the
// other programs and its parts. The constructor reads the link settings, decides whether
// automation is enabled, opens the links (starting the companion programs), reaches the
// embedded console host when there is no local panel link, and starts the "MainAss" thread.
// That thread runs the start sequence (the live mix setup record, the parts, the greeting of
// MixEngine, the desk and mix resets), raises the root's booted flag and runs the main loop
// until the engine is asked to stop.
//
// Everything of the engine belongs to the "MainAss" thread. Another thread that calls into the
// engine holds the engine lock (LockEngine) for the call; the loop holds it around each pass.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/wire/ByteArray.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/CaughtFailureLog.h"
#include "deskengine/engine/EngineLock.h"
#include "deskengine/engine/EngineTimers.h"
#include "deskengine/engine/StopWait.h"
#include "platform/sync/WakeSignal.h"

namespace korvane {

class CAutomationTagReader;
class CAutomationTagSender;
class CConsoleCommands;
class CConsoleInput;
class CEngineInputActions;
class CConsoleMessageDecoder;
class CConsolePanelMap;
class CDawBridgeLink;
class CDawKeys;
class CEngineAutomation;
class CEngineMdacLink;
class CEnginePluginHost;
class CEngineRoot;
class CEngineScreenLink;
class CEngineSections;
class CEngineSelectionLinks;
class CEngineSnapshotHost;
class CGangStore;
class CGenericCommunicationsDevice;
class CGenericCommunicationsDeviceError;
class CGenericReplies;
class CHuiMidiSettings;
class CMdacData;
class CMixSetupStore;
class CPluginLink;
class CPreampHuiLink;
class CPreampLink;
class CScreenLink;
class CSelectionEvents;
class CSelectionModes;
class CSnapshotStore;
class CSocketComms;
class CStatusLinkHandler;
class CStopwatch;
class CTimecodeReceiver;
struct MixSetupRecord;

// The start-up could not go on: the embedded console host was not reached or did not attach in
// time, or the program was asked to end meanwhile. The program ends with the exit code.
class EngineStartError : public std::runtime_error {
public:
    EngineStartError(const std::string& what, int exitCode) : std::runtime_error(what), m_nExitCode(exitCode) {}
    int GetExitCode() const { return m_nExitCode; }

private:
    int m_nExitCode;
};

class CMainAss {
public:
    // Base ports (the suite's port offset is added by the socket layer).
    static constexpr int kDawBridgePort = 5500;
    static constexpr int kScreenPort = 5501;
    static constexpr int kHostServerPort = 5506;
    static constexpr int kHostPort = 5507;
    static constexpr int kPreampLinkPort = 5509;
    static constexpr int kPreampHuiPort = 5511;
    static constexpr int kAutomationPort = 6050;
    // A DAW bridge announces its start as soon as it has connected: a client of the bridge port
    // that has said nothing for this long gives way to one waiting behind it.
    static constexpr std::uint32_t kDawBridgeSilentGraceMs = 5000;

    static constexpr int kExitHostMissing = -3;
    // Every wait for another program has its limit.
    static constexpr std::uint32_t kHostWaitMs = 300000;
    static constexpr std::uint32_t kHostRetryMs = 500;
    static constexpr std::uint32_t kHostReplyTimeoutMs = 5000;
    static constexpr std::uint32_t kAutomationTimeoutMs = 10000;
    // Each read of a frame's replay tags after the greeting.
    static constexpr std::uint32_t kFrameReadTimeoutMs = 1000;
    // How often the automation link is tried again while it is not attached.
    static constexpr std::uint32_t kAttachRetryMs = 2000;
    // How often the loop looks whether MixEngine is still on the shared-memory link while
    // nothing waits on it (a wait on the link looks by itself).
    static constexpr std::uint32_t kPeerCheckMs = 250;
    static constexpr std::uint32_t kMainWindowWaitMs = 5000;
    // Seconds an answer on the status requests' link waits for the peer to read it.
    static constexpr int kFileServerWriteTimeoutS = 1;
    static constexpr std::uint32_t kHeartbeatMs = 250;
    static constexpr int kBusyPassLimit = 25;
    static constexpr int kPathCount = 76;
    static constexpr std::uint32_t kNudgeRepeatMs = CAutomationControl::kNudgeRepeatMs;
    static constexpr std::int16_t kNudgeStep = CAutomationControl::kNudgeStep;
    // Minutes of the keep interval, by the "KeepInteval" setting.
    static constexpr std::array<std::uint32_t, 9> kKeepIntervalMinutes = CAutomationControl::kKeepIntervalMinutes;
    static constexpr int kDefaultKeepIntervalIndex = CAutomationControl::kDefaultKeepIntervalIndex;

    // toConsole and fromConsole are the local panel link's channels, or both null when the
    // embedded console host serves the panels. Throws EngineStartError when the host is not
    // there in time or stop is requested while the constructor waits for it.
    CMainAss(CEngineRoot* root, CTimecodeReceiver* timecode, CConsolePanelMap* panelMap,
             CGenericCommunicationsDevice* toConsole, CGenericCommunicationsDevice* fromConsole,
             std::stop_token stop);
    ~CMainAss();

    // The engine's links in the order the root lets them go: each stopped, then freed.
    void DeleteSockets();
    // Ends the main loop (or the start sequence) and waits for the "MainAss" thread.
    void Stop();

    std::unique_lock<CEngineLock> LockEngine() { return std::unique_lock(m_EngineLock); }

    void SetBootloadingMode(bool on);
    // Asked from the front panel's save-now message: holds the periodic save off and writes the
    // default mix setup on the calling thread. True when the file was written whole, or when
    // DeskScreen has said the software is about to end (the exit-pending flag): the file is
    // then left as it is, so a restored default file is what the next start finds.
    bool SaveNow();
    CMixSetupStore* GetMixSetupStore() const { return m_pMixSetupStore.get(); }
    CGangStore* GetGangStore() const { return m_pGangStore; }
    // The engine as DeskScreen's messages see it; null until the start sequence has made the parts.
    CEngineScreenLink* GetScreenLinkEngine() const { return m_pScreenLinkEngine.get(); }
    // The console's buttons, faders and init states; null until the start sequence made it.
    CConsoleInput* GetConsoleInput() const { return m_pConsoleInput.get(); }
    // The selection modes, selection events and DAW keys; null until the start sequence made them.
    CSelectionModes* GetSelectionModes() const { return m_pSelectionModes.get(); }
    CSelectionEvents* GetSelectionEvents() const { return m_pSelectionEvents.get(); }
    CDawKeys* GetDawKeys() const { return m_pDawKeys.get(); }
    CGenericReplies* GetGenericReplies() const { return m_pGenericReplies.get(); }
    // The EQ, dynamics and reverb/aux sections and their keys; null until the start sequence made them.
    CEngineSections* GetSections() const { return m_pSections.get(); }
    // The engine as the MDAC change sets see it; null until the start sequence made it.
    CEngineMdacLink* GetMdacLink() const { return m_pMdacLink.get(); }
    // The DAW bridges' port table (MIDI channel and bucket of each port); made first in the start sequence.
    CHuiMidiSettings* GetHuiMidiSettings() const { return m_pHuiMidiSettings.get(); }
    // Holds the loop (a wait on the suite clock that the engine's stop cuts short): the DAW
    // bridge's restart gives the new bridge its time.
    void PauseLoop(std::uint32_t milliseconds) { Sleep(milliseconds); }
    bool IsInMainLoop() const { return m_bInMainLoop.load(); }
    std::uint64_t GetWorkPassCount() const { return m_nWorkPasses.load(); }
    std::uint64_t GetLoopPassCount() const { return m_nLoopPasses.load(); }
    // Whether the loop sits in its idle wait now, until input comes or its next job is due
    // (IdleWaitUntil): on a clock that stands still only input ends it.
    bool IsWaitingForInput() const { return m_bWaitingForInput.load(); }
    // Whether a message to the console would hold the loop now (the link manager's queues are
    // full); false without a link manager in this process.
    bool IsConsoleSaturated() const;
    // An option the automation side sets through a status request (only the low byte of the
    // code counts), traced and handed to the automation part (CAutomationControl::SetStatusOption).
    void SetEngineOption(std::int32_t code, std::uint8_t value);

    // --- automation with MixEngine (CAutomationControl) ---
    // The automation part; null until the start sequence made it.
    CAutomationControl* GetAutomationControl() const { return m_pAutomationControl.get(); }
    // The screen link's generic command 7 to MixEngine: the two bytes flag and 0.
    void SendTag140(std::uint8_t first, std::uint8_t second);
    // The texts of message boxes the engine asked for, taken by the front panel's thread (which
    // shows them); the engine never waits for them.
    std::vector<std::string> TakeMessageBoxTexts();

    // What the engine's parts ask of it: a pass of the automation run from a position, its abort,
    // a frame for DeskScreen, a tag for MixEngine (dropped without an automation link; a failing
    // link is logged), a generic command to a panel, and the desk shown again after the
    // snapshot store loaded a mix.
    void RunAutomation(std::int32_t position);
    void AbortAutomationRun();
    void SendToScreen(std::span<const std::uint8_t> bytes);
    void SendMixEngineTag(const ByteArray& message);
    // Ends the loop pass's hold on the tags for MixEngine, which sends what waits.
    void ReleaseMixEngineTags();
    void SendToPanel(int panelId, int panelType, int command, std::span<const std::uint8_t> data);
    void UpdateAfterStoreLoad();

    // Each sends the low bytes of its four arguments as one 4-byte frame; false when the link
    // does not exist or has no peer.
    bool SendPreampLinkRecord(int a, int b, int c, int d);
    bool SendPreampHuiRecord(int a, int b, int c, int d);

    // The console's panels and channels, the links to the other programs and the parts the
    // engine's own services reach; each null while it does not exist.
    CConsolePanelMap* m_pPanelMap = nullptr;
    CGenericCommunicationsDevice* m_pFromConsole = nullptr;
    CGenericCommunicationsDevice* m_pToConsole = nullptr;
    CSocketComms* m_pPreampLinkSocket = nullptr;
    CSocketComms* m_pPreampHuiSocket = nullptr;
    CSocketComms* m_pDawBridgeSocket = nullptr;
    CSocketComms* m_pHostServerSocket = nullptr;
    CSocketComms* m_pHostSocket = nullptr;
    CSocketComms* m_pScreenSocket = nullptr;
    CSocketComms* m_pSpareSocket = nullptr;
    CGenericCommunicationsDevice* m_pAutomationReadLink = nullptr;
    CGenericCommunicationsDevice* m_pAutomationWriteLink = nullptr;
    // The "FS_LINK" shared link of the status requests.
    CGenericCommunicationsDevice* m_pFileServerLink = nullptr;
    CTimecodeReceiver* m_pTimecode = nullptr;
    MixSetupRecord* m_pMixSetup = nullptr;
    CMdacData* m_pMdacData = nullptr;
    CConsoleMessageDecoder* m_pDecoder = nullptr;
    CPreampLink* m_pPreampLink = nullptr;
    CPreampHuiLink* m_pPreampHuiLink = nullptr;
    CScreenLink* m_pScreenLink = nullptr;
    CAutomationTagReader* m_pTagReader = nullptr;
    CStatusLinkHandler* m_pStatusLink = nullptr;
    CPluginLink* m_pPluginLink = nullptr;
    CGangStore* m_pGangStore = nullptr;
    CSnapshotStore* m_pSnapshotStore = nullptr;
    CAutomationTagSender* m_pTagSender = nullptr;
    CDawBridgeLink* m_pDawBridgeLink = nullptr;

    // Settings and switches the engine's parts read.
    bool m_bAutomationLink = false;
    std::uint8_t m_nAutomationType = 0;
    bool m_bAutomationDisabled = false;
    std::array<std::uint8_t, 20> m_LinkTimingMessage{};

    // The automation flags, shared with the automation part (CAutomationControl); the members
    // below name its fields.
    AutomationState m_Automation;

    // Main-loop state.
    std::atomic<bool> m_bBootloading{false};
    std::int32_t m_nLastTimecodeSent = 0;
    // The locate time the front panel sets in timecode units (0 after the mix reset).
    std::int32_t m_nLocateTime = 0;
    // What MixEngine's replay tags set: the per-path flags (tag 19), its frame-rate code (38),
    // the function keys (74, 113) and the filing state (110).
    std::array<std::uint8_t, 132> m_PathFlags{};
    std::int32_t m_nFrameRateCode = 0;
    std::uint8_t m_nFunctionKeysEnabled = 0;
    std::uint8_t m_nFunctionKey = 0;
    bool m_bFunctionKeyFlag = false;

    // Desk reset: the operator settings that shape the desk and what the panels were told.
    bool m_bEqAccel = false;
    bool m_bDynAccel = false;
    bool m_bShowPluginChannel = true;
    // Set through MixEngine's generic commands: the plug-in link does not connect while the hold
    // is on; with all channels every channel counts as a plug-in channel.
    bool m_bPluginHold = false;
    bool m_bAllChannelsOnPlugin = false;
    bool m_bDirectFaderMdac = false;
    // The display whose text the main window's title mirrors: the Keyboard panel's (8), where the
    // DAW bridge link writes its texts.
    std::int32_t m_nTitleMirrorId = 8;
    std::array<std::uint8_t, 8> m_BankOptions{};
    std::uint32_t m_dwCardBits = 0;
    static constexpr std::uint32_t kPanelBurstPauseMs = 20;

    // Audio calibration: the request the automation service's download answers, the front
    // panel's calibration debug switch and when the desk reset cleared them.
    std::uint32_t m_dwCalResetTick = 0;

    // The engine timers' periodic jobs: the desk mode, the start-up checks and the card poll.
    CEngineTimers& GetTimers() { return *m_pTimers; }
    // When the idle loop's wait ends at the latest (with the engine lock held): the next
    // heartbeat, free-running frame, periodic save, engine timer, console-input or DAW-key
    // timer, snapshot-store time-out or poll, panel refresh, calibration message or plug-in
    // link job. Every part with a deadline of its own reports it here, and a call from another
    // thread wakes the wait as it lets go of the engine lock, so nothing else bounds the wait
    // but the heartbeat. now when a frame is due.
    std::uint64_t IdleWaitUntil(std::uint64_t now);

    // Periodic save.
    std::uint32_t m_dwKeepInterval = 0;
    std::uint64_t m_qwLastSaveTime = 0;
    bool m_bMixChanged = false;
    std::atomic<bool> m_bMixSaveHold{false};

private:
    void ReadLinkTiming();
    void ReadAutomationSettings();
    void OpenCompanionLinks();
    void OpenAutomationLinks();
    // The "FS_LINK" shared link, whatever the automation transport, while automation is enabled: it
    // attaches in the background.
    void OpenFileServerLink();
    // Whether every automation link device is open.
    bool AreAutomationLinksOpen() const;
    // The background attach: while the engine runs, a link that is not open is tried again.
    void AttachThread();
    void AttachAutomationLinks();
    void ConnectEmbeddedHost();
    void DiscoverHostPanels();
    // One link-manager request on the host link and its reply; nullopt when none came in time.
    std::optional<std::array<std::uint8_t, 64>> HostRequest(std::uint8_t subCommand, std::int32_t argument,
                                                            bool expectReply);
    void Sleep(std::uint32_t milliseconds);

    void ThreadMain();
    void Start();
    void InitEngine();
    // The selection modes, selection events and DAW keys over the console input, joined to it.
    void MakeSelectionParts();
    void MakeSections();
    void MakeCommands();
    void MakeGenericReplies();
    void GreetMixEngine();
    void DeskReset();
    void MixReset();
    void MainLoop();
    void LoopPass();
    void PassSleep();
    // The socket links whose queues the loop's services take from.
    std::array<CSocketComms*, 4> ServedSockets() const;
    // The links the loop serves tell it of each arrival, so that it can wait while all are quiet.
    void WatchLinks(bool watch);
    // Nothing waits to be served and no time-driven job needs the loop within its next millisecond.
    bool IsIdle();
    bool IsInputWaiting();
    // Waits for input or until IdleWaitUntil, whichever comes first.
    void WaitForInput();
    bool FrameDue();
    void WorkPass();
    void ServiceTimers();
    void ServiceAutomation();
    void ReadKeepInterval();
    // The mix step of the trim keys; the trims themselves belong to the fader part.
    void ApplyTrimOffset(std::int16_t step, int section);
    void SendAllMixValues();
    void SendStoreStatus(std::int32_t action, std::string_view name);

    // Steps of the resets, each in its place in the reset's order; the part named does the work.
    void ResetAudioCalibration();   // audio calibration
    void RequestAudioCalibration(); // audio calibration
    void ClearFunctionLamps();      // selection modes and master select keys
    void SetKeyboardLamps(bool on); // selection events and strip displays
    void RefreshDawBanks(bool sendDawMode);  // selection events and strip displays
    void CreateTagTimer();          // engine timers
    void StartCardPoll();           // engine timers
    void StartDelayedRefreshes();   // engine timers
    void ClearPreampStates();       // microphone-preamplifier state records
    void RefreshAutoMasterLamps();  // key modes, trim mode and desk changes
    // Whether the snapshot store is idle (moves nothing between the panels and the record).
    bool IsSnapshotStoreIdle() const;
    // The engine timers' and the automation part's views of the engine.
    class TimerHost;
    class AutomationHost;


    CEngineRoot* m_pRoot;
    // Signalled by the served links' arrivals and by Stop; made before the stop callback uses it.
    std::shared_ptr<platform::WakeSignal> m_pInputSignal = std::make_shared<platform::WakeSignal>();
    // Stopped by Stop() or by the caller's token.
    std::stop_source m_Stop;
    std::stop_callback<std::function<void()>> m_CallerStop;
    StopWait m_Wait;
    CEngineLock m_EngineLock;

    std::unique_ptr<CSocketComms> m_pScreenSocketOwned;
    std::unique_ptr<CSocketComms> m_pDawBridgeSocketOwned;
    std::unique_ptr<CSocketComms> m_pPreampLinkSocketOwned;
    std::unique_ptr<CSocketComms> m_pPreampHuiSocketOwned;
    std::unique_ptr<CSocketComms> m_pHostServerSocketOwned;
    std::unique_ptr<CSocketComms> m_pHostSocketOwned;
    std::unique_ptr<CSocketComms> m_pSpareSocketOwned;
    std::unique_ptr<CGenericCommunicationsDevice> m_pAutomationReadOwned;
    std::unique_ptr<CGenericCommunicationsDevice> m_pAutomationWriteOwned;
    std::unique_ptr<CGenericCommunicationsDevice> m_pFileServerLinkOwned;
    // The engine timers and what they use of the engine; made by the constructor.
    std::unique_ptr<CEngineTimers::Host> m_pTimerHost;
    std::unique_ptr<CEngineTimers> m_pTimers;

    // The parts, in the order the start sequence makes them: each goes before what it was made
    // over (the members are destroyed in reverse order).
    std::unique_ptr<MixSetupRecord> m_pMixSetupOwned;
    // Waiting background saves are written before the record goes.
    std::unique_ptr<CMixSetupStore> m_pMixSetupStore;
    std::unique_ptr<CHuiMidiSettings> m_pHuiMidiSettings;
    // The engine as the MDAC change sets read it; made before them.
    std::unique_ptr<CEngineMdacLink> m_pMdacLink;
    std::unique_ptr<CMdacData> m_pMdacDataOwned;
    std::unique_ptr<CConsoleMessageDecoder> m_pDecoderOwned;
    // What the console input asks of the other parts; it outlives the input.
    std::unique_ptr<CEngineInputActions> m_pInputActions;
    std::unique_ptr<CConsoleInput> m_pConsoleInput;
    // The handlers of what DeskScreen sends, over the engine's own state; installed on the screen link.
    std::unique_ptr<CEngineScreenLink> m_pScreenLinkEngine;
    std::unique_ptr<CPreampLink> m_pPreampLinkOwned;
    std::unique_ptr<CPreampHuiLink> m_pPreampHuiLinkOwned;
    std::unique_ptr<CScreenLink> m_pScreenLinkOwned;
    std::unique_ptr<CEngineSections> m_pSections;
    std::unique_ptr<CAutomationTagReader> m_pTagReaderOwned;
    std::unique_ptr<CStatusLinkHandler> m_pStatusLinkOwned;
    // The engine as the plug-in link sees it; made before the link and freed after it.
    std::unique_ptr<CEnginePluginHost> m_pPluginHost;
    std::unique_ptr<CPluginLink> m_pPluginLinkOwned;
    std::unique_ptr<CGangStore> m_pGangStoreOwned;
    // The engine as the snapshot store sees it; made before the store and freed after it.
    std::unique_ptr<CEngineSnapshotHost> m_pSnapshotHost;
    std::unique_ptr<CSnapshotStore> m_pSnapshotStoreOwned;
    std::unique_ptr<CAutomationTagSender> m_pTagSenderOwned;
    // The automation part and what it uses of the engine.
    std::unique_ptr<CAutomationControl::Host> m_pAutomationHost;
    std::unique_ptr<CAutomationControl> m_pAutomationControl;
    std::unique_ptr<CEngineSelectionLinks> m_pSelectionLinks;
    std::unique_ptr<CSelectionModes> m_pSelectionModes;
    std::unique_ptr<CSelectionEvents> m_pSelectionEvents;
    std::unique_ptr<CDawKeys> m_pDawKeys;
    std::unique_ptr<CDawBridgeLink> m_pDawBridgeLinkOwned;
    // The console's commands message, over the record, the refresh and the selection modes.
    std::unique_ptr<CConsoleCommands> m_pCommands;
    // The panels' generic-command replies; made after the selection parts they reach.
    std::unique_ptr<CGenericReplies> m_pGenericReplies;
    // The automation keys, key modes, fader values, path links and gangs; made last.
    std::unique_ptr<CEngineAutomation> m_pAutomation;

    std::mutex m_MessageBoxLock;
    std::vector<std::string> m_MessageBoxTexts;
    void QueueMessageBox(std::string_view text);
    // A link error that says MixEngine went: the link is closed for the attach thread.
    void OnAutomationLinkError(const CGenericCommunicationsDeviceError& error);
    // Whether MixEngine is still at the other end of the shared-memory channels (true on TCP,
    // whose read finds a peer that went).
    bool IsMixEnginePresent() const;
    // Closes the automation link after MixEngine went: the engine goes on without automation
    // answers and the attach thread attaches again (and the loop greets) when it is back.
    void CloseLostAutomationLink();
    // Due time of the loop's next look at the shared-memory peer.
    std::uint64_t m_qwNextPeerCheck = 0;
    // Set when the link was lost: the loop ends a pass MixEngine can no longer run and puts
    // out the run lamp (at the top of a pass, never inside the tag write that found the loss).
    bool m_bEndRunAfterLoss = false;
    void EndRunAfterLoss();
    std::optional<CAutomationControl::Reply> NextAutomationReply(std::uint64_t deadline);

    // Loop bookkeeping.
    std::uint64_t m_qwLastHeartbeat = 0;
    std::uint64_t m_qwLastSeenTick = 0;
    int m_nBusyPasses = 0;
    // The last two ticks in which a pass decoded console messages, the older first.
    std::array<std::uint64_t, 2> m_qwConsoleTicks{};
    std::uint64_t m_qwLastWorkTime = 0;
    std::optional<std::uint32_t> m_dwFrameReference;
    int m_nCellPasses = 0;
    std::unique_ptr<CStopwatch> m_pCellTimer;
    // The desk reset's stopwatch "TagTimer" (tracing to the debugger); a new reset replaces it,
    // and the one replaced reports its time as it goes.
    std::unique_ptr<CStopwatch> m_pTagTimer;
    std::atomic<bool> m_bInMainLoop{false};
    std::atomic<bool> m_bWaitingForInput{false};
    std::atomic<std::uint64_t> m_nWorkPasses{0};
    std::atomic<std::uint64_t> m_nLoopPasses{0};
    // What a failed pass threw, in the event log.
    CCaughtFailureLog m_LoopFailures;

    std::thread m_Thread;
    // The automation link's background attach, and whether MixEngine has been greeted on the
    // link as it is now.
    std::thread m_AttachThread;
    std::mutex m_AttachLock;
    std::condition_variable m_AttachSignal;
    std::atomic<bool> m_bAutomationGreeted{false};
    std::atomic<std::uint64_t> m_nAttachAttempts{0};

    void MakeAutomationParts();

public:
    CEngineAutomation* GetAutomation() const { return m_pAutomation.get(); }
    bool IsAutomationGreeted() const { return m_bAutomationGreeted.load(); }
    std::uint64_t GetAttachAttempts() const { return m_nAttachAttempts.load(); }
};

}  // namespace korvane
