#include "common/devices/SharedOcclink.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <string>

#include "common/base/FastSingleLock.h"
#include "common/names/IoNames.h"
#include "platform/system/Clock.h"
#include "platform/sync/WaitDeadline.h"

namespace korvane {

namespace {

using platform::NamedEvent;
using platform::ResetMode;

// While the peer's attach event is set but does not count yet, an attach looks this often
// whether it counts now (the event, set already, wakes no one).
constexpr std::chrono::milliseconds kAttachSlice{50};

// Each channel object's own wake, so that Close ends an attach waiting in another thread at once.
// Only this object holds it: its name goes at once, and the event with the object or its process.
NamedEvent OwnAttachWake(const std::string& channel) {
    static std::atomic<unsigned> made{0};
    const std::string name =
        channel + "AttachWake" + std::to_string(::getpid()) + "." + std::to_string(made.fetch_add(1));
    NamedEvent wake = NamedEvent::create(name, ResetMode::Auto, false);
    NamedEvent::remove(name);
    return wake;
}

// The words of the count block: each side's attach count, and the client attach the server
// answered last.
constexpr int kServerSessionWord = 0;
constexpr int kClientSessionWord = 1;
constexpr int kAnsweredWord = 2;
constexpr std::size_t kSessionWords = 3;

}  // namespace

CSharedOcclink::CSharedOcclink(bool server, std::uint32_t size, std::string_view name)
    : COccLink(Uninitialised{}), m_bServer(server) {
    InitChannel(size, name);
    m_AttachServer = NamedEvent::create(m_strName + "AttachSrv", ResetMode::Manual, false);
    m_AttachClient = NamedEvent::create(m_strName + "AttachClnt", ResetMode::Manual, false);
    m_AttachWake = OwnAttachWake(m_strName);
    try {
        m_Presence.emplace(PresenceName(m_bServer));
        m_Sessions = platform::SharedMemory::create(m_strName + "sessions", kSessionWords * sizeof(std::uint32_t));
    } catch (const std::exception&) {
        // Without them the channel works as before: its peer cannot tell when this side ends.
        m_Presence.reset();
        m_Sessions.reset();
    }
}

CSharedOcclink::~CSharedOcclink() { Close(); }

void CSharedOcclink::CreateEvents() {
    m_hEvents[SpareEvent] = DeviceEvent::named(*SharedLinkEventName(m_strName, SpareEvent), ResetMode::Auto, false);
    m_hEvents[AbortEvent] = DeviceEvent::named(*SharedLinkEventName(m_strName, AbortEvent), ResetMode::Manual, true);
    m_hEvents[DataEvent] = DeviceEvent::named(*SharedLinkEventName(m_strName, DataEvent), ResetMode::Manual, false);
    m_hEvents[AckEvent] = DeviceEvent::named(*SharedLinkEventName(m_strName, AckEvent), ResetMode::Auto, false);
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
        if (PeerIsReady(peer)) return m_nCloses.load() == closesBefore;
        std::chrono::milliseconds left{-1};  // without limit
        if (!deadline.isForever()) {
            const std::uint64_t now = platform::uptimeMs();
            if (now >= deadline.atMs()) return false;
            left = std::chrono::milliseconds(deadline.atMs() - now);
        }
        // A set event that does not count yet (left by a side that went, or the answer of an
        // earlier session) would end every wait at once.
        if (peer.isSet()) {
            platform::Clock::instance().sleep(left.count() < 0 ? kAttachSlice : std::min(left, kAttachSlice));
        } else {
            // The peer's attach sets its event and a Close sets the wake: waited for, not polled.
            const std::array<NamedEvent*, 2> events{&peer, &*m_AttachWake};
            NamedEvent::waitAny(events, left);
        }
    }
}

bool CSharedOcclink::PeerIsReady(const NamedEvent& peer) const {
    if (!m_Sessions) return peer.isSet();
    if (!m_bServer) return Word(kAnsweredWord).load() == m_nOwnSession;
    // Looked at before the event and the count: a client that holds its presence now counted
    // its attach and cleared the event a predecessor left before it took the presence.
    if (!IsPeerAlive()) return false;
    return peer.isSet() || Word(kClientSessionWord).load() != Word(kAnsweredWord).load();
}

bool CSharedOcclink::IsPeerAlive() const {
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
        {
            // A write of the session before has ended (the close before this attach ended its
            // wait) before the channel is made ready; one that comes later finds the new session.
            CFastSingleLock lock(m_WriteLock);
            // The channel is made ready before the client hears of it, so nothing the client
            // writes afterwards is wiped, and nothing left from an earlier session passes for new.
            m_nReadPosition = 0;
            m_bWrittenAhead = false;
            StoreCount(0);
            m_hEvents[DataEvent].reset();
            m_hEvents[AckEvent].reset();
            ResetAbort();
            BeginSession();
        }
        if (m_Sessions) Word(kAnsweredWord).store(m_nPeerSession.load());
        m_AttachServer->set();
        return;
    }
    m_AttachClient->set();
    if (!WaitForPeer(*m_AttachServer, waitTime, closes)) {
        Close();
        return;
    }
    NotePeer();
    CFastSingleLock lock(m_WriteLock);
    m_nReadPosition = 0;
    m_bWrittenAhead = false;
    ResetAbort();
    BeginSession();
}

void CSharedOcclink::Close() {
    ++m_nCloses;
    m_AttachWake->set();
    // The attach events are cleared before the abort wakes the peer: a peer quick enough to
    // close and attach again at once must find its new attach request still standing.
    m_AttachServer->reset();
    m_AttachClient->reset();
    Abort();
    m_bOpen = false;
    m_bWrittenAhead = false;
    ReleasePresence();
}

void CSharedOcclink::ReleasePresence() {
    std::lock_guard lock(m_PresenceLock);
    if (m_Presence) m_Presence->unlock();
}

std::string CSharedOcclink::PresenceName(bool server) const { return m_strName + (server ? "Srv" : "Clnt"); }

std::atomic_ref<std::uint32_t> CSharedOcclink::Word(int index) const {
    auto* words = reinterpret_cast<std::uint32_t*>(m_Sessions->data());
    return std::atomic_ref<std::uint32_t>(words[index]);
}

std::uint32_t CSharedOcclink::SessionWord(bool server) const {
    if (!m_Sessions) return 0;
    return Word(server ? kServerSessionWord : kClientSessionWord).load();
}

void CSharedOcclink::AnnounceAttach() {
    if (!m_Sessions) return;
    // Counted before the presence is taken and the attach event set, so a peer that sees either
    // always sees this attach's count.
    m_nOwnSession = Word(m_bServer ? kServerSessionWord : kClientSessionWord).fetch_add(1) + 1;
    std::lock_guard lock(m_PresenceLock);
    m_Presence->tryLockShared();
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
