#pragma once
// The engine's side of the link to DeskScreen: a client of DeskScreen's port 5501 that the engine
// owns. Each main-loop pass takes at most 25 of the frames DeskScreen sent and hands them, in
// order, to the installed handler; without one they are dropped, so the link never fills.

#include <atomic>

#include "deskengine/engine/EngineContext.h"
#include "deskengine/links/ScreenLinkHandler.h"

namespace korvane {

class CScreenLink : public CEngineContext {
public:
    static constexpr int kMaxPacketsPerPass = 25;

    explicit CScreenLink(CMainAss* engine) : CEngineContext(engine) {}

    // The handler must outlive the engine's use of it; nullptr drops frames again.
    void SetHandler(ScreenLinkHandler* handler) { m_pHandler.store(handler); }
    // Returns the number of frames taken.
    int Service();

private:
    std::atomic<ScreenLinkHandler*> m_pHandler{nullptr};
};

}  // namespace korvane
