#pragma once
// The part that acts on the filing page's commands from DeskScreen: a store to load, a snapshot
// to save (StoreMessage, DeskMessage type 14). The screen's message handler hands it each such
// record as decoded, on the engine's thread inside the main loop's pass; the part answers the
// screen itself.

#include "common/wire/StoreMessage.h"

namespace korvane {

class ScreenFilingHandler {
public:
    virtual ~ScreenFilingHandler() = default;
    virtual void OnStoreMessage(const StoreMessage& message) = 0;
};

}  // namespace korvane
