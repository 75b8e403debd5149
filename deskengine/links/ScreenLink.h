#pragma once
// The engine's side of the link to DeskScreen: a client of DeskScreen's port 5501 that the engine
// owns. Each main-loop pass takes at most 25 of the frames DeskScreen sent and hands them, in
// order, to its handler. While the console's link is saturated the frames stay on the link for a
// later pass.

#include <functional>
#include <utility>

#include "deskengine/links/ScreenLinkHandler.h"

namespace korvane {

class CSocketComms;

class CScreenLink {
public:
    static constexpr int kMaxPacketsPerPass = 25;

    // socket is null when DeskScreen's link is not open; handler outlives the link;
    // consoleSaturated says whether the console's link can take no more now.
    CScreenLink(CSocketComms* socket, ScreenLinkHandler& handler, std::function<bool()> consoleSaturated)
        : m_pSocket(socket), m_Handler(handler), m_ConsoleSaturated(std::move(consoleSaturated)) {}
    CScreenLink(const CScreenLink&) = delete;
    CScreenLink& operator=(const CScreenLink&) = delete;

    // Returns the number of frames taken.
    int Service();

private:
    CSocketComms* m_pSocket;
    ScreenLinkHandler& m_Handler;
    std::function<bool()> m_ConsoleSaturated;
};

}  // namespace korvane
