#pragma once
// The console's one EQ section inside the engine. It is linked to one strip at a time, turns the
// section's knob turns and knob switches into that strip's EQ values in the mix setup record,
// copies and pastes a strip's EQ, spreads every change to the strips linked with it, and builds
// the panel entries and the screen's state records. A strip group (8 strips) carries either a
// three-band EQ panel or an "EQ 4 Band" panel; the panel map says which, and the link works on
// the values of that kind. Runs on the "MainAss" thread.

#include <array>
#include <cstdint>
#include <span>

#include "common/wire/DeskRecords.h"
#include "deskengine/engine/SectionLinkParts.h"

namespace korvane {

class CEqLink {
public:
    static constexpr int kSelectChangeSet = 18;
    static constexpr int kEqChangeSet = 10;
    static constexpr int kEq4ChangeSet = 11;
    // Knob actions.
    static constexpr int kReleased = 0;
    static constexpr int kPressed = 1;
    static constexpr int kTurnDown = 2;
    static constexpr int kTurnUp = 3;

    using Entry3 = std::array<std::int16_t, 7>;
    using Entry4 = std::array<std::int16_t, 12>;

    explicit CEqLink(SectionLinkParts parts);

    // Marks the old and the new strip for the select display, links the strip (0-75; others
    // are refused) and refreshes the bypass lamp.
    void LinkChannel(int strip);
    // Takes the strip only when an EQ or EQ 4 Band panel serves its group.
    void LinkChannelIfPanel(int strip);
    // The next (1) or previous (0) strip an EQ panel of either kind serves; returns the strip.
    int Step(int direction);
    // Row 0-3; action kReleased, kPressed, kTurnDown or kTurnUp. True (the caller then sends the
    // state record).
    bool OnKnob(int row, int action, int amount);
    // Four-band switches 9, 10 and 11.
    void Eq4Switch(int code);
    void ToggleFlag();
    void Copy();
    void Paste();
    // From the screen and the plug-in link. False (nothing written) for a strip outside 0-75.
    bool SetEqValues(std::span<const std::int16_t, 7> values, int strip, std::uint8_t flag);
    bool SetEq4Values(std::span<const std::int16_t, 12> values, int strip, std::uint8_t flag);
    // Re-stores the strip's flag byte: spreads it and refreshes the bypass lamp.
    void StoreFlag(int strip, std::uint8_t flag);

    // What the panel is sent: the stored values, or the neutral entry while the strip's EQ is
    // bypassed (its flag byte set). Strips outside 0-75 give the neutral entry.
    Entry3 GetPanelEntry(int strip) const;
    Entry4 GetEq4Entry(int strip, bool raw) const;
    std::uint8_t GetFlag(int strip) const;
    // -1: the linked strip.
    EqChannelMessage GetStateRecord(int strip) const;
    Eq4BandMessage GetEq4StateRecord(int strip) const;

    int GetStrip() const { return m_nStrip; }
    bool HasEqPanel(int strip) const;
    bool HasEq4Panel(int strip) const;
    bool HasAnyEqPanel(int strip) const { return HasEqPanel(strip) || HasEq4Panel(strip); }
    // Carries a change of the strip to every strip linked with it in the ring of its EQ kind.
    void Spread(int strip);

    std::array<std::int32_t, 4> m_KnobHeld{};
    bool m_bClip3Valid = false;
    std::uint8_t m_nClip3Flag = 0;
    Entry3 m_Clip3{128, 128, 128, 0, 0, 0, 0};
    bool m_bClip4Valid = false;
    std::uint8_t m_nClip4Flag = 0;
    Entry4 m_Clip4{127, 127, 127, 127, 127, 127, 127, 127, 0, 0, 0, 0};

private:
    bool IsStrip(int strip) const { return strip >= 0 && strip < kSectionStrips; }
    Entry3& Values3(int strip);
    Entry4& Values4(int strip);
    std::uint8_t& Flag(int strip);
    bool OnKnob3(int row, int action, int amount);
    bool OnKnob4(int row, int action, int amount);

    SectionLinkParts m_Parts;
    int m_nStrip = 0;
};

}  // namespace korvane
