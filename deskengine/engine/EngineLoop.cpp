#include "deskengine/engine/EngineLoop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/SocketComms.h"
#include "common/names/WindowMessageNames.h"
#include "common/wire/AutomationTags.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/base/Stopwatch.h"
#include "deskengine/engine/AutomationControl.h"
#include "deskengine/engine/AutomationTagReader.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/EngineLock.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/EngineTimers.h"
#include "deskengine/engine/MixEngineLink.h"
#include "deskengine/engine/SnapshotStore.h"
#include "deskengine/engine/StopWait.h"
#include "deskengine/links/AutomationTagSender.h"
#include "deskengine/links/DawBridgeLink.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PluginLink.h"
#include "deskengine/links/PreampHuiLink.h"
#include "deskengine/links/PreampLink.h"
#include "deskengine/links/ScreenLink.h"
#include "deskengine/links/StatusLinkHandler.h"
#include "deskengine/links/MtcInterpolator.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "kcinterface/Com.h"
#include "platform/bus/MessageBus.h"
#include "platform/sync/WakeSignal.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using platform::Clock;
using Error = CGenericCommunicationsDeviceError;
// 30 frames a second: the shortest quarter frame the timecode runs at, and so the longest a pass
// may be held before a frame is late.
constexpr int kShortestQuarterFrameRate = 3;

}  // namespace

CEngineLoop::CEngineLoop(CEngineParts& parts, EngineState& state, CEngineSends& sends, CMixEngineLink& mixEngine,
                         const StopWait& stop, std::shared_ptr<platform::WakeSignal> wake, CEngineLock& lock,
                         std::optional<std::uint32_t> heartbeat)
    : m_Parts(parts),
      m_State(state),
      m_Sends(sends),
      m_MixEngine(mixEngine),
      m_Stop(stop),
      m_pWake(std::move(wake)),
      m_EngineLock(lock),
      m_Heartbeat(heartbeat),
      m_LoopFailures(EngineEventLog(), "A pass of the engine's main loop"),
      m_HoldWatch(EngineEventLog(), CMtcInterpolator::QuarterFrameMs(kShortestQuarterFrameRate)) {}

CEngineLoop::~CEngineLoop() = default;

void CEngineLoop::Run() {
    const std::uint64_t now = platform::uptimeMs();
    m_qwLastHeartbeat = now;
    m_qwLastSeenTick = now;
    m_nBusyPasses = 0;
    m_nLastTimecodeSent = 0;
    m_qwLastWorkTime = now;
    m_State.automation.runStartTick = 0;
    m_State.automation.runFrames = 0;
    WatchLinks(true);
    m_EngineLock.WakeOnRelease(m_pWake, std::this_thread::get_id());
    m_bInMainLoop = true;
    while (!m_Stop.StopRequested()) {
        {
            std::unique_lock lock(m_EngineLock);
            m_HoldWatch.PassStarted();
            m_Sends.TagSender().Hold();
            try {
                LoopPass();
            } catch (...) {
                // A failed pass ends there; the next one starts with the counters kept.
                m_LoopFailures.Report(std::current_exception(), platform::uptimeMs());
            }
            m_Sends.ReleaseMixEngineTags();
            m_HoldWatch.PassEnded(platform::uptimeMs());
        }
        m_nLoopPasses.fetch_add(1);
        PassSleep();
    }
    m_bInMainLoop = false;
    m_EngineLock.WakeOnRelease(nullptr, {});
    WatchLinks(false);
}

void CEngineLoop::LoopPass() {
    const std::uint64_t now = platform::uptimeMs();
    if (now - m_qwLastHeartbeat > kHeartbeatMs) {
        m_qwLastHeartbeat = now;
        if (m_Heartbeat)
            platform::MessageBus::broadcast(*m_Heartbeat, static_cast<std::uint32_t>(ServiceControlCode::Heartbeat), 0);
    }

    m_MixEngine.Service(now, m_Sends.TagSender(), m_Parts.TagReader().GetReader());

    // Only the automation's pacing needs the frame period (it is read under the timecode's lock).
    const double period = m_State.settings.automationLink ? m_State.links.timecode->GetFramePeriodMs() : 0.0;
    if (!m_State.settings.automationLink) {
        WorkPass();
    } else if (m_State.automation.runAborted != 0) {
        m_State.automation.runAborted = 0;
    } else if (m_State.automation.autoMode != 0 && m_State.automation.autoRunning != 0) {
        if (period > 0 && static_cast<double>(now - m_State.automation.runStartTick) / period > m_State.automation.runFrames) {
            ++m_State.automation.runFrames;
            WorkPass();
        }
        m_qwLastWorkTime = now;
    } else if (m_State.automation.autoMode != 0) {
        if (static_cast<double>(now - m_qwLastWorkTime) >= period) WorkPass();
        m_qwLastWorkTime = now;
    } else if (FrameDue()) {
        if (m_State.links.timecode->IsMtcActive() && m_State.automation.mixEngineRun != 0) {
            if (m_State.automation.autoRunning == 0) m_Parts.AutomationControl().RunAutomation(static_cast<std::int32_t>(m_State.links.timecode->GetPosition()));
        } else if (m_State.automation.autoRunning != 0) {
            m_Parts.AutomationControl().AbortAutomationRun();
        }
        WorkPass();
    }

    if (!m_State.console.bootloading) {
        const std::uint64_t decoded = m_Parts.Decoder().GetMessageCount();
        m_Parts.Decoder().DecodeMessages();
        if (m_Parts.Decoder().GetMessageCount() != decoded && now != m_qwConsoleTicks[1])
            m_qwConsoleTicks = {m_qwConsoleTicks[1], now};
        m_Parts.SnapshotStore().Service();
    }
    m_Parts.DawBridgeLink().Service();
    m_Parts.ScreenLink().Service();
    m_Parts.StatusLink().Service();
    m_Parts.PreampLink().Service();
    m_Parts.PreampHuiLink().Service();
}

