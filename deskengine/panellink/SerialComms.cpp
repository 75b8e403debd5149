#include "deskengine/panellink/SerialComms.h"

#include <cstdio>

#include <fmt/printf.h>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/base/LogNewThread.h"
#include "common/names/RegistryNames.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/panellink/SerialLinkTable.h"
#include "deskengine/base/Stopwatch.h"
#include "platform/system/Clock.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
using Millis = std::chrono::milliseconds;
namespace Type = ConsoleMessageType;

std::atomic<std::uint32_t> g_nLinkErrors{0};

// The panel types the round polls; the others are polled on request only (Dynamics and EQ
// have their own ways, the rest never volunteer data).
bool IsPollable(PanelAddress panel) {
    switch (panel.type) {
        case enFaders:
        case enChannelBP:
        case enRevAux:
        case enMonitor:
        case enKeyboard:
        case enJogBoard: return true;
        case enMeters: return panel.id == PanelId::Master;
        default: return false;
    }
}

const char* SerialErrorText(int error) {
    switch (error) {
        case CSerialComms::enErrorTagRead: return " enErrorTagRead:";
        case CSerialComms::enDodgyPollList: return " enDodgyPollList";
        case CSerialComms::enDodgyEndstream: return " enDodgyEndstream";
        case CSerialComms::enTagOutOfRange: return " enTagOutOfRange:";
        default: return " enUnknown Erorr:";
    }
}


}  // namespace

CSerialComms::CSerialComms(int link, ConsoleMessageSink* muxer, int comNumber, PollList* pollList)
    : CSerialPortAdaptor(kConstructionTimeoutMs, 115200, false, false),
      m_nLink(link),
      m_nComPort(comNumber),
      m_pPollList(pollList),
      m_pMuxer(muxer),
      m_pSendQueue(std::make_unique<CPacketQueue>()) {
    const bool known = link >= 0 && link < kSerialLinkCount;
    if (known) m_dwBaudRate = kSerialLinks[static_cast<std::size_t>(link)].baudRate;
    SetName(SerialLinkName(link));
    const CCurrentUserRegistryObject user;
    if (link == enCOMFW) {
        std::uint32_t fast = 0;
        user.ReadDword(SuiteRegistryKey, Fw115200ValueName, fast, 0);
        if (fast == Fw115200On) m_dwBaudRate = 115200;
        if (IsConsoleTraceOn()) LogMessage(fmt::sprintf("[enCOMFW m_dwBaudRate: %u]", m_dwBaudRate.load()));
    }
    const bool onCard = known && kSerialLinks[static_cast<std::size_t>(link)].onSerialCard;
    m_bVendorControl = onCard;
    m_bCtsReady = onCard;
    SetFramed(true);
    std::int32_t rtsDelay = 0;
    user.ReadLong(SuiteRegistryKey, RtsDelayValueName, rtsDelay, 0);
    m_dwRtsDelay = std::min(rtsDelay, kMaxRtsDelay);
    for (auto& slow : m_bDynSlow) slow = true;
    for (auto& poll : m_bDynPoll) poll = true;
    if (comNumber >= 0) Open(comNumber);
}

CSerialComms::~CSerialComms() {
    m_bStop = true;
    Abort();
    if (m_pThread.joinable()) m_pThread.join();
}

void CSerialComms::StartPolling() {
    if (m_pPollList != nullptr && m_pPollList->m_bEnabled && !m_pThread.joinable()) {
        m_pThread = std::thread(&CSerialComms::ThreadServiceLink, this);
    }
    m_bPause = false;
    m_Wake.signal();
}

void CSerialComms::SetPolling(bool on) {
    // Whether the thread runs says nothing of the pause: a paused thread runs a pass for each
    // queued message, and a resume then must still lift the pause.
    if (!IsOpen() || m_pPollList == nullptr || !m_pPollList->m_bEnabled) return;
    if (on) {
        StartPolling();
    } else {
        m_bPause = true;
        m_Wake.signal();
    }
    // The thread follows within a pass and says so; one that has ended is not waited for, a
    // stuck one not beyond the deadline.
    std::unique_lock lock(m_RunningMutex);
    platform::Clock::instance().waitFor(m_RunningChanged, lock, Millis(kStopWaitMs), [&] {
        return m_bRunning == on || !m_pThread.joinable() || m_hStopped.isSet();
    });
}

