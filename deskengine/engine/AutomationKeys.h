#pragma once
// The centre section's automation keys (keyboard panel buttons 5-11) and the strips' select
// keys: Rec, Play, Trim and Glide and their two-key combinations put every path into an
// automation mode, the run key starts or aborts a pass, the mix-step key nudges the trims or
// goes to MixEngine as a function key; the strip select, eight-track select and local select
// keys choose the strip of the EQ, dynamics, reverb/aux, routing and order pages, with double
// presses and key combinations. The section links keys' releases end or toggle the EQ,
// four-band EQ and dynamics links modes.
//
// Runs on the "MainAss" thread only.

#include <array>
#include <cstdint>

namespace korvane {

class CAutomationHost;
class CMixEngineOutlet;
struct AutomationState;
struct DeskSettings;
class CConsoleInput;
class CFaderAutomation;
class CKeyModes;
class CPathLinkTable;
class CRevLink;
class CSelectionEvents;
class CSelectionModes;
class ConsoleMessage;

class CAutomationKeys {
public:
    static constexpr int kRecKey = 6;
    static constexpr int kPlayKey = 7;
    static constexpr int kTrimKey = 8;
    static constexpr int kGlideKey = 9;
    static constexpr int kLinksKey = 106;
    static constexpr int kInterrogateKey = 108;
    // Two presses of a select key closer than this select the dynamics page.
    static constexpr std::uint32_t kDoublePressMs = 400;
    static constexpr std::uint32_t kLongPressMs = 0x54C5638;

    struct Parts {
        CAutomationHost& host;
        // Where the tags go.
        CMixEngineOutlet& mixEngine;
        CConsoleInput& input;
        CKeyModes& keyModes;
        CFaderAutomation& faders;
        CPathLinkTable& tableA;
        // The selection parts and the Rev link the select keys reach; none: those keys select nothing.
        CSelectionModes* modes = nullptr;
        CSelectionEvents* events = nullptr;
        CRevLink* revLink = nullptr;
    };

    // automation: the engine's shared automation flags (the automation mode the run key with
    // shift switches, MixEngine's run state); desk: the desk settings (per bank, the paths whose
    // eight-track routing the routing replies enabled).
    CAutomationKeys(Parts parts, AutomationState& automation, const DeskSettings& desk);

    void OnAutomationMaster(int button, bool pressed);
    void OnAutomationRunKey(bool pressed);
    void OnAutoMixStep(int button, bool pressed);
    void OnSelButton(const ConsoleMessage& message);
    void On8TSelButton(const ConsoleMessage& message);
    void OnLocalSelButton(const ConsoleMessage& message);
    // Returns m_bAutoShift.
    bool EndKeyMode1(bool force);
    // Each returns the section's links-mode flag after the key.
    int EqLinksKey(int key, int state);
    int Eq4LinksKey(int key, int state);
    int DynLinksKey(int key, int state);
    // Both interrogate flags of a links kind's section cleared, every strip's selects marked.
    void ClearInterrogateFlags(int kind);

    bool m_bMasterComboTaken = false;
    std::uint32_t m_dwSelPressTime = ~std::uint32_t{0};
    std::uint32_t m_dwSelPreviousPressTime = ~std::uint32_t{0};
    std::uint32_t m_dwSelReleaseTime = 0;
    std::int32_t m_nLastSelectedPath = -1;
    std::array<std::uint8_t, 8> m_EightTrackSelect{};

private:
    int LinksKey(int kind, int selectionMode, int key, int state);
    void SetAll(int mode);
    void SendFunctionKey(int code, bool pressed);
    bool Shift() const;

    Parts m_Parts;
    AutomationState& m_Automation;
    const DeskSettings& m_Desk;
    bool m_bFirstSelect = true;
};

}  // namespace korvane
