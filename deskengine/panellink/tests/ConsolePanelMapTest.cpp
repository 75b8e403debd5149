/*
 * Feeds hand-made identity replies to the console panel map and checks what it answers afterwards.
 * An accepted reply shows up in the routing grid by ID and type, in the list of found panels and
 * in the poll list of its link. Channel count and strip lookup follow from the panels found, card
 * groups also from start channels stored in the registry. The last test covers the separate update
 * list, whose room depends on its kind.
 */
#include "deskengine/panellink/ConsolePanelMap.h"

#include <gtest/gtest.h>

#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/panellink/PanelUpdateList.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

namespace {

// An identity reply of a panel: [8][0x66][ID][type][mode][present][master bitmap][slave bits].
std::array<std::uint8_t, 8> Reply(std::uint8_t id, std::uint8_t type, std::uint8_t mode = 0,
                                  std::uint8_t masterBitmap = 0, std::uint8_t slaveBits = 0) {
    return {8, 0x66, id, type, mode, 0x01, masterBitmap, slaveBits};
}

class PanelMapTest : public ::testing::Test {
protected:
    testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
    CConsolePanelMap map;
};

}  // namespace

TEST_F(PanelMapTest, AFreshMapRoutesNothing) {
    map.Reset();
    // Both loops run one step past each end of the grid, whose IDs are 0 to 11 and types 0 to 14;
    // an index outside it must give -1 too.
    for (int id = -1; id <= 12; ++id) {
        for (int type = -1; type <= 15; ++type) EXPECT_EQ(map.GetPanelLink(id, type), -1) << id << "," << type;
    }
    EXPECT_EQ(map.GetFoundPanelCount(), 0);
    EXPECT_EQ(map.GetChannelCount(), 0);
    EXPECT_FALSE(map.FindPanelOfType(0));
    for (int link = 0; link < CConsolePanelMap::kLinks; ++link) {
        const PollList& list = map.GetPollList(link);
        EXPECT_FALSE(list.m_bEnabled);
        EXPECT_EQ(list.m_nMasterIndex, -1);
        EXPECT_EQ(list.SlavePanelId(2), PollList::kNoSlave);
    }
}

TEST_F(PanelMapTest, FoundPanelsAreRoutedListedAndPolledOnTheirLink) {
    map.Reset();
    EXPECT_TRUE(map.AddFoundPanel(4, Reply(0, 1, 1, 0, 0x02)));
    EXPECT_TRUE(map.AddFoundPanel(4, Reply(0, 3, 2)));
    EXPECT_TRUE(map.AddFoundPanel(2, Reply(9, 7, 0, 0x40)));
    EXPECT_EQ(map.GetPanelLink(0, 1), 4);
    EXPECT_EQ(map.GetPanelLink(0, 3), 4);
    EXPECT_EQ(map.GetPanelLink(9, 7), 2);
    EXPECT_TRUE(map.IsPanelPresent(9, 7));
    EXPECT_FALSE(map.IsPanelPresent(9, 6));

    const PollList& list = map.GetPollList(4);
    EXPECT_TRUE(list.m_bEnabled);
    EXPECT_EQ(list.m_nCount, 2);
    EXPECT_EQ(list.m_nMasterIndex, 0);
    EXPECT_EQ(list.SlavePanelId(2), 0);
    EXPECT_EQ(list.Entry(1), (PanelAddress{0, 3}));
    EXPECT_EQ(list.LookupPanelRoute({0, 1})->slaveBits, 0x02);
    EXPECT_EQ(map.GetPollList(2).LookupPanelRoute({9, 7})->masterBitmap, 0x40);
    EXPECT_FALSE(map.GetPollList(2).LookupPanelRoute({0, 1}));

    ASSERT_EQ(map.GetFoundPanelCount(), 3);
    // Found panels are numbered in the order they were added, across links, so index 2 is the
    // reply that came from link 2.
    const PanelEntry monitor = map.GetFoundPanel(2);
    EXPECT_EQ(monitor.link, 2);
    EXPECT_EQ(monitor.reply, Reply(9, 7, 0, 0x40));
    EXPECT_EQ(map.FindPanelOfType(3), 1);
    EXPECT_THROW(map.GetFoundPanel(3), std::invalid_argument);
    EXPECT_THROW(map.GetFoundPanel(-1), std::invalid_argument);
}

