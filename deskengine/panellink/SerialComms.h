#pragma once
// One serial link to a group of the console's panels: the port, the link's poll list, a queue
// of messages the engine wants sent on it, and a service thread that alone drives the line
// while polling runs. The thread sends the queued messages, polls the panels (the target panel
// while CTS says one has data, the Dynamics panels on a schedule of their own, any panel a
// queued poll names), reads every reply and hands each data message to the muxer.
//
// While paused the thread still sends queued messages, one per pass, and otherwise sleeps until
// a message is queued or polling resumes. While running and idle it sleeps until a panel raises
// CTS (where the port gives notice of that; elsewhere it looks once a millisecond), a message is
// queued, polling pauses or stops, or the next Dynamics poll falls due; with none of those ahead
// it has no time limit (only its own passes change the schedule, so nothing else can fall due).

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/wire/DataPacket.h"
#include "common/wire/PacketQueue.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageSink.h"
#include "deskengine/panellink/PollList.h"
#include "common/devices/SerialPortAdaptor.h"
#include "platform/sync/Event.h"
#include "platform/sync/WakeSignal.h"

namespace korvane {

class CSerialComms : public CSerialPortAdaptor {
public:
    // Why a poll failed; raised and caught within one pass.
    enum SERIAL_ERROR { enErrorTagRead = 0, enDodgyPollList = 1, enDodgyEndstream = 2, enTagOutOfRange = 3 };

    static constexpr std::uint32_t kConstructionTimeoutMs = 100000;
    static constexpr std::uint32_t kStopWaitMs = 2000;
    static constexpr std::uint32_t kReopenDelayMs = 1000;
    static constexpr std::uint64_t kUptimeBeforeDynamicsMs = 30000;
    static constexpr std::uint32_t kDynamicsSlowMs = 10000;
    static constexpr std::uint32_t kDynamicsFastMs = 33;
    static constexpr int kMaxRepeats = 500;
    static constexpr int kDynamicsIds = 8;
    static constexpr std::int32_t kMaxRtsDelay = 10000;
    // How often a queued message is written before it is given up: a write that timed out on a
    // busy line is tried again at once rather than the message being lost.
    static constexpr int kSendAttempts = 3;

    // Opens the port when the COM number is 0 or more; a port that does not open leaves the link
    // closed, paused and without a thread.
    CSerialComms(int link, ConsoleMessageSink* muxer, int comNumber, PollList* pollList);
    // Stops the thread and waits for it to end before anything goes.
    ~CSerialComms() override;

    // Starts the service thread (once, and only for an enabled poll list) and resumes polling.
    void StartPolling();
    // Resumes or pauses polling and waits until the thread has followed. Nothing happens unless
    // the port is open and the poll list enabled.
    void SetPolling(bool on);
    // Asks the thread to end and waits up to kStopWaitMs; true when it ended (or never ran).
    bool Stop();
    bool Abort() override { return Stop(); }

    // Queues one message to send on this link and wakes the thread.
    void Post(std::unique_ptr<CDataPacket> packet);
    CPacketQueue& GetSendQueue() { return *m_pSendQueue; }

    // One warning in the link's event log, counted in the process-wide link error count.
    void ReportLinkError(std::string_view text);
    static std::uint32_t GetLinkErrorCount();

    // The service thread's steps. A test may run them itself while no thread runs.
    void BeginService();
    // One pass; true when it did something (polled or sent), false when it found nothing to do.
    bool ServicePass();
    // The idle wait between passes that found nothing to do.
    void IdleWait();
    // How long the idle wait may last: until the next Dynamics poll (or the uptime that starts
    // them) falls due; nullopt when no Dynamics poll is ahead, and the wait has no limit.
    std::optional<std::uint32_t> IdleWaitMs() const;

    int GetLink() const { return m_nLink; }
    PanelAddress GetTarget() const { return m_State.target; }
    bool HasThread() const { return m_pThread.joinable(); }

    std::atomic<std::uint32_t> m_dwMessageGap{0};
    const int m_nLink;
    const int m_nComPort;
    PollList* const m_pPollList;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bPause{true};
    std::atomic<bool> m_bRunning{false};
    std::atomic<std::uint32_t> m_dwPollGap{0};
    std::array<std::atomic<std::int32_t>, 15> m_nFailures{};
    std::array<std::atomic<bool>, kDynamicsIds> m_bDynSlow{};
    std::array<std::atomic<bool>, kDynamicsIds> m_bDynPoll{};

private:
    // What the thread keeps from pass to pass.
    struct PollState {
        PanelAddress target = kNoPanel;
        PanelAddress dynamicsTarget = kNoPanel;
        bool pollNow = false;
        bool ctsSeen = false;  // the idle wait ended on CTS raised
        int repeats = 0;
        std::uint32_t mark = 0;  // tick count of the last transmission
        std::uint32_t dynamicsTimer = 0;
        bool dynamicsDue = false;
        bool uptimeReached = false;
        int endStreams = 0;
        bool aesFailed = false;
        bool gotGood = false;
        bool more = true;
        bool heldBack = false;  // a poll was due while the engine was behind
    };

    static void ThreadServiceLink(CSerialComms* link);
    bool IsFastLink() const { return m_dwBaudRate == 921600; }
    bool WantsDynamicsPoll(PanelAddress panel) const;
    void ScheduleDynamics();
    void NormalPoll();
    void DynamicsPoll();
    void EndNormalPoll();
    void Advance();
    void SendQueued(bool& didWork);
    void HandOver(const ConsoleMessage& message);
    bool SendPoll(PanelAddress panel);
    bool ReadReply(ConsoleMessage& reply);
    void OnPollFailed(SERIAL_ERROR error);
    void OnDynamicsPollFailed(SERIAL_ERROR error);
    void CountFailure(int panelType);
    std::int32_t FailuresOf(int panelType) const;
    // Sleeps in 1 ms steps until the interval has passed since the mark (ending early on stop).
    // Sets m_bRunning and tells SetPolling, which waits for it.
    void SetRunning(bool running);
    void WaitSince(std::uint32_t mark, std::uint32_t interval);
    void WaitInterval(std::uint32_t& mark, std::uint32_t interval);
    void SleepUnlessStopped(std::uint32_t milliseconds);

    ConsoleMessageSink* m_pMuxer;
    std::unique_ptr<CPacketQueue> m_pSendQueue;
    platform::Event m_hStopped{platform::ResetMode::Manual};
    platform::WakeSignal m_Wake;
    std::mutex m_RunningMutex;
    std::condition_variable m_RunningChanged;
    std::thread m_pThread;
    PollState m_State;
};

}  // namespace korvane
