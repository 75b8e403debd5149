/*
 * Joins two one-way shared channels into one link that counts as attached only while both are
 * open. On the server a service thread runs Open and then a short pause in turn, so Open both
 * makes the first attach and notices that a client has left; a client attaches only when its owner
 * calls Open. The shared abort event carries the detached state between the two programs, and the
 * stop flag, once raised, ends the server's attaching for good.
 */
#include "common/devices/SharedLinkAdaptor.h"

#include <array>
#include <chrono>
#include <climits>
#include <exception>

#include "common/names/IoNames.h"
#include "platform/system/Clock.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {
using platform::ResetMode;
}  // namespace

CSharedLinkAdaptor::CSharedLinkAdaptor(std::uint32_t bufferSize, bool server, std::string_view baseName)
    : m_bServer(server), m_strBaseName(baseName) {
    CSharedLinkAdaptor::CreateEvents();
    const std::string serverReads = m_strBaseName + std::string(kServerReadsSuffix);
    const std::string serverWrites = m_strBaseName + std::string(kServerWritesSuffix);
    if (m_bServer) {
        m_pReadChannel = std::make_unique<CSharedOcclink>(true, bufferSize, serverReads);
        m_pWriteChannel = std::make_unique<CSharedOcclink>(true, bufferSize, serverWrites);
    } else {
        m_pReadChannel = std::make_unique<CSharedOcclink>(false, kClientChannelSize, serverWrites);
        m_pWriteChannel = std::make_unique<CSharedOcclink>(false, kClientChannelSize, serverReads);
    }
    CSharedLinkAdaptor::SetTimeout(-1);
    if (m_bServer) {
        // Started last, because Serve uses the events and both channels at once.
        m_ServiceThread = std::thread([this] { Serve(); });
        platform::sleepMs(kStartPauseMs);
    }
}

CSharedLinkAdaptor::~CSharedLinkAdaptor() {
    // Must come before the join: it raises the stop flag that ends Serve's loop and closes the
    // channels, which cuts short an attach still waiting for a client.
    CSharedLinkAdaptor::Abort();
    if (m_ServiceThread.joinable()) m_ServiceThread.join();
}

void CSharedLinkAdaptor::CreateEvents() {
    m_hEvents[SpareEvent] = DeviceEvent::named(*SharedLinkEventName(m_strBaseName, SpareEvent), ResetMode::Auto, false);
    m_hEvents[AbortEvent] =
        DeviceEvent::named(*SharedLinkEventName(m_strBaseName, AbortEvent), ResetMode::Manual, true);
    m_hEvents[DataEvent] = DeviceEvent::named(*SharedLinkEventName(m_strBaseName, DataEvent), ResetMode::Auto, false);
    m_hEvents[AckEvent] = DeviceEvent::named(*SharedLinkEventName(m_strBaseName, AckEvent), ResetMode::Auto, false);
    // Not attached yet: the abort event says so, whatever an earlier session left.
    m_hEvents[AbortEvent].set();
}

void CSharedLinkAdaptor::Serve() {
    // No owner numbers the link, so every adaptor's thread carries the number -1.
    platform::Thread::setCurrentName("ShLink:-1");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::BelowNormal);
    while (!m_bStop.load()) {
        // Runs on an attached link too, where it only looks whether the client has set the abort
        // event.
        Open(0);
        if (m_bStop.load()) break;
        PauseWatchingData();
    }
}

void CSharedLinkAdaptor::PauseWatchingData() {
    const std::uint64_t until = platform::uptimeMs() + kServicePauseMs;
    DeviceEvent* data = IsAttached() ? m_pReadChannel->GetDataEvent() : nullptr;
    if (data != nullptr && data->isOpen()) {
        try {
            // The channel's data event is manual-reset: waiting takes nothing from the reader.
            const std::array<DeviceEvent*, 1> events{data};
            if (DeviceEvent::waitAny(events, std::chrono::milliseconds(kServicePauseMs))) SignalArrival();
        } catch (const std::exception&) {
            // A channel closed under the wait: the pause is slept out as usual.
        }
    }
    // The rest of the pause is slept even after a block was signalled: one that comes after 10 ms
    // leaves about 40 ms. Without this, a data event that stays set until the reader takes the
    // block would make the service loop spin.
    const std::uint64_t now = platform::uptimeMs();
    if (now < until) platform::sleepMs(static_cast<std::uint32_t>(until - now));
}