TEST_F(PanelMapTest, RepliesOutsideTheGridOrFromNoLinkChangeNothing) {
    map.Reset();
    // ID 12 and type 15 are the first values past the grid. Link 15 is refused too, while link 14
    // is accepted in the card tests below.
    EXPECT_FALSE(map.AddFoundPanel(0, Reply(12, 0)));
    EXPECT_FALSE(map.AddFoundPanel(0, Reply(0, 15)));
    EXPECT_FALSE(map.AddFoundPanel(0, Reply(255, 255)));
    EXPECT_FALSE(map.AddFoundPanel(15, Reply(0, 0)));
    EXPECT_FALSE(map.AddFoundPanel(-1, Reply(0, 0)));
    EXPECT_EQ(map.GetFoundPanelCount(), 0);
    EXPECT_FALSE(map.GetPollList(0).m_bEnabled);
}

TEST_F(PanelMapTest, APollListHoldsAt24PanelsAndTheRestAreStillRouted) {
    map.Reset();
    for (int i = 0; i < 25; ++i) {
        // Makes 25 different addresses: i from 0 to 11 is type 0, 12 to 23 is type 1, and i = 24
        // is (0, 2).
        EXPECT_TRUE(map.AddFoundPanel(4, Reply(static_cast<std::uint8_t>(i % 12), static_cast<std::uint8_t>(i / 12))));
    }
    EXPECT_EQ(map.GetPollList(4).m_nCount, PollList::kMaxEntries);
    EXPECT_EQ(map.GetFoundPanelCount(), 25);
    EXPECT_EQ(map.GetPanelLink(0, 2), 4);  // the 25th
    EXPECT_FALSE(map.GetPollList(4).LookupPanelRoute({0, 2}));
}

TEST_F(PanelMapTest, TheChannelCountFollowsThePanelsThatServeStrips) {
    struct Case {
        std::uint8_t id;
        std::uint8_t type;
        int count;
    };
    // A panel that serves strips has eight of them, so the count is (ID + 1) * 8: ID 7 gives 64,
    // ID 2 gives 24. Types 6, 7 and 14 give 0, and so does type 4 with ID 8, whose strips would be
    // the Rev channels 64 to 71.
    const Case cases[] = {
        {7, 0, 64}, {0, 1, 8}, {3, 4, 32}, {1, 11, 16}, {2, 13, 24}, {5, 6, 0}, {9, 7, 0}, {8, 4, 0}, {5, 14, 0},
    };
    for (const Case& c : cases) {
        map.Reset();
        map.AddFoundPanel(0, Reply(c.id, c.type));
        EXPECT_EQ(map.GetChannelCount(), c.count) << int(c.id) << "," << int(c.type);
    }
    // The highest ID decides, not the latest reply or a sum: ID 3 gives 32, and ID 1, worth 16,
    // does not lower it.
    map.Reset();
    map.AddFoundPanel(0, Reply(3, 0));
    map.AddFoundPanel(0, Reply(1, 0));
    EXPECT_EQ(map.GetChannelCount(), 32);
}

TEST_F(PanelMapTest, ChannelPanelsAreFoundByStrip) {
    map.Reset();
    map.AddFoundPanel(0, Reply(11, 2));
    map.AddFoundPanel(0, Reply(0, 2));
    EXPECT_TRUE(map.IsChannelPanelPresent(95, 2));
    EXPECT_TRUE(map.IsChannelPanelPresent(7, 2));
    EXPECT_FALSE(map.IsChannelPanelPresent(8, 2));
    EXPECT_FALSE(map.IsChannelPanelPresent(96, 2));
    // Strip / 8 is the panel ID, but integer division turns -1 / 8 into 0, a panel that is present
    // here, so negative strips need their own refusal.
    EXPECT_FALSE(map.IsChannelPanelPresent(-1, 2));
    EXPECT_TRUE(IsRevChannel(64));
    EXPECT_TRUE(IsRevChannel(71));
    EXPECT_FALSE(IsRevChannel(63));
    EXPECT_FALSE(IsRevChannel(72));
}

TEST_F(PanelMapTest, CardGroupsComeFromTheStoredStartChannels) {
    machine.WriteDword(SuiteRegistryKey, "Start Channel for CardId 01", 17);
    machine.WriteDword(SuiteRegistryKey, "Start Channel for Slave CardId 01", 0x121);  // only the low byte counts
    machine.WriteDword(SuiteRegistryKey, "Start Channel for Slave CardId 02", 49);     // its card has no master
    map.Reset();
    EXPECT_EQ(map.GetMasterCardStart(1), 17);
    EXPECT_EQ(map.GetSlaveCardStart(1), 0x21);
    // Groups are eight channels wide and channels count from 1: 17 = 2 * 8 + 1 is group 2, and
    // 0x21 = 33 = 4 * 8 + 1 is group 4. The 49 would be group 6, which stays unfitted.
    const bool fitted[] = {false, false, true, false, true, false, false, false, false};
    for (int group = 0; group <= 8; ++group) EXPECT_EQ(map.IsCardGroupFitted(group), fitted[group]) << group;
    EXPECT_FALSE(map.IsCardGroupFitted(9));
    EXPECT_FALSE(map.IsCardGroupFitted(-1));
    // Group 8 comes from no start channel written here; it becomes fitted once this converter is
    // found on link 14.
    map.AddFoundPanel(14, Reply(4, 11));
    EXPECT_TRUE(map.IsCardGroupFitted(8));
}

