/*
 * Looks the links up in the engine's structure on each call, so a pointer obtained earlier can go
 * stale.
 */
#include "deskengine/firmware/EngineFirmwareLinks.h"

#include "deskengine/engine/EngineLinks.h"

namespace korvane {

CGenericCommunicationsDevice* CEngineFirmwareLinks::ToConsole() { return m_Links.toConsole; }

CGenericCommunicationsDevice* CEngineFirmwareLinks::FromConsole() { return m_Links.fromConsole; }

void CEngineFirmwareLinks::SetBootloadingMode(bool on) {
    // Calling an empty std::function would throw, so without a switch this does nothing.
    if (m_SetBootloadingMode) m_SetBootloadingMode(on);
}

}  // namespace korvane
