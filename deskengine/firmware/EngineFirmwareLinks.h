#pragma once
// FirmwareLinks over the engine: the engine's two in-process links to the muxer, and the
// engine's bootloading switch.

#include <functional>

#include "deskengine/firmware/FirmwareLinks.h"

namespace korvane {

struct EngineLinks;

class CEngineFirmwareLinks final : public FirmwareLinks {
public:
    // links (the engine's, read at each call: the engine clears them as it lets its links go)
    // outlive the firmware window that makes this object; setBootloadingMode is the engine's switch.
    CEngineFirmwareLinks(const EngineLinks& links, std::function<void(bool)> setBootloadingMode)
        : m_Links(links), m_SetBootloadingMode(std::move(setBootloadingMode)) {}

    CGenericCommunicationsDevice* ToConsole() override;
    CGenericCommunicationsDevice* FromConsole() override;
    void SetBootloadingMode(bool on) override;

private:
    const EngineLinks& m_Links;
    std::function<void(bool)> m_SetBootloadingMode;
};

}  // namespace korvane