void CSerialComms::SetRunning(bool running) {
    std::lock_guard lock(m_RunningMutex);
    m_bRunning = running;
    m_RunningChanged.notify_all();
}

bool CSerialComms::Stop() {
    CSerialPortAdaptor::Abort();  // ends a read that waits on the line
    m_bStop = true;
    m_Wake.signal();
    m_pSendQueue->WakeWaiters();
    if (!m_pThread.joinable()) return true;
    return m_hStopped.wait(Millis(kStopWaitMs));
}

void CSerialComms::Post(std::unique_ptr<CDataPacket> packet) {
    m_pSendQueue->AddTail(std::move(packet));
    m_Wake.signal();
}

void CSerialComms::ReportLinkError(std::string_view text) {
    const std::uint32_t count = ++g_nLinkErrors;
    GetEventLog().LogWarning(fmt::sprintf("ID:%d %s - %.*s errors:%u\n", m_nLink, GetName().c_str(),
                                    static_cast<int>(text.size()), text.data(), count));
}

std::uint32_t CSerialComms::GetLinkErrorCount() { return g_nLinkErrors.load(); }

void CSerialComms::ThreadServiceLink(CSerialComms* link) {
    LogNewThread("R:" + link->GetName());
    platform::Thread::setCurrentPriority(platform::Thread::Priority::Highest);
    CStopwatch stopwatch("PollTimer:" + link->GetName() + ":", true);
    link->BeginService();
    while (!link->m_bStop) {
        // A pass that ends on the stop may have taken its signal (the pause waits on it): the
        // thread ends instead of waiting for a panel.
        if (!link->ServicePass() && !link->m_bStop) link->IdleWait();
    }
    // Not running before stopped: whoever sees the stop also sees the thread no longer polling.
    link->SetRunning(false);
    link->m_hStopped.set();
    stopwatch.Stop();
}

void CSerialComms::BeginService() {
    PollState& s = m_State;
    s = PollState();
    const PollList& list = *m_pPollList;
    if (list.m_nMasterIndex != -1 && list.m_nMasterIndex < list.m_nCount) {
        s.target = list.Entry(list.m_nMasterIndex);
    } else if (list.m_nCount > 0) {
        s.target = list.Entry(std::clamp(list.m_nMainCursor, 0, list.m_nCount - 1));
    } else {
        s.target = kNoPanel;
    }
    s.dynamicsTarget = m_pPollList->Next();
    s.mark = s.dynamicsTimer = platform::tickCount();
}

void CSerialComms::IdleWait() {
    // Any queued message, pause change or stop wakes the thread at once; a panel raising CTS
    // does where the port gives notice of it. A port without that notice is looked at again
    // after a millisecond, as often as a pass of a link with nothing to do would look.
    // A poll held back for the engine is looked at again after a millisecond: the engine's loop
    // gives no notice when it has caught up, and CTS, still raised, would end a wait at once.
    if (m_State.heldBack) {
        m_Wake.wait(Millis(1));
        return;
    }
    const std::optional<std::uint32_t> wait = IdleWaitMs();
    if (m_bCtsReady) {
        switch (WaitForDataReady(wait, m_Wake)) {
            case DataWait::NoNotice: m_Wake.wait(Millis(1)); break;
            // The signal is for the next pass, which looks at what it stood for. One given while
            // CTS rose or the wait timed out stays set and ends the next wait at once.
            case DataWait::Woken: m_Wake.take(); break;
            // The next pass polls on what the wait has just seen, without asking the line again.
            case DataWait::Ready: m_State.ctsSeen = true; break;
            case DataWait::TimedOut: break;
        }
        return;
    }
    m_Wake.wait(wait ? Millis(*wait) : Millis(-1));
}

std::optional<std::uint32_t> CSerialComms::IdleWaitMs() const {
    const PollState& s = m_State;
    if (!s.uptimeReached) {
        const std::uint64_t uptime = platform::uptimeMs();
        return static_cast<std::uint32_t>(uptime < kUptimeBeforeDynamicsMs ? kUptimeBeforeDynamicsMs - uptime : 0);
    }
    if (!WantsDynamicsPoll(s.dynamicsTarget)) return std::nullopt;
    // The schedule takes a panel once more than its interval has passed.
    const std::uint32_t interval = m_bDynSlow[s.dynamicsTarget.id] ? kDynamicsSlowMs : kDynamicsFastMs;
    const std::uint32_t passed = platform::tickCount() - s.dynamicsTimer;
    return passed > interval ? 0 : interval - passed + 1;
}

