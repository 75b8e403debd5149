#pragma once
// The links the engine's parts are made over: the console's panels and channels with the local
// link's manager, the DAW bridges' server socket, the timecode and the status requests' shared
// link. The root sets them
// while it starts (the local panel link, or the embedded host's connection) and before the parts
// are made; each is null while it does not exist.

#include <cstdint>
#include <span>

namespace korvane {

class CConsoleMuxer;
class CConsolePanelMap;
class CGenericCommunicationsDevice;
class CSocketComms;
class CTimecodeReceiver;

struct EngineLinks {
    CConsolePanelMap* panelMap = nullptr;
    CGenericCommunicationsDevice* toConsole = nullptr;
    CGenericCommunicationsDevice* fromConsole = nullptr;
    // The local panel link's manager (null when the embedded console host serves the panels).
    const CConsoleMuxer* muxer = nullptr;
    CSocketComms* dawBridgeSocket = nullptr;
    CTimecodeReceiver* timecode = nullptr;
    // The "FS_LINK" shared link of the status requests (only while automation is enabled).
    CGenericCommunicationsDevice* fileServerLink = nullptr;

    // Whether a message to the console would hold the loop now: the link manager's queues are
    // full. False without a link manager.
    bool IsConsoleSaturated() const;
    // A generic command to a panel; nothing without a console link, and a refused write is dropped.
    void SendToPanel(int panelId, int panelType, int command, std::span<const std::uint8_t> data) const;
};

}  // namespace korvane
