#pragma once
// The engine timers' view of the engine: the panels, the console link, the snapshot store and
// the parts the periodic jobs reach. The timers are made first of the engine's parts, so most of
// these are made after this host: it is given them by reference and uses none of them before
// the parts owner has made them all.

#include "deskengine/engine/EngineTimers.h"

namespace korvane {

class CConsoleInputParts;
class CEngineMdacLink;
class CMdacData;
class CSelectionParts;
class CSnapshotStore;
struct EngineState;

class CEngineTimerHost : public CEngineTimers::Host {
public:
    CEngineTimerHost(const EngineState& state, CEngineMdacLink& mdacLink, CMdacData& mdacData, CConsoleInputParts& input,
                     const CSnapshotStore& snapshots, CSelectionParts& selection)
        : m_State(state), m_MdacLink(mdacLink), m_MdacData(mdacData), m_Input(input), m_Snapshots(snapshots),
          m_Selection(selection) {}

    bool IsBootloading() const override;
    bool IsPanelPresent(int panelId, int panelType) const override;
    bool IsSnapshotStoreIdle() const override;
    void MarkBankChanged(int changeSet, int bank) override;
    void SendDeskMode() override;
    void SendToConsole(std::span<const std::uint8_t> message) override;
    std::uint8_t RoutingHardwareReplies(int bank) const override;
    std::uint8_t OptionsPresent(int bank) const override;
    void SetOptionsRequest(int bank, std::uint8_t bits) override;

private:
    const EngineState& m_State;
    CEngineMdacLink& m_MdacLink;
    CMdacData& m_MdacData;
    CConsoleInputParts& m_Input;
    const CSnapshotStore& m_Snapshots;
    CSelectionParts& m_Selection;
};

}  // namespace korvane
