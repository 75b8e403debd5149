#pragma once
// The engine's link to PreampHuiLink on TCP 5511: a DAW's change of one preamplifier slot
// parameter ([unit][slot][key 5-11][value]) becomes the slot's new state, sent to PreampLink as
// control bytes, to DeskScreen as an EventMessage 22 and to the channel panel. A key is acted on
// only while DeskScreen wants slot states sent, the unit is online, and the engine has not sent
// the slot's state to PreampHuiLink within the last kEchoQuietMs (a change echoing the engine's
// own state is not applied twice). Packets that are no change packet are refused and logged.

#include <cstdint>
#include <span>

#include "deskengine/links/RefusedPacketLog.h"

namespace korvane {

class CScreenLinkEngine;
class CSocketComms;

class CPreampHuiLink {
public:
    static constexpr int kMaxPacketsPerPass = 25;
    static constexpr std::uint64_t kEchoQuietMs = 1000;
    static constexpr std::int32_t kSlotStateEvent = 22;

    // link is null when the link to PreampHuiLink is not open.
    CPreampHuiLink(CSocketComms* link, CScreenLinkEngine& engine) : m_pLink(link), m_Engine(engine) {}

    // Served once per main-loop pass: at most kMaxPacketsPerPass packets; true when any was taken.
    bool Service();

    // The same over any link and view of the engine; nowMs is the suite clock's time.
    static bool Service(CSocketComms& link, CScreenLinkEngine& engine, CRefusedPacketLog& refused);
    static void Handle(std::span<const std::uint8_t> packet, CScreenLinkEngine& engine, CRefusedPacketLog& refused,
                       std::uint64_t nowMs);

private:
    CSocketComms* m_pLink;
    CScreenLinkEngine& m_Engine;
    CRefusedPacketLog m_Refused{"PreampHuiLink"};
};

}  // namespace korvane
