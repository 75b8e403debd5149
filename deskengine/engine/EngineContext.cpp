/*
 * Gives the engine and its parts one set of pointers to shared objects. The engine holds the
 * master set; a part registers on construction, copies the pointers, and unregisters on
 * destruction. The copies do not follow the engine by themselves, so a part sees a replaced link
 * only after another Refresh. The class also sends small records to the preamp links and drains
 * socket queues.
 */
#include "deskengine/engine/EngineContext.h"

#include <array>

#include "common/wire/SocketComms.h"
#include "deskengine/engine/MainAss.h"

namespace korvane {

namespace {

// Each argument is cut to its low byte, so 265 goes out as 9 and -1 as 255.
bool SendRecord(CSocketComms* socket, int a, int b, int c, int d) {
    if (socket == nullptr) return false;
    const std::array<std::uint8_t, 4> record{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                             static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
    return socket->Send(record);
}

}  // namespace

CEngineContext::CEngineContext(Owner, CMainAss* engine) : m_bOwner(1), m_pEngine(engine) {}

CEngineContext::CEngineContext(CMainAss* engine) : m_bOwner(0), m_pEngine(engine) {
    // A part made without an engine (a test's) has nothing to register with.
    if (m_pEngine == nullptr) return;
    // The engine must outlive its parts, as the destructor calls back into it to unregister.
    m_pEngine->RegisterPart(this);
    Refresh();
}

CEngineContext::~CEngineContext() {
    if (m_bOwner == 0 && m_pEngine != nullptr) m_pEngine->UnregisterPart(this);
}

void CEngineContext::Refresh() {
    // The owner's own set is the source, so there is nothing to copy; a part without an engine
    // keeps its null pointers.
    if (m_bOwner != 0 || m_pEngine == nullptr) return;
    const CEngineContext& engine = *m_pEngine;
    m_pPanelMap = engine.m_pPanelMap;
    m_pFromConsole = engine.m_pFromConsole;
    m_pToConsole = engine.m_pToConsole;
    m_pGangStore = engine.m_pGangStore;
    m_pPreampLinkSocket = engine.m_pPreampLinkSocket;
    m_pPreampHuiSocket = engine.m_pPreampHuiSocket;
    m_pDawBridgeSocket = engine.m_pDawBridgeSocket;
    m_pHostServerSocket = engine.m_pHostServerSocket;
    m_pHostSocket = engine.m_pHostSocket;
    m_pScreenSocket = engine.m_pScreenSocket;
    m_pSpareSocket = engine.m_pSpareSocket;
    m_pFileServerLink = engine.m_pFileServerLink;
    m_pMdacData = engine.m_pMdacData;
    m_pMixSetup = engine.m_pMixSetup;
    m_pSnapshotStore = engine.m_pSnapshotStore;
    m_pTagSender = engine.m_pTagSender;
    m_pTimecode = engine.m_pTimecode;
    m_pPluginLink = engine.m_pPluginLink;
    m_pDawBridgeLink = engine.m_pDawBridgeLink;
    m_pPreampLink = engine.m_pPreampLink;
    m_pPreampHuiLink = engine.m_pPreampHuiLink;
}

int CEngineContext::DropQueuedPackets(CSocketComms* socket, int max) {
    int taken = 0;
    // The count first: an idle pass takes nothing and allocates nothing.
    while (socket != nullptr && taken < max && socket->GetPacketCount() > 0) {
        // An empty packet ends the drain. It has been taken from the queue by then but is not
        // counted in the result.
        if (socket->TakePacket(true)->GetLength() == 0) break;
        ++taken;
    }
    return taken;
}

bool CEngineContext::SendPreampLinkRecord(int a, int b, int c, int d) {
    return SendRecord(m_pPreampLinkSocket, a, b, c, d);
}

bool CEngineContext::SendPreampHuiRecord(int a, int b, int c, int d) {
    return SendRecord(m_pPreampHuiSocket, a, b, c, d);
}

}  // namespace korvane
