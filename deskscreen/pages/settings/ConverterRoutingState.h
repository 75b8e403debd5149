#pragma once
// The converter configurator's routing boxes as state: which box is ticked and which the operator
// may change, for the channel section (one board's sources to the DAW, its DLINE and DMON inputs,
// its AES transmitters and the sample-rate converters of its AES receivers) and for the monitor
// section; and the FireWire streams the boards' routing takes. Its rules hold the boxes to what
// the system carries: two sources to the DAW at most (one over FireWire at the high rates), one
// source for each input and for the transmitters, no new routing that needs channels or a stream
// there are not. The window shows this state and hands it the operator's clicks.

#include <array>
#include <cstdint>

#include "deskscreen/pages/settings/ConverterCardConfig.h"
#include "deskscreen/pages/settings/ConverterSlot.h"

namespace korvane {

class ConverterRoutingState {
public:
    enum Box : int {
        ToDawDirect, ToDawDline, ToDawDmon,  // channel section: to the DAW
        DlineFromDaw, DlineFromAes,          // the channels' DLINE input
        DmonFromDaw, DmonFromAes,            // the channels' DMON input
        AesTxDirect, AesTxDline, AesTxDmon,  // to the AES transmitters
        SrcDline1, SrcDmon1 = SrcDline1 + 4,  // the converters on AES receiver pairs 1-4
        Mon8T = SrcDmon1 + 4, MonAux, MonMix, MonAesToDaw,  // monitor section: to the DAW
        MonDextFromDaw, MonDextFromAes, MonDextInput,
        kBoxes
    };
    static constexpr int kSlots = kConverterSlots;
    struct BoxState {
        bool checked = false, enabled = true;
        bool operator==(const BoxState&) const = default;
    };

    const BoxState& At(Box box) const { return m_Boxes[box]; }
    bool Checked(Box box) const { return m_Boxes[box].checked; }
    bool Enabled(Box box) const { return m_Boxes[box].enabled; }

    // The operator's click, as the box now shows it.
    void Click(Box box, bool checked) { m_Boxes[box].checked = checked; }
    // A section shown: each of its boxes may be changed, none of the other's.
    void EnableSection(bool monitor);

    // --- channel section
    // One board's routing record as the boxes show it.
    void ShowBoard(const ConverterBoardRouting& routing);
    // The boxes' routing written into routing (the converters are the record's, per click).
    void TakeBoard(ConverterBoardRouting& routing) const;
    // The channel rules. Not detected: the defaults (inputs from the AES receivers, direct outputs
    // to the transmitters), nothing to change. Otherwise at most oneToDaw ? 1 : 2 sources to the
    // DAW, one source per input and for the transmitters.
    void ApplyChannelRules(bool detected, bool oneToDaw);
    // The converters of a group may be changed while its AES receivers are used.
    void ApplyConverterRules();
    // A source to the DAW ticked with fewer than 8 channels free is refused (unticked again);
    // false then.
    bool TakeToDawClick(Box box, bool nowOn, int freeChannels);
    // A DAW return (to an input or to the transmitters) that opens a new one with fewer than 8
    // channels available is refused (turned back); false then. Its partner is the same return's
    // other use: DLINE to the channels and to the transmitters, DMON likewise.
    bool TakeInputClick(Box box, bool nowOn, int availableChannels);

    // --- monitor section
    // The monitor's record as the boxes show it, each box of the sources to the DAW and of the
    // D-EXT return changeable when detected. Not detected: its defaults (D-EXT from the AES
    // receiver, nothing to the DAW) are written into the record too.
    void ShowMonitor(ConverterCardConfig& monitor, bool detected);
    // With what the other boards' routing uses (used, the monitor's included): a source to the
    // DAW not ticked may be ticked only while its channels are free (in the monitor's streams
    // too over FireWire); the D-EXT return comes from the DAW or from the AES receiver, not both,
    // and the record follows.
    void ApplyMonitorRoom(ConverterCardConfig& monitor, bool madi, int family, int used);

    // --- FireWire streams
    // The streams the shown card's boards take: a channel board one when it sends to or takes
    // from the DAW, the monitor one or two by its channels (8 a stream at the high rates, 16
    // otherwise).
    void CountStreams(int card, const ConverterCardConfig& record, int family);
    // With more than eight boards present and no stream free, the shown board that has none may
    // take no routing that would need one.
    void HoldWithoutStream(int presentBoards, int slot, bool monitorShown);
    // A new start: no board takes a stream.
    void ClearStreams() { m_Streams.fill(0); }
    int Streams(int slot) const { return m_Streams[static_cast<std::size_t>(slot)]; }
    int UsedStreams() const;

private:
    std::array<BoxState, kBoxes> m_Boxes{};
    std::array<int, kSlots> m_Streams{};
};

}  // namespace korvane
