#include "deskengine/engine/MixEngineLink.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <span>
#include <stdexcept>
#include <utility>

#include "common/base/LogNewThread.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/OccLink.h"
#include "common/devices/SharedOcclink.h"
#include "common/names/ProcessNames.h"
#include "common/registry/ServerSettings.h"
#include "common/wire/AutomationTags.h"
#include "common/devices/KorvaneSocketAdaptor.h"
#include "platform/process/ProcessTable.h"
#include "deskengine/base/CompanionPrograms.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/ProcessControl.h"
#include "deskengine/links/AutomationTagSender.h"
#include "deskengine/links/ReplayTagReader.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using platform::Clock;
using Error = CGenericCommunicationsDeviceError;

constexpr std::uint32_t kMixEnginePauseMs = 500;
constexpr std::uint32_t kMixEngineRetryPauseMs = 1000;

}  // namespace

CMixEngineLink::CMixEngineLink(bool enabled, std::stop_token stop, std::function<void()> onAttached,
                               std::function<void()> onRunLost)
    : m_bEnabled(enabled),
      m_Stop(stop),
      m_Wait(std::move(stop)),
      m_OnAttached(std::move(onAttached)),
      m_OnRunLost(std::move(onRunLost)) {
    Open();
}

CMixEngineLink::~CMixEngineLink() { Stop(); }

void CMixEngineLink::Open() {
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
        m_pReadOwned = std::move(read);
        m_pWriteOwned = std::move(write);
        m_pReadLink = m_pReadOwned.get();
        m_pWriteLink = m_pWriteOwned.get();
        if (m_bEnabled) {
            programs.RestartProgram(GetLegacyAutomationFolder(), MixEngineProcessName, "", true);
            m_Wait.SleepFor(kMixEnginePauseMs);
            m_pReadLink->Open(1);
            m_pWriteLink->Open(1);
        }
    } else {
        auto link = std::make_unique<CKorvaneSocketAdaptor>();
        link->SetReadTimeout(kAutomationTimeoutMs);
        m_pReadLink = link.get();
        m_pWriteLink = link.get();
        m_pReadOwned = std::move(link);
        if (m_bEnabled) {
            m_pReadLink->Open(kAutomationPort);
            if (!m_pReadLink->IsOpen()) {
                programs.RestartProgram(GetLegacyAutomationFolder(), MixEngineProcessName, "", true);
                m_Wait.SleepFor(kMixEngineRetryPauseMs);
                m_pReadLink->Open(kAutomationPort);
            }
        }
    }
}

void CMixEngineLink::StartAttach() {
    // MixEngine that is not there at the start is attached later; the engine runs without it.
    if (m_bEnabled) m_AttachThread = std::thread(&CMixEngineLink::AttachThread, this);
}

void CMixEngineLink::Stop() {
    {
        std::lock_guard lock(m_AttachLock);
        m_bStopping = true;
    }
    m_AttachSignal.notify_all();
    if (m_AttachThread.joinable()) m_AttachThread.join();
}

void CMixEngineLink::AbortRead() { m_pReadLink->Abort(); }

bool CMixEngineLink::AreOpen() const { return m_pReadLink->IsOpen() && m_pWriteLink->IsOpen(); }

void CMixEngineLink::Service(std::uint64_t now, CAutomationTagSender& tags, CReplayTagReader& reader) {
    if (!m_bEnabled) return;
    // MixEngine may go while nothing waits on the link: the loop looks now and then.
    if (now >= m_qwNextPeerCheck) {
        m_qwNextPeerCheck = now + kPeerCheckMs;
        if (AreOpen() && !IsMixEnginePresent()) CloseLost();
    }
    // A greeted link that is no longer open was closed under the engine, at any pass: a wait on a
    // channel found MixEngine gone, or the tag writer dropped one that took nothing for the link's
    // time. The loss is told and the pass ended, whoever closed it.
    if (m_bGreeted.load() && !AreOpen()) CloseLost();
    if (m_bEndRunAfterLoss) {
        m_bEndRunAfterLoss = false;
        m_OnRunLost();
    }
    // A link attached in the background is greeted once MixEngine's connect request is there (the
    // loop never waits for it); one that went is attached again.
    if (AreOpen() && !m_bGreeted && m_pReadLink->BytesAvailable() > 0) Greet(tags, reader);
}

