/*
 * Makes the four socket links, starts their servers in two separate steps and empties their queues
 * into a sink. The sockets exist from construction on, so the accessors give valid objects before
 * a server has started. Each queue goes through the one Drain helper, which applies the limit per
 * tick and owns a packet while its handler runs.
 */
#include "deskscreen/core/ScreenServers.h"

namespace korvane {

CScreenServers::CScreenServers()
    : m_pDawSocket(std::make_unique<CSocketComms>(true)),
      m_pPreampSocket(std::make_unique<CSocketComms>(true)),
      m_pConsoleSocket(std::make_unique<CSocketComms>(true)),
      m_pMonitorSocket(std::make_unique<CSocketComms>(true)) {}

CScreenServers::~CScreenServers() {
    // The clients see their links end; nothing more arrives while the sockets go.
    for (CSocketComms* socket : {m_pMonitorSocket.get(), m_pConsoleSocket.get(), m_pPreampSocket.get(),
                                 m_pDawSocket.get()})
        if (socket != nullptr) socket->Abort();
}

bool CScreenServers::StartMainServers() {
    // Each start is its own statement: chained with &&, the first failure would keep the later
    // ports from being started.
    const bool daw = m_pDawSocket->StartServer(kDawPort);
    const bool preamp = m_pPreampSocket->StartServer(kPreampPort);
    const bool console = m_pConsoleSocket->StartServer(kConsolePort);
    return daw && preamp && console;
}

bool CScreenServers::StartMonitorServer() {
    return m_pMonitorSocket->StartServer(kMonitorPort);
}

template <typename Handler>
int CScreenServers::Drain(CSocketComms& socket, Handler&& handler) {
    int handled = 0;
    // With 60 messages waiting, three ticks hand on 25, 25 and 10.
    while (handled < kMaxPerTick) {
        // Straight from the queue: an idle tick takes nothing and makes no empty packet.
        const std::unique_ptr<CDataPacket> packet = socket.GetPacketQueue().RemoveHead();
        // An empty packet ends this queue's turn as well. It is already off the queue, so it goes
        // uncounted, and what follows it waits for the next tick.
        if (!packet || packet->GetLength() == 0) break;
        handler(*packet);
        ++handled;
    }
    return handled;
}

CScreenServers::TickCounts CScreenServers::Tick(Sink& sink) {
    TickCounts counts;
    counts.daw = Drain(*m_pDawSocket, [&sink](const CDataPacket& p) { sink.OnDawMessage(p); });
    counts.console = Drain(*m_pConsoleSocket, [&sink](const CDataPacket& p) { sink.OnEngineMessage(p); });
    counts.preamp = Drain(*m_pPreampSocket, [&sink](const CDataPacket& p) { sink.OnPreampMessage(p); });
    counts.monitor = Drain(*m_pMonitorSocket, [&sink](const CDataPacket& p) { sink.OnMonitorMessage(p); });
    return counts;
}

bool CScreenServers::IsConsoleConnected() const { return m_pConsoleSocket->IsOpen(); }

bool CScreenServers::ConsoleHasData() const { return m_pConsoleSocket->GetPacketCount() > 0; }

}  // namespace korvane
