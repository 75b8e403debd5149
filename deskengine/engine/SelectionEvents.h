#pragma once
// What happens when a strip is selected for one of the centre-section pages (EQ, dynamics,
// routing, processing order), the display of link chains, the refresh of the DAW banks after a
// change of DAW mode, the resend after a mix setup was loaded, and the queries that give what a
// strip's select buttons and name show.
//
// Runs on the "MainAss" thread.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "deskengine/engine/ConsoleInput.h"

namespace korvane {

class CDawKeys;
class CGangStore;
class CKeyModes;
class CPathLinkTable;
class CSelectionModes;
class CEngineSections;
class SelectionLinks;

class CSelectionEvents {
public:
    // modes and daw are the selection parts made with this one (CSelectionParts); the DAW keys
    // are made after it, so the constructor does not use them.
    CSelectionEvents(CConsoleInput& input, CConsoleInput::Links links, SelectionLinks& parts, CEngineSections& sections,
                     CSelectionModes& modes, CDawKeys& daw);
    void OnEqSelect(int path);
    void OnDynSelect(int path);
    void SelectRoutingPath(int path, int position);
    void SelectOrdPath(int path);
    void ShowLinkChain(int path);
    // The members of the path's link ring in the table (strips, sorted), the path first when it
    // has a ring; empty when the element is alone or outside the table.
    static std::vector<int> LinkChain(std::span<const std::int16_t> ring, int path);
    void SendChannelPanelValue(std::int32_t value);
    void RefreshDawBanks(bool sendDawMode);
    // The panels' share of the resend after a load: the monitor fader's stored position, the
    // complete console refresh, the channel panels' bytes and, with automation, the 8T groups.
    void UpdateAfterStoreLoad();
    void SetKeyboardLamps(std::uint8_t on);

    // What a select button shows (faderSel: the Faders panel's, section 0; else the Channel/BP
    // panel's, section 1), by the first of these that applies: a DAW strip's state from the DAW
    // bridge, trim mode's select-trim state, the gangs or the path links of the automation key
    // modes (2 and 1; with shift the whole map, without it the last-touched element's gang or
    // ring), the EQ, four-band and dynamics sections' interrogate flags and links modes, their
    // link-display flags, and last the selected strip.
    std::int32_t GetPathSelState(int path, bool faderSel) const;
    std::int32_t IsPathFlag40(int path) const;
    bool IsPathValueZero(int path, int section, bool eightTrack) const;
    // The path's 12-byte name in the record; null for a path outside the record.
    const char* GetPathNameSlot(int path) const;

    // The EQ, four-band EQ and dynamics link-display flags (ShowLinkChain sets them).
    std::array<std::uint8_t, 3> m_LinkDisplayFlags{};

private:
    bool Covered(int strip, int panelType) const;
    bool BankHas(int bank, int panelType) const;
    int ChannelBanks() const;
    void SendEvent(int code, std::span<const std::uint8_t> data);
    void SendToScreen(std::span<const std::uint8_t> bytes);
    void SendEqRecordFor(int strip);
    // First DAW banks (DAW console type), DAW banks and ordinary banks.
    bool IsDawBank(int bank) const;
    bool IsOrdinaryBank(int bank) const;
    // The rules of GetPathSelState after the DAW strips and trim mode.
    std::int32_t DawStripSelState(int path) const;
    std::int32_t KeyModeSelState(int path, int e, bool faderSel, bool& applies) const;
    std::int32_t LinkDisplaySelState(int e, bool faderSel, bool& applies) const;

    CConsoleInput& m_Input;
    CConsoleInput::Links m_Links;
    SelectionLinks& m_Parts;
    CEngineSections& m_Sections;
    CSelectionModes* m_pModes = nullptr;
    CDawKeys* m_pDaw = nullptr;
    bool m_bLastNDawMdac = false;
};

}  // namespace korvane
