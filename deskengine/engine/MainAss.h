#pragma once
// The assignment engine: the one object that owns DeskEngine's console state, its links to the
// other programs and its parts. The constructor reads the link settings, decides whether
// automation is enabled, opens the links (starting the companion programs), reaches the
// embedded console host when there is no local panel link, and starts the "MainAss" thread.
// That thread runs the start sequence (the live mix setup record, the parts, the greeting of
// MixEngine, the desk and mix resets), raises the root's booted flag, then makes the main loop
// (CEngineLoop) over the parts and runs it until the engine is asked to stop.
//
// Everything of the engine belongs to the "MainAss" thread. Another thread that calls into the
// engine holds the engine lock (LockEngine) for the call; the loop holds it around each pass.

#include <array>
#include <atomic>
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
#include "deskengine/engine/EngineLock.h"
#include "deskengine/engine/EngineLoop.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/EngineTimers.h"
#include "deskengine/engine/MixEngineLink.h"
#include "deskengine/engine/StopWait.h"
#include "platform/sync/WakeSignal.h"

namespace korvane {

class CAutomationTagReader;
class CConsoleCommands;
class CConsoleInput;
class CEngineInputActions;
class CConsoleMessageDecoder;
class CConsolePanelMap;
class CDawBridgeLink;
class CDawKeys;
class CEngineAutomation;
class CEngineMdacLink;
class CEngineParts;
class CEnginePluginHost;
class CEngineRoot;
class CEngineScreenLink;
class CEngineSections;
class CEngineSelectionLinks;
class CEngineSnapshotHost;
class CGangStore;
class CGenericCommunicationsDevice;
class CGenericCommunicationsDeviceError;
class CMdacData;
class CMixSetupStore;
class CPluginLink;
class CPreampHuiLink;
class CPreampLink;
class CScreenLink;
class CSelectionModes;
class CSnapshotStore;
class CSocketComms;
class CStatusLinkHandler;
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
    // A DAW bridge announces its start as soon as it has connected: a client of the bridge port
    // that has said nothing for this long gives way to one waiting behind it.
    static constexpr std::uint32_t kDawBridgeSilentGraceMs = 5000;

    static constexpr int kExitHostMissing = -3;
    // Every wait for another program has its limit.
    static constexpr std::uint32_t kHostWaitMs = 300000;
    static constexpr std::uint32_t kHostRetryMs = 500;
    static constexpr std::uint32_t kHostReplyTimeoutMs = 5000;
    static constexpr std::uint32_t kMainWindowWaitMs = 5000;
    // Seconds an answer on the status requests' link waits for the peer to read it.
    static constexpr int kFileServerWriteTimeoutS = 1;
    static constexpr std::uint32_t kHeartbeatMs = CEngineLoop::kHeartbeatMs;
    static constexpr int kBusyPassLimit = CEngineLoop::kBusyPassLimit;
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
    // The engine's parts; null until the start sequence has made them.
    CEngineParts* GetParts() const { return m_pParts.get(); }
    // Pieces of the engine's state beside the parts, for the front panel, the dialogs and the
    // shell's messages; each is there from the constructor on, before the parts are made.
    // The console links, read at each use: the engine clears them as it lets its links go.
    const EngineLinks& Links() const { return m_State.links; }
    // Whether automation runs on the link to MixEngine (decided by the constructor).
    bool IsAutomationLink() const { return m_State.settings.automationLink; }
    // The periodic save held off or let go again (an engineer's form holds it while it is open).
    void HoldSave(bool on) { m_State.save.hold = on; }
    bool IsSaveHeld() const { return m_State.save.hold.load(); }
    // The link timing message the panels are given, which the front panel changes and sends.
    std::array<std::uint8_t, 20>& LinkTimingMessage() { return m_State.console.linkTimingMessage; }
    // The automation flags the front panel shows and switches (the run, the mode, the
    // calibration debug).
    AutomationState& Automation() { return m_State.automation; }
    // The locate time the front panel sets, in timecode units.
    std::int32_t& LocateTime() { return m_State.locateTime; }
    CEngineLock& EngineLock() { return m_EngineLock; }
    // The parts the front panel, the dialogs and the tests reach; each null until the start
    // sequence has made the parts.
    CMixSetupStore* GetMixSetupStore() const;
    CGangStore* GetGangStore() const;
    CSnapshotStore* GetSnapshotStore() const;
    CEngineScreenLink* GetScreenLinkEngine() const;
    CConsoleInput* GetConsoleInput() const;
    CSelectionModes* GetSelectionModes() const;
    CDawKeys* GetDawKeys() const;
    CEngineSections* GetSections() const;
    CEngineMdacLink* GetMdacLink() const;
    CAutomationControl* GetAutomationControl() const;
    CEngineAutomation* GetAutomation() const;
    // The main loop's state, as the loop tells it; before the loop is made: not in the loop, no
    // passes, not waiting.
    bool IsInMainLoop() const;
    std::uint64_t GetWorkPassCount() const;
    std::uint64_t GetLoopPassCount() const;
    // Whether the loop sits in its idle wait now, until input comes or its next job is due
    // (IdleWaitUntil): on a clock that stands still only input ends it.
    bool IsWaitingForInput() const;
    // Whether a message to the console would hold the loop now (the link manager's queues are
    // full); false without a link manager in this process.
    bool IsConsoleSaturated() const;
    // The texts of message boxes the engine asked for, taken by the front panel's thread (which
    // shows them); the engine never waits for them.
    std::vector<std::string> TakeMessageBoxTexts();