bool CSerialComms::ServicePass() {
    PollState& s = m_State;
    bool didWork = false;
    try {
        if (!s.uptimeReached && platform::uptimeMs() >= kUptimeBeforeDynamicsMs) s.uptimeReached = true;

        while (m_bPause && !m_bStop) {
            if (m_pSendQueue->GetCount() > 0) break;
            SetRunning(false);
            s.ctsSeen = false;
            m_Wake.wait(Millis(100));
        }
        if (m_bStop) return false;
        if (!m_bRunning) SetRunning(true);

        s.gotGood = false;
        s.more = true;
        if (!s.pollNow) s.pollNow = s.ctsSeen || IsDataReady();
        s.ctsSeen = false;
        if (s.uptimeReached) ScheduleDynamics();

        // While the engine is behind the panels are asked for nothing more; what is due stays due.
        s.heldBack = !m_bPause && (s.pollNow || s.dynamicsDue) && m_pMuxer != nullptr && m_pMuxer->IsEngineBehind();
        if (!m_bPause && !s.heldBack && (s.pollNow || s.dynamicsDue)) {
            if (!IsFastLink()) {
                if (m_dwPollGap != 0) WaitSince(s.mark, m_dwPollGap);
                s.mark = platform::tickCount();
            }
            if (s.pollNow) {
                NormalPoll();
            } else {
                DynamicsPoll();
            }
            didWork = true;
        }
        SendQueued(didWork);
    } catch (const Error&) {
        // The line failed under the thread (a write that timed out, a lost device): start it
        // afresh; the poll round keeps its place.
        Close();
        SleepUnlessStopped(kReopenDelayMs);
        if (!m_bStop) Open(m_nComPort);
        didWork = true;
    }
    return didWork;
}

bool CSerialComms::WantsDynamicsPoll(PanelAddress panel) const {
    if (panel.type != enDynamics || panel.id >= kDynamicsIds || !m_bDynPoll[panel.id]) return false;
    return m_pPollList->LookupPanelRoute(panel).has_value();
}

void CSerialComms::ScheduleDynamics() {
    PollState& s = m_State;
    if (!WantsDynamicsPoll(s.dynamicsTarget)) {
        // A panel that needs no more Dynamics polls hands its turn to the next one that does.
        for (int i = 0; i < m_pPollList->m_nCount && !WantsDynamicsPoll(s.dynamicsTarget); ++i) {
            s.dynamicsTarget = m_pPollList->Next();
        }
        if (!WantsDynamicsPoll(s.dynamicsTarget)) return;
    }
    const std::uint8_t id = s.dynamicsTarget.id;
    const std::uint32_t interval = m_bDynSlow[id] ? kDynamicsSlowMs : kDynamicsFastMs;
    const std::uint32_t now = platform::tickCount();
    if (now - s.dynamicsTimer > interval || s.dynamicsDue) {
        m_bDynSlow[id] = false;
        s.dynamicsDue = IsOpen();
        s.dynamicsTimer = now;
    }
}

bool CSerialComms::SendPoll(PanelAddress panel) {
    ConsoleMessage poll(Type::Poll, panel.id, panel.type);
    return SendMessage(*this, poll);
}

bool CSerialComms::ReadReply(ConsoleMessage& reply) { return ReadMessage(*this, reply); }

void CSerialComms::CountFailure(int panelType) {
    if (panelType >= 0 && panelType < static_cast<int>(m_nFailures.size())) ++m_nFailures[static_cast<std::size_t>(panelType)];
}

std::int32_t CSerialComms::FailuresOf(int panelType) const {
    if (panelType < 0 || panelType >= static_cast<int>(m_nFailures.size())) return 0;
    return m_nFailures[static_cast<std::size_t>(panelType)];
}

