#pragma once
// The engine timers' view of the engine: the panels, the console link, the snapshot store and
// the parts the periodic jobs reach (each found through the parts owner when the job runs).

#include "deskengine/engine/EngineTimers.h"

namespace korvane {

class CEngineParts;

class CEngineTimerHost : public CEngineTimers::Host {
public:
    explicit CEngineTimerHost(CEngineParts& parts) : m_Parts(parts) {}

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
    CEngineParts& m_Parts;
};

}  // namespace korvane