    // What the engine sends to DeskScreen, MixEngine and the preamplifier links; made by the
    // constructor.
    CEngineSends& GetSends() { return *m_pSends; }

    static constexpr std::uint32_t kPanelBurstPauseMs = 20;

    // When the idle loop's wait ends at the latest, with the engine lock held (the loop's
    // IdleWaitUntil); now before the loop is made, as there is no wait to end.
    std::uint64_t IdleWaitUntil(std::uint64_t now);

private:
    void ReadLinkTiming();
    void ReadAutomationSettings();
    // Starts the companion programs; the engine keeps the DAW bridge's link and hands the rest on.
    CEngineSends::Sockets OpenCompanionLinks();
    // The "FS_LINK" shared link, whatever the automation transport, while automation is enabled: it
    // attaches in the background.
    void OpenFileServerLink();
    void ConnectEmbeddedHost();
    void DiscoverHostPanels();
    // One link-manager request on the host link and its reply; nullopt when none came in time.
    std::optional<std::array<std::uint8_t, 64>> HostRequest(std::uint8_t subCommand, std::int32_t argument,
                                                            bool expectReply);
    void Sleep(std::uint32_t milliseconds);

    void ThreadMain();
    void Start();
    void DeskReset();
    void MixReset();
    void SendStoreStatus(std::int32_t action, std::string_view name);

    // Steps of the resets, each in its place in the reset's order; the part named does the work.
    void ResetAudioCalibration();   // audio calibration
    void RequestAudioCalibration(); // audio calibration
    void ClearFunctionLamps();      // selection modes and master select keys
    void SetKeyboardLamps(bool on); // selection events and strip displays
    void RefreshDawBanks(bool sendDawMode);  // selection events and strip displays
    void StartCardPoll();           // engine timers
    void StartDelayedRefreshes();   // engine timers
    void ClearPreampStates();       // microphone-preamplifier state records
    void RefreshAutoMasterLamps();  // key modes, trim mode and desk changes

    CEngineRoot* m_pRoot;
    // Signalled by the served links' arrivals and by Stop; made before the stop callback uses it.
    std::shared_ptr<platform::WakeSignal> m_pInputSignal = std::make_shared<platform::WakeSignal>();
    // Stopped by Stop() or by the caller's token.
    std::stop_source m_Stop;
    std::stop_callback<std::function<void()>> m_CallerStop;
    StopWait m_Wait;
    CEngineLock m_EngineLock;

    // The engine's state beside the parts; the parts are given it by reference.
    EngineState m_State;
    std::unique_ptr<CSocketComms> m_pDawBridgeSocket;
    std::unique_ptr<CSocketComms> m_pHostServerSocket;
    std::unique_ptr<CSocketComms> m_pHostSocket;
    std::unique_ptr<CSocketComms> m_pSpareSocket;
    // The automation link to MixEngine and its background attach; made by the constructor,
    // before the sends whose tag sender writes on it.
    std::unique_ptr<CMixEngineLink> m_pMixEngineLink;
    std::unique_ptr<CGenericCommunicationsDevice> m_pFileServerLink;
    // The sends to the other programs, over the links above; made by the constructor, before the
    // parts that are given it.
    std::unique_ptr<CEngineSends> m_pSends;
    // The parts, made by the start sequence and freed before everything above they were made over.
    std::unique_ptr<CEngineParts> m_pParts;
    // The main loop over the parts, made by the start sequence after the resets and freed before
    // the parts; m_pRunningLoop shows it to other threads once it is made.
    std::unique_ptr<CEngineLoop> m_pLoop;
    std::atomic<CEngineLoop*> m_pRunningLoop{nullptr};

    std::mutex m_MessageBoxLock;
    std::vector<std::string> m_MessageBoxTexts;
    void QueueMessageBox(std::string_view text);
    // After the automation link was lost, at the top of a pass: a pass MixEngine can no longer
    // run ends and the run lamp goes out.
    void EndRunAfterLoss();

    std::thread m_Thread;

public:
    // The automation link to MixEngine; made by the constructor.
    const CMixEngineLink& GetMixEngineLink() const { return *m_pMixEngineLink; }
};

}  // namespace korvane
