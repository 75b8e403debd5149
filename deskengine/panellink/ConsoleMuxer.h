#pragma once
// The console muxer joins the engine to the console's panels. On the engine's side it reads
// ConsoleMessages from the to-console link and writes the panels' messages on the from-console
// link (both unframed: the in-process links, or one network link to a remote engine that it
// makes itself). On the console's side it owns the 15 serial links. "Q2Con" answers the
// messages meant for the muxer and routes every other one, by panel ID and type, to the link
// that serves the panel. The links' poll threads hand the panels' messages to the from-console
// queue: when the from-console link is that queue (CFromConsoleQueue, DeskEngine's own engine)
// the engine reads them there; otherwise "Con2Q" writes them on the link.
//
// Construction reads the settings, opens the links, scans the console for its panels, attaches
// the engine links and starts the threads. Shutdown runs once, from whichever thread first
// asks (a queue thread whose link failed, the engine root, the destructor).
//
// Who waits for whom. In DeskEngine the engine writes on a CToConsoleQueue, whose writes never
// wait, and reads the from-console queue with TakeWaiting, which never waits: the engine's
// threads wait on no thread of the muxer. (The firmware window's worker, no engine thread, writes
// with WriteTaken and so waits for Q2Con to take each firmware message.) Q2Con waits for the next message of the to-console
// link, for room in a link's send queue (which that link's poll thread makes) and, with every
// slot of the from-console queue taken, for the engine to take one. A poll thread waits on its
// own line; while more than kMaxQueued messages wait for the engine it polls nothing (the panels
// keep their data) and only with every slot taken would a hand-over wait. Every wait so points
// from the muxer's threads towards the lines or the engine's loop, and the loop waits on nothing
// of the muxer, so no ring of waits (loop, Q2Con, poll thread) can form. The only locks held over one of those waits are m_LinksLock, shared (Shutdown alone takes
// it exclusively, once every waiter was woken), and m_Lock around a write on the from-console
// link, which waits for the engine alone; the engine takes neither. The queues' own locks are held
// only to copy or look, never over a wait.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <shared_mutex>
#include <string>
#include <thread>

#include "common/base/FastCriticalSection.h"
#include "common/devices/GenericCommunicationsDevice.h"
#include "common/wire/PacketQueue.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageSink.h"
#include "deskengine/panellink/ConsoleMuxerHost.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/FromConsoleQueue.h"
#include "deskengine/panellink/SerialComms.h"
#include "deskengine/panellink/SerialLinkTable.h"
#include "deskengine/panellink/ToConsoleQueue.h"
#include "platform/sync/Event.h"

namespace korvane {

class CSocketComms;

class CConsoleMuxer : public ConsoleMessageSink {
public:
    // The muxer's own commands (byte 4 of a type 0x16 message).
    enum MuxerCommand : std::uint8_t {
        enCountPanels = 0,
        enGetPanel = 1,
        enStartQueue = 2,
        enResumePolling = 3,
        enPausePolling = 4,
        enFirstBoot = 5,
        enNothing = 6,
        enLinkStatistics = 7,
    };

    // Producers wait while a queue holds more than this.
    static constexpr int kMaxQueued = 150;
    static constexpr int kRemoteEnginePort = 5506;
    static constexpr std::uint32_t kStartWaitMs = 300000;
    static constexpr std::uint32_t kAttachRetryMs = 500;
    // How often the start-up waits look for a stop request.
    static constexpr std::uint32_t kStopCheckMs = 100;
    // A remote engine that cannot be reached within the start wait is not waited for longer.
    static constexpr std::uint32_t kAttachAttempts = kStartWaitMs / kAttachRetryMs;

    // Without a to-console link the muxer serves a remote engine over the network. When that
    // engine cannot be reached (kAttachAttempts tries, or the host asks to stop meanwhile) the
    // host ends the process; a host that goes on gets std::runtime_error from here.
    CConsoleMuxer(ConsoleMuxerHost* root, CConsolePanelMap* panelMap, CGenericCommunicationsDevice* toConsole,
                  CGenericCommunicationsDevice* fromConsole);
    ~CConsoleMuxer() override;
    CConsoleMuxer(const CConsoleMuxer&) = delete;
    CConsoleMuxer& operator=(const CConsoleMuxer&) = delete;

    // Stops and frees the links (their threads ended first) and asks the program to quit.
    void Shutdown();
    bool IsShutDown() const { return m_bStop.load(); }