TEST_F(PanelMapTest, CardStartChannelsAreClearedOnlyWithoutAConverterOnACard) {
    machine.WriteDword(SuiteRegistryKey, "Start Channel for CardId 00", 1);
    map.Reset();
    map.AddFoundPanel(14, Reply(2, 11));
    map.ClearCardStartChannels();
    EXPECT_EQ(map.GetMasterCardStart(0), 1);

    // Reset forgets the converter with ID 2, which would otherwise still prevent the clearing.
    map.Reset();
    map.AddFoundPanel(14, Reply(4, 11));  // the monitor's converter is on no card
    map.ClearCardStartChannels();
    EXPECT_EQ(map.GetMasterCardStart(0), 0);
    // 99 is both the starting value and the one handed to the reads, so a 0 must come from the
    // store. Slave card 03 was not written by this test: clearing stores a 0 there as well.
    std::uint32_t stored = 99;
    machine.ReadDword(SuiteRegistryKey, "Start Channel for CardId 00", stored, 99);
    EXPECT_EQ(stored, 0u);
    machine.ReadDword(SuiteRegistryKey, "Start Channel for Slave CardId 03", stored, 99);
    EXPECT_EQ(stored, 0u);
}

TEST_F(PanelMapTest, NextGoesRoundTheDynamicsPanels) {
    map.Reset();
    PollList& list = map.GetPollList(4);
    EXPECT_EQ(list.Next(), kNoPanel);
    map.AddFoundPanel(4, Reply(0, 1));
    EXPECT_EQ(list.Next(), (PanelAddress{0, 1}));  // no Dynamics panel: the entry looked at last
    map.AddFoundPanel(4, Reply(0, 3));
    map.AddFoundPanel(4, Reply(0, 2));
    map.AddFoundPanel(4, Reply(1, 3));
    std::vector<PanelAddress> round;
    // Four calls make two rounds: (0, 1) and (0, 2) are passed over because they are not type 3,
    // and the search wraps at the end of the list.
    for (int i = 0; i < 4; ++i) round.push_back(list.Next());
    EXPECT_EQ(round, (std::vector<PanelAddress>{{0, 3}, {1, 3}, {0, 3}, {1, 3}}));
}

TEST(PanelUpdateListTest, EachKindTakesWhatItsMessageHolds) {
    struct Case {
        const char* name;
        CPanelUpdateList list;
        int fits;
    };
    Case cases[] = {
        {"dynamics", CPanelUpdateList::InitDyn(), 5}, {"four-band EQ", CPanelUpdateList::InitEq4(), 4},
        {"EQ", CPanelUpdateList::InitEq(), 8},        {"routing", CPanelUpdateList::InitRouting(), 8},
        {"word", CPanelUpdateList::InitWord(), 8},
    };
    std::uint8_t entry[12];
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.fits; ++i) {
            for (std::uint8_t& byte : entry) byte = static_cast<std::uint8_t>(i + 1);
            EXPECT_TRUE(c.list.Add(7 - i, entry));
        }
        EXPECT_FALSE(c.list.Add(0, entry));
        EXPECT_EQ(c.list.GetCount(), c.fits);
        // Bit n stands for position n: five entries fill positions 7 to 3, and 0xFF << 3 cut to a
        // byte is 0xF8.
        EXPECT_EQ(c.list.GetBits(), static_cast<std::uint8_t>(0xFF << (8 - c.fits)));
        const int size = c.list.GetEntrySize();
        // Entries lie back to back in the order they were added, not by position, so the last one
        // starts at size * (fits - 1) and holds the value fits.
        EXPECT_EQ(c.list.GetEntries()[size * (c.fits - 1)], c.fits);
    }
    CPanelUpdateList list = CPanelUpdateList::InitWord();
    EXPECT_FALSE(list.AddWord(8, entry));
    EXPECT_FALSE(list.AddWord(-1, entry));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetBits(), 0);
}
