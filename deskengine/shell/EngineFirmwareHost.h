#pragma once
// The firmware window's view of the running engine (FirmwareEngineHost over CEngineRoot): the
// window takes the panel map and the two in-process links to the muxer from the engine. While no
// engine runs (before the engine root has started it, after it has ended or when its start
// failed) the links are null and the calls do nothing.

#include "deskengine/shell/FirmwareEngineHost.h"

namespace korvane {

class CEngineRoot;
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
    // The running engine; null without one.
    CMainAss* Engine() const;

private:
    CEngineRoot* m_pRoot;
};

}  // namespace korvane
