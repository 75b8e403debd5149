#include "deskengine/firmware/EngineFirmwareLinks.h"

#include "deskengine/engine/MainAss.h"

namespace korvane {

CGenericCommunicationsDevice* CEngineFirmwareLinks::ToConsole() { return m_Engine.m_pToConsole; }

CGenericCommunicationsDevice* CEngineFirmwareLinks::FromConsole() { return m_Engine.m_pFromConsole; }

void CEngineFirmwareLinks::SetBootloadingMode(bool on) {
    m_Engine.SetBootloadingMode(on);
}

}  // namespace korvane
