#pragma once
// The console's one dynamics section inside the engine: linked to one strip at a time, it turns
// the section's knobs into that strip's dynamics values in the mix setup record, shows the
// compressor or the gate/expander side, copies and pastes, spreads changes to the strips linked
// with it and builds the dynamics panel's entry and the screen's state record. Runs on the
// "MainAss" thread.

#include <array>
#include <cstdint>
#include <span>

#include "common/wire/DeskRecords.h"
#include "deskengine/engine/SectionLinkParts.h"

namespace korvane {

class CDynLink {
public:
    static constexpr int kSelectChangeSet = 18;
    static constexpr int kDynChangeSet = 12;
    static constexpr int kCompressor = 0;
    static constexpr int kGateExp = 1;
    // SetParams: every knob value of both sides.
    static constexpr int kBothSides = 2;
    static constexpr std::size_t kPanelEntryBytes = 10;

    using Entry = std::array<std::int16_t, 12>;

    explicit CDynLink(SectionLinkParts parts);

    // Takes the strip (0-75) only when a Dynamics panel serves its group; marks the old strip
    // and the requested one for the select display either way.
    void LinkChannel(int strip);
    // Takes the strip whatever serves it; refreshes the bypass lamp.
    void LinkChannelAt(int strip);
    int Step(int direction);
    // Knob 0-3, the actions of CEqLink. False for a switch press, true otherwise.
    bool OnKnob(int knob, int action, int amount);
    void ToggleGateCompressor();
    // One step up, wrapping to the value's minimum.
    void StepParam(int index);
    void ToggleActiveFlag();
    void Copy();
    void Paste();
    // From the screen and the plug-in link. False (nothing written) for a strip outside 0-75.
    bool SetParams(std::span<const std::int16_t, 12> values, int strip, int mode, std::uint8_t flagA,
                   std::uint8_t flagB);

    std::array<std::uint8_t, kPanelEntryBytes> GetPanelEntry(int strip) const;
    bool IsAnyFlagSet(int strip) const;
    bool IsModeOne(int strip) const;
    std::uint8_t GetFlagA(int strip) const;
    std::uint8_t GetFlagB(int strip) const;
    // -1: the linked strip.
    DynChannelMessage GetStateRecord(int strip) const;
    // The bypass byte of the side shown (B in mode 1, else A) of the strip.
    std::uint8_t GetShownFlag(int strip) const { return m_nMode == kGateExp ? GetFlagB(strip) : GetFlagA(strip); }

    int GetStrip() const { return m_nStrip; }
    int GetMode() const { return m_nMode; }
    bool HasPanel(int strip) const;
    void Spread(int strip);

    bool m_bClipValid = false;
    std::uint8_t m_nClipFlagA = 0;
    std::uint8_t m_nClipFlagB = 0;
    Entry m_Clip{};

private:
    bool IsStrip(int strip) const { return strip >= 0 && strip < kSectionStrips; }
    Entry& Values(int strip);

    SectionLinkParts m_Parts;
    int m_nStrip = 0;
    int m_nMode = kCompressor;
};

}  // namespace korvane
