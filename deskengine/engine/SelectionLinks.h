#pragma once
// What the selection modes, the selection events and the DAW keys use of the engine's other
// parts: the MDAC change sets the periodic refresh sends from, the DAW bridge link and its bucket
// map, the plug-in link and the main window. The DAW keys' packets go to the DAW bridge outlet
// (DawBridgeOutlet) and the section calls to the engine's sections (CEngineSections), not through
// here.
// The engine gives its parts through CEngineSelectionLinks; tests give a recording fake.
//
// Runs on the "MainAss" thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace korvane {

// The DAW bridge link's state as the DAW keys read it.
class CGangStore;
class CKeyModes;
class CPathLinkTable;

// The automation parts the select buttons show: the key modes, the gang store and the four
// path-link tables (A faders, B EQ, D four-band EQ, C dynamics); a null one: the buttons show none.
struct SelectionAutomationParts {
    const CKeyModes* keyModes = nullptr;
    const CGangStore* gangStore = nullptr;
    std::array<const CPathLinkTable*, 4> pathLinks{};
};

struct DawBridgeView {
    std::int32_t dawType = 0;     // 0 the HUI bridge, 1 and 2 the Mackie Control bridges
    std::int32_t view = 0;        // the view value the bridge reported
    std::int32_t direct = 0;      // the direct flag (Mackie Control bridges)
    std::int32_t mackieView = 0;  // the Mackie Control bridges' own view value (their code 135)
    std::int32_t faderOffset = 0; // the first strip of the DAW fader view
    bool overrideActive = false;  // a view override is active
    std::int32_t overrideView = 0;
    std::int32_t overrideFlag = 0;
    bool socketOpen = false;      // the DAW bridge outlet is open
    bool restartRequested = false;
    bool lamp108 = false;         // the DAW's last state of lamp 108
    // The DAW-select flag of each strip (the DAW's channel selects); empty without a bridge link.
    std::span<const std::int32_t> selectFlags;

    bool IsHui() const { return dawType == 0; }
    bool IsDawSelected(int strip) const {
        return strip >= 0 && static_cast<std::size_t>(strip) < selectFlags.size() &&
               selectFlags[static_cast<std::size_t>(strip)] != 0;
    }
    // The view tests.
    bool IsView3() const { return !overrideActive && view == 3; }
    bool IsView6() const { return overrideActive ? overrideFlag != 0 : view == 6; }
};

class SelectionLinks {
public:
    virtual ~SelectionLinks() = default;

    // --- MDAC change sets (strips 0-75, banks 0-9, sets 0-42) ---
    virtual void MarkChanged(int changeSet, int strip) = 0;
    virtual void MarkBankChanged(int changeSet, int bank) = 0;
    virtual void MarkAllChanged(int changeSet) = 0;
    virtual void RaiseMasterFlag(int flag) = 0;
    // The bank's fader data goes out at once.
    virtual void DataMdac(int bank) = 0;
    // A complete console refresh: the delay flag set, every set but 9, 14 and 15 marked for all
    // strips and master flags 0 to 20 raised.
    virtual void RefreshEverything() = 0;

    // --- DAW bridge link ---
    virtual DawBridgeView GetDawBridgeView() const = 0;
    virtual void RestartBridge() = 0;
    virtual void ApplyDawFader(int offset, bool hui) = 0;
    virtual void SetDawViewStart(int strip) = 0;
    // The group of 8 strips bucket 0-5 covers, -1 when the bucket is not in use; alternate picks
    // the alternate table.
    virtual int DawBucketGroup(int bucket, bool alternate) const = 0;
    // Re-reads the bucket map with the flag.
    virtual void ReadHuiMidiChannels(bool flag) = 0;

    // --- plug-in link ---
    virtual bool IsPluginChannel(int strip) const = 0;
    // True when the plug-in link takes the DAW key.
    virtual bool PluginTakesDawButton(int unit, int button, int state) = 0;
    virtual void PluginSetActiveSection(int section, int previous) = 0;
    // True when the plug-in takes the knob of the strip (a plug-in channel in section control).
    virtual bool PluginTakesKnob(int strip, int knob, int value, int count) = 0;
    // The host is sent the parameters of a section's channel that differ from before, the
    // section's state record (type 10, 30 or 17) as it was before a change.
    virtual void PluginSyncSection(std::span<const std::uint8_t> before) = 0;
    virtual int PluginOptionBit() const = 0;
    virtual int PluginSectionMode() const = 0;

    // --- shell ---
    virtual void SetWindowTitle(const std::string& title) = 0;
    virtual void PostFrontPanelUpdate(int code, int value) = 0;

    // --- the engine's settings ---
    // The "AutomationType" setting the engine started with (1: the DAW modes are refused).
    virtual int AutomationType() const = 0;
    // Whether the centre knobs step ten times in the EQ (mode 1) or dynamics (2) selection, as
    // the desk reset read the operator settings.
    virtual bool IsKnobAccelerated(int mode) const = 0;
    // Whether the plug-in channels show as such on the select keys, and whether the N-DAW mode's
    // faders are driven straight (MixEngine's generic commands and DeskScreen switch them).
    virtual bool ShowsPluginChannel() const = 0;
    virtual bool IsDirectFaderMdac() const = 0;
    // The start-up's routing query (the engine timers' routing-hardware check) has still to ask
    // the channel panels for the routing replies missing: a reverb/aux selection leaves it to it.
    virtual bool IsRoutingQueryPending() const = 0;

    // --- the engine's automation parts and flags ---
    virtual SelectionAutomationParts AutomationParts() const = 0;
    // The section's links mode (0 EQ, 1 four-band EQ, 2 dynamics) switched off, as leaving the
    // section's selection mode does.
    virtual void LeaveLinksMode(int section) = 0;
    // The keyboard lamps' automation mode (AutomationState::SetAutoMode).
    virtual void SetAutoMode(std::uint8_t on) = 0;
    // In trim mode, whether the path's section is selected for the trim; nullopt outside trim mode.
    virtual std::optional<bool> TrimSelection(int path, int section) const = 0;
};

}  // namespace korvane
