#include "deskengine/firmware/EngineFirmwareLinks.h"

#include "deskengine/engine/EngineContext.h"
#include "deskengine/engine/MainAss.h"

namespace korvane {

CGenericCommunicationsDevice* CEngineFirmwareLinks::ToConsole() { return m_Context.m_pToConsole; }

CGenericCommunicationsDevice* CEngineFirmwareLinks::FromConsole() { return m_Context.m_pFromConsole; }

void CEngineFirmwareLinks::SetBootloadingMode(bool on) {
    if (m_Context.m_pEngine != nullptr) m_Context.m_pEngine->SetBootloadingMode(on);
}

}  // namespace korvane
