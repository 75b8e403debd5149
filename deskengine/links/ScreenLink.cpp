#include "deskengine/links/ScreenLink.h"

#include "common/devices/SocketComms.h"

namespace korvane {

int CScreenLink::Service() {
    if (m_pSocket == nullptr) return 0;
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