void CSerialComms::NormalPoll() {
    PollState& s = m_State;
    const auto route = m_pPollList->LookupPanelRoute(s.target);
    if ((route && route->masterBitmap != 0) || !SendPoll(s.target)) {
        Advance();
        return;
    }
    try {
        int attemptsLeft = 2;
        while (s.more) {
            ConsoleMessage reply;
            if (!ReadReply(reply)) {
                CountFailure(s.target.type);
                ReportLinkError(fmt::sprintf("%s ReadError:Ch:%d P:%s L:%d COM:%d E:%d FC:%d\n", GetName().c_str(),
                                       s.target.id, PanelTypeName(s.target.type).c_str(), m_nLink, m_nComPort,
                                       s.endStreams, FailuresOf(s.target.type)));
                if (s.target.type == enAesFirewire || --attemptsLeft == 0) throw enErrorTagRead;
                continue;
            }
            const std::uint8_t type = reply.Type();
            if (type == Type::PollAnswer) {
                s.more = false;
                if (reply.size() > 5 || reply.Address() != s.target) throw enDodgyPollList;
                s.gotGood = true;
                // A 4-byte answer names no mode: the target stays.
                if (reply.size() == 5) {
                    const std::int32_t slave = m_pPollList->SlavePanelId(reply[4]);
                    if (slave != PollList::kNoSlave) s.target.id = static_cast<std::uint8_t>(slave);
                }
            } else if (type == Type::EndOfStream) {
                ++s.endStreams;
                if (reply.PanelTypeCode() == s.target.type) {
                    s.more = false;
                } else {
                    ReportLinkError(fmt::sprintf("UNEXPECTED ENDSTREAM from chan:%d Link:%s!!!!!!\n", reply.Id(),
                                           GetName().c_str()));
                }
                if (reply.size() >= 5 && reply.Address() != s.target) throw enDodgyEndstream;
            } else {
                if (reply.PanelTypeCode() == s.target.type) {
                    s.gotGood = true;
                } else {
                    s.gotGood = false;
                    ReportLinkError(fmt::sprintf("UNEXPECTED TAG:%d from panel: %d %d!!!!!!\n", type, reply.Id(),
                                           reply.PanelTypeCode()));
                }
                HandOver(reply);
            }
        }
    } catch (SERIAL_ERROR error) {
        OnPollFailed(error);
    }
    EndNormalPoll();
}

void CSerialComms::OnPollFailed(SERIAL_ERROR error) {
    PollState& s = m_State;
    const std::string text =
        fmt::sprintf("%s POLLFAIL:Ch:%d P:%s L:%d COM:%d E:%d FC:%d\n", GetName().c_str(), s.target.id,
               PanelTypeName(s.target.type).c_str(), m_nLink, m_nComPort, s.endStreams, FailuresOf(s.target.type));
    ReportLinkError(text);
    if (s.target.type == enAesFirewire) s.aesFailed = true;
    s.endStreams = 0;
    if (IsConsoleTraceOn()) LogMessage(text + SerialErrorText(error));
    WaitInterval(s.mark, GetTimeout());
    s.more = false;
}

void CSerialComms::EndNormalPoll() {
    PollState& s = m_State;
    if (s.gotGood && s.repeats <= kMaxRepeats) {
        ++s.repeats;
        s.pollNow = false;
    } else {
        Advance();
    }
}

void CSerialComms::Advance() {
    PollState& s = m_State;
    const PollList& list = *m_pPollList;
    if (list.m_nCount <= 0) {
        s.target = kNoPanel;
    } else {
        PollList& moving = *m_pPollList;
        for (int i = 0; i < list.m_nCount; ++i) {
            moving.m_nMainCursor = (moving.m_nMainCursor + 1) % list.m_nCount;
            s.target = list.Entry(moving.m_nMainCursor);
            if (!s.target.IsWildcard() && IsPollable(s.target)) break;
        }
    }
    s.repeats = 0;
    s.pollNow = false;
}

void CSerialComms::DynamicsPoll() {
    PollState& s = m_State;
    const PanelAddress panel = s.dynamicsTarget;
    const auto route = m_pPollList->LookupPanelRoute(panel);
    if (!(route && route->masterBitmap != 0) && SendPoll({panel.id, enDynamics})) {
        try {
            while (s.more) {
                ConsoleMessage reply;
                if (!ReadReply(reply)) throw enErrorTagRead;
                if (reply.Type() == Type::EndOfStream) {
                    ++s.endStreams;
                    if (reply.PanelTypeCode() == enDynamics) {
                        s.more = false;
                    } else {
                        ReportLinkError(fmt::sprintf("UNEXPECTED ENDSTREAM from panel: %d %d!!!!!!\n", reply.Id(),
                                               reply.PanelTypeCode()));
                    }
                    if (reply.size() >= 5 && reply.Address() != PanelAddress{panel.id, enDynamics}) {
                        throw enDodgyEndstream;
                    }
                    continue;
                }
                if (reply.PanelTypeCode() != enDynamics) {
                    ReportLinkError(fmt::sprintf("UNEXPECTED TAG:%d from panel: %d %d!!!!!!\n", reply.Type(), reply.Id(),
                                           reply.PanelTypeCode()));
                }
                // The panel says it needs no Dynamics polls.
                if (reply.Type() == Type::GenericReply && reply.Address() == PanelAddress{panel.id, enDynamics} &&
                    reply.size() >= 8 && reply[4] == 0x2C && reply[5] == 0x00 && reply[6] == 0xAA &&
                    reply[7] == 0x55 && panel.id < kDynamicsIds) {
                    m_bDynPoll[panel.id] = false;
                }
                HandOver(reply);
            }
        } catch (SERIAL_ERROR error) {
            OnDynamicsPollFailed(error);
        }
    }
    s.dynamicsTarget = m_pPollList->Next();
    s.dynamicsTimer = platform::tickCount();
    s.dynamicsDue = false;
}

