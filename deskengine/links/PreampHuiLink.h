#pragma once
// The engine's link to PreampHuiLink on TCP 5511. Until the preamplifier state is built it keeps
// the link's queue empty: each service pass drops the records PreampHuiLink sent.

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CPreampHuiLink : public CEngineContext {
public:
    explicit CPreampHuiLink(CMainAss* engine) : CEngineContext(engine) {}

    // Served once per main-loop pass.
    void Service() { DropQueuedPackets(m_pPreampHuiSocket, kMaxPacketsPerPass); }

    static constexpr int kMaxPacketsPerPass = 25;
};

}  // namespace korvane
