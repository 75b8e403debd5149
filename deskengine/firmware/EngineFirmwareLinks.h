#pragma once
// FirmwareLinks over the engine: the engine's two in-process links to the muxer, and
// CMainAss::SetBootloadingMode.

#include "deskengine/firmware/FirmwareLinks.h"

namespace korvane {

class CMainAss;

class CEngineFirmwareLinks final : public FirmwareLinks {
public:
    // The engine outlives the firmware window that makes this object.
    explicit CEngineFirmwareLinks(CMainAss& engine) : m_Engine(engine) {}

    CGenericCommunicationsDevice* ToConsole() override;
    CGenericCommunicationsDevice* FromConsole() override;
    void SetBootloadingMode(bool on) override;

private:
    CMainAss& m_Engine;
};

}  // namespace korvane
