#pragma once
// The engineering dialogs' view of the running engine (DialogEngineHost over CEngineRoot): each
// call takes the engine lock (CMainAss::LockEngine) for its length, so it runs between two passes
// of the main loop; while no engine runs (before the engine root has started it, after it has
// ended or when its start failed) calls do nothing and answer neutrally.

#include "deskengine/shell/DialogEngineHost.h"

namespace korvane {

class CEngineRoot;
class CMainAss;

class CEngineDialogHost : public DialogEngineHost {
public:
    explicit CEngineDialogHost(CEngineRoot* root) : m_pRoot(root) {}

    bool WithMixSetup(const std::function<void(MixSetupRecord&)>& fn) override;
    bool LoadMixSetup(const std::string& fileName) override;
    bool SaveMixSetup(const std::string& fileName) override;
    void SetMixSaveHold(bool on) override;
    bool IsMixSaveHold() const override;
    bool IsPanelPresent(int panelId, int panelType) const override;
    int GetChannelCount() const override;
    bool SendDawMode(int panelId, int panelType, int on, int ndaw) override;
    bool SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override;
    bool IsDawMode() const override;
    bool IsDawMeterMode() const override;
    bool SendToScreen(std::span<const std::uint8_t> message) override;
    std::int32_t GetSnapshotMode() const override;
    int GetRecallPath() const override;
    void SelectRecallPath(int path, bool on) override;
    std::optional<std::uint8_t> StepRecallValue(int pot, bool up) override;
    void RequestSuiteRestart() override;

private:
    CMainAss* Engine() const;
    CEngineRoot* m_pRoot;
};

}  // namespace korvane
