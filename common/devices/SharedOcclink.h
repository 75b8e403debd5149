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

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/devices/OccLink.h"
#include "platform/sync/NamedEvent.h"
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

private:
    // Waits for the peer's attach event; false on time-out or when Close ended the attach.
    bool WaitForPeer(platform::NamedEvent& peer, std::chrono::milliseconds timeout, unsigned closesBefore);

    bool m_bServer;
    std::string m_strMappingName;
    std::optional<platform::SharedMemory> m_Mapping;
    std::optional<platform::NamedEvent> m_AttachServer;
    std::optional<platform::NamedEvent> m_AttachClient;
    std::atomic<unsigned> m_nCloses{0};
};

}  // namespace korvane
