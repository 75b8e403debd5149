#pragma once
// How the automation system reaches the console: the transport, number and loopback switch of
// each of twelve console links, the companion programs that take part, the link time-out and
// delay. Kept value by value under the server key of the local machine's settings.

#include <array>
#include <cstdint>
#include <string_view>

#include "common/names/WindowMessageNames.h"
#include "common/registry/ServerSwitchDesktop.h"

namespace korvane {

struct ServerSettings {
    static constexpr std::string_view Key = "SOFTWARE\\ZETVELK\\ZULSERVER";
    static constexpr std::string_view LinkDelayKey = "SOFTWARE\\Zet Velk\\TransputerDelay";
    static constexpr std::size_t LinkCount = 12;
    static constexpr std::size_t FileServerLink = 0;
    static constexpr std::size_t AutomationLink = 1;
    // Link type codes the link supervision knows.
    static constexpr std::int32_t SocketLinkType = 4;
    static constexpr std::int32_t SharedMemoryLinkType = 8;

    static constexpr std::string_view MixEngineWindowClass = WindowClassName::MixEngine;
    // The three slot planners' windows: the first rows of the older system's classes.
    static constexpr std::array<std::string_view, 3> SlotPlannerWindowClasses{
        OlderConsoleWindowClasses[0], OlderConsoleWindowClasses[1], OlderConsoleWindowClasses[2]};
    static constexpr std::string_view CannotSetOfflineText = "You cannot set MixEngine offline!";
    static constexpr std::string_view RebootConsoleText = "You will have to REBOOT the Console. Are You Sure?";

    // The member initialisers are what a read gives for missing settings.
    std::array<std::int32_t, LinkCount> LinkType{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<std::int32_t, LinkCount> LinkNumber{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::int32_t MixEngineLinkType = 0;
    std::int32_t Timeout = 213;
    std::int32_t TransputerDelay = 20;
    std::array<bool, LinkCount> LinkLoopback{};
    bool MixEngineReboot = false;
    bool MixEngineEnable = false;
    bool SlotPlannerEnable = false;
    bool PanelMapperEnable = false;
    bool SharedMemComms = true;
    bool PanelMapperLoopback = false;  // honoured only on a machine marked "DebugMachine"

    // Whether the automation link needs its socket: MixEngine or the panel mapper's loopback on
    // a socket automation link, or (when flag is non-zero) the automation link looped back.
    bool NeedsAutomationSocket(int flag) const;

    // Turn MixEngine on (enable > 0) or off and write the settings. With a desktop, refuses
    // with a message while the automation link is looped back, and when turning off a running
    // MixEngine asks before ending it (the settings are written whatever the answer).
    void SetMixEngineEnabled(int enable, ServerSwitchDesktop* interactive);
    // The same for the slot planner, whose three programs are each asked about while running.
    void SetSlotPlannerEnabled(int enable, ServerSwitchDesktop* interactive);

    bool operator==(const ServerSettings&) const = default;
};

// Fills every field from the settings. Settings kept in the older layout (links 0 and 1 under
// their own names) are carried over to the indexed names, and the key is marked as holding
// the indexed layout.
ServerSettings& ReadServerSettings(ServerSettings& settings);
void WriteServerSettings(const ServerSettings& settings);

}  // namespace korvane