std::uint64_t CMixEngineLink::NextPeerCheckDue() const {
    if (m_bEnabled && m_pReadLink != m_pWriteLink && AreOpen()) return m_qwNextPeerCheck;
    return std::numeric_limits<std::uint64_t>::max();
}

void CMixEngineLink::Greet(CAutomationTagSender& tags, CReplayTagReader& reader) {
    if (!m_bEnabled) return;
    // Greeted once per attach, even when the greeting fails: the frames find a broken link.
    m_bGreeted = true;
    try {
        std::uint8_t greeting = 0;
        std::uint32_t got = 0;
        if (!m_pReadLink->IsOpen()) throw Error(Error::LinkNotOpened);
        // What the replay reader read ahead of the link before belongs to the session that went.
        reader.DropInput();
        m_pReadLink->Read(&greeting, 1, got);
        if (got != 1) m_pReadLink->ThrowError(Error::GenericLinkError);
        // MixEngine reads the answer's flags as its console type lays them out, and takes the TCP
        // link only on console types other than 8 (type 8 always talks over shared memory): over
        // TCP it reads four flags, over shared memory the three of type 8. A fourth flag missing
        // would leave it a byte ahead of every tag that follows.
        if (m_pReadLink == m_pWriteLink)
            tags.SendTag(AutomationTags::get(RecordTag::autom_config_info), {0, 1, 1, 0});
        else
            tags.SendTag(AutomationTags::configInfo(8), {0, 1, 1});
        // Kind 2 (the console is ready), value 0, no block.
        tags.SendTag(AutomationTags::get(RecordTag::autom_generic_command), {2, 0, 0, std::span<const std::uint8_t>()});
        EngineEventLog().LogInformation("MixEngine greeted on the automation link");
    } catch (const Error& error) {
        LogMessage("Cannot Conenct to engine");
        OnLinkError(error);
    } catch (const std::invalid_argument&) {
        LogMessage("Cannot Conenct to engine");
    }
    // A frame's replay tags come at once: a link that stops answering holds a read for a second.
    if (auto* socket = dynamic_cast<CKorvaneSocketAdaptor*>(m_pReadLink)) {
        socket->SetReadTimeout(kFrameReadTimeoutMs);
    } else {
        m_pReadLink->SetTimeout(static_cast<int>(kFrameReadTimeoutMs / 1000));
    }
}

void CMixEngineLink::OnLinkError(const CGenericCommunicationsDeviceError& error) {
    const int code = error.GetErrorCode();
    // A peer that went shows as a closed or reset socket, or as a generic link error: a TCP
    // write to it fails, and a shared channel closes itself when its wait finds the peer gone.
    if (code != Error::SocketClosedError && code != Error::SocketResetError && code != Error::GenericLinkError &&
        code != Error::LinkReadAborted)
        return;
    if (auto* socket = dynamic_cast<CKorvaneSocketAdaptor*>(m_pReadLink)) {
        // A TCP link whose peer went stays "open" on this side.
        if (code == Error::LinkReadAborted || !socket->IsOpen()) return;
        CloseLost();
        return;
    }
    if (!AreOpen() || !IsMixEnginePresent()) CloseLost();
}

bool CMixEngineLink::IsMixEnginePresent() const {
    for (CGenericCommunicationsDevice* link : {m_pReadLink, m_pWriteLink}) {
        auto* channel = dynamic_cast<COccLink*>(link);
        if (channel != nullptr && !channel->IsPeerPresent()) return false;
    }
    return true;
}

