#pragma once
// The engine's link to the DAW bridges on TCP 5500. Until the DAW side of the engine is built it
// keeps the link's queue empty: each service pass drops what the bridge sent, so the bridge is
// never held back by a full queue.

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CDawBridgeLink : public CEngineContext {
public:
    explicit CDawBridgeLink(CMainAss* engine) : CEngineContext(engine) {}

    // Served once per main-loop pass.
    void Service() { DropQueuedPackets(m_pDawBridgeSocket, kMaxPacketsPerPass); }

    static constexpr int kMaxPacketsPerPass = 25;
};

}  // namespace korvane
