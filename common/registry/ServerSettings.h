#pragma once
// How the automation system reaches the console: the transport, number and loopback switch of
// each of twelve console links, the companion programs that take part, the link time-out and
// delay. Kept value by value under the server key of the local machine's settings.

#include <array>
#include <cstdint>
#include <string_view>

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

    bool operator==(const ServerSettings&) const = default;
};

// Fills every field from the settings. Settings kept in the older layout (links 0 and 1 under
// their own names) are carried over to the indexed names, and the key is marked as holding
// the indexed layout.
ServerSettings& ReadServerSettings(ServerSettings& settings);
void WriteServerSettings(const ServerSettings& settings);

}  // namespace korvane
