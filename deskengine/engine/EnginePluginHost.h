#pragma once
// The engine as the DAW plug-in link sees it: the engine's flags and record, the console input's
// touch, swap and law flags, the EQ and dynamics section links, the change marks, the panels
// and DeskScreen. The host's remote touches of the faders are kept here.
//
// Runs on the "MainAss" thread.

#include <array>
#include <cstdint>

#include "deskengine/links/PluginLinkEngine.h"

namespace korvane {

class CConsoleInputParts;
class CEngineAutomation;
class CEngineSections;
class CEngineSends;
class CMdacData;
class CSelectionParts;
struct EngineState;

class CEnginePluginHost : public PluginLinkEngine {
public:
    // The plug-in link is made over this host before the input, the sections, the selection
    // parts and the automation parts: it is given them by reference and reaches none of them
    // before the parts owner has made them all.
    CEnginePluginHost(const EngineState& engine, CEngineSends& sends, MixSetupRecord& mixSetup, CMdacData& mdacData,
                      CConsoleInputParts& input, CEngineSections& sections, CSelectionParts& selection,
                      CEngineAutomation& automation)
        : m_Engine(engine), m_Sends(sends), m_MixSetup(mixSetup), m_MdacData(mdacData), m_Input(input),
          m_Sections(sections), m_Selection(selection), m_Automation(automation) {}

    bool IsBootloading() const override;
    bool IsAutomationRunning() const override;
    bool IsDawMode() const override;
    int PathCount() const override;
    MixSetupRecord& MixSetup() override;
    const CConsolePanelMap& PanelMap() const override;
    int EqStrip() const override;
    int DynStrip() const override;
    std::string MixSetupName() const override;
    bool ShowPluginChannel() const override;
    int ConsoleTypeSettings() const override;
    std::string StoresFolder() const override;

    bool IsTouched(int path, int kind) const override;
    void SetTouched(int path, int kind, bool on) override;
    void SetRemoteTouched(int path, int kind, bool on) override;
    bool IsGangedPathSet(int path, int kind) const override;
    bool IsFaderSwapped(int path) const override;
    void SetFaderSwapped(int path, bool on) override;
    void ButtonFaderSwap(int path) override;
    void ClearPathTouch(int path) override;
    bool IsMonitorLaw8(int path) const override;
    void SetSelectedChannel(int channel) override;

    void MarkChanged(int changeSet, int strip) override;
    void MarkControlChanged(int path, int kind, int index) override;
    void SetMasterBit(int control, int state) override;

    void SetEq4Values(std::span<const std::int16_t, 12> values, int channel, std::uint8_t flag) override;
    void SetEqValues(std::span<const std::int16_t, 7> values, int channel, std::uint8_t flag) override;
    void SetDynParams(std::span<const std::int16_t, 12> values, int channel, std::uint8_t first,
                      std::uint8_t second) override;
    void EqLinkChannelIfPanel(int channel) override;
    void DynLinkChannel(int channel) override;
    void SendEqRecord(int channel) override;
    void SendEq4Record(int channel) override;
    void SendDynRecord(int channel) override;

    void SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) override;
    void SendKeyboardLamp(int lamp, bool on) override;
    void SendToScreen(std::span<const std::uint8_t> bytes) override;
    void LogMessage(std::string_view text) override;

    // The host's touches of the faders (kinds 0 and 1).
    bool IsRemoteTouched(int path, int kind) const;

private:
    const EngineState& m_Engine;
    CEngineSends& m_Sends;
    MixSetupRecord& m_MixSetup;
    CMdacData& m_MdacData;
    CConsoleInputParts& m_Input;
    CEngineSections& m_Sections;
    CSelectionParts& m_Selection;
    CEngineAutomation& m_Automation;
    std::array<std::array<std::uint8_t, 2>, 76> m_RemoteTouched{};
};

}  // namespace korvane
