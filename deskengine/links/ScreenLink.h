#pragma once
// The engine's side of the link to DeskScreen: a client of DeskScreen's port 5501 that the engine
// owns. Each main-loop pass takes at most 25 of the frames DeskScreen sent and hands them, in
// order, to the installed handler; without one they are dropped, so the link never fills. While
// the console's link is saturated the frames stay on the link for a later pass.

#include <atomic>
#include <functional>
#include <utility>

#include "deskengine/links/ScreenLinkHandler.h"

namespace korvane {

class CSocketComms;

class CScreenLink {
public:
    static constexpr int kMaxPacketsPerPass = 25;

    // socket is null when DeskScreen's link is not open; consoleSaturated says whether the
    // console's link can take no more now.
    CScreenLink(CSocketComms* socket, std::function<bool()> consoleSaturated)
        : m_pSocket(socket), m_ConsoleSaturated(std::move(consoleSaturated)) {}

    // The handler must outlive the engine's use of it; nullptr drops frames again.
    void SetHandler(ScreenLinkHandler* handler) { m_pHandler.store(handler); }
    // Returns the number of frames taken.
    int Service();

private:
    CSocketComms* m_pSocket;
    std::function<bool()> m_ConsoleSaturated;
    std::atomic<ScreenLinkHandler*> m_pHandler{nullptr};
};

}  // namespace korvane
