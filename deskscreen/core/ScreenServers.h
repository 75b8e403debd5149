#pragma once
// DeskScreen's four TCP servers and the service tick that empties them. DeskEngine reaches the
// screen on 5501, the DAW bridges on 5502, PreampLink on 5510 and the monitor-select connection
// on 5503; each serves one client at a time, and its receive thread only queues what arrives.
// The tick runs on the GUI thread: at most kMaxPerTick messages from each queue, in the order
// 5502, 5501, 5510, 5503 (the last only once its server exists), so a burst on one link never
// holds the others back for more than one tick.

#include <memory>

#include "common/wire/DataPacket.h"
#include "common/devices/SocketComms.h"

namespace korvane {

class CScreenServers {
public:
    static constexpr int kConsolePort = 5501;
    static constexpr int kDawPort = 5502;
    static constexpr int kMonitorPort = 5503;
    static constexpr int kPreampPort = 5510;
    static constexpr int kMaxPerTick = 25;

    // Who the tick hands each message to; the packet is released when the call returns.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void OnDawMessage(const CDataPacket& packet) = 0;
        virtual void OnEngineMessage(const CDataPacket& packet) = 0;
        virtual void OnPreampMessage(const CDataPacket& packet) = 0;
        virtual void OnMonitorMessage(const CDataPacket& packet) = 0;
    };

    // How many messages one tick handed on, per queue.
    struct TickCounts {
        int daw = 0;
        int console = 0;
        int preamp = 0;
        int monitor = 0;
        int total() const { return daw + console + preamp + monitor; }
    };

    // Makes the DAW, preamplifier, console and monitor-select links (not yet listening).
    CScreenServers();
    ~CScreenServers();
    CScreenServers(const CScreenServers&) = delete;
    CScreenServers& operator=(const CScreenServers&) = delete;

    // Listens on 5502, 5510, then 5501. True when all three listen; a port that cannot be bound
    // is tried again by its server until it is stopped.
    bool StartMainServers();
    // Listens on 5503.
    bool StartMonitorServer();

    // One service tick; see above.
    TickCounts Tick(Sink& sink);

    CSocketComms* Console() const { return m_pConsoleSocket.get(); }
    CSocketComms* Daw() const { return m_pDawSocket.get(); }
    CSocketComms* Preamp() const { return m_pPreampSocket.get(); }
    // Not listening until StartMonitorServer.
    CSocketComms* Monitor() const { return m_pMonitorSocket.get(); }

    // Whether DeskEngine's link holds a connection now.
    bool IsConsoleConnected() const;
    // Whether a message from DeskEngine waits to be handled.
    bool ConsoleHasData() const;

private:
    template <typename Handler>
    static int Drain(CSocketComms& socket, Handler&& handler);

    std::unique_ptr<CSocketComms> m_pDawSocket;
    std::unique_ptr<CSocketComms> m_pPreampSocket;
    std::unique_ptr<CSocketComms> m_pConsoleSocket;
    std::unique_ptr<CSocketComms> m_pMonitorSocket;
};

}  // namespace korvane
