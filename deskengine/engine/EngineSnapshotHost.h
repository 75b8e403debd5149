#pragma once
// The engine as its snapshot store sees it: the panel map and the channel to the panels, the
// DeskScreen link, the live mix setup and its store, the periodic-save flag, the MDAC change sets
// (a loaded store is sent to the panels again whole), the update after a store load, the keep
// interval and the automation run.

#include "deskengine/engine/SnapshotStoreHost.h"

namespace korvane {

class CEngineSends;
class CGangStore;
class CMdacData;
class CMixSetupStore;
class CPluginLink;
class CSelectionParts;
struct EngineState;

class CEngineSnapshotHost : public SnapshotStoreHost {
public:
    // selection: made after the store (its parts reach the store); its events show a loaded
    // store, which the store loads only once the parts owner has made them all.
    CEngineSnapshotHost(EngineState& engine, CEngineSends& sends, MixSetupRecord& mixSetup, CMixSetupStore& store,
                        CMdacData& mdacData, CGangStore& gangs, CPluginLink& pluginLink, CSelectionParts& selection)
        : m_Engine(engine), m_Sends(sends), m_MixSetup(mixSetup), m_Store(store), m_MdacData(mdacData), m_Gangs(gangs),
          m_PluginLink(pluginLink), m_Selection(selection) {}

    bool IsPanelPresent(int panelId, int panelType) const override;
    int GetChannelStripCount() const override;
    void SendConsoleMessage(std::span<const std::uint8_t> message) override;
    void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override;
    void SendToScreen(std::span<const std::uint8_t> record) override;
    MixSetupRecord& GetMixSetup() override;
    void SaveStore(std::string_view fileName) override;
    std::optional<StoreSaveResult> TakeStoreSaveResult() override;
    bool LoadStore(std::string_view fileName, bool takeStoreBlock, std::string& refusal) override;
    void SetMixChanged(bool changed) override;
    void ResendEverything() override;
    // The desk shown again after a mix setup was loaded: the record's tables to DeskScreen, the
    // selection events' own update, the plug-in host's channel map applied again while it is
    // connected, and every mix value to MixEngine.
    void UpdateAfterStoreLoad() override;
    // Every mix value of the live record to MixEngine (with automation): one record_event tag for
    // each path 0-131, section and parameter, the defaults for the paths beyond the record and
    // for the unused parameter 6 of the fader sections.
    void SendAllMixValues();
    std::uint32_t GetKeepIntervalMs() const override;
    bool IsAutomationRunActive() const override;
    int GetMonitorFb() const override;
    void SetMonitorFb(int value) override;
    bool IsRecallLoopback() const override;

private:
    EngineState& m_Engine;
    CEngineSends& m_Sends;
    MixSetupRecord& m_MixSetup;
    CMixSetupStore& m_Store;
    CMdacData& m_MdacData;
    CGangStore& m_Gangs;
    CPluginLink& m_PluginLink;
    CSelectionParts& m_Selection;
};

}  // namespace korvane
