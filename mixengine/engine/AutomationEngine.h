#pragma once
// The automation engine's thread and dispatch: brings up the automation link, makes the connect
// exchange with the console side, runs the two tag readers and the engine loop that hands each
// RECORD tag to its handler and each FROMPC tag of the PC client to its own (an empty FROMPC
// slot is consumed as its tag byte alone), and stops it all in order. The PC client link listens
// on 6020 + "AutoLinkNo" for one client at a time through its connector thread.
//
// Readers and the loop meet through three sides of auto-reset events: tag-ready E, consumed A,
// finished D (side 0 RECORD, 1 PC, 2 stop). A reader reads a tag with its whole message as the
// peer's bytes come, sets E and waits for A; the loop takes the message without reading the link,
// so a peer that stops part-way through a tag holds up its reader alone. On shared memory the RECORD reader waits for the
// console side's next block before it waits for A, so that it wakes once a frame, not twice. A
// link error in a handler closes that side's device and still releases its reader, which then
// waits for the device to open again (or for the stop). Offline, the loop makes one frame every
// 10 ms of the suite's clock.
//
// Every wait of the engine ends when Stop is called: the link's attach or accept, the readers'
// reads and the loop's wake. Stop itself waits a bounded time for the thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/wire/AutomationTags.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/engine/FromPcHandlers.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/engine/RecordHandlers.h"
#include "mixengine/engine/RecordReceiver.h"
#include "mixengine/engine/ServerSender.h"
#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"
#include "platform/sync/Event.h"

