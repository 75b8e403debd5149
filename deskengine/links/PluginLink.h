#pragma once
// The link to the DAW plug-in. Until it is built it is never connected, so the main loop keeps its
// 1 ms sleep rule and a service pass has nothing to do.

#include <cstdint>

#include "deskengine/engine/EngineContext.h"

namespace korvane {

class CPluginLink : public CEngineContext {
public:
    explicit CPluginLink(CMainAss* engine) : CEngineContext(engine) {}

    bool IsConnected() const { return m_bConnected != 0; }
    // Called by every work pass.
    void Service() {}

    std::uint8_t m_bConnected = 0;
};

}  // namespace korvane
