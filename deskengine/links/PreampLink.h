#pragma once
// The engine's link to PreampLink on TCP 5509. Until the preamplifier state is built it keeps the
// link's queue empty: each service pass drops the records PreampLink sent.

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CPreampLink : public CEngineContext {
public:
    explicit CPreampLink(CMainAss* engine) : CEngineContext(engine) {}

    // Served once per main-loop pass.
    void Service() { DropQueuedPackets(m_pPreampLinkSocket, kMaxPacketsPerPass); }

    static constexpr int kMaxPacketsPerPass = 25;
};

}  // namespace korvane
