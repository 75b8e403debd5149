#include "deskengine/engine/EngineLinks.h"

#include "deskengine/panellink/ConsoleMuxer.h"

namespace korvane {

bool EngineLinks::IsConsoleSaturated() const { return muxer != nullptr && muxer->IsToConsoleSaturated(); }

}  // namespace korvane
