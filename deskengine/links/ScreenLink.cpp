#include "deskengine/links/ScreenLink.h"

#include "common/wire/SocketComms.h"
#include "deskengine/engine/MainAss.h"

namespace korvane {

int CScreenLink::Service() {
    if (m_pScreenSocket == nullptr) return 0;
    int taken = 0;
    // While the console cannot take more, the screen's messages wait on the link (in order)
    // rather than hold the loop, so the other links are served at the loop's pace.
    while (taken < kMaxPacketsPerPass && m_pScreenSocket->GetPacketCount() > 0 && !m_pEngine->IsConsoleSaturated()) {
        const std::unique_ptr<CDataPacket> packet = m_pScreenSocket->TakePacket(true);
        if (packet->GetLength() == 0) break;
        ++taken;
        if (ScreenLinkHandler* handler = m_pHandler.load()) handler->OnScreenPacket(*m_pEngine, *packet);
    }
    return taken;
}

}  // namespace korvane
