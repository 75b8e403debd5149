#pragma once
// A memory channel shared by two programs: the block area and count word are the shared memory
// N + "buffer" (size + 4 bytes) and the events are named N + "EventRead", "EventAbort",
// "EventSend" (data) and "EventAck". Two more named events carry the attach handshake: the
// client sets N + "AttachClnt" and waits for N + "AttachSrv", which the server sets once it has
// seen the client and made the channel ready. The channel is created closed.
//
// The abort event and the attach events are shared: Close on one side sets the abort event,
// which ends the other side's waits with LinkReadAborted, and resets both attach events, so the
// next session needs both sides to attach again. Each side keeps its own read position,
// time-out and open flag. Both programs agree on one writer per channel (one channel per
// direction).
//
// A program that ends without closing (killed, crashed) sets no abort event. So that its peer
// can tell, each side holds the named lock N + "Srv" or N + "Clnt" while it attaches and is
// attached (the kernel lets go of it when the program ends) and counts its attaches in the
// shared block N + "sessions". A side with the peer watch on (SetPeerWatch) takes the peer as
// gone when its lock is no longer held or it attached anew since; its waits look every
// kPeerCheckSlice and end with GenericLinkError, the channel closed.
//
// The same block ties each answer to its request: the server writes there the client attach it
// answered before it sets its attach event, and a client takes only the answer to its own
// attach. So a client that asks while the server still holds the session of a client that went
// is not taken in by the answer of that session, and its request, which the server's close of
// the lost session wipes from the attach event, still counts in the block: the server's next
// attach answers it. The attach events only wake the waiting side.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/devices/OccLink.h"
#include "platform/sync/NamedEvent.h"
#include "platform/sync/NamedLock.h"
#include "platform/sync/SharedMemory.h"

namespace korvane {

class CSharedOcclink : public COccLink {
public:
    // How long an attach waits when the caller asks not to wait (Open(0)).
    static constexpr std::chrono::milliseconds kShortAttachWait{500};

    // server: true for the server role (waits for the client, then answers).
    CSharedOcclink(bool server, std::uint32_t size, std::string_view name);
    ~CSharedOcclink() override;

    // Attaches: with wait non-zero for up to the channel's time-out (without limit when it
    // has none), else 500 ms. An open channel is closed first. The channel stays closed when
    // the peer does not come in time or Close is called meanwhile from another thread; a client
    // then also sets the abort event and resets the attach events. Open returns normally
    // either way: IsOpen tells.
    void Open(int wait) override;
    // Sets the abort event, resets both attach events, clears the open flag and ends an
    // attach under way in another thread.
    void Close() override;
    void CreateEvents() override;
    void MapBuffer() override;

    bool IsServer() const { return m_bServer; }

    // Waits watch the peer (off by default: waits then end only by event, abort or time-out).
    void SetPeerWatch(bool on) { m_bWatchPeer = on; }
    // False when the channel is closed, or the peer seen at the attach has gone or attached
    // anew since. A peer that attached without the presence lock is taken as present.
    bool IsPeerPresent() override;

protected:
    bool WatchesPeer() const override { return m_bWatchPeer.load(); }

private:
    // Counts this side's attach and takes its presence lock (nothing when the lock file or the
    // count block could not be had: the channel then works without presence).
    void AnnounceAttach();
    // Remembers the peer's attach count and whether it holds its presence lock.
    void NotePeer();
    void ReleasePresence();
    std::uint32_t SessionWord(bool server) const;
    std::string PresenceName(bool server) const;

    // Waits until the peer asked (server) or answered this attach (client); false on time-out or
    // when Close ended the attach.
    bool WaitForPeer(platform::NamedEvent& peer, std::chrono::milliseconds timeout, unsigned closesBefore);
    // Server: a live client asks (its attach event is set, or it attached since the last answer).
    // Client: the server answered this side's attach. Without the count block: the peer's attach
    // event is set.
    bool PeerIsReady(const platform::NamedEvent& peer) const;
    // Whether the peer's end holds its presence (a peer killed holds none).
    bool IsPeerAlive() const;
    std::atomic_ref<std::uint32_t> Word(int index) const;

    bool m_bServer;
    std::string m_strMappingName;
    std::optional<platform::SharedMemory> m_Mapping;
    std::optional<platform::NamedEvent> m_AttachServer;
    std::optional<platform::NamedEvent> m_AttachClient;
    // Set by Close: ends an attach waiting for the peer in another thread.
    std::optional<platform::NamedEvent> m_AttachWake;
    std::atomic<unsigned> m_nCloses{0};

    std::atomic<bool> m_bWatchPeer{false};
    std::mutex m_PresenceLock;  // Open and a Close from another thread both touch the lock
    std::optional<platform::NamedLock> m_Presence;
    std::optional<platform::SharedMemory> m_Sessions;
    // What NotePeer saw; read by the owner's thread and by a waiting reader or writer.
    std::atomic<bool> m_bPeerHasPresence{false};
    std::atomic<std::uint32_t> m_nPeerSession{0};
    // The count of this side's attach under way or made (a client's answer must carry it).
    std::uint32_t m_nOwnSession = 0;
};

}  // namespace korvane
