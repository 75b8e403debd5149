/*
 * Keeps the ticked and enabled flags of the routing boxes in one array and the stream count of
 * each slot in another. A record is turned into ticks, rules derive from the ticks which boxes may
 * be changed, and TakeBoard writes a channel board's ticks back. The rules have to run again after
 * a click. HoldWithoutStream only closes boxes, so it belongs after them; it and ApplyMonitorRoom
 * rely on the counts CountStreams stored earlier.
 */
#include "deskscreen/pages/settings/ConverterRoutingState.h"

#include <algorithm>
#include <numeric>

#include "deskscreen/pages/settings/ConverterBoardModel.h"

namespace korvane {

namespace {

using R = ConverterCardConfig;
using Routing = ConverterBoardRouting;
using S = ConverterRoutingState;

constexpr S::Box kChannelRouting[] = {S::ToDawDirect, S::ToDawDline, S::ToDawDmon, S::DlineFromDaw,
                                      S::DlineFromAes, S::DmonFromDaw, S::DmonFromAes, S::AesTxDirect,
                                      S::AesTxDline, S::AesTxDmon};
// What a board with no stream may not take: the routing that would need one.
constexpr S::Box kChannelStreamRouting[] = {S::ToDawDirect, S::ToDawDline, S::ToDawDmon, S::DlineFromDaw,
                                            S::AesTxDline, S::DmonFromDaw, S::AesTxDmon};
// MonDextFromAes is left out because it takes nothing from the DAW.
constexpr S::Box kMonitorStreamRouting[] = {S::Mon8T, S::MonAux, S::MonMix, S::MonAesToDaw, S::MonDextFromDaw};

}  // namespace

void ConverterRoutingState::EnableSection(bool monitor) {
    // The split rests on the enum order: boxes from Mon8T on are the monitor's. This also reopens
    // boxes a rule had closed, so the rules must follow it.
    for (int b = 0; b < kBoxes; ++b) m_Boxes[b].enabled = (b >= Mon8T) == monitor;
}

// A code that matches no box leaves its group unticked: dlineIn 3 ticks neither DLINE input. The
// converter masks hold one bit per receiver pair, so dlineSrc 5 ticks pairs 1 and 3.
void ConverterRoutingState::ShowBoard(const ConverterBoardRouting& r) {
    const auto daw = Routing::ToDawSources(r.toDaw);
    m_Boxes[ToDawDirect].checked = daw.directOut;
    m_Boxes[ToDawDline].checked = daw.dline;
    m_Boxes[ToDawDmon].checked = daw.dmon;
    m_Boxes[AesTxDirect].checked = r.aesTx == 2;
    m_Boxes[AesTxDline].checked = r.aesTx == 1;
    m_Boxes[AesTxDmon].checked = r.aesTx == 3;
    m_Boxes[DlineFromDaw].checked = r.dlineIn == 0;
    m_Boxes[DlineFromAes].checked = r.dlineIn == 1;
    m_Boxes[DmonFromDaw].checked = r.dmonIn == 1;
    m_Boxes[DmonFromAes].checked = r.dmonIn == 0;
    for (int i = 0; i < 4; ++i) {
        m_Boxes[SrcDline1 + i].checked = ((r.dlineSrc >> i) & 1) != 0;
        m_Boxes[SrcDmon1 + i].checked = ((r.dmonSrc >> i) & 1) != 0;
    }
}

void ConverterRoutingState::TakeBoard(ConverterBoardRouting& r) const {
    r.toDaw = Routing::ToDawCode({Checked(ToDawDirect), Checked(ToDawDline), Checked(ToDawDmon)});
    // With neither box ticked the input code is 3. Were both ticked, the first test would win: the
    // DAW for DLINE, the AES receiver for DMON.
    r.dlineIn = Checked(DlineFromDaw) ? 0 : Checked(DlineFromAes) ? 1 : 3;
    r.dmonIn = Checked(DmonFromAes) ? 0 : Checked(DmonFromDaw) ? 1 : 3;
    r.aesTx = Checked(AesTxDline) ? 1 : Checked(AesTxDirect) ? 2 : Checked(AesTxDmon) ? 3 : 0;
}

void ConverterRoutingState::ApplyChannelRules(bool detected, bool oneToDaw) {
    auto enable = [this](Box b, bool on) { m_Boxes[b].enabled = on; };
    auto check = [this](Box b, bool on) { m_Boxes[b].checked = on; };
    if (!detected) {
        for (Box b : kChannelRouting) {
            enable(b, false);
            check(b, b == DlineFromAes || b == DmonFromAes || b == AesTxDirect);
        }
        return;
    }
    const Box daw[] = {ToDawDirect, ToDawDline, ToDawDmon};
    const int on = static_cast<int>(std::count_if(std::begin(daw), std::end(daw), [this](Box b) { return Checked(b); }));
    const int limit = oneToDaw ? 1 : 2;
    // A ticked box stays open so that it can be unticked; with two ticked at limit 2, the third
    // closes until one is released.
    for (Box b : daw) enable(b, Checked(b) || on < limit);
    if (oneToDaw) {
        // Reopened first, or closures from an earlier call would outlast the tick that caused
        // them. With only DmonFromDaw ticked, the tests below leave DlineFromAes, DmonFromDaw,
        // AesTxDirect and AesTxDmon open.
        for (Box b : {DlineFromDaw, DlineFromAes, DmonFromDaw, DmonFromAes, AesTxDirect, AesTxDline, AesTxDmon})
            enable(b, true);
        if (Checked(AesTxDirect)) {
            check(AesTxDline, false);
            check(AesTxDmon, false);
            enable(AesTxDline, false);
            enable(AesTxDmon, false);
        }
        if (Checked(AesTxDline)) {
            enable(AesTxDirect, false);
            enable(AesTxDmon, false);
        }
        if (Checked(AesTxDmon)) {
            enable(AesTxDline, false);
            enable(AesTxDirect, false);
        }
        // At the high rates a DAW return feeds either the channels' input or the transmitters.
        if (Checked(DmonFromDaw)) {
            enable(DlineFromDaw, false);
            enable(AesTxDline, false);
            enable(DmonFromAes, false);
        }
        if (Checked(DmonFromAes)) enable(DmonFromDaw, false);
        if (Checked(DlineFromDaw)) {
            enable(DlineFromAes, false);
            enable(DmonFromDaw, false);
            enable(AesTxDmon, false);
        }
        if (Checked(DlineFromAes)) enable(DlineFromDaw, false);
        return;
    }
    enable(DlineFromDaw, !Checked(DlineFromAes));
    enable(DlineFromAes, !Checked(DlineFromDaw));
    enable(DmonFromDaw, !Checked(DmonFromAes));
    enable(DmonFromAes, !Checked(DmonFromDaw));
    // Has to come before the enable pass below, which keeps every ticked transmitter box open.
    if (Checked(AesTxDirect)) {
        check(AesTxDline, false);
        check(AesTxDmon, false);
    }
    const bool anyTx = Checked(AesTxDirect) || Checked(AesTxDline) || Checked(AesTxDmon);
    for (Box b : {AesTxDirect, AesTxDline, AesTxDmon}) enable(b, !anyTx || Checked(b));
}

// Reads ticks only, so it belongs after ApplyChannelRules, which ticks both AES inputs when no
// board is detected.
void ConverterRoutingState::ApplyConverterRules() {
    const bool dline = Checked(ToDawDline) || Checked(DlineFromAes);
    const bool dmon = Checked(ToDawDmon) || Checked(DmonFromAes);
    for (int i = 0; i < 4; ++i) {
        m_Boxes[SrcDline1 + i].enabled = dline;
        m_Boxes[SrcDmon1 + i].enabled = dmon;
    }
}

bool ConverterRoutingState::TakeToDawClick(Box box, bool nowOn, int freeChannels) {
    m_Boxes[box].checked = nowOn;
    // A source needs 8 channels: 7 free refuses the tick, while unticking passes at any count.
    if (!nowOn || freeChannels >= 8) return true;
    m_Boxes[box].checked = false;
    return false;
}

bool ConverterRoutingState::TakeInputClick(Box box, bool nowOn, int availableChannels) {
    m_Boxes[box].checked = nowOn;
    // Both uses share one return, so with DlineFromDaw ticked, ticking AesTxDline passes even with
    // 0 channels available.
    Box partner = box;
    switch (box) {
        case DlineFromDaw: partner = AesTxDline; break;
        case AesTxDline: partner = DlineFromDaw; break;
        case DmonFromDaw: partner = AesTxDmon; break;
        case AesTxDmon: partner = DmonFromDaw; break;
        default: return true;  // takes no channels from the DAW
    }
    // Only ticking a return that neither use had opens it.
    if (!nowOn || Checked(partner) || availableChannels >= 8) return true;
    m_Boxes[box].checked = false;
    return false;
}

void ConverterRoutingState::ShowMonitor(ConverterCardConfig& monitor, bool detected) {
    if (detected) {
        // Bits 9 to 15 of W0 follow the box order from Mon8T, so MonMix is bit 11 and MonDextInput
        // bit 15.
        for (int i = 0; i < 7; ++i) m_Boxes[Mon8T + i].checked = R::Bit(monitor.W0, 9 + i);
    } else {
        for (int i = 0; i < 6; ++i) m_Boxes[Mon8T + i].checked = i == 5;
        R::SetBit(monitor.W0, 14, true);
        for (int bit = 9; bit <= 13; ++bit) R::SetBit(monitor.W0, bit, false);
        m_Boxes[MonDextInput].checked = R::Bit(monitor.W0, 15);
    }
    // Stops short of MonDextInput, which does not depend on detection.
    for (int i = 0; i < 6; ++i) m_Boxes[Mon8T + i].enabled = detected;
}

void ConverterRoutingState::ApplyMonitorRoom(ConverterCardConfig& monitor, bool madi, int family, int used) {
    int free = 0;
    if (madi) {
        free = ConverterBoardModel::CapacityPerPort(family) - used;
    } else {
        const int streamCapacity = family == 2 ? 8 : 16;
        // Below 8 streams in use the monitor is given room for two; from 8 on it must fit in those
        // it already has. In family 2, one stream carrying 6 channels leaves 8 - 6 = 2 free, too
        // few for even MonMix, which needs 4.
        const int streams = UsedStreams() < 8 ? 2 : m_Streams[kMonitorSlot];
        free = std::min(streamCapacity * streams - ConverterBoardModel::MonitorChannels(monitor),
                        ConverterBoardModel::CapacityFireWire(family) - used);
    }
    const struct {
        Box box;
        int above;
    } needs[] = {{Mon8T, 7}, {MonAux, 7}, {MonMix, 3}, {MonAesToDaw, 5}};
    for (const auto& need : needs)
        if (!Checked(need.box)) m_Boxes[need.box].enabled = free > need.above;
    if (!Checked(MonDextFromDaw))
        m_Boxes[MonDextFromDaw].enabled = madi ? ConverterBoardModel::CapacityPerPort(family) > 5 : free > 5;
    // Must follow the room test above, which could otherwise reopen the losing box. If both are
    // ticked the DAW wins, since this unticks MonDextFromAes before the next test reads it. Only
    // the loser's bit is cleared; the winner's is not set here.
    if (Checked(MonDextFromDaw)) {
        R::SetBit(monitor.W0, 14, false);
        m_Boxes[MonDextFromAes] = {false, false};
    }
    if (Checked(MonDextFromAes)) {
        R::SetBit(monitor.W0, 13, false);
        m_Boxes[MonDextFromDaw] = {false, false};
    }
}

void ConverterRoutingState::CountStreams(int card, const ConverterCardConfig& record, int family) {
    if (card == ConverterCardConfig::kMonitorCard) {
        const int channels = ConverterBoardModel::MonitorChannels(record);
        const int perStream = family == 2 ? 8 : 16;
        // Ten channels make two streams in family 2 but one in the other families.
        m_Streams[kMonitorSlot] = channels == 0 ? 0 : channels <= perStream ? 1 : 2;
    } else if (card >= 0 && card < ConverterCardConfig::kMonitorCard) {
        for (int board = 0; board < 2; ++board) {
            const Routing r = Routing::Read(record, board == 1);
            // aesTx 2, the direct output, takes no DAW return and so no stream, unlike 1 and 3.
            const bool uses = r.toDaw != 0 || r.aesTx == 1 || r.aesTx == 3 || r.dlineIn == 0 || r.dmonIn == 1;
            m_Streams[static_cast<std::size_t>(2 * card + board)] = uses ? 1 : 0;
        }
    }
}

void ConverterRoutingState::HoldWithoutStream(int presentBoards, int slot, bool monitorShown) {
    // There are 8 streams in all. A board that already holds one is not restricted, as more
    // routing on it opens no new stream.
    if (presentBoards <= 8 || 8 - UsedStreams() > 0) return;
    if (slot < 0 || slot >= kSlots || m_Streams[static_cast<std::size_t>(slot)] != 0) return;
    if (monitorShown)
        for (Box b : kMonitorStreamRouting) m_Boxes[b].enabled = false;
    else
        for (Box b : kChannelStreamRouting) m_Boxes[b].enabled = false;
}

int ConverterRoutingState::UsedStreams() const { return std::accumulate(m_Streams.begin(), m_Streams.end(), 0); }

}  // namespace korvane
