#pragma once
// The front panel's way into the running engine: each call takes the engine lock for its own
// length, so it never runs while the "MainAss" loop works on the same state, and reads hand back
// copies. Missing parts (an engine still starting) make calls do nothing and reads neutral.
//
// A message for the console is made and written with the engine lock free: the call copies what
// it needs (the console link, the link-timing message) under the lock and writes after, on the
// front panel's own thread, so that however long the console link takes, the engine's threads
// never wait for the lock meanwhile. The link orders the writes of all its writers.

#include <array>
#include <cstdint>
#include <functional>

#include "deskengine/shell/FrontPanelEngine.h"

namespace korvane {

class CEngineLock;
class CGenericCommunicationsDevice;
class CEngineParts;
class CEngineSends;
struct AutomationState;
struct EngineLinks;
struct MixSetupRecord;

class CEngineFrontPanel : public CFrontPanelEngine {
public:
    // What the front panel reads and sets of the engine's state beside the parts: the console
    // links, the link timing message, the automation flags and the locate time.
    struct State {
        const EngineLinks& links;
        std::array<std::uint8_t, 20>& linkTimingMessage;
        AutomationState& automation;
        std::int32_t& locateTime;
    };

    // findParts gives the engine's parts, or null while the start sequence has not made them;
    // it is asked with the engine lock held. lock, sends and state outlive the front panel.
    CEngineFrontPanel(CEngineLock& lock, CEngineSends& sends, State state, std::function<CEngineParts*()> findParts)
        : m_Lock(lock), m_Sends(sends), m_State(state), m_FindParts(std::move(findParts)) {}

    void ToEngine(std::span<const std::uint8_t> message) override;
    void FaderIn(int panelId, int panelType, std::uint8_t mask, const std::array<std::uint16_t, 8>& positions) override;
    void SetMasterFunctionBits(std::uint16_t bits, bool apply) override;
    std::uint16_t GetMasterFunctionBits() const override;
    void ToConsole(std::span<const std::uint8_t> message) override;
    void GenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override;
    void MonitorCommand(int command, std::span<const std::uint8_t> data) override;
    void ToScreen(std::span<const std::uint8_t> bytes) override;
    int GetBank() const override;
    void SetBank(int bank) override;
    void MarkBankChanged(int bank) override;
    void MarkChanged(int changeSet, int path) override;
    void MarkAllChanged(int changeSet) override;
    void SetFrontPanelTouch(int path, bool touched) override;
    int ChannelCount() const override;
    int FaderCount() const override;
    bool IsPanelPresent(int panelId, int panelType) const override;
    void ToggleExtMonSum() override;
    std::int32_t GetTrimSum(int path) const override;
    void SetFaderLevel(int path, std::int16_t level) override;
    LinkTiming GetLinkTiming() const override;
    void SetLinkTimingValues(const LinkTiming& timing) override;
    void SendLinkTiming(const LinkTiming& timing) override;
    void SetAutomationLock(bool on) override;
    void SetCalibrationDebug(bool on) override;
    void SetFireWireDebug(bool on) override;
    void SaveMixSetupInBackground() override;
    void SetRecallLoopback(bool on) override;
    std::string RunState() const override;
    bool ToggleAutomationMode() override;
    std::int32_t GetLocateTime() const override;
    void SetLocateTime(std::int32_t time) override;
    std::int32_t TimecodeHours(int hours) const override;
    void HoldDeskMode(std::uint32_t ms) override;
    void SetAllChannelsAutomation(bool on) override;
    PathView GetPathView(int path) const override;
    std::uint32_t GetMasterLamps() const override;
    std::array<std::int32_t, 2> GetExtMonFlags() const override;

private:
    // The part that get gives, or null without the parts.
    template <typename Part>
    Part* Find(Part& (CEngineParts::*get)()) const;
    MixSetupRecord* MixSetup() const;
    // The console link, looked up under the engine lock; null while there is none.
    CGenericCommunicationsDevice* ConsoleLink() const;

    CEngineLock& m_Lock;
    CEngineSends& m_Sends;
    State m_State;
    std::function<CEngineParts*()> m_FindParts;
};

}  // namespace korvane
