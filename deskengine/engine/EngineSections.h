#pragma once
// The engine's three shared sections and their keys: the EQ, dynamics and reverb/aux section
// links over the live mix setup record, and the section keys and screen requests that drive
// them. It is also the engine's CSectionKeysHost: the centre-section lamps, the bypass lamp, the
// link chain and the window title go to the selection parts; the knob acceleration and trim mode
// are the engine's; the key modes go to the automation parts and the plug-in questions to the
// DAW plug-in link. Made by the engine's init; "MainAss" thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "deskengine/engine/DynLink.h"
#include "deskengine/engine/EqLink.h"
#include "deskengine/engine/RevLink.h"
#include "deskengine/engine/SectionKeys.h"
#include "deskengine/engine/SectionKeysHost.h"

namespace korvane {

class CConsolePanelMap;
class CEngineAutomation;
class CGenericCommunicationsDevice;
class CPluginLink;
struct MixSetupRecord;

class CEngineSections : public CSectionKeysHost {
public:
    struct Links {
        MixSetupRecord* mixSetup = nullptr;
        const CConsolePanelMap* panelMap = nullptr;
        CGenericCommunicationsDevice* toConsole = nullptr;
        std::function<void(std::span<const std::uint8_t>)> toScreen;
        // The change marks and pending updates of the periodic panel refresh.
        std::function<void(int changeSet, int strip)> markChanged;
        std::function<void(int update)> setPendingUpdate;
        bool* eqAccel = nullptr;
        bool* dynAccel = nullptr;
        const std::uint8_t* trimMode = nullptr;
        std::function<int()> localSelectStrip;
        std::function<void(int)> setLocalSelectStrip;
        // The selection parts' lamp, bypass lamp and link chain; empty: the lamp goes straight to
        // the monitor panel, the other two do nothing.
        std::function<void(int control, int state)> setF1;
        std::function<void()> refreshBypassLamp;
        std::function<void(int strip)> showLinkChain;
        // The selection modes' selected strip (empty: -1) and the moves of it and of the section
        // strip. The selection parts, which are given these sections and move their strips, are
        // the other half of a declared pair (CSelectionParts).
        std::function<std::int32_t()> selectedStrip;
        std::function<void(std::int32_t strip)> setSelectedStrip;
        std::function<void(std::int32_t strip)> setSectionStrip;
        // The main window's title; empty: it stays as it is.
        std::function<void(const std::string& title)> setWindowTitle;
        // The four-band function switch 1-4 (the DAW keys' centre knobs 0-3); empty: all off.
        std::function<bool(int number)> eq4FunctionSwitch;
        // Per bank, the channels whose eight-track routing is enabled (the desk's, for the
        // reverb/aux link); null: none is.
        const std::array<std::uint8_t, 8>* eightTrackEnable = nullptr;
        // The DAW plug-in link; none: no strip is a plug-in channel.
        CPluginLink* pluginLink = nullptr;
        // The automation parts (links keys, key modes, path-link tables), made after the
        // sections, which reach them only once they are made; null: the keys that reach them
        // do nothing.
        CEngineAutomation* automation = nullptr;
    };

    explicit CEngineSections(Links links);

    CEqLink& Eq() { return *m_pEq; }
    CDynLink& Dyn() { return *m_pDyn; }
    CRevLink& Rev() { return *m_pRev; }
    CSectionKeys& Keys() { return *m_pKeys; }

    // --- CSectionKeysHost: what the engine has
    // Through the selection parts' lamp sets; without them the lamp goes to the monitor panel at once.
    void SetF1(int control, int state) override;
    void RefreshBypassLamp() override;
    void ShowLinkChain(int strip) override;
    std::int32_t SelectedStrip() const override;
    void SetSelectedStrip(std::int32_t strip) override;
    void SetSectionStrip(std::int32_t strip) override;
    void SetWindowTitle(const std::string& title) override;
    // The strip's own text ("Ch 1", "8T 1", "Rev1").
    std::string StripName(int strip) const override;
    bool IsTrimMode() const override { return m_Links.trimMode != nullptr && *m_Links.trimMode != 0; }
    bool IsEq4FunctionSwitch(int number) const override {
        return m_Links.eq4FunctionSwitch && m_Links.eq4FunctionSwitch(number);
    }
    void SetEqAccel(bool on) override;
    void SetDynAccel(bool on) override;

    // --- the key modes and links keys of the engine's automation parts (off until they are made)
    int EqLinksKey(int key, int state) override;
    int Eq4LinksKey(int key, int state) override;
    int DynLinksKey(int key, int state) override;
    int LinksModeFlag(int kind) const override;
    void SetKeyMode(int kind, int current) override;
    void EndLinksMode(int kind) override;
    void ClearInterrogateFlags(int kind) override;
    void ResetPathLinkTable(int ring) override;

    // --- the DAW plug-in link (none joined: no channel is a plug-in channel)
    bool IsPluginChannel(int strip) const override;
    // The plug-in owns the section's parameters while its host asked for the section's knobs.
    bool IsPluginSectionControl() const override;
    int PluginDynSectionMode() const override;
    void SetPluginDynSectionMode(int mode) override;
    void CyclePluginSectionMode(bool eq) override;
    void SendPluginSectionMode(int strip, int mode) override;
    void SetPluginTouch(int strip, int control, bool on) override;
    void SyncEqParameters(const EqChannelMessage& before) override;
    void SyncEq4BandParameters(const Eq4BandMessage& before) override;
    void SyncDynamicsParameters(const DynChannelMessage& before) override;
    void OnPluginChannelControl(int strip) override;

private:
    Links m_Links;
    CEngineAutomation* Automation() const { return m_Links.automation; }
    std::unique_ptr<CEqLink> m_pEq;
    std::unique_ptr<CDynLink> m_pDyn;
    std::unique_ptr<CRevLink> m_pRev;
    std::unique_ptr<CSectionKeys> m_pKeys;
};

}  // namespace korvane
