#pragma once
// The engine's parts as the selection modes, selection events and DAW keys use them: the DAW key
// packets go out on the DAW bridge socket (5500), the DAW bridge program is restarted through the
// process control, front-panel updates are posted to the main window. Of the section links, the
// MDAC change sets and the DAW bridge link's view only what the selection needs is kept here
// (the strips the sections are on); marks and knob steps do nothing until those parts are joined.
//
// Runs on the "MainAss" thread.

#include "deskengine/engine/EngineContext.h"
#include "deskengine/engine/SelectionLinks.h"

namespace korvane {

class CConsoleInput;

class CEngineSelectionLinks : public CEngineContext, public SelectionLinks {
public:
    CEngineSelectionLinks(CMainAss* engine, CConsoleInput& input);

    void MarkChanged(int, int) override {}
    void MarkBankChanged(int, int) override {}
    void MarkAllChanged(int) override {}
    void RaiseMasterFlag(int) override {}
    void DataMdac(int) override {}
    void RefreshEverything() override {}

    int EqStrip() const override { return m_nEqStrip; }
    void EqLinkChannel(int strip) override;
    void EqLinkChannelIfPanel(int strip) override;
    void EqStep(int direction) override;
    bool EqKnob(int, int, int) override { return false; }
    int DynStrip() const override { return m_nDynStrip; }
    void DynLinkChannel(int strip) override;
    void DynStep(int direction) override;
    bool DynKnob(int, int, int) override { return false; }
    int DynModeWord() const override { return 0; }
    int RevPosition() const override { return m_nRevPosition; }
    void RevLinkChannel(int position) override;
    void RevEnter() override {}
    void RevLeave() override {}
    void RevSetSide(int side) override { m_nRevSide = side; }
    bool RevKey(int) override { return false; }
    std::vector<std::uint8_t> EqStateRecord(int strip) override;
    std::vector<std::uint8_t> Eq4StateRecord(int strip) override;
    std::vector<std::uint8_t> DynStateRecord(int strip) override;

    DawBridgeView GetDawBridgeView() const override;
    bool SendDawPacket(std::span<const std::uint8_t> packet) override;
    void RestartBridge() override;
    void ApplyDawFader(int offset, bool) override { m_nDawFaderOffset = offset; }
    void SetDawViewStart(int strip) override { m_nDawFaderOffset = strip; }
    int DawBucketGroup(int, bool) const override { return -1; }
    void ReadHuiMidiChannels(bool) override {}

    bool IsPluginChannel(int) const override { return false; }
    bool PluginTakesDawButton(int, int, int) override { return false; }
    void PluginSetActiveSection(int, int) override {}
    bool PluginTakesKnob(int, int, int, int) override { return false; }
    int PluginOptionBit() const override { return 0; }
    int PluginSectionMode() const override { return 4; }

    void SetWindowTitle(const std::string& title) override;
    void PostFrontPanelUpdate(int code, int value) override;

private:
    int StepStrip(int strip, int direction, int panelType, int otherType) const;

    CConsoleInput& m_Input;
    int m_nEqStrip = 0;
    int m_nDynStrip = 0;
    int m_nRevPosition = 0;
    int m_nRevSide = 0;
    int m_nDawFaderOffset = 0;
};

}  // namespace korvane
