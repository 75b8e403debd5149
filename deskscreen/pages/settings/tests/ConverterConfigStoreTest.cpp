// Where the converter configurator's values live: each is written under the name, key and hive
// DeskEngine and the configurator's next start read it from, absent values read as their
// defaults, and what the start-up fills in leaves a stored value alone.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "deskscreen/pages/settings/ConverterCardConfig.h"
#include "deskscreen/pages/settings/ConverterConfigStore.h"
#include "deskscreen/pages/settings/ConverterSettingsNames.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace {

using namespace korvane;
namespace n = converter;

// Each test acts through the store and checks through the two registry objects beside it, so a
// value kept under a wrong name, key or hive shows even when the store reads it back correctly.
// The suite is declared first, so it is set up before the registry objects and the store and
// outlives them.
class ConverterConfigStoreTest : public ::testing::Test {
protected:
    // A failed read is reported with the value's name but does not end the test, so the caller's
    // comparison still runs.
    std::string MachineText(std::string_view name) const {
        std::string text;
        EXPECT_TRUE(machine.ReadString(SuiteRegistryKey, name, text, "")) << name;
        return text;
    }
    // Takes the base class of both hives, so one table of cases can name either. The result of the
    // read is checked as well, because a 0 alone could be the default passed in.
    int Number(const CGenericRegistryObject& hive, std::string_view key, std::string_view name) const {
        std::uint32_t value = 0;
        EXPECT_TRUE(hive.ReadDword(key, name, value, 0)) << key << " / " << name;
        return static_cast<int>(value);
    }

    testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
    CCurrentUserRegistryObject user;
    ConverterConfigStore store;
};

TEST_F(ConverterConfigStoreTest, AbsentValuesReadAsTheirDefaults) {
    EXPECT_EQ(store.CardText(0, 0, 0), ConverterCardConfig::DefaultText(0));
    // The arguments are system, card and family. The default depends on the card alone: system 1,
    // family 2 of card 4 gives the same text as any other pair would.
    EXPECT_EQ(store.CardText(1, 4, 2), ConverterCardConfig::DefaultText(4));
    EXPECT_EQ(store.StartChannel(2), std::nullopt);
    EXPECT_EQ(store.SlaveStartChannel(2), std::nullopt);
    EXPECT_EQ(store.MadiPort(3), 0);
    EXPECT_EQ(store.BucketId(1, 2), 0);
    // 255 stands for no place in a chain, because 0 is a real position, the first one.
    EXPECT_EQ(store.ChainPosition(1, 2), 255);
    EXPECT_EQ(store.ConverterSystem(), 0);
    EXPECT_EQ(store.BucketsDetected(), 0u);
    EXPECT_EQ(store.ChannelStrips(), 64);
    EXPECT_EQ(store.SampleRateHz(), 44100u);
    EXPECT_EQ(store.ExternalSyncSource(), 0);
    EXPECT_FALSE(store.ProductionTesting());
    EXPECT_FALSE(store.SlaveSync());
    // The one switch here that is on when absent, so a test has to store 0 to see it change.
    EXPECT_TRUE(store.MonitorPhaseInvert());
    EXPECT_FALSE(store.InfoShow());
}

