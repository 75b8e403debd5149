#pragma once
// The engine's automation link to MixEngine over its whole life: it restarts MixEngine and opens
// the link (the two shared-memory channels, or one TCP connection, by the server settings), tries
// it again in the background while it is not open and the loop has told the loss of the session
// before (the "AutoAttach" thread), greets MixEngine on each attach, and closes it as lost when
// MixEngine goes. The engine runs on without it meanwhile. A MixEngine dropped while it was there
// and took nothing (stopped, hung) has closed its ends of the link for good by the time it goes
// on; once it goes on, the attach thread starts it again, as the start does, and attaches the
// MixEngine that comes.
//
// The root makes it before the parts that use it: the tag sender writes on its write link while
// it is greeted, the tag reader reads the replay link, and the loop serves it at the top of each
// pass. Everything but the attach thread runs on the thread that holds the engine lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "deskengine/engine/StopWait.h"

namespace korvane {

class CAutomationTagSender;
class CGenericCommunicationsDevice;
class CGenericCommunicationsDeviceError;
class CReplayTagReader;

class CMixEngineLink {
public:
    static constexpr int kAutomationPort = 6050;
    // Every wait for MixEngine has its limit: an attach, a read or a write on the link.
    static constexpr std::uint32_t kAutomationTimeoutMs = 10000;
    // Each read of the replay link after the greeting (the engine reads only what has come).
    static constexpr std::uint32_t kFrameReadTimeoutMs = 1000;
    // How often the link is tried again while it is not attached.
    static constexpr std::uint32_t kAttachRetryMs = 2000;
    // How often the loop looks whether MixEngine is still on the shared-memory link while
    // nothing waits on it (a wait on the link looks by itself).
    static constexpr std::uint32_t kPeerCheckMs = 250;

    // enabled: whether automation is enabled; without, the link is made but never opened, greeted
    // or attached. stop cuts the opening's pauses short and ends the attach thread. onAttached is
    // told on the attach thread when it has opened the link (the loop then greets MixEngine);
    // onRunLost at the top of a loop pass after the link was lost, to end what MixEngine ran.
    // Opens the link at once (restarting MixEngine) when automation is enabled.
    CMixEngineLink(bool enabled, std::stop_token stop, std::function<void()> onAttached,
                   std::function<void()> onRunLost);
    ~CMixEngineLink();
    CMixEngineLink(const CMixEngineLink&) = delete;
    CMixEngineLink& operator=(const CMixEngineLink&) = delete;

    // The background attach, with automation enabled: started once the engine runs; ended (and
    // waited for) by Stop, after the stop was requested.
    void StartAttach();
    void Stop();
    // Ends a read on the replay link that holds the loop.
    void AbortRead();

    // The replay link that MixEngine's frames and answers come on, and the record link that the
    // tags go on (one and the same over TCP).
    CGenericCommunicationsDevice* ReadLink() const { return m_pReadLink; }
    CGenericCommunicationsDevice* WriteLink() const { return m_pWriteLink; }
    // Whether MixEngine has been greeted on the link as it is now; the tag sender reads it.
    const std::atomic<bool>& Greeted() const { return m_bGreeted; }
    bool IsGreeted() const { return m_bGreeted.load(); }
    // Whether both directions are open.
    bool AreOpen() const;
    std::uint64_t GetAttachAttempts() const { return m_nAttachAttempts.load(); }

    // The loop's look at the top of each pass, with automation enabled: a shared-memory peer that
    // went (looked at every kPeerCheckMs) or a greeted link closed under the engine is closed as
    // lost; a pass after a loss tells onRunLost; a link open and not greeted is greeted.
    void Service(std::uint64_t now, CAutomationTagSender& tags, CReplayTagReader& reader);
    // When the loop's next look at the shared-memory peer is due; none (the largest time) without
    // automation, over TCP or while the link is not open.
    std::uint64_t NextPeerCheckDue() const;
    // Greets MixEngine (with automation enabled), once per attach even when the greeting fails:
    // the frames then find a broken link. What the reader read ahead belongs to the session that
    // went and is dropped.
    void Greet(CAutomationTagSender& tags, CReplayTagReader& reader);
    // A link error that says MixEngine went: the link is closed for the attach thread.
    void OnLinkError(const CGenericCommunicationsDeviceError& error);

private:
    void Open();
    // Whether MixEngine is still at the other end of the shared-memory channels (true on TCP,
    // whose read finds a peer that went).
    bool IsMixEnginePresent() const;
    // Closes the link after MixEngine went: the engine goes on without automation answers and the
    // attach thread attaches again (and the loop greets) when it is back.
    void CloseLost();
    void Attach();
    void AttachThread();
    // With a MixEngine dropped while it was there: false while one of its processes is still
    // stopped; true once none is (MixEngine is then started again if one went on). Attach
    // thread, without the attach lock.
    bool DroppedMixEngineWentOn();

    bool m_bEnabled;
    std::stop_token m_Stop;
    StopWait m_Wait;
    std::function<void()> m_OnAttached;
    std::function<void()> m_OnRunLost;

    std::unique_ptr<CGenericCommunicationsDevice> m_pReadOwned;
    std::unique_ptr<CGenericCommunicationsDevice> m_pWriteOwned;
    CGenericCommunicationsDevice* m_pReadLink = nullptr;
    CGenericCommunicationsDevice* m_pWriteLink = nullptr;
    std::atomic<bool> m_bGreeted{false};
    // Set when the link was lost: the loop ends a pass MixEngine can no longer run and puts out
    // the run lamp (at the top of a pass, never inside the tag write that found the loss).
    bool m_bEndRunAfterLoss = false;
    // Due time of the loop's next look at the shared-memory peer.
    std::uint64_t m_qwNextPeerCheck = 0;

    std::mutex m_AttachLock;
    std::condition_variable m_AttachSignal;
    bool m_bStopping = false;
    std::atomic<std::uint64_t> m_nAttachAttempts{0};
    std::thread m_AttachThread;
    // The MixEngine processes there when the link was lost while MixEngine was there (shared
    // memory); empty otherwise.
    std::mutex m_DroppedLock;
    std::vector<int> m_DroppedProcesses;
};

}  // namespace korvane