bool CSharedLinkAdaptor::IsAttached() const { return m_pReadChannel->IsOpen() && m_pWriteChannel->IsOpen(); }

void CSharedLinkAdaptor::Open(int wait) {
    // Close and Abort don't take this lock: Open calls Close while holding it, and either must be
    // able to end an attach that is waiting here.
    std::lock_guard attaching(m_OpenLock);
    if (m_bServer) {
        // Once the server is stopped nothing attaches again, not even an attach under way.
        if (m_bStop.load()) return;
        // The client closed its side: the link is let go, to be attached afresh.
        if ((m_pReadChannel->IsOpen() || m_pWriteChannel->IsOpen()) && m_hEvents[AbortEvent].isSet()) Close();
        if (!IsAttached()) {
            m_pReadChannel->Open(wait);
            if (m_pReadChannel->IsOpen() && !m_bStop.load()) m_pWriteChannel->Open(wait);
        }
        if (m_bStop.load()) {
            // Stopped while attaching: what attached meanwhile is let go again.
            m_pReadChannel->Close();
            m_pWriteChannel->Close();
        }
    } else if (!IsAttached()) {
        // The client's write channel is the server's read channel, so both sides attach the same
        // one first. In opposite orders each would wait on a channel the other had not reached
        // yet.
        m_pWriteChannel->Open(0);
        if (m_pWriteChannel->IsOpen()) m_pReadChannel->Open(0);
    }
    // One open channel is not enough: the abort event then stays set, so the server's next Open
    // closes that channel and starts over with both.
    const bool attached = IsAttached();
    m_bOpen = attached;
    if (attached) {
        m_hEvents[AbortEvent].reset();
    } else if (!m_hEvents[AbortEvent].isSet()) {
        m_hEvents[AbortEvent].set();
    }
}

void CSharedLinkAdaptor::Close() {
    m_pReadChannel->Close();
    m_pWriteChannel->Close();
    m_bOpen = false;
    // The stop flag is left alone, so a server that only closes attaches again on a later pass of
    // its service thread.
    m_hEvents[AbortEvent].set();
}

bool CSharedLinkAdaptor::Abort() {
    // Raised before the channels close, so a service thread woken by the close already sees it and
    // doesn't attach again.
    m_bStop = true;
    m_pReadChannel->Close();
    m_pWriteChannel->Close();
    m_bOpen = false;
    return true;
}

void CSharedLinkAdaptor::Read(void* buffer, std::uint32_t length, std::uint32_t& got) {
    m_pReadChannel->Read(buffer, length, got);
}

void CSharedLinkAdaptor::Write(const void* data, int length) { m_pWriteChannel->Write(data, length); }

int CSharedLinkAdaptor::BytesAvailable() { return m_pReadChannel->IsOpen() ? m_pReadChannel->BytesAvailable() : 0; }

DeviceEvent* CSharedLinkAdaptor::GetDataEvent() { return m_pReadChannel->GetDataEvent(); }

void CSharedLinkAdaptor::SetTimeout(int seconds) {
    // Kept in milliseconds: 5 becomes 5000, any negative value -1, and anything above 2,147,483
    // seconds INT_MAX, since the product would overflow an int. The channels get the seconds
    // unchanged.
    m_nTimeout = seconds < 0 ? -1 : (seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000);
    m_pReadChannel->SetTimeout(seconds);
    m_pWriteChannel->SetTimeout(seconds);
}

}  // namespace korvane
