#pragma once
// Where the converter system's boards sit: which slots are present and on which start channel,
// which channel block (1-8 ... 57-64, then the monitor) each fills, the MADI port of each card
// (bucket 0-4, 4 the monitor) and the chain of buckets on each port. Its rules: a master card is
// placed only on a block start (1, 9, ... 57), its slave on the next block when that is not past
// 57; the sync master is the placed card with the lowest start channel; on each port the chain
// runs from the monitor, then by rising start channel. And what the routing of the placed boards
// takes of the channels the system carries.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "deskscreen/pages/settings/ConverterCardConfig.h"
#include "deskscreen/pages/settings/ConverterSlot.h"

namespace korvane {

class ConverterBoardModel {
public:
    static constexpr int kCards = 5, kChannelCards = 4, kSlots = kConverterSlots, kBlocks = 9, kPorts = 4,
                         kMonitorCard = 4, kNotChained = 255;
    struct Block {
        std::uint8_t occupied = 0;
        int slot = 0;
    };
    struct ChainSend {
        int port = 0, card = 0, position = 0;
    };
    struct SyncMaster {
        int card = -1;  // -1: none possible
        int start = 0;
    };
    // A card's routing record (read when first needed).
    using RecordOf = std::function<const ConverterCardConfig&(int card)>;
    // The start channel a channel card (0-3) or its slave has stored (0 when none).
    using StartOf = std::function<int(int card, bool slave)>;

    ConverterBoardModel();

    static bool ValidStart(int start) { return start >= 1 && start <= 57 && (start - 1) % 8 == 0; }
    static int MasterSlot(int card) { return card == kMonitorCard ? kMonitorSlot : 2 * card; }
    static int SlotCard(int slot) { return slot / 2; }

    // The slots of detectedMask, each master on its stored start and its slave after it; the
    // monitor on 65.
    void Place(std::uint32_t detectedMask, const std::array<int, kChannelCards>& masterStarts);
    // A slave that a channel card reports after the start: placed after its master's stored
    // start when that is a block start and leaves room. True when it was placed.
    bool PlaceSlave(int card, int masterStart);
    SyncMaster ChooseSyncMaster() const;
    // The board mapping's slots and ports taken over (a port out of range is port 0) and the
    // chains worked out; the chained buckets in the order their positions are sent, port by port.
    std::vector<ChainSend> TakeMapping(const ConverterSlotTable& slots, const std::array<int, kCards>& ports);
    // After the mapping's start channels are stored: every present slot on what is stored.
    void PlaceMapped(const StartOf& startOf);

    // The channels the system carries per rate family (0-2): per MADI port, and over FireWire.
    static int CapacityPerPort(int family) { return family == 0 ? 64 : family == 1 ? 32 : 16; }
    static int CapacityFireWire(int family) { return family == 0 ? 176 : family == 1 ? 88 : 44; }
    // The monitor's channels to the DAW: 8T, AUX, MIX/2T and the AES D-EXT 5.1.
    static int MonitorChannels(const ConverterCardConfig& monitor);
    // The channels the present boards' routing uses. Over FireWire: each board's sources to the
    // DAW and its returns from it, and the monitor's sources (six at least with its D-EXT return).
    // Over MADI: only the sources to the DAW of the detected cards on port.
    int UsedChannels(bool madi, int port, const std::array<std::uint8_t, kCards>& detected,
                     const RecordOf& recordOf) const;

    void SetMadiPort(int card, int port) { m_Ports[card] = port >= 0 && port < kPorts ? port : 0; }
    void SetChain(int port, int card, int bucketId, int position);

    const ConverterSlot& SlotAt(int slot) const { return m_Slots[slot]; }
    const ConverterSlotTable& Slots() const { return m_Slots; }
    const Block& BlockAt(int block) const { return m_Blocks[block]; }
    int Present() const { return m_nPresent; }
    int MadiPort(int card) const { return m_Ports[card]; }
    int BucketId(int port, int card) const { return m_BucketId[port][card]; }
    int ChainPosition(int port, int card) const { return m_ChainPos[port][card]; }
    int ChainedOnPort(int port) const;

private:
    ConverterSlotTable m_Slots{};
    std::array<Block, kBlocks> m_Blocks{};
    int m_nPresent = 0;
    std::array<int, kCards> m_Ports{};
    std::array<std::array<int, kCards>, kPorts> m_BucketId{}, m_ChainPos{};
};

}  // namespace korvane
