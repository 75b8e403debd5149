#pragma once
// The engine's link to PreampLink on TCP 5509: unit presence and settings reports (21-byte
// status records) become the engine's preamplifier tables. A unit that comes online is sent its
// rack assignment; one that goes offline forgets its last reported states, so that its next
// report counts as a change; a slot whose reported state changed is shown on its channel panel
// and sent to PreampHuiLink. Records that are no status record are refused and logged.

#include <cstdint>
#include <span>

#include "deskengine/links/RefusedPacketLog.h"

namespace korvane {

class CScreenLinkEngine;
class CSocketComms;

class CPreampLink {
public:
    static constexpr int kMaxPacketsPerPass = 25;
    static constexpr std::uint8_t kAssignControl = 23;

    // link is null when the link to PreampLink is not open.
    CPreampLink(CSocketComms* link, CScreenLinkEngine& engine) : m_pLink(link), m_Engine(engine) {}

    // Served once per main-loop pass: at most kMaxPacketsPerPass records; true when any was taken.
    bool Service();

    // The same over any link and view of the engine.
    static bool Service(CSocketComms& link, CScreenLinkEngine& engine, CRefusedPacketLog& refused);
    static void Handle(std::span<const std::uint8_t> packet, CScreenLinkEngine& engine, CRefusedPacketLog& refused);

private:
    CSocketComms* m_pLink;
    CScreenLinkEngine& m_Engine;
    CRefusedPacketLog m_Refused{"PreampLink"};
};

}  // namespace korvane