bool CEngineLoop::FrameDue() {
    if (m_State.links.timecode->IsMtcActive()) return m_State.links.timecode->StepInterpolator();
    return FreeRunningFrameDue(platform::tickCount(), m_dwFrameReference,
                               static_cast<std::uint32_t>(m_State.links.timecode->GetFramePeriodMs()));
}

bool CEngineLoop::FreeRunningFrameDue(std::uint32_t now, std::optional<std::uint32_t>& reference, std::uint32_t period) {
    if (!reference) reference = now;
    const std::uint32_t elapsed = now - *reference;
    // A thread held up for a second skips the missed frames instead of running them in a burst.
    // The frame due now is the one the reference stands for: moved on by a period as well, it
    // would stand ahead of the clock, and every pass after would find it a second behind.
    if (elapsed > 1000) {
        reference = now;
        return true;
    }
    if (elapsed < period) return false;
    *reference += period;
    return true;
}

void CEngineLoop::PassSleep() {
    Clock& clock = Clock::instance();
    if (m_Parts.PluginLink().IsConnected()) {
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

std::array<CSocketComms*, 4> CEngineLoop::ServedSockets() const {
    return {m_Sends.ScreenSocket(), m_State.links.dawBridgeSocket, m_Sends.PreampLinkSocket(), m_Sends.PreampHuiSocket()};
}

void CEngineLoop::WatchLinks(bool watch) {
    const std::shared_ptr<platform::WakeSignal> signal = watch ? m_pWake : nullptr;
    if (m_State.links.fromConsole != nullptr) m_State.links.fromConsole->SetArrivalSignal(signal);
    for (CSocketComms* socket : ServedSockets())
        if (socket != nullptr) socket->SetArrivalSignal(signal);
    // So do the status requests (their link is there only with automation, which serves them).
    if (m_State.links.fileServerLink != nullptr) m_State.links.fileServerLink->SetArrivalSignal(signal);
    // The plug-in host's blocks and its connection's changes wake the idle wait too.
    KCP::com::setArrivalSignal(signal);
}

bool CEngineLoop::IsIdle() {
    // Between passes the loop holds no lock, while other threads change these flags under it.
    const auto lock = std::unique_lock(m_EngineLock);
    // With automation, a run, timecode and automation mode pace the work pass by the millisecond.
    if (m_State.settings.automationLink && (m_State.automation.autoRunning != 0 || m_State.automation.autoMode != 0 || m_State.links.timecode->IsMtcActive()))
        return false;
    // A held trim key repeats on every work pass.
    if (m_State.automation.trimMode != 0 && (m_State.automation.plusKey != 0 || m_State.automation.minusKey != 0)) return false;
    return !IsInputWaiting();
}

bool CEngineLoop::IsInputWaiting() {
    for (const CSocketComms* socket : ServedSockets())
        if (socket != nullptr && socket->GetPacketCount() > 0) return true;
    // A status request waiting keeps the loop awake (its arrival woke the loop).
    if (m_State.settings.automationLink && m_State.links.fileServerLink != nullptr && m_State.links.fileServerLink->BytesAvailable() > 0) return true;
    if (!m_State.console.bootloading && m_Parts.PluginLink().IsConnected() && KCP::com::hasData())
        return true;
    if (m_State.console.bootloading || m_State.links.fromConsole == nullptr || !m_State.links.fromConsole->IsOpen()) return false;
    try {
        return m_State.links.fromConsole->BytesAvailable() > 0;
    } catch (const Error&) {
        return false;  // the decoder meets the same failure in its pass
    }
}

std::uint64_t CEngineLoop::IdleWaitUntil(std::uint64_t now) {
    std::uint64_t until = m_qwLastHeartbeat + kHeartbeatMs + 1;
    // A periodic save held back (a run, a save hold) waits for what ends the hold, not the clock.
    if (m_State.automation.autoRunning == 0 && !m_State.save.hold.load())
        until = std::min(until, m_State.save.lastSaveTime + m_State.save.keepInterval + 1);
    const std::uint64_t mutes = m_Parts.MdacLink().GetState().dawMutesTimer;
    if (mutes != MdacEngineState::kNoTimer) until = std::min(until, mutes + 1);
    if (!m_State.console.bootloading) {
        until = std::min(until, m_Parts.Timers().NextDue());
        until = std::min(until, m_Parts.ConsoleInput().NextTimerDue());
        if (m_Parts.DawKeys().NextTimerDue() != 0) until = std::min(until, m_Parts.DawKeys().NextTimerDue());
        until = std::min(until, m_Parts.SnapshotStore().NextDue());
        until = std::min(until, m_Parts.MdacData().NextDue(now));
        until = std::min(until, m_Parts.AutomationControl().NextCalibrationDue());
        until = std::min(until, m_Parts.PluginLink().NextDue());
    }
    until = std::min(until, m_MixEngine.NextPeerCheckDue());
    // A job due already waits the next millisecond, as the loop's 1 ms rule would.
    until = std::max(until, now + 1);
    if (m_State.settings.automationLink && m_dwFrameReference) {
        const auto period = static_cast<std::uint32_t>(m_State.links.timecode->GetFramePeriodMs());
        const std::uint32_t elapsed = platform::tickCount() - *m_dwFrameReference;
        until = std::min(until, now + (elapsed < period ? period - elapsed : 0));
    }
    return until;
}

void CEngineLoop::WaitForInput() {
    const std::uint64_t now = platform::uptimeMs();
    // The parts' deadlines are engine state, which other threads change under the engine lock.
    const std::uint64_t until = [&] {
        auto lock = std::unique_lock(m_EngineLock);
        return IdleWaitUntil(now);
    }();
    if (until <= now) return;
    const std::chrono::milliseconds timeout(until - now);
    m_bWaitingForInput = true;
    if (!m_State.console.bootloading && m_State.links.fromConsole != nullptr && m_State.links.fromConsole->IsOpen()) {
        m_State.links.fromConsole->WaitForInput(*m_pWake, timeout);
    } else {
        m_pWake->wait(timeout);
    }
    m_bWaitingForInput = false;
}

void CEngineLoop::WorkPass() {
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
    if (m_State.settings.automationLink) {
        try {
            m_Parts.TagReader().Service();
        } catch (const Error& error) {
            m_MixEngine.OnLinkError(error);
            throw;
        }
        if (m_State.automation.autoRunning == 0) {
            const std::int32_t position = m_State.links.timecode->GetCurrentFrames();
            if (std::abs(position - m_nLastTimecodeSent) > 4 && m_State.automation.autoStopped != 0) {
                m_Sends.TagSender().SendTag(AutomationTags::get(RecordTag::autom_to_pc_non_play_tc), {position, 0});
                m_nLastTimecodeSent = position;
            }
        }
    }
    if (!m_State.console.bootloading) {
        m_Parts.AutomationControl().ServiceTrimRepeat(platform::tickCount());
        // While the console's link takes nothing more, a refresh would hold the loop in its write
        // (the to-console link waits for its reader, which waits for room): the marks wait for
        // the line instead, as the screen's messages do.
        if (!m_State.links.IsConsoleSaturated()) m_Parts.MdacData().ServiceDirectFaderControl();
        ServiceTimers();
        m_Parts.AutomationControl().ServiceAutomation();
        m_Parts.PluginLink().Service();
    }
    m_State.automation.passPhase = (m_State.automation.passPhase + 1) % 4;
}

void CEngineLoop::ServiceTimers() {
    const std::uint64_t now = platform::uptimeMs();
    // Elapsed time on the 64-bit clock: no wrap makes a pass save.
    if (now - m_State.save.lastSaveTime > m_State.save.keepInterval && m_State.automation.autoRunning == 0 && !m_State.save.hold.load()) {
        m_State.save.keepInterval = CAutomationControl::ReadKeepIntervalMs();
        m_State.save.lastSaveTime = now;
        m_State.save.mixChanged = true;
    }
    m_Parts.DawKeys().ServiceTimers(now);
    if (m_Parts.MdacLink().GetState().TakeDawMutesDue(now)) {
        if (IsConsoleTraceOn()) TraceLine("m_dwNDAWMutesTimer\n");
        m_Parts.DawKeys().SendDawButton(CDawKeys::kAllUnits, 165, 255);
    }
    m_Parts.ConsoleInput().ServiceTimers(now);
    if (m_Parts.ConsoleInput().TakeMixChanged()) m_State.save.mixChanged = true;
    m_Parts.Timers().Service(now);
}


}  // namespace korvane
