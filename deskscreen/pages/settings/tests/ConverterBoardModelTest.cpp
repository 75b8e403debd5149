// Where the converter boards sit, without a window: placing the detected cards on their stored
// start channels, a slave reported later, the sync master, the chains the board mapping works
// out per MADI port, and the channels the routing takes.

#include <gtest/gtest.h>

#include <vector>

#include "deskscreen/pages/settings/ConverterBoardModel.h"

namespace {

using namespace korvane;
using M = ConverterBoardModel;

std::vector<int> BlockSlots(const M& model) {
    std::vector<int> slots;
    for (int b = 0; b < M::kBlocks; ++b) slots.push_back(model.BlockAt(b).occupied ? model.BlockAt(b).slot : -1);
    return slots;
}

TEST(ConverterBoardModelTest, DetectedCardsArePlacedOnlyOnBlockStartsAndSlavesOnlyWhereTheyFit) {
    M model;
    // Card 0 on 1 with its slave, card 1 on 57 with a slave that cannot follow, card 2 on 12
    // (no block starts there), card 3 absent but stored, and the monitor.
    model.Place(0b1'0001'1111, {1, 57, 12, 25});
    EXPECT_EQ(model.Present(), 6);
    EXPECT_EQ(BlockSlots(model), (std::vector<int>{0, 1, -1, -1, -1, -1, -1, 2, 8}));
    const int starts[] = {1, 9, 57, 0, 0, 0, 0, 0, 65};
    for (int s = 0; s < M::kSlots; ++s) EXPECT_EQ(model.SlotAt(s).startChannel, starts[s]) << s;
    EXPECT_TRUE(model.SlotAt(3).present) << "present, though placed nowhere";
    EXPECT_FALSE(model.SlotAt(6).present);

    // Slaves reported after the start: a placed master with room takes one; no room, no valid
    // start, a slave already present or no such card takes none.
    struct Case {
        int card, masterStart;
        bool placed;
    };
    const Case cases[] = {{3, 49, true}, {2, 12, false}, {2, 57, false}, {0, 1, false}, {4, 1, false}, {-1, 1, false}};
    for (const Case& c : cases) EXPECT_EQ(model.PlaceSlave(c.card, c.masterStart), c.placed) << c.card << "@" << c.masterStart;
    EXPECT_EQ(model.SlotAt(7).startChannel, 57);
    EXPECT_EQ(model.BlockAt(7).slot, 7) << "card 3's slave takes 57-64 over from card 1";
}

TEST(ConverterBoardModelTest, TheSyncMasterIsThePlacedCardWithTheLowestStart) {
    struct Case {
        std::uint32_t mask;
        std::array<int, 4> starts;
        int card, start;
    };
    const Case cases[] = {
        {0b1'0101'0101, {33, 9, 17, 25}, 1, 9},
        {0b1'0000'0100, {1, 41, 0, 0}, 1, 41},
        {0b1'0000'0000, {1, 9, 17, 25}, 4, 65},   // only the monitor
        {0b0'0000'0001, {12, 0, 0, 0}, -1, 0},    // a card placed nowhere
        {0b0'0101'0001, {1, 0, 1, 1}, 0, 1},      // the first on channel 1 wins
    };
    for (const Case& c : cases) {
        M model;
        model.Place(c.mask, c.starts);
        const M::SyncMaster master = model.ChooseSyncMaster();
        EXPECT_EQ(master.card, c.card) << std::hex << c.mask;
        EXPECT_EQ(master.start, c.start) << std::hex << c.mask;
    }
}

TEST(ConverterBoardModelTest, EachPortsChainRunsFromTheMonitorByRisingStartChannel) {
    M model;
    model.Place(0b1'0101'0101, {1, 9, 17, 25});
    ConverterSlotTable slots{};
    slots[0] = {1, 33};
    slots[1] = {1, 41};
    slots[2] = {1, 9};
    slots[4] = {1, 12};  // not on a block start: not chained
    slots[6] = {1, 1};
    slots[8] = {1, 65};
    const std::vector<M::ChainSend> sent = model.TakeMapping(slots, {1, 1, 1, 0, 1});
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].port, 0);
    EXPECT_EQ(sent[0].card, 3);
    EXPECT_EQ(sent[0].position, 0);
    const int port1[] = {4, 1, 0};  // the monitor first, then 9, then 33
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[1 + i].port, 1);
        EXPECT_EQ(sent[1 + i].card, port1[i]);
        EXPECT_EQ(sent[1 + i].position, i);
        EXPECT_EQ(model.BucketId(1, port1[i]), i);
        EXPECT_EQ(model.ChainPosition(1, port1[i]), i);
    }
    EXPECT_EQ(model.ChainPosition(1, 2), M::kNotChained);
    EXPECT_EQ(model.ChainedOnPort(1), 3);
    EXPECT_EQ(model.ChainedOnPort(2), 0);
    EXPECT_EQ(BlockSlots(model), std::vector<int>(9, -1)) << "no block until the starts are stored";

    // Placed on what is stored: a slot whose stored start is no block start stays off the blocks.
    model.PlaceMapped(
        [](int card, bool slave) { return card == 0 ? (slave ? 41 : 33) : card == 1 ? 9 : card == 3 ? 1 : 12; });
    EXPECT_EQ(BlockSlots(model), (std::vector<int>{6, 2, -1, -1, 0, 1, -1, -1, 8}));
    EXPECT_EQ(model.SlotAt(4).startChannel, 0);

    // A port out of range is port 0.
    M other;
    EXPECT_EQ(other.TakeMapping(slots, {7, -1, 0, 0, 0}).front().port, 0);
    EXPECT_EQ(other.MadiPort(0), 0);
    EXPECT_EQ(other.MadiPort(1), 0);
}

