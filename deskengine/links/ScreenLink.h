#pragma once
// The engine's side of the link to DeskScreen: a client of DeskScreen's port 5501 that the engine
// owns. Each main-loop pass takes at most 25 of the frames DeskScreen sent and hands them, in
// order, to its handler. While the console's link is saturated the frames stay on the link for a
// later pass. The link connects again by itself when the screen goes or is dropped (a screen that
// takes nothing for the link's write time): the first pass after a new connection has the
// handler greet it, before any of its frames.

#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "deskengine/links/ScreenLinkHandler.h"

namespace korvane {

class CSocketComms;

class CScreenLink {
public:
    static constexpr int kMaxPacketsPerPass = 25;
    // How often the engine's link tries to connect to DeskScreen again while it has no connection.
    static constexpr std::chrono::milliseconds kReconnectTime{1000};

    // socket is null when DeskScreen's link is not open; handler outlives the link;
    // consoleSaturated says whether the console's link can take no more now.
    // The connections made before are greeted already (the engine's start greets the first).
    CScreenLink(CSocketComms* socket, ScreenLinkHandler& handler, std::function<bool()> consoleSaturated);
    CScreenLink(const CScreenLink&) = delete;
    CScreenLink& operator=(const CScreenLink&) = delete;

    // Returns the number of frames taken.
    int Service();

private:
    CSocketComms* m_pSocket;
    ScreenLinkHandler& m_Handler;
    std::function<bool()> m_ConsoleSaturated;
    std::uint64_t m_nGreeted = 0;  // the link's connection count the handler has greeted
};

}  // namespace korvane
