#pragma once
// The engine as its snapshot store sees it: the panel map and the channel to the panels, the
// DeskScreen link, the live mix setup and its store, the periodic-save flag, the MDAC change sets
// (a loaded store is sent to the panels again whole), the update after a store load, the keep
// interval and the automation run.

#include "deskengine/engine/SnapshotStoreHost.h"

namespace korvane {

class CEngineSends;
class CEngineParts;

class CEngineSnapshotHost : public SnapshotStoreHost {
public:
    CEngineSnapshotHost(CEngineParts& parts, CEngineSends& sends) : m_Parts(parts), m_Sends(sends) {}

    bool IsPanelPresent(int panelId, int panelType) const override;
    int GetChannelStripCount() const override;
    void SendConsoleMessage(std::span<const std::uint8_t> message) override;
    void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override;
    void SendToScreen(std::span<const std::uint8_t> record) override;
    MixSetupRecord& GetMixSetup() override;
    bool SaveStore(std::string_view fileName, std::string& failure) override;
    bool LoadStore(std::string_view fileName, bool takeStoreBlock, std::string& refusal) override;
    void SetMixChanged(bool changed) override;
    void ResendEverything() override;
    void UpdateAfterStoreLoad() override;
    std::uint32_t GetKeepIntervalMs() const override;
    bool IsAutomationRunActive() const override;
    int GetMonitorFb() const override;
    void SetMonitorFb(int value) override;
    bool IsRecallLoopback() const override;

private:
    CEngineParts& m_Parts;
    CEngineSends& m_Sends;
};

}  // namespace korvane