ConverterCardConfig Card(const ConverterBoardRouting& master, const ConverterBoardRouting& slave) {
    ConverterCardConfig record;
    master.Write(record, false);
    slave.Write(record, true);
    return record;
}

// Card 0 with its slave on 1-16, card 1 on 17-24 and the monitor: over FireWire every source to
// the DAW and every return from it counts; over MADI only the detected cards' sources on the
// port asked about.
TEST(ConverterBoardModelTest, TheRoutingTakesItsChannelsFromWhatTheSystemCarries) {
    using Routing = ConverterBoardRouting;
    using Cfg = ConverterCardConfig;
    const int directAndDline = Routing::ToDawCode({true, true, false}), dmonOnly = Routing::ToDawCode({false, false, true});
    // {toDaw, aesTx, dlineIn, dmonIn}: dlineIn 0 and dmonIn 1 are returns from the DAW; AES
    // transmitters fed from DLINE (1) or DMON (3) not taken from the channels also come from it.
    std::array<Cfg, 5> records{};
    records[0] = Card({directAndDline, 0, 0, 0}, {0, 1, 1, 0});  // 16 + 8 return; 8 to AES
    records[1] = Card({dmonOnly, 3, 3, 1}, {0, 0, 3, 3});         // 8 + 8 return (AES from it: counted once)
    Cfg::SetBit(records[4].W0, 9, true);                           // 8T: 8
    Cfg::SetBit(records[4].W0, 11, true);                          // MIX/2T: 4
    M model;
    model.Place(0b1'0000'0111, {1, 17, 0, 0});
    model.SetMadiPort(1, 1);
    std::vector<int> asked;
    const auto recordOf = [&](int card) -> const Cfg& {
        asked.push_back(card);
        return records[static_cast<std::size_t>(card)];
    };
    const std::array<std::uint8_t, 5> all{1, 1, 1, 1, 1}, notCard0{0, 1, 1, 1, 1};

    EXPECT_EQ(model.UsedChannels(false, 0, all, recordOf), 24 + 8 + 16 + 12);
    EXPECT_EQ(asked, (std::vector<int>{0, 0, 1, 4})) << "each board's record, then the monitor's";
    EXPECT_EQ(model.UsedChannels(true, 0, all, recordOf), 16 + 12);
    EXPECT_EQ(model.UsedChannels(true, 1, all, recordOf), 8);
    EXPECT_EQ(model.UsedChannels(true, 0, notCard0, recordOf), 12);
    EXPECT_EQ(model.UsedChannels(true, 0, {1, 1, 0, 0, 0}, recordOf), 16) << "an undetected monitor takes none";

    // The monitor's D-EXT return alone takes six over FireWire, none over MADI.
    records[4] = {};
    Cfg::SetBit(records[4].W0, 13, true);
    EXPECT_EQ(M::MonitorChannels(records[4]), 0);
    EXPECT_EQ(model.UsedChannels(false, 0, all, recordOf), 24 + 8 + 16 + 6);
    EXPECT_EQ(model.UsedChannels(true, 0, all, recordOf), 16);

    const int perPort[] = {64, 32, 16}, fireWire[] = {176, 88, 44};
    for (int family = 0; family < 3; ++family) {
        EXPECT_EQ(M::CapacityPerPort(family), perPort[family]);
        EXPECT_EQ(M::CapacityFireWire(family), fireWire[family]);
    }
}

}  // namespace