namespace korvane {

class CConsoleLink;
class CMixClear;
class CPassLoad;
class CUndoStore;
class CRx_PC;
class CSharedBlockBuffer;
class CTx_PC;
class CStarCommand;

// The engine answers for what it makes only while its loop runs (the PPC command server, the PC
// client's block buffer) and for the frame pass it makes at its start.
class CAutomationEngine final : private CFramePass::PpcClients,
                                private CPcAnswers::Host,
                                private CServerSender::Host {
public:
    // What the engine asks of the program around it.
    // Each hook may be left out: a caller names the ones it gives ({.activity = ...}).
    struct Hooks {
        // A notice for the operator; timeoutMs -1 keeps it until the next notice replaces it.
        std::function<void(std::string_view text, int timeoutMs)> showStatus = {};
        // The loop woke (the tray icon's activity).
        std::function<void()> activity = {};
        // The console side sent a tag this program cannot follow: the program ends with -1.
        std::function<void(const std::string& text)> fatalTag = {};
        // The connect exchange has been answered: the engine runs (on the engine thread).
        std::function<void()> connected = {};
    };

    static constexpr int kOfflineFrameMs = 10;
    // The engine thread and the tag readers each work a fraction of a millisecond whenever the
    // console side writes. They ask for turns this short, so that one woken on a processor another
    // thread holds takes it at once instead of waiting out that thread's turn (several
    // milliseconds, most of a quarter frame).
    static constexpr std::chrono::microseconds kFrameThreadSlice{300};
    static constexpr std::chrono::milliseconds kStopWait{5000};
    static constexpr std::chrono::milliseconds kClosedDevicePoll{500};
    // The PC link's connector and reader look again this often while it is closed or open.
    static constexpr std::chrono::milliseconds kPcClosedPoll{100};
    static constexpr int kPpcPort = 5100;
    // While a snapshot setting or a snapshot clear from the PC client waits for the frame pass
    // to send it, PC tags are held back and the held one is tried again this much later.
    static constexpr std::uint64_t kPcRetryMs = 100;

    explicit CAutomationEngine(Hooks hooks);
    ~CAutomationEngine();
    CAutomationEngine(const CAutomationEngine&) = delete;
    CAutomationEngine& operator=(const CAutomationEngine&) = delete;

    // Starts the engine thread.
    void Start();
    // Stops the engine (from any other thread) and waits at most kStopWait for its thread.
    // False when the thread did not end in time (it is left to the process's end).
    bool Stop();

    // The frame's end: the start-frame handler's answer.
    void EndFrame();
    // The frame pass (the start-frame handler's work before its answer), then the pass cycle's
    // turn: after a pass end the buffers swap when a new pass was kept, and the next pass starts.
    void RunFramePass();
    // Start of frame: the phase (0..3) stored, the frame pass run, the frame answered.
    void StartFrame(std::int32_t phase);
    CFramePass& FramePass() override { return *m_pFramePass; }

    // Diagnostics, done on the engine thread at its next wake: the RECORD tags never handled
    // (to the status window in debug mode, else the debugger output), and both event buffers
    // as text files (refused while the transport runs).
    void RequestTagStats();
    void RequestBufferDump();
    // The window's commands 102 and 103, on the engine thread at its next wake: the pending
    // console work's calibration request and function keys, which the next frame pass sends.
    void RequestCalibration();
    void RequestFunctionKeys();
    // "msgHUIMIDIMessage" from outside the suite: its flag 0 is the PPC clients' refresh request
    // (as their type-11 record), flag 1 their full-refresh request, each set on or off on the
    // PPC command server at the engine thread's next wake when the server exists; the next frame
    // pass answers a request that is on. Flags 2 and 3 are read by nothing.
    static constexpr int kPpcRefreshFlag = 0;
    static constexpr int kPpcFullRefreshFlag = 1;
    void SetPpcFlag(int flag, bool on);

    // State for tests and diagnostics.
    bool Connected() const { return m_bConnected.load(); }
    bool LoopRunning() const { return m_bLoopRunning.load(); }
    std::uint64_t FramesEnded() const { return m_nFramesEnded.load(); }
    // Passes ended by a stop (engine thread).
    std::uint64_t PassesEnded() const { return m_nPasses; }
    std::uint64_t TagsHandled() const { return m_nTagsHandled.load(); }
    std::uint64_t LinkErrors() const { return m_nLinkErrors.load(); }
    // PC tags held back because the engine was busy with a snapshot setting (each hold counted).
    std::uint64_t PcTagsHeld() const { return m_nPcTagsHeld.load(); }
    // RECORD tags read whole and refused for a count, partition or row outside the tables.
    std::uint64_t RefusedTags() const { return m_nRefusedTags.load(); }
    void NoteRefusedTag() override { ++m_nRefusedTags; }
    const CRecordHandlerTable& Handlers() const { return m_Handlers; }
    CEventEngine& Events() { return *m_pEvents; }
    CControlModes& Modes() { return *m_pModes; }
    CConsoleLink& Link() { return *m_pLink; }
    CMixClear& MixOps() { return *m_pMixClear; }
    // The automation files: the pass load the PC client asks for, and the undo store.
    CPassLoad& PassLoad() { return *m_pPassLoad; }
    CUndoStore& UndoStore() { return *m_pUndo; }
    // The PPC command server while the loop runs (engine thread).
    CStarCommand* Star() override { return m_pStar.get(); }
    // Everything for the PC client goes here, large tables too (dropped until the PC link
    // installs its sink).
    CPcSender& PcSender() { return m_pEvents->PcSender(); }
    // The console side's answers for the PC client and what the engine keeps of them.
    CPcAnswers& PcAnswers() { return *m_pPcAnswers; }
    // The PC client's block buffer while the loop runs (engine thread).
    CSharedBlockBuffer* BlockBuffer() override { return m_pBlockBuffer.get(); }
    // The PC client link: its receiver (the FROMPC table, the tag counts) and sender.
    CRx_PC& PcRx() { return *m_pRxPc; }
    // What the FROMPC handlers are given, made once from the engine's parts.
    const FromPcHandlerParts& PcHandlerParts() const { return *m_PcHandlerParts; }
    CTx_PC& PcTx() { return *m_pTxPc; }
    // The automation's sender to the PC client that keeps it.
    CServerSender& ServerSender() { return *m_pServerSender; }
    // The PC link's number n (port 6020 + n), from "AutoLinkNo".
    int PcLinkNumber() const { return m_nPcLinkNumber.load(); }
    // The connect exchange's flags.
    bool LtcLock() const { return m_bLtcLock; }
    bool Spscc() const { return m_bSpscc; }
    bool Split() const { return m_bSplit; }
    // The console type this engine run was started for.
    int ConsoleType() const { return m_nConsoleType; }
    // The fourth flag (not on console type 8): every send to the PC client carries the mode
    // tables whole.
    bool FullModeTables() const override { return m_bFourthFlag; }

private:
    enum Side { RecordSide = 0, PcSide = 1, StopSide = 2, SideCount = 3 };

    void Run();
    bool ConnectToConsole();
    void RunEngineLoop();
    void WakeOnline();
    void WakeOffline(bool first);
    void WireAutomationFiles();
    // The PPC clients as the frame pass sees them: without the command server nothing is asked.
    void PollClients() override;
    bool TakeRefreshRequest() override;
    void SendRefresh() override;
    bool TakeFullRefreshRequest() override;
    // The tag the reader woke the loop with and every tag read whole behind it; then lets the
    // reader go on.
    void DispatchRecordTags(std::uint8_t tag);
    void DispatchRecordTag(std::uint8_t tag);
    void DispatchPcTag(std::uint8_t tag);
    // A message read past and refused: logged and counted with the refused tags; the link stays.
    void RefuseMessage(const char* link, const std::exception& refused);
    // A PC tag that woke the loop: dispatched, or held back while the engine is busy.
    void TakePcTag();
    bool EngineBusyForPc() const;
    // The wait left until a held PC tag is tried again or a waiting pass load looks again
    // (kForever when neither waits); the retry itself once its time has come.
    std::chrono::milliseconds PcRetryWait() const;
    void RetryHeldPcTag();
    // A pass load that waits looks again; once it has ended, the PC tag held for it goes on.
    void PollPassLoad();
    void ReaderThread(Side side);
    CGenericCommunicationsDevice* SideDevice(Side side);
    void PcConnector();
    void ClosePcLink();
    void Status(std::string_view text, int timeoutMs);
    void DoRequestedWork();
    void DumpTagStats();
    bool WriteBuffersToDisk();
    // Why the log was not written; empty when it was.
    std::error_code WriteBufferLog(const std::filesystem::path& path, bool replay, const AutoEvent* events,
                                   std::int32_t length);

    Hooks m_Hooks;
    std::unique_ptr<CEventEngine> m_pEvents;
    std::unique_ptr<CControlModes> m_pModes;
    std::unique_ptr<CMixClear> m_pMixClear;
    // The automation files.
    std::unique_ptr<CUndoStore> m_pUndo;
    std::unique_ptr<CPassLoad> m_pPassLoad;
    std::unique_ptr<CPcAnswers> m_pPcAnswers;
    std::unique_ptr<CConsoleLink> m_pLink;
    std::unique_ptr<CRecordReceiver> m_pReceiver;
    std::unique_ptr<CStarCommand> m_pStar;
    std::unique_ptr<CFramePass> m_pFramePass;
    std::uint64_t m_nPasses = 0;
    std::unique_ptr<CSharedBlockBuffer> m_pBlockBuffer;
    std::unique_ptr<CRx_PC> m_pRxPc;
    std::unique_ptr<CTx_PC> m_pTxPc;
    std::unique_ptr<CServerSender> m_pServerSender;
    std::thread m_PcConnector;
    std::atomic<bool> m_bConnectorDone{false};
    // A client's requests are read only once its answers have a way back (the sender's link
    // shares the connection and the PC sender's sink is on it): an answer made before would be
    // lost.
    std::atomic<bool> m_bPcLinkJoined{false};
    std::atomic<int> m_nPcLinkNumber{1};
    CRecordHandlerTable m_Handlers;
    std::optional<FromPcHandlerParts> m_PcHandlerParts;
    int m_nConsoleType = 0;

    std::array<std::unique_ptr<platform::Event>, SideCount> m_Ready;
    std::array<std::unique_ptr<platform::Event>, SideCount> m_Consumed;
    platform::Event m_Stopping{platform::ResetMode::Manual};
    platform::Event m_Finished{platform::ResetMode::Manual};
    platform::Event m_Work{platform::ResetMode::Auto};
    std::atomic<bool> m_bTagStatsRequested{false};
    std::atomic<bool> m_bBufferDumpRequested{false};
    std::atomic<bool> m_bCalibrationRequested{false};
    std::atomic<bool> m_bFunctionKeysRequested{false};
    // Per PPC flag: 0 nothing new, 1 set off, 2 set on.
    std::array<std::atomic<int>, 2> m_nPpcFlags{};
    std::array<std::atomic<std::uint8_t>, SideCount> m_TagByte{};
    // The PC client (CPcSender::ClientNumber) whose connection the PC tag came on.
    std::atomic<std::uint64_t> m_PcTagClient{0};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bLoopRunning{false};
    std::atomic<std::uint64_t> m_nFramesEnded{0};
    std::atomic<std::uint64_t> m_nTagsHandled{0};
    std::atomic<std::uint64_t> m_nLinkErrors{0};
    std::atomic<std::uint64_t> m_nRefusedTags{0};
    std::atomic<std::uint64_t> m_nPcTagsHeld{0};
    // When the held PC tag was first held back (engine thread).
    std::optional<std::uint64_t> m_PcHeldSince;
    int m_nLastRecordTag = -1;
    std::atomic<bool> m_bLtcLock{false};
    std::atomic<bool> m_bSpscc{false};
    std::atomic<bool> m_bSplit{false};
    std::atomic<bool> m_bFourthFlag{false};
    std::thread m_Thread;
    std::thread m_Readers[2];
};

}  // namespace korvane
