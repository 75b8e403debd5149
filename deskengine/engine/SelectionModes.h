#pragma once
// The selection mode: which of the shared sections (EQ, dynamics, reverb/aux) follows the selected
// strip, which centre-section lamps light and what the DAW is told. Every way of changing the mode
// (the monitor panel's select keys, the commands message, DeskScreen, the selection events) goes
// through SetSelMode. The master lamp operations show the mode; the master navigation keys step
// the selected strip of the active section and the external-monitor page.
//
// Runs on the "MainAss" thread.

#include <array>
#include <cstdint>
#include <span>

#include "deskengine/base/ChannelBits.h"
#include "deskengine/engine/ConsoleInput.h"

namespace korvane {

class CDawKeys;
class CSelectionEvents;
class CEngineSections;
class SelectionLinks;

class CSelectionModes {
public:
    // Sections of the links-mode and interrogate flags.
    enum Section { kEqSection = 0, kEq4Section = 1, kDynSection = 2 };
    static constexpr int kMasterRows = 6;
    static constexpr int kFirstMasterLamp = 94;
    static constexpr int kLastMasterLamp = 111;
    static constexpr int kFirstSectionLamp = 41;
    static constexpr int kLastSectionLamp = 46;

    // daw and events are the selection parts made with this one (CSelectionParts); they may be
    // made after it, so the constructor does not use them.
    CSelectionModes(CConsoleInput& input, CConsoleInput::Links links, SelectionLinks& parts, CEngineSections& sections,
                    CDawKeys& daw, CSelectionEvents& events);

    // The mode of monitor button (index + 43): 6, 7, 1, 2, 4 and 3 for buttons 43, 44, 94, 96,
    // 98 and 110; -1 for every other index.
    static int ModeForMonitorButton(int index);

    // Changes the selection mode; false when the request was ignored or refused.
    bool SetSelMode(int mode, bool fromScreen, bool quiet);
    void SetF1(int control, int state);
    void SetMasterBit(int control, int state);
    void ClearFunctionLamps();
    void RefreshModeLamps();
    void RefreshBypassLamp();
    bool OnMasterNavKey(int key, int state);

    int GetSelMode() const;
    // The mode record (type 0) to the screen.
    void SendModeRecord(int mode);
    // The reverb/aux record (type 5) of a position to the screen.
    void SendRevAuxRecord(int position);
    // The section's links mode switched off and its interrogate flags cleared, as leaving the
    // section's mode does.
    void LeaveSectionLinks(Section section);

    // The selected strip (-1 none) and the strip the shared sections were last linked to.
    std::int32_t SelectedStrip() const { return m_nSelectedStrip; }
    std::int32_t SectionStrip() const { return m_nSectionStrip; }
    // The section keys' moves of the two strips, the plug-in host's selection and the end of a
    // long select press (-1: none selected).
    void SetSelectedStrip(std::int32_t strip) { m_nSelectedStrip = strip; }
    void SetSectionStrip(std::int32_t strip) { m_nSectionStrip = strip; }
    // A second press of the selected strip's key: back to mode 0, no strip selected.
    void Deselect();
    // The master lamps 94-111 and the section lamps 41-46 as lit (bit = lamp - first lamp).
    const ChannelBits& MasterLampBits() const { return m_MasterLampBits; }
    const ChannelBits& SectionLampBits() const { return m_SectionLampBits; }
    // The interrogate key of a section held (on) or let go: only that section's first flag follows
    // it, the others' first flags go off.
    void Interrogate(Section section, bool on);
    // Both of the section's interrogate flags cleared; true when either was set.
    bool ClearInterrogate(Section section);
    const std::array<std::uint8_t, 2>& InterrogateFlags(Section section) const {
        return m_InterrogateFlags[static_cast<std::size_t>(section)];
    }
    // The channels of strip group 0-7 whose routing the panels reported (bit c: channel 8 x group + c).
    void MarkRoutingReported(int group, std::uint8_t channels) {
        m_RoutingReported[static_cast<std::size_t>(group)] |= channels;
    }
    std::uint8_t RoutingReported(int group) const { return m_RoutingReported[static_cast<std::size_t>(group)]; }

    // The master lamps' rows, as each lamp change writes them.
    std::array<std::array<std::uint8_t, kLastMasterLamp - kFirstMasterLamp + 1>, kMasterRows> m_MasterRows{};

private:
    bool PanelTypePresent(int panelType) const;
    bool CoveredBy(int strip, int panelType) const;
    bool AnyEqPresent() const { return PanelTypePresent(2) || PanelTypePresent(13); }
    void ExitMode(int mode);
    void EnterMode(int requested, bool fromScreen);
    void EnterSection(int mode);
    void SendEqRecordFor(int strip);
    void SendExtMonRecord();
    void SendEvent(int code, std::span<const std::uint8_t> data);
    void SendToScreen(std::span<const std::uint8_t> bytes);
    void ShowStripTitle(int strip);
    void StepRevAux(int direction);
    void OnNavRelease(int key);
    void SendSectionKey(int mode);

    CConsoleInput& m_Input;
    CConsoleInput::Links m_Links;
    SelectionLinks& m_Parts;
    CEngineSections& m_Sections;
    CDawKeys* m_pDaw = nullptr;
    CSelectionEvents* m_pEvents = nullptr;

    std::int32_t m_nSelectedStrip = -1;
    std::int32_t m_nSectionStrip = 0;
    std::int32_t m_nPreviousMode = 0;
    ChannelBits m_MasterLampBits{kLastMasterLamp - kFirstMasterLamp + 1};
    ChannelBits m_SectionLampBits{kLastSectionLamp - kFirstSectionLamp + 1};
    std::array<std::array<std::uint8_t, 2>, 3> m_InterrogateFlags{};
    // Per strip group 0-7, the channels whose routing the panels reported.
    std::array<std::uint8_t, 8> m_RoutingReported{};
    bool m_bNavChord = false;
};

}  // namespace korvane
