#pragma once
// An engine for the front panel that is only state: what the panel reads comes from the public
// members, and every call that would reach the engine, the console or the screen program is
// written down in calls, one entry each, in order. For the panel's tests and pictures.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "deskengine/shell/FrontPanelEngine.h"

namespace korvane {

class CStillFrontPanelEngine : public CFrontPanelEngine {
public:
    // One call: its kind ("engine", "fader", "console", "generic", "monitor", "screen", "mark",
    // "markBank", "markAll", "touch", "timing", "bits", "applyBits", ...) and its bytes.
    struct Call {
        std::string kind;
        std::vector<std::uint8_t> bytes;
        bool operator==(const Call&) const = default;
    };

    void ToEngine(std::span<const std::uint8_t> message) override;
    void FaderIn(int panelId, int panelType, std::uint8_t mask, const std::array<std::uint16_t, 8>& positions) override;
    void SetMasterFunctionBits(std::uint16_t bits, bool apply) override;
    std::uint16_t GetMasterFunctionBits() const override { return masterBits; }
    void ToConsole(std::span<const std::uint8_t> message) override;
    void GenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override;
    void MonitorCommand(int command, std::span<const std::uint8_t> data) override;
    void ToScreen(std::span<const std::uint8_t> bytes) override;
    int GetBank() const override { return bank; }
    void SetBank(int b) override { bank = b; }
    void MarkBankChanged(int b) override;
    void MarkChanged(int changeSet, int path) override;
    void MarkAllChanged(int changeSet) override;
    void SetFrontPanelTouch(int path, bool touched) override;
    int ChannelCount() const override { return channels; }
    int FaderCount() const override { return faders; }
    bool IsPanelPresent(int, int) const override { return true; }
    void ToggleExtMonSum() override;
    std::int32_t GetTrimSum(int path) const override;
    void SetFaderLevel(int path, std::int16_t level) override;
    LinkTiming GetLinkTiming() const override { return timing; }
    void SetLinkTimingValues(const LinkTiming& t) override { timing = t; }
    void SendLinkTiming(const LinkTiming& t) override;
    void SetAutomationLock(bool on) override;
    void SetCalibrationDebug(bool on) override { calibrationDebug = on; }
    void SetFireWireDebug(bool on) override { fireWireDebug = on; }
    void SaveMixSetupInBackground() override;
    void SetRecallLoopback(bool on) override { recallLoopback = on; }
    std::string RunState() const override { return "Run : Auto:0 Running:0\n"; }
    bool ToggleAutomationMode() override;
    std::int32_t GetLocateTime() const override { return locateTime; }
    void SetLocateTime(std::int32_t time) override;
    // 24 frames a second counted in hundredths.
    std::int32_t TimecodeHours(int hours) const override { return hours * 360000; }
    void HoldDeskMode(std::uint32_t ms) override;
    void SetAllChannelsAutomation(bool on) override;
    PathView GetPathView(int path) const override;
    std::uint32_t GetMasterLamps() const override { return masterLamps; }
    std::array<std::int32_t, 2> GetExtMonFlags() const override { return extMonFlags; }

    // The calls of one kind, in order.
    std::vector<std::vector<std::uint8_t>> Of(const std::string& kind) const;

    std::vector<Call> calls;
    int bank = 8;
    int channels = 64;
    int faders = 64;
    std::uint16_t masterBits = 0;
    LinkTiming timing{};
    bool automationLock = false;
    bool calibrationDebug = false;
    bool fireWireDebug = false;
    bool recallLoopback = false;
    std::uint32_t masterLamps = 0;
    std::array<std::int32_t, 2> extMonFlags{};
    std::array<PathView, kPaths> paths{};
    std::array<std::int32_t, kPaths> trimSums{};
    std::array<std::int16_t, kPaths> faderLevels{};
    bool automationMode = false;
    std::int32_t locateTime = 0;
    // Section 2 parameter 8 of channels 0-63.
    std::array<std::int16_t, 64> channelAutomation{};
};

}  // namespace korvane