// Each write lands under the name the other readers use, in its hive and key, and the store
// reads it back.
TEST_F(ConverterConfigStoreTest, EachValueIsWrittenWhereItsReadersLookForIt) {
    const std::string suiteKey(SuiteRegistryKey);
    // The read-back is an int for every row: an absent start channel becomes -1, which no row
    // stores, and a switch becomes 1 or 0.
    struct Case {
        const char* what;
        std::function<void()> write;
        const CGenericRegistryObject* hive;
        std::string key, name;
        int stored;
        std::function<int()> readBack;
    };
    // The names are spelled out rather than built by the helpers, so a change in a helper shows.
    // The space after "ID" belongs to the name. Arguments differ within a row so that swapped ones
    // are caught: WriteChain(1, 2, 3, 4) must leave 3 as the bucket ID under the suite key and 4
    // as the position under the chain key, hence its two rows.
    const Case cases[] = {
        {"start", [&] { store.WriteStartChannel(1, 17); }, &machine, suiteKey, "Start Channel for CardId 01", 17,
         [&] { return store.StartChannel(1).value_or(-1); }},
        {"slave start", [&] { store.WriteSlaveStartChannel(3, 33); }, &machine, suiteKey,
         "Start Channel for Slave CardId 03", 33, [&] { return store.SlaveStartChannel(3).value_or(-1); }},
        {"port", [&] { store.WriteMadiPort(4, 2); }, &machine, suiteKey, "MADI Port To Bucket 4 Assign", 2,
         [&] { return store.MadiPort(4); }},
        {"bucket id", [&] { store.WriteChain(1, 2, 3, 4); }, &machine, suiteKey, "MADI Port 1 Bucket 2 ID ", 3,
         [&] { return store.BucketId(1, 2); }},
        {"chain", [&] { store.WriteChain(1, 2, 3, 4); }, &machine, n::kMadiChainKey, "MADI Chain Port 1 Bucket 2 ID ",
         4, [&] { return store.ChainPosition(1, 2); }},
        {"slot channel", [&] { store.WriteSlotChannel(5, 6, 1, 7); }, &machine, n::kMadiChannelKey,
         "MADI_Bucket_5_Combo_6_Mid_MADICh", 7, [&] { return store.LoadSlotChannel(5, 6, 1); }},
        {"monitor channel", [&] { store.WriteMonitorChannel(17, 2, 40); }, &machine, n::kMadiChannelKey,
         "MADI_Bucket_Mon_Combo_17_Hi_MADICh", 40, [&] { return store.LoadMonitorChannel(17, 2); }},
        {"system", [&] { store.WriteConverterSystem(1); }, &machine, suiteKey, "MADI Selected", 1,
         [&] { return store.ConverterSystem(); }},
        {"rate", [&] { store.WriteSampleRateHz(96000); }, &machine, suiteKey, "FirewireSampleRate", 96000,
         [&] { return static_cast<int>(store.SampleRateHz()); }},
        {"clock", [&] { store.WriteExternalSyncSource(3); }, &machine, suiteKey, "ExternalSyncSource", 3,
         [&] { return store.ExternalSyncSource(); }},
        {"slave sync", [&] { store.WriteSlaveSync(true); }, &machine, suiteKey, "ProdTest_SlaveSync", 1,
         [&] { return store.SlaveSync() ? 1 : 0; }},
        {"status shown", [&] { store.WriteInfoShow(true); }, &user, suiteKey, "FireWireInfoShow", 1,
         [&] { return store.InfoShow() ? 1 : 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        // The registry is checked before the store's own reading, which could agree with itself
        // under a wrong name.
        EXPECT_EQ(Number(*c.hive, c.key, c.name), c.stored);
        EXPECT_EQ(c.readBack(), c.stored);
    }
    EXPECT_FALSE(machine.ValueExists(suiteKey, "FireWireInfoShow")) << "the status switch is the operator's own";

    // System 1, card 4, family 2 makes the name MADI_BucketPair4_Hi; families 0, 1 and 2 end in
    // Lo, Mid and Hi.
    store.WriteCardText(1, 4, 2, "00000000000700");
    EXPECT_EQ(MachineText("MADI_BucketPair4_Hi"), "00000000000700");
    EXPECT_EQ(store.CardText(1, 4, 2), "00000000000700");
    EXPECT_EQ(store.CardText(0, 4, 2), ConverterCardConfig::DefaultText(4)) << "FireWire keeps its own text";

    user.WriteInt(SuiteRegistryKey, n::kMonPhaseInv, 0);
    EXPECT_FALSE(store.MonitorPhaseInvert());
    // A 2 tells a test for exactly 1 from a test for anything but zero.
    machine.WriteInt(SuiteRegistryKey, n::kProductionTesting, 2);
    EXPECT_FALSE(store.ProductionTesting()) << "only 1 turns the production test on";
    machine.WriteInt(SuiteRegistryKey, n::kProductionTesting, 1);
    EXPECT_TRUE(store.ProductionTesting());
}

TEST_F(ConverterConfigStoreTest, FillingInAtStartUpKeepsWhatIsStored) {
    store.WriteCardText(0, 1, 0, "01bfd283fd2820");
    store.AddMissingCardTexts();
    EXPECT_EQ(MachineText("FirewireBucketPair1_Lo"), "01bfd283fd2820");
    // Of the 2 x 5 x 3 = 30 texts, the one stored above is passed over and the other 29 must hold
    // their card's default.
    for (int system = 0; system < 2; ++system)
        for (int card = 0; card < 5; ++card)
            for (int family = 0; family < 3; ++family)
                if (system != 0 || card != 1 || family != 0) {
                    // Read from the registry, because CardText gives the default for an absent
                    // value too and would pass even if nothing had been filled in.
                    EXPECT_EQ(MachineText(n::CardConfigName(system, card, family)), ConverterCardConfig::DefaultText(card))
                        << system << card << family;
                }

    // A MADI choice loaded for the first time is stored as 0; a stored one is kept.
    store.WriteSlotChannel(2, 0, 0, 5);
    EXPECT_EQ(store.LoadSlotChannel(2, 0, 0), 5);
    // This has to come before the load, since loading is what creates the value.
    EXPECT_FALSE(machine.ValueExists(n::kMadiChannelKey, n::MonitorChannelName(3, 1)));
    EXPECT_EQ(store.LoadMonitorChannel(3, 1), 0);
    EXPECT_TRUE(machine.ValueExists(n::kMadiChannelKey, n::MonitorChannelName(3, 1)));

    // Clearing one system's routing leaves the other's.
    store.WriteCardText(1, 0, 1, "01bfd283fd2820");
    // Unlike the filling in, a reset overwrites: card 1's stored text, kept above, now goes back
    // to its default.
    store.ResetCardTexts(0);
    EXPECT_EQ(MachineText("FirewireBucketPair1_Lo"), ConverterCardConfig::DefaultText(1));
    EXPECT_EQ(MachineText("MADI_BucketPair0_Mid"), "01bfd283fd2820");
}

TEST_F(ConverterConfigStoreTest, TheProductionTestLayoutPlacesFourCardsAndTheirTestPatterns) {
    store.WriteSlaveSync(true);
    // An absent strip count already reads as 64, so 32 is stored first to prove that the layout
    // sets it. The slave sync is switched on above for the same reason.
    machine.WriteInt(ConsoleConfigKey, n::kChannelStrips, 32);
    store.WriteProductionTestLayout();
    for (int card = 0; card < 4; ++card) {
        // All four cards share start channel 1 and slave start channel 9 instead of following one
        // another.
        EXPECT_EQ(store.StartChannel(card), 1);
        EXPECT_EQ(store.SlaveStartChannel(card), 9);
    }
    EXPECT_EQ(store.ChannelStrips(), 64);
    EXPECT_FALSE(store.SlaveSync());
    for (int family = 0; family < 3; ++family) {
        for (int card = 0; card < 4; ++card) EXPECT_EQ(store.CardText(0, card, family), "01bfd283fd2820");
        EXPECT_EQ(store.CardText(0, 4, family), "00000000003e00");
        // Checked by existence, since reading the text would give a default whether or not the
        // layout had written one.
        EXPECT_FALSE(machine.ValueExists(SuiteRegistryKey, n::CardConfigName(1, 0, family))) << "MADI untouched";
    }
}

}  // namespace
