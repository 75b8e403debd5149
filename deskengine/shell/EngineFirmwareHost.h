#pragma once
// The firmware window's view of the running engine (FirmwareEngineHost over CEngineRoot): the
// window is an engine part, registered in the engine's part table while it lives, and takes the
// panel map and the two in-process links to the muxer from there. Without an engine (not built
// yet, or gone) the links are null and the calls do nothing.

#include <memory>

#include "deskengine/shell/FirmwareEngineHost.h"

namespace korvane {

class CEngineRoot;
class CEngineContext;
class CMainAss;

class CEngineFirmwareHost : public FirmwareEngineHost {
public:
    explicit CEngineFirmwareHost(CEngineRoot* root);
    ~CEngineFirmwareHost() override;

    const CConsolePanelMap* PanelMap() const override;
    CGenericCommunicationsDevice* ToConsole() const override;
    CGenericCommunicationsDevice* FromConsole() const override;
    int GetChannelCount() const override;
    void SetBootloadingMode(bool on) override;
    void SetDeskModeEnabled(bool on) override;
    bool SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override;
    void RequestSuiteRestart() override;
    CEngineContext* EnginePart() const override;

private:
    // The window's record in the engine's part table.
    class Part;
    CMainAss* Engine() const;
    CEngineRoot* m_pRoot;
    std::unique_ptr<Part> m_pPart;
};

}  // namespace korvane
