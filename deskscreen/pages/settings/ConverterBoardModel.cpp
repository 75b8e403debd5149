/*
 * Keeps three views of the converter boards: slots with their start channels, the blocks of eight
 * channels they fill, and the chain on each port. Place builds slots and blocks from a detection
 * mask, and PlaceSlave adds one slave afterwards. The mapping route takes two calls in order:
 * TakeMapping replaces the slots, works out the chains and empties the blocks, then PlaceMapped
 * fills the blocks from stored starts. ChooseSyncMaster and UsedChannels change nothing and answer
 * for whatever was placed last.
 */
#include "deskscreen/pages/settings/ConverterBoardModel.h"

#include <algorithm>

namespace korvane {

// Position 0 is the head of a chain, so a table left at zero would make ChainedOnPort count every
// card.
ConverterBoardModel::ConverterBoardModel() {
    for (auto& port : m_ChainPos) port.fill(kNotChained);
}

void ConverterBoardModel::Place(std::uint32_t detectedMask, const std::array<int, kChannelCards>& masterStarts) {
    m_Slots.fill({});
    m_Blocks.fill({});
    m_nPresent = 0;
    for (int s = 0; s < kSlots; ++s)
        if (detectedMask & (1u << s)) {
            m_Slots[s].present = 1;
            ++m_nPresent;
        }
    for (int c = 0; c < kChannelCards; ++c) {
        // A slave whose master is absent stays present but keeps start channel 0, the mark for not
        // placed.
        if (!m_Slots[2 * c].present) continue;
        const int start = masterStarts[static_cast<std::size_t>(c)];
        if (!ValidStart(start)) continue;  // not placed (or placed nowhere a block starts)
        m_Slots[2 * c].startChannel = start;
        // Valid starts divide to 0-7: card 1 on start 17 fills block 2 and its slave, on 25, block
        // 3. If two masters share a start, the later card takes the block while both slots keep
        // the start.
        m_Blocks[start / 8] = {1, 2 * c};
        if (m_Slots[2 * c + 1].present && start + 8 <= 57) {
            m_Slots[2 * c + 1].startChannel = start + 8;
            m_Blocks[(start + 8) / 8] = {1, 2 * c + 1};
        }
    }
    if (m_Slots[kMonitorSlot].present) {
        m_Slots[kMonitorSlot].startChannel = kMonitorStartChannel;
        m_Blocks[8] = {1, kMonitorSlot};
    }
}

// A slave already present is refused, so a repeated report changes nothing and returns false.
bool ConverterBoardModel::PlaceSlave(int card, int masterStart) {
    if (card < 0 || card >= kChannelCards || m_Slots[2 * card + 1].present) return false;
    // A master not placed on a channel block gives its slave no block either.
    if (!ValidStart(masterStart) || masterStart + 8 > 57) return false;
    m_Slots[2 * card + 1] = {1, masterStart + 8};
    m_Blocks[(masterStart + 8) / 8] = {1, 2 * card + 1};
    return true;
}

// The monitor competes too, but its start lies above the channel blocks, so it wins only when no
// channel master is placed. On equal starts the lower card number stays.
ConverterBoardModel::SyncMaster ConverterBoardModel::ChooseSyncMaster() const {
    SyncMaster best;
    for (int c = 0; c < kCards; ++c) {
        const ConverterSlot& slot = m_Slots[MasterSlot(c)];
        if (!slot.present || slot.startChannel == 0) continue;
        if (best.card < 0 || slot.startChannel < best.start) best = {c, slot.startChannel};
        if (slot.startChannel == 1) break;
    }
    return best;
}

std::vector<ConverterBoardModel::ChainSend> ConverterBoardModel::TakeMapping(const ConverterSlotTable& slots,
                                                                             const std::array<int, kCards>& ports) {
    m_Slots = slots;
    for (int b = 0; b < kCards; ++b) SetMadiPort(b, ports[b]);
    for (auto& port : m_BucketId) port.fill(0);
    for (auto& port : m_ChainPos) port.fill(kNotChained);
    std::vector<ChainSend> sent;
    for (int r = 0; r < kPorts; ++r) {
        std::vector<std::pair<int, int>> chain;  // (start, bucket)
        for (int b = 0; b < kCards; ++b) {
            const ConverterSlot& master = m_Slots[MasterSlot(b)];
            if (m_Ports[b] != r || !master.present) continue;
            const int start = b == kMonitorCard ? kMonitorStartChannel : master.startChannel;
            if (b != kMonitorCard && !ValidStart(start)) continue;
            chain.emplace_back(start, b);
        }
        std::stable_sort(chain.begin(), chain.end(), [](const auto& a, const auto& b) {
            // The monitor's high start would sort it last, so it is moved to the front explicitly.
            // With card 0 on 17, card 1 on 1 and the monitor on one port, the order is 4, 1, 0.
            if ((a.second == kMonitorCard) != (b.second == kMonitorCard)) return a.second == kMonitorCard;
            return a.first < b.first;
        });
        for (std::size_t l = 0; l < chain.size(); ++l) {
            const int m = chain[l].second;
            m_BucketId[r][m] = static_cast<int>(l);
            m_ChainPos[r][m] = static_cast<int>(l);
            sent.push_back({r, m, static_cast<int>(l)});
        }
    }
    m_Blocks.fill({});
    return sent;
}

void ConverterBoardModel::PlaceMapped(const StartOf& startOf) {
    m_Blocks.fill({});
    for (int s = 0; s < kSlots; ++s) {
        if (!m_Slots[s].present) continue;
        const int start = s < kMonitorSlot ? startOf(s / 2, s % 2 != 0) : kMonitorStartChannel;
        // An invalid stored start becomes 0, which also keeps the block index below within the
        // table.
        m_Slots[s].startChannel = s < kMonitorSlot && !ValidStart(start) ? 0 : start;
        if (m_Slots[s].startChannel != 0) m_Blocks[m_Slots[s].startChannel / 8] = {1, s};
    }
}

// With bits 9-12 all set the sum is 8 + 8 + 4 + 6 = 26.
int ConverterBoardModel::MonitorChannels(const ConverterCardConfig& m) {
    using R = ConverterCardConfig;
    return 8 * R::Bit(m.W0, 9) + 8 * R::Bit(m.W0, 10) + 4 * R::Bit(m.W0, 11) + 6 * R::Bit(m.W0, 12);
}

int ConverterBoardModel::UsedChannels(bool madi, int port, const std::array<std::uint8_t, kCards>& detected,
                                      const RecordOf& recordOf) const {
    using Routing = ConverterBoardRouting;
    int used = 0;
    for (int s = 0; s < kMonitorSlot; ++s) {
        if (!m_Slots[s].present) continue;
        const int card = SlotCard(s);
        if (madi && (!detected[card] || m_Ports[card] != port)) continue;
        const Routing r = Routing::Read(recordOf(card), s % 2 != 0);
        used += 8 * Routing::ToDawSources(r.toDaw).Count();
        if (!madi) {
            if (r.dlineIn == 0) used += 8;
            if (r.dmonIn == 1) used += 8;
            // The transmitter adds its eight only when the matching input has not already counted
            // them. With toDaw 1, dlineIn 0, dmonIn 1 and aesTx 1 a board uses 16 + 8 + 8 = 32.
            if (r.aesTx == 1 && r.dlineIn != 0) used += 8;
            if (r.aesTx == 3 && r.dmonIn != 1) used += 8;
        }
    }
    if (m_Slots[kMonitorSlot].present && (!madi || m_Ports[kMonitorCard] == port)) {
        const ConverterCardConfig& m = recordOf(kMonitorCard);
        const int sum = MonitorChannels(m);
        if (madi) {
            if (detected[kMonitorCard]) used += sum;
        } else {
            used += std::max(sum, ConverterCardConfig::Bit(m.W0, 13) ? 6 : 0);
        }
    }
    return used;
}

// Both indexes go unchecked into the tables, so the caller must keep port in 0-3 and card in 0-4.
void ConverterBoardModel::SetChain(int port, int card, int bucketId, int position) {
    m_BucketId[port][card] = bucketId;
    m_ChainPos[port][card] = position;
}

int ConverterBoardModel::ChainedOnPort(int port) const {
    return static_cast<int>(
        std::count_if(m_ChainPos[port].begin(), m_ChainPos[port].end(), [](int p) { return p != kNotChained; }));
}

}  // namespace korvane
