#pragma once
// The refresh's view of the engine answered neutrally for the tests and the benchmark that set up
// one corner of it: no DAW faders or bridge, no plug-in channels, nothing touched or ganged,
// console type 0, the first DAW fader 8, every setting at its default, and every step a no-op.
// A double derives from it and overrides what its case needs; the record and the state stay
// pure. The sections' entries, the path names and cut values come straight from the mix setup
// record, as the engine's section links keep them.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/MdacEngine.h"

namespace korvane::mdactest {

class QuietMdacEngine : public CMdacEngine {
public:
    int ConsoleType() const override { return 0; }
    int FirstDawFader() const override { return 8; }
    int DawType() const override { return 0; }
    bool DirectFaderMdac() const override { return false; }
    bool ShowPluginChannel() const override { return true; }
    bool IsNewComputer() const override { return true; }
    std::uint32_t SerialDelay() const override { return 20; }
    int ReadUserSetting(std::string_view, int def) const override { return def; }
    int ReadMachineSetting(std::string_view, int def) const override { return def; }
    bool IsDawFader(int) const override { return false; }
    bool IsDawChannel(int) const override { return false; }
    bool IsPathInDawMode(int) const override { return false; }
    bool IsGangedPathSet(int, int) const override { return false; }
    int GetPathSelState(int, bool) const override { return 0; }
    int IsPathFlag40(int) const override { return 0; }
    bool IsFaderTouched(int, int) const override { return false; }
    bool IsFrontPanelTouch(int, int) const override { return false; }
    std::uint8_t FaderLawBits(int) const override { return 0; }
    bool MasterFaderLaw() const override { return false; }
    std::uint16_t GetMasterFunctionBits() const override { return 0; }
    void ClearMasterFunctionBits(std::uint16_t) override {}
    std::array<std::uint8_t, 10> GetDynPanelEntry(int) const override { return {}; }
    bool IsDynModeOne(int) const override { return false; }
    bool IsDynAnyFlagSet(int) const override { return false; }
    int GetRevLinkedChannel() const override { return 0; }
    std::uint16_t BuildMdacRecord(int, bool) const override { return 0; }
    void SetF1(int, bool) override {}
    bool IsPluginChannel(int) const override { return false; }
    int PluginLookup(int strip) const override { return strip; }
    int MapChannelToBucket(int) const override { return 255; }
    bool IsDawBridgeConnected() const override { return false; }
    std::uint8_t DawBucketByte(int) const override { return 0xFF; }
    int FrontPanelBank() const override { return -1; }
    void PostFrontPanelUpdate(int, int) override {}
    void ShowWindowTitle(std::string_view) override {}
    bool IsConsoleTraceOn() const override { return false; }
    void Trace(std::string_view) override {}

    bool IsPathValueZero(int path, int section, bool eightTrack) const override {
        const MixSetupRecord& mix = GetMixSetup();
        if (eightTrack)
            return path >= 0 && path < MixSetupRecord::kEightTrackCount && mix.eightTrackMix[At(path)].onSwitch == 0;
        return ValidStrip(path) && section >= 0 && section < MixSetupRecord::kSectionCount &&
               mix.mixValues[At(path)][At(section)][2] == 0;
    }
    std::array<char, 12> GetPathNameSlot(int path) const override {
        return ValidStrip(path) ? GetMixSetup().channelNames[At(path)] : std::array<char, 12>{};
    }
    std::array<std::int16_t, 7> GetEqPanelEntry(int strip) const override {
        return ValidStrip(strip) ? GetMixSetup().eqValues[At(strip)] : std::array<std::int16_t, 7>{};
    }
    std::array<std::int16_t, 12> GetEq4Entry(int strip) const override {
        return ValidStrip(strip) ? GetMixSetup().eq4Values[At(strip)] : std::array<std::int16_t, 12>{};
    }
    bool GetEqFlag(int strip) const override { return ValidStrip(strip) && GetMixSetup().eqFlags[At(strip)] != 0; }
    std::array<std::uint8_t, 4> GetPathLevelBytes(int strip) const override {
        return ValidStrip(strip) ? GetMixSetup().routing[At(strip)] : std::array<std::uint8_t, 4>{};
    }
    const DawStripRecord& GetDawStrip(int) const override { return m_NoDawStrip; }

private:
    static bool ValidStrip(int strip) { return strip >= 0 && strip < MixSetupRecord::kStripCount; }
    static std::size_t At(int index) { return static_cast<std::size_t>(index); }

    DawStripRecord m_NoDawStrip;
};

}  // namespace korvane::mdactest
