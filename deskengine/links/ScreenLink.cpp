#include "deskengine/links/ScreenLink.h"

#include "common/devices/SocketComms.h"

namespace korvane {

CScreenLink::CScreenLink(CSocketComms* socket, ScreenLinkHandler& handler, std::function<bool()> consoleSaturated)
    : m_pSocket(socket),
      m_Handler(handler),
      m_ConsoleSaturated(std::move(consoleSaturated)),
      m_nGreeted(socket != nullptr ? socket->GetConnectionCount() : 0) {}

int CScreenLink::Service() {
    if (m_pSocket == nullptr) return 0;
    // A connection is counted before the link shows it open: one not open yet is greeted at a
    // later pass, and several since the last pass (one dropped at once) are greeted once, since
    // only the last one is there to see it.
    if (const std::uint64_t connections = m_pSocket->GetConnectionCount();
        connections != m_nGreeted && m_pSocket->IsOpen()) {
        m_nGreeted = connections;
        m_Handler.OnScreenConnected();
    }
    int taken = 0;
    // While the console cannot take more, the screen's messages wait on the link (in order)
    // rather than hold the loop, so the other links are served at the loop's pace.
    while (taken < kMaxPacketsPerPass && m_pSocket->GetPacketCount() > 0 && !m_ConsoleSaturated()) {
        const std::unique_ptr<CDataPacket> packet = m_pSocket->TakePacket(true);
        if (packet->GetLength() == 0) break;
        ++taken;
        m_Handler.OnScreenPacket(*packet);
    }
    return taken;
}

}  // namespace korvane
