#pragma once
// The engine as the MDAC change sets and the panel refresh see it, over the engine's real parts:
// the live mix setup, the console input's strip queries, lamps and fader laws, the desk-reset
// settings and the front panel's updates; the section entries, flags and the
// reverb/aux record from the engine's section links; the select states, path flags and names from
// the selection events; the centre-section lamps through the selection modes; the plug-in
// channels from the plug-in link. The engine bytes no other part owns live here
// (MdacEngineState). The DAW strips are the DAW bridge link's (DawState, kept here). The MDAC
// change sets are made over this link before most of the parts it reads: it is given them by
// reference and reads none of them before the parts owner has made them all.

#include <cstdint>
#include <mutex>
#include <string>

#include "deskengine/links/MdacEngine.h"

namespace korvane {

class CConsoleInput;
class CConsoleInputParts;
class CEngineAutomation;
class CEngineSections;
class CHuiMidiSettings;
class CPluginLink;
class CSelectionEvents;
class CSelectionParts;
struct EngineState;

class CEngineMdacLink : public CMdacEngine {
public:
    CEngineMdacLink(const EngineState& engine, MixSetupRecord& mixSetup,
                    const CHuiMidiSettings& huiMidi, CConsoleInputParts& input, CEngineSections& sections,
                    CSelectionParts& selection, CPluginLink& pluginLink, CEngineAutomation& automation);

    MixSetupRecord& GetMixSetup() const override;
    MdacEngineState& GetState() override { return m_State; }

    int ConsoleType() const override;
    int FirstDawFader() const override;
    int DawType() const override;
    bool DirectFaderMdac() const override;
    bool ShowPluginChannel() const override;
    bool IsPluginChannel(int strip) const override;
    int PluginLookup(int strip) const override;
    bool IsNewComputer() const override;
    // The engine's write delay as it stands now: the front panel changes it while the engine runs.
    std::uint32_t SerialDelay() const override;
    int ReadUserSetting(std::string_view name, int def) const override;
    int ReadMachineSetting(std::string_view name, int def) const override;

    bool IsDawFader(int path) const override;
    bool IsDawChannel(int path) const override;
    bool IsPathInDawMode(int path) const override;
    bool IsFaderTouched(int path, int section) const override;
    bool IsGangedPathSet(int path, int section) const override;
    std::uint8_t FaderLawBits(int bank) const override;
    bool MasterFaderLaw() const override;
    std::uint16_t GetMasterFunctionBits() const override;
    int GetPathSelState(int path, bool faderSel) const override;
    int IsPathFlag40(int path) const override;
    bool IsPathValueZero(int path, int section, bool eightTrack) const override;
    std::array<char, 12> GetPathNameSlot(int path) const override;

    std::array<std::int16_t, 7> GetEqPanelEntry(int strip) const override;
    std::array<std::int16_t, 12> GetEq4Entry(int strip) const override;
    bool GetEqFlag(int strip) const override;
    std::array<std::uint8_t, 10> GetDynPanelEntry(int strip) const override;
    bool IsDynModeOne(int strip) const override;
    bool IsDynAnyFlagSet(int strip) const override;
    std::array<std::uint8_t, 4> GetPathLevelBytes(int strip) const override;
    int GetRevLinkedChannel() const override;
    // The reverb/aux section's record of its linked position (the channel argument is that position).
    std::uint16_t BuildMdacRecord(int channel, bool on) const override;
    void SetF1(int control, bool on) override;
    void ClearMasterFunctionBits(std::uint16_t bits) override;

    // The DAW state the DAW bridge link fills, the HUI MIDI buckets and the bridge's connection.
    int MapChannelToBucket(int channel) const override;
    bool IsDawBridgeConnected() const override;
    std::uint8_t DawBucketByte(int bucket) const override;
    const DawStripRecord& GetDawStrip(int strip) const override;
    DawState& GetDawState() { return m_DawState; }

    void PostFrontPanelUpdate(int code, int value) override;
    // The bank the front panel's faders stand for (0-8) and its faders' touch, by path and
    // section; set by the front panel under the engine lock.
    int FrontPanelBank() const override { return m_nFrontPanelBank; }
    bool IsFrontPanelTouch(int path, int section) const override;
    void SetFrontPanelBank(int bank) { m_nFrontPanelBank = bank; }
    void SetFrontPanelTouch(int path, int section, bool touched);
    // Kept for the main window, which takes it on its own thread (TakeWindowTitle).
    void ShowWindowTitle(std::string_view title) override;
    bool IsConsoleTraceOn() const override;
    void Trace(std::string_view text) override;

    // The title the engine last asked for, once; empty when nothing new. Any thread.
    std::string TakeWindowTitle();

private:
    CConsoleInput& Input() const;
    CSelectionEvents& Events() const;

    const EngineState& m_Engine;
    MixSetupRecord& m_MixSetup;
    const CHuiMidiSettings& m_HuiMidi;
    CConsoleInputParts& m_Input;
    CEngineSections& m_Sections;
    CSelectionParts& m_Selection;
    CPluginLink& m_PluginLink;
    CEngineAutomation& m_Automation;
    MdacEngineState m_State;
    DawState m_DawState;
    int m_nFrontPanelBank = 8;
    std::array<std::array<std::uint8_t, 2>, 76> m_FrontPanelTouch{};
    std::mutex m_TitleMutex;
    std::string m_PendingTitle;
    bool m_bTitlePending = false;
};

}  // namespace korvane
