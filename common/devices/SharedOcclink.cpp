#include "common/devices/SharedOcclink.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "platform/system/Clock.h"
#include "platform/sync/WaitDeadline.h"

namespace korvane {

namespace {

using platform::NamedEvent;
using platform::ResetMode;

// An attach without limit looks this often whether Close has ended it.
constexpr std::chrono::milliseconds kAttachSlice{50};

}  // namespace

CSharedOcclink::CSharedOcclink(bool server, std::uint32_t size, std::string_view name)
    : COccLink(Uninitialised{}), m_bServer(server) {
    InitChannel(size, name);
    m_AttachServer = NamedEvent::create(m_strName + "AttachSrv", ResetMode::Manual, false);
    m_AttachClient = NamedEvent::create(m_strName + "AttachClnt", ResetMode::Manual, false);
    try {
        m_Presence.emplace(PresenceName(m_bServer));
        m_Sessions = platform::SharedMemory::create(m_strName + "sessions", 2 * sizeof(std::uint32_t));
    } catch (const std::exception&) {
        // Without them the channel works as before: its peer cannot tell when this side ends.
        m_Presence.reset();
        m_Sessions.reset();
    }
}

CSharedOcclink::~CSharedOcclink() { Close(); }

void CSharedOcclink::CreateEvents() {
    m_hEvents[SpareEvent] = DeviceEvent::named(m_strName + "EventRead", ResetMode::Auto, false);
    m_hEvents[AbortEvent] = DeviceEvent::named(m_strName + "EventAbort", ResetMode::Manual, true);
    m_hEvents[DataEvent] = DeviceEvent::named(m_strName + "EventSend", ResetMode::Manual, false);
    m_hEvents[AckEvent] = DeviceEvent::named(m_strName + "EventAck", ResetMode::Auto, false);
}

void CSharedOcclink::MapBuffer() {
    m_strMappingName = m_strName + "buffer";
    // The new view is made before the old one goes, so a block this side alone holds is not
    // dropped and made anew in between.
    platform::SharedMemory mapping =
        platform::SharedMemory::create(m_strMappingName, std::size_t{m_nSize} + kCountWordSize);
    m_Mapping = std::move(mapping);
    m_pBuffer = m_Mapping->data();
    m_pCount = m_pBuffer + m_nSize;
    StoreCount(0);
    m_bPrivate = false;
}

bool CSharedOcclink::WaitForPeer(NamedEvent& peer, std::chrono::milliseconds timeout, unsigned closesBefore) {
    const platform::WaitDeadline deadline(timeout);
    for (;;) {
        if (m_nCloses.load() != closesBefore) return false;
        std::chrono::milliseconds slice = kAttachSlice;
        // Looked at before the event: a peer that holds its presence now set its attach event
        // after it took the presence, so the event is its own and not one a peer that died left.
        const bool alive = IsPeerAlive();
        if (!deadline.isForever()) {
            const std::uint64_t now = platform::uptimeMs();
            if (now >= deadline.atMs()) return alive && peer.wait(std::chrono::milliseconds(0));
            slice = std::min(slice, std::chrono::milliseconds(deadline.atMs() - now));
        }
        if (!alive) {
            platform::Clock::instance().sleep(slice);
            continue;
        }
        if (peer.wait(slice)) return m_nCloses.load() == closesBefore;
    }
}

bool CSharedOcclink::IsPeerAlive() const {
    // Without a presence of its own this side cannot tell, and takes the event as it stands.
    if (!m_Sessions) return true;
    try {
        return platform::NamedLock::isHeld(PresenceName(!m_bServer));
    } catch (const std::exception&) {
        return true;
    }
}

void CSharedOcclink::Open(int wait) {
    const std::chrono::milliseconds waitTime =
        wait != 0 ? std::chrono::milliseconds(GetTimeout()) : kShortAttachWait;
    if (IsOpen()) Close();
    const unsigned closes = m_nCloses.load();
    // Only this side sets its attach event: one still set was left by a predecessor that was
    // killed, and must not tell the peer that this side is ready before it is.
    (m_bServer ? m_AttachServer : m_AttachClient)->reset();
    AnnounceAttach();
    if (m_bServer) {
        if (!WaitForPeer(*m_AttachClient, waitTime, closes)) {
            ReleasePresence();
            return;
        }
        NotePeer();
        // The channel is made ready before the client hears of it, so nothing the client
        // writes afterwards is wiped, and nothing left from an earlier session passes for new.
        m_nReadPosition = 0;
        StoreCount(0);
        m_hEvents[DataEvent].reset();
        m_hEvents[AckEvent].reset();
        ResetAbort();
        m_bOpen = true;
        m_AttachServer->set();
        return;
    }
    m_AttachClient->set();
    if (!WaitForPeer(*m_AttachServer, waitTime, closes)) {
        Close();
        return;
    }
    NotePeer();
    m_nReadPosition = 0;
    ResetAbort();
    m_bOpen = true;
}

void CSharedOcclink::Close() {
    ++m_nCloses;
    // The attach events are cleared before the abort wakes the peer: a peer quick enough to
    // close and attach again at once must find its new attach request still standing.
    m_AttachServer->reset();
    m_AttachClient->reset();
    Abort();
    m_bOpen = false;
    ReleasePresence();
}

void CSharedOcclink::ReleasePresence() {
    std::lock_guard lock(m_PresenceLock);
    if (m_Presence) m_Presence->unlock();
}

std::string CSharedOcclink::PresenceName(bool server) const { return m_strName + (server ? "Srv" : "Clnt"); }

std::uint32_t CSharedOcclink::SessionWord(bool server) const {
    if (!m_Sessions) return 0;
    auto* words = reinterpret_cast<std::uint32_t*>(m_Sessions->data());
    return std::atomic_ref<std::uint32_t>(words[server ? 0 : 1]).load();
}

void CSharedOcclink::AnnounceAttach() {
    if (!m_Sessions) return;
    {
        std::lock_guard lock(m_PresenceLock);
        m_Presence->tryLockShared();
    }
    // Counted before the attach event is set, so the peer, which reads it after the event,
    // always sees this attach's count.
    auto* words = reinterpret_cast<std::uint32_t*>(m_Sessions->data());
    std::atomic_ref<std::uint32_t>(words[m_bServer ? 0 : 1]).fetch_add(1);
}

void CSharedOcclink::NotePeer() {
    bool held = false;
    try {
        held = platform::NamedLock::isHeld(PresenceName(!m_bServer));
    } catch (const std::exception&) {
        held = false;
    }
    m_nPeerSession = SessionWord(!m_bServer);
    m_bPeerHasPresence = held && m_Sessions.has_value();
}

bool CSharedOcclink::IsPeerPresent() {
    if (!IsOpen()) return false;
    if (!m_bPeerHasPresence.load()) return true;
    if (SessionWord(!m_bServer) != m_nPeerSession.load()) return false;
    try {
        return platform::NamedLock::isHeld(PresenceName(!m_bServer));
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace korvane
