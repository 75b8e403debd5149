#pragma once
// The reverb/aux section inside the engine: linked to one strip at a time, it edits that strip's
// routing entry in the mix setup record (the four bytes per strip: the channel path's eight "8T"
// buses, the mix bits, the monitor path's eight "8T" buses, the LCR bits) and gives the bits the
// section's panels show. Positions: the channel strips, 64-71 the "8T" strips, 72-76 the reverb
// strips. The routing table has no entry for position 76: it reads as all zero and keys change
// nothing there. Runs on the "MainAss" thread.

#include <array>
#include <cstdint>

#include "deskengine/engine/SectionLinkParts.h"

namespace korvane {

class CRevLink {
public:
    static constexpr int kSelectChangeSet = 18;
    static constexpr int kRoutingChangeSet = 7;
    static constexpr int kLastPosition = 76;
    // Modes: what the mix keys act on.
    static constexpr int kChannelMix = 0;
    static constexpr int kMonitorMix = 1;
    static constexpr int kBothShown = 2;
    static constexpr int kNoMix = 3;

    using Entry = std::array<std::uint8_t, 4>;

    // raiseMasterFlag: CMdacData's master refresh flags (flag 1: the reverb/aux state). The
    // engine's init makes the link: position 0, mode 3, flag 1 raised, strip 0 marked.
    // eightTrackEnable: per bank, the channels whose eight-track routing is enabled (the desk's,
    // from the routing replies); null: none is.
    CRevLink(SectionLinkParts parts, std::function<void(int flag)> raiseMasterFlag,
             const std::array<std::uint8_t, 8>* eightTrackEnable);

    // Position 0-76; others are refused.
    void LinkChannel(int strip);
    void SetMode(int mode);
    // Keys 47-56, 120 and 121 of the monitor panel; 1 when the key changed the entry.
    int OnKey(int key);
    void Update8TFlag();
    // 12 bits (bit n of the word): 0-7 the buses, 8-11 the mix state by mode; 0 when on is false.
    std::uint16_t BuildMdacRecord(bool on) const;
    // The 4 bytes the panel refresh sends for a strip 0-76.
    Entry GetPathLevelBytes(int strip) const;
    // The entry of a position (all zero for position 76 and outside the table).
    Entry GetEntry(int strip) const;

    int GetPosition() const { return m_nPosition; }
    int GetMode() const { return m_nMode; }
    // The strip the change sets carry for a position: 72-76 as 64-68.
    static int MappedPosition(int position) { return position >= 72 && position <= 76 ? position - 8 : position; }

    // Which path's buses the bus keys and the record show, when eight-track routing is on: 0 the
    // channel path's, 1 the monitor path's (DeskScreen's link switch, the selection's side).
    void SetSide(int side) { m_nSide = side; }

    std::int32_t m_b8TRouting = 0;

private:
    std::int32_t m_nSide = 0;
    // The banks' eight-track routing enables (one bit per strip); null: no bank has it enabled.
    const std::array<std::uint8_t, 8>* m_pEightTrackEnable;
    bool IsChannelStrip(int strip) const { return strip >= 0 && strip < 64; }
    std::uint8_t* EntryBytes(int strip);
    void RaiseFlag() const;
    bool IsEightTrackEnabled(int strip) const;

    SectionLinkParts m_Parts;
    std::function<void(int flag)> m_RaiseMasterFlag;
    int m_nPosition = 0;
    int m_nMode = kNoMix;
};

}  // namespace korvane
