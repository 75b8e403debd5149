#pragma once
// What the engine does with a frame DeskScreen sent on the screen link. The handlers of the
// screen's requests implement it and are handed to the engine's CScreenLink; the link calls
// them on the engine's thread, one frame at a time, inside the main loop's pass.

#include "common/wire/DataPacket.h"

namespace korvane {

class CMainAss;

class ScreenLinkHandler {
public:
    virtual ~ScreenLinkHandler() = default;
    virtual void OnScreenPacket(CMainAss& engine, const CDataPacket& packet) = 0;
};

}  // namespace korvane