void CSerialComms::OnDynamicsPollFailed(SERIAL_ERROR error) {
    PollState& s = m_State;
    const PanelAddress panel = s.dynamicsTarget;
    CountFailure(enDynamics);
    const std::string text = fmt::sprintf("`POLLFAIL:Ch:%d P:%s L:%d COM:%d E:%d FC:%d\n", panel.id, "Dynamics", m_nLink,
                                    m_nComPort, s.endStreams, FailuresOf(enDynamics));
    ReportLinkError(text);
    s.endStreams = 0;
    if (panel.id < kDynamicsIds) m_bDynSlow[panel.id] = true;
    if (IsConsoleTraceOn()) LogMessage(text + SerialErrorText(error));
    WaitInterval(s.mark, GetTimeout());
}

void CSerialComms::SendQueued(bool& didWork) {
    PollState& s = m_State;
    std::unique_ptr<CDataPacket> packet = m_pSendQueue->RemoveHead();
    if (!packet) return;
    didWork = true;
    ConsoleMessage message;
    const int length = std::min<int>(packet->GetLength(), ConsoleMessage::kMaxLength);
    std::copy_n(packet->GetData(), length, message.storage().begin());
    message.SetStoredLength(static_cast<std::size_t>(length));
    if (message.Type() != Type::Poll || m_bCtsReady) {
        // A failed write leaves at most the start of a frame on the line, which the panel drops
        // when the next frame begins: the message goes again, whole.
        bool sent = false;
        for (int attempt = 0; !sent && attempt < kSendAttempts && !m_bStop; ++attempt) {
            sent = SendMessage(*this, packet->GetData(), packet->GetLength());
        }
        if (!sent) {
            ReportLinkError(fmt::sprintf("%s SENDFAIL:Ch:%d P:%s L:%d COM:%d T:%d\n", GetName().c_str(), message.Id(),
                                         PanelTypeName(message.PanelTypeCode()).c_str(), m_nLink, m_nComPort,
                                         message.Type()));
        }
        if (m_dwMessageGap != 0) WaitSince(s.mark, m_dwMessageGap);
        s.mark = platform::tickCount();
        return;
    }
    // A poll for the converter link names the panel to poll next.
    if (s.aesFailed && message.PanelTypeCode() == enAesFirewire) {
        s.aesFailed = false;
        DrainInput(500);
    }
    s.target = message.Address();
    s.pollNow = true;
}

void CSerialComms::HandOver(const ConsoleMessage& message) {
    if (m_pMuxer != nullptr) m_pMuxer->HandOver(message.data(), static_cast<int>(message.size()), m_bStop);
}

void CSerialComms::WaitSince(std::uint32_t mark, std::uint32_t interval) {
    if (platform::tickCount() < mark) return;
    // One sleep for what is left of the gap (a few to a hundred milliseconds): a stop waits
    // for it at most that long.
    const std::uint32_t passed = platform::tickCount() - mark;
    if (!m_bStop && passed < interval) platform::sleepMs(interval - passed);
}

void CSerialComms::WaitInterval(std::uint32_t& mark, std::uint32_t interval) {
    WaitSince(mark, interval);
    mark += interval;
}

void CSerialComms::SleepUnlessStopped(std::uint32_t milliseconds) {
    const std::uint64_t until = platform::uptimeMs() + milliseconds;
    while (!m_bStop && platform::uptimeMs() < until) {
        m_Wake.wait(Millis(static_cast<std::int64_t>(until - platform::uptimeMs())));
    }
}

}  // namespace korvane