void CMixEngineLink::CloseLost() {
    const bool wasOpen = m_pReadLink->IsOpen() || m_pWriteLink->IsOpen();
    // Still at the replay channel's other end: dropped (its writer gave it up), not gone.
    auto* replay = m_pReadLink != m_pWriteLink ? dynamic_cast<COccLink*>(m_pReadLink) : nullptr;
    if (replay != nullptr && replay->IsOpen() && replay->IsPeerPresent()) {
        const std::vector<pid_t> running = platform::ProcessTable::findByName(MixEngineProcessName);
        std::lock_guard lock(m_DroppedLock);
        m_DroppedProcesses.assign(running.begin(), running.end());
    }
    m_pReadLink->Close();
    if (m_pWriteLink != m_pReadLink) m_pWriteLink->Close();
    const bool wasGreeted = m_bGreeted.exchange(false);
    if (wasOpen || wasGreeted) {
        EngineEventLog().LogWarning("The automation link to MixEngine was lost; it is attached again when MixEngine is back");
        m_bEndRunAfterLoss = true;
    }
    m_AttachSignal.notify_all();
}

void CMixEngineLink::Attach() {
    m_nAttachAttempts.fetch_add(1);
    if (m_pReadLink == m_pWriteLink) {
        // TCP: one connection carries both directions.
        m_pReadLink->Open(kAutomationPort);
        return;
    }
    // Shared memory: each channel waits briefly for MixEngine's end. A channel still attached to
    // a MixEngine that went (its other channel found it first) is closed and attached anew.
    for (CGenericCommunicationsDevice* link : {m_pReadLink, m_pWriteLink}) {
        auto* channel = dynamic_cast<COccLink*>(link);
        if (channel != nullptr && channel->IsOpen() && !channel->IsPeerPresent()) channel->Close();
    }
    if (!m_pReadLink->IsOpen()) m_pReadLink->Open(0);
    if (m_pReadLink->IsOpen() && !m_pWriteLink->IsOpen()) m_pWriteLink->Open(0);
}

namespace {

// Whether the process is stopped (by a signal or a tracer); false once it has ended.
bool IsStopped(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto stat = platform::ProcessTable::parseStat(text);
    return stat && (stat->state == "T" || stat->state == "t");
}

}  // namespace

bool CMixEngineLink::DroppedMixEngineWentOn() {
    std::vector<int> dropped;
    {
        std::lock_guard lock(m_DroppedLock);
        dropped = m_DroppedProcesses;
    }
    if (dropped.empty()) return true;
    const std::vector<pid_t> running = platform::ProcessTable::findByName(MixEngineProcessName);
    bool wentOn = false;
    for (const int pid : dropped) {
        if (std::find(running.begin(), running.end(), pid) == running.end()) continue;
        if (IsStopped(pid)) return false;
        wentOn = true;
    }
    {
        std::lock_guard lock(m_DroppedLock);
        m_DroppedProcesses.clear();
    }
    // It closed its ends of the link when it found itself dropped and never opens them again:
    // it is started again, as at the start, and the one that comes is attached.
    if (wentOn) {
        EngineEventLog().LogWarning("MixEngine went on after it was dropped; it is started again");
        CompanionPrograms::Instance().RestartProgram(GetLegacyAutomationFolder(), MixEngineProcessName, "", true);
    }
    return true;
}

void CMixEngineLink::AttachThread() {
    LogNewThread("AutoAttach");
    std::unique_lock lock(m_AttachLock);
    for (;;) {
        if (Clock::instance().waitFor(m_AttachSignal, lock, Clock::Millis(kAttachRetryMs),
                                      [this] { return m_bStopping || m_Stop.stop_requested(); }))
            return;
        // A session still greeted is the loop's to close as lost first: attached anew before
        // that, a new MixEngine would be taken for the one greeted, and the loss never told.
        if (AreOpen() || m_bGreeted.load()) continue;
        lock.unlock();
        if (!DroppedMixEngineWentOn()) {
            lock.lock();
            continue;
        }
        try {
            Attach();
        } catch (const Error&) {
            // Tried again after the next pause.
        }
        if (AreOpen()) {
            TraceLine("Automation link attached");
            m_OnAttached();
        }
        lock.lock();
    }
}

}  // namespace korvane
