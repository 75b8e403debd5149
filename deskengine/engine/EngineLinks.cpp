#include "deskengine/engine/EngineLinks.h"

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMuxer.h"

namespace korvane {

bool EngineLinks::IsConsoleSaturated() const { return muxer != nullptr && muxer->IsToConsoleSaturated(); }

void EngineLinks::SendToPanel(int panelId, int panelType, int command, std::span<const std::uint8_t> data) const {
    if (toConsole == nullptr) return;
    try {
        SendGenericCommand(*toConsole, static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(panelType),
                           static_cast<std::uint8_t>(command), data);
    } catch (const CGenericCommunicationsDeviceError&) {
        // A console link that refuses a write leaves the rest of the reset as it is.
    }
}

}  // namespace korvane