    // True when the message was the muxer's own and has been dealt with.
    bool HandleLocalMessage(const ConsoleMessage& message);

    // ConsoleMessageSink: a poll thread's message for the engine.
    void HandOver(const std::uint8_t* message, int length, const std::atomic<bool>& stop) override;
    // More than kMaxQueued messages wait in the engine's from-console queue.
    bool IsEngineBehind() const override;

    // The link that serves the message's panel, or -1: wildcards, pairs outside the grid and
    // panels the scan did not find have none.
    static int LinkOf(const CConsolePanelMap& map, PanelAddress panel);

    // The link, or nullptr; valid until Shutdown.
    CSerialComms* GetLink(int link) const;
    int GetComNumber(int link) const { return m_nComNumbers.at(static_cast<std::size_t>(link)); }
    int GetComPortTimeout() const { return m_nComPortTimeout; }
    int GetFromConsoleCount() const { return m_pEngineQueue->GetCount(); }
    // Whether the console takes messages more slowly than they come now: a link's send queue is
    // full, Q2Con waits for room in one, or more than kMaxQueued messages wait in the to-console
    // queue. The engine's loop then leaves the screen's messages for a later pass, so that they
    // wait on their own link (in order) rather than fill the to-console queue.
    bool IsToConsoleSaturated() const;

private:
    // Shut down, or the program asked to end.
    bool Stopping() const { return m_bStop || (m_pRoot != nullptr && m_pRoot->StopRequested()); }
    bool BootScan();
    bool ProbePanel(CSerialComms& link, int linkNumber, std::uint8_t panelId, std::uint8_t panelType);
    void ScanLink(CSerialComms& link, int linkNumber);
    void AddPretendDesk();
    void ReadComNumbers();
    void OpenLinks();
    void AttachRemoteEngine();
    void StartPollThreads();

    static void ThreadQToConsole(CConsoleMuxer* muxer);
    static void ThreadQFromConsole(CConsoleMuxer* muxer);
    void Route(const ConsoleMessage& message);
    void FirmwareExchange(const ConsoleMessage& message);
    void SetLinkTiming(const ConsoleMessage& message);
    void HandleMuxerCommand(const ConsoleMessage& message);
    void AnswerMuxerCommand(std::uint8_t subCommand, const std::array<std::uint8_t, 59>& block);
    void QueueForEngine(const std::uint8_t* message, int length);
    // The largest write Con2Q makes on the from-console link.
    std::size_t EngineBlockSize() const;
    // One message ([length][bytes]) or, on an unframed link, several in one write.
    void WriteToEngine(std::span<std::uint8_t> block, bool one);
    void SetAllPolling(bool on);

    CFastCriticalSection m_Lock;  // held around every write on the from-console link
    ConsoleMuxerHost* m_pRoot;
    std::unique_ptr<CSocketComms> m_pRemoteLink;
    CGenericCommunicationsDevice* m_pToConsole = nullptr;
    // The to-console link when it is the engine's queue (DeskEngine's own engine), else null.
    CToConsoleQueue* m_pToConsoleQueue = nullptr;
    CGenericCommunicationsDevice* m_pFromConsole = nullptr;
    CConsolePanelMap* m_pPanelMap;
    // Con2Q's queue, for a from-console link that is not a queue itself (a remote engine's).
    CFromConsoleQueue m_FromConsoleQueue;
    // Where the panels' messages for the engine go: the from-console link when it is a queue
    // (DeskEngine's own engine reads them there, no thread between), else Con2Q's queue.
    CFromConsoleQueue* m_pEngineQueue = &m_FromConsoleQueue;
    std::thread m_Q2ConThread;
    std::thread m_Con2QThread;
    std::array<std::unique_ptr<CSerialComms>, kSerialLinkCount> m_pLinks;
    mutable std::shared_mutex m_LinksLock;  // shared while a link is used, exclusive to free them
    std::array<int, kSerialLinkCount> m_nComNumbers{};
    int m_nComPortTimeout = ComPortTimeoutDefault;
    std::atomic<bool> m_bStop{false};
    std::mutex m_ShutdownMutex;
    bool m_bShutDownDone = false;
    platform::Event m_Q2ConStart{platform::ResetMode::Auto};
    std::uint32_t m_nLastFullReport = 0;
    // Set while Q2Con waits for room in a link's send queue.
    std::atomic<bool> m_bWaitingForRoom{false};
};

}  // namespace korvane
