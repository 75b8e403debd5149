#pragma once
// What the engine does with a frame DeskScreen sent on the screen link, and with a new connection. The handlers of the
// screen's requests implement it and are handed to the engine's CScreenLink; the link calls
// them on the engine's thread, one frame at a time, inside the main loop's pass. A handler is
// given what it works on when it is made; the link hands it only the frame.

#include "common/wire/DataPacket.h"

namespace korvane {

class ScreenLinkHandler {
public:
    virtual ~ScreenLinkHandler() = default;
    virtual void OnScreenPacket(const CDataPacket& packet) = 0;
    // The link has connected to DeskScreen again (after the screen went or was dropped): the
    // screen is shown the state a newly connected screen is sent at the engine's start.
    virtual void OnScreenConnected() = 0;
};

}  // namespace korvane
