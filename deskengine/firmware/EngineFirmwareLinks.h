#pragma once
// FirmwareLinks over the engine: the links and the engine that the engine put into the firmware
// window's component record (CEngineContext), and CMainAss::SetBootloadingMode.

#include "deskengine/firmware/FirmwareLinks.h"

namespace korvane {

class CEngineContext;

class CEngineFirmwareLinks final : public FirmwareLinks {
public:
    // The record is the firmware window's own; it outlives this object.
    explicit CEngineFirmwareLinks(CEngineContext& context) : m_Context(context) {}

    CGenericCommunicationsDevice* ToConsole() override;
    CGenericCommunicationsDevice* FromConsole() override;
    void SetBootloadingMode(bool on) override;

private:
    CEngineContext& m_Context;
};

}  // namespace korvane
