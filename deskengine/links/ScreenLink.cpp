#include "deskengine/links/ScreenLink.h"

#include "common/wire/SocketComms.h"
#include "deskengine/engine/MainAss.h"

namespace korvane {

int CScreenLink::Service() {
    if (m_pScreenSocket == nullptr) return 0;
    int taken = 0;
    while (taken < kMaxPacketsPerPass && m_pScreenSocket->GetPacketCount() > 0) {
        const std::unique_ptr<CDataPacket> packet = m_pScreenSocket->TakePacket(true);
        if (packet->GetLength() == 0) break;
        ++taken;
        if (ScreenLinkHandler* handler = m_pHandler.load()) handler->OnScreenPacket(*m_pEngine, *packet);
    }
    return taken;
}

}  // namespace korvane
