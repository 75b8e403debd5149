/*
 * Exercises the console configuration, which all CConsoleConfig objects share: a forced
 * construction loads it from the registry, the free functions get or replace it, and WriteSettings
 * stores it. One table of names, members and defaults drives the checks of reading and writing.
 * The shared copy outlives a single test, so the tests that read settings begin with a forced
 * read. Console names and the per-user zone widths are checked separately.
 */
#include "common/registry/ConsoleConfig.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;

namespace {

constexpr const char* kMainKey = "SOFTWARE\\Zet Velk Bravik\\Main";  // spelled as other readers spell it

// Pairs a stored name with a pointer to its member, so one loop can check every field. A new
// setting needs a row here, or the count of stored values in the write test no longer matches.
struct Expected {
    const char* name;
    std::int32_t ConsoleConfiguration::*member;
    std::int32_t byDefault;
};

// Every stored setting with the value it reads as when missing.
const Expected kSettings[] = {
    {"BravikConsoleType", &ConsoleConfiguration::BravikConsoleType, 3},
    {"NumberOfFaders", &ConsoleConfiguration::NumberOfFaders, 0},
    {"NumberOfChannelStrips", &ConsoleConfiguration::NumberOfChannelStrips, 0},
    {"MasterBucketPos", &ConsoleConfiguration::MasterBucketPos, 0},
    {"CutABPath", &ConsoleConfiguration::CutABPath, 128},
    {"SideCarSize", &ConsoleConfiguration::SideCarSize, 0},
    {"RZQ2", &ConsoleConfiguration::RZQ2, 0},
    {"RZQTovren", &ConsoleConfiguration::RZQTovren, 0},
    {"LivePXT", &ConsoleConfiguration::LivePXT, 0},
    {"LiveDetectTV", &ConsoleConfiguration::LiveDetectTV, 1},
    {"MuteABPath", &ConsoleConfiguration::MuteABPath, 0},
    {"NumGroupFaders", &ConsoleConfiguration::NumGroupFaders, 0},
    {"GroupFadersStartAt", &ConsoleConfiguration::GroupFadersStartAt, 0},
    {"NumOutputFaders", &ConsoleConfiguration::NumOutputFaders, 0},
    {"OutputFadersStartAt", &ConsoleConfiguration::OutputFadersStartAt, 0},
    {"Force Copy Buffer", &ConsoleConfiguration::ForceCopyBuffer, 0},
    {"BravikPlus", &ConsoleConfiguration::BravikPlus, 1},
    {"VelkEQ", &ConsoleConfiguration::VelkEQ, 0},
    {"K79", &ConsoleConfiguration::K79, 0},
    {"12Stems", &ConsoleConfiguration::Stems12, 0},
    {"HWV", &ConsoleConfiguration::HWV, 0},
    {"KorvaneFaderPanelBits", &ConsoleConfiguration::KorvaneFaderPanelBits, 0},
    {"Number of Partitions", &ConsoleConfiguration::NumberOfPartitions, 1},
    {"Objects", &ConsoleConfiguration::Objects, 0},
};

class ConsoleConfigTest : public ::testing::Test {
protected:
    // Declared before the registry object, so it is set up first and torn down last.
    korvane::testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
};

}  // namespace

TEST_F(ConsoleConfigTest, AMissingKeyReadsAsTheDefaults) {
    CConsoleConfig config(true);
    const ConsoleConfiguration read = GetConsoleConfiguration();
    for (const auto& s : kSettings) EXPECT_EQ(read.*s.member, s.byDefault) << s.name;
    // Follows from the default type 3; only type 8 gives 0.
    EXPECT_EQ(read.NotKorvaneConsole, 1);
    EXPECT_FALSE(machine.KeyExists(kMainKey));  // reading makes nothing
}

TEST_F(ConsoleConfigTest, EverySettingIsReadIntoItsOwnField) {
    // Each setting gets its own number, 500 for the first row, 501 for the second and so on, so a
    // value read into the wrong field is noticed.
    std::int32_t number = 500;
    for (const auto& s : kSettings) ASSERT_TRUE(machine.WriteInt(kMainKey, s.name, number++));
    ASSERT_TRUE(machine.WriteInt(kMainKey, "BravikConsoleType", 8));
    // A setting stored as text reads as its number.
    ASSERT_TRUE(machine.WriteString(kMainKey, "NumberOfFaders", "24"));

    CConsoleConfig config(true);
    const ConsoleConfiguration read = GetConsoleConfiguration();
    number = 500;
    for (const auto& s : kSettings) {
        const std::int32_t expected = std::string(s.name) == "BravikConsoleType" ? 8
                                      : std::string(s.name) == "NumberOfFaders"  ? 24
                                                                                 : number;
        EXPECT_EQ(read.*s.member, expected) << s.name;
        // Counts on past the two overridden rows too, to stay in step with the writing loop:
        // MasterBucketPos, the fourth row, expects 503.
        ++number;
    }
    EXPECT_EQ(read.NotKorvaneConsole, 0);
}

TEST_F(ConsoleConfigTest, OnlyAForcedReadSeesLaterChanges) {
    ASSERT_TRUE(machine.WriteInt(kMainKey, "BravikConsoleType", 2));
    CConsoleConfig first(true);
    ASSERT_TRUE(machine.WriteInt(kMainKey, "BravikConsoleType", 7));
    ASSERT_TRUE(machine.WriteInt(kMainKey, "NumberOfFaders", 48));

    // Without force the values already loaded stay, so the type is still 2 and the fader count
    // still the default 0, though the registry now holds 7 and 48.
    CConsoleConfig again(false);
    EXPECT_EQ(GetConsoleConfiguration().BravikConsoleType, 2);
    EXPECT_EQ(GetConsoleConfiguration().NumberOfFaders, 0);
    CConsoleConfig forced(true);
    EXPECT_EQ(GetConsoleConfiguration().BravikConsoleType, 7);
    EXPECT_EQ(GetConsoleConfiguration().NumberOfFaders, 48);
}

TEST_F(ConsoleConfigTest, WriteSettingsStoresEveryValueAsADwordAndNothingElse) {
    CConsoleConfig config(true);
    ConsoleConfiguration values = GetConsoleConfiguration();
    values.BravikConsoleType = 8;
    values.NumberOfFaders = 64;
    values.Stems12 = 1;
    values.NotKorvaneConsole = 1;  // derived from the type, whatever the caller says
    SetConsoleConfiguration(values);
    EXPECT_EQ(GetConsoleConfiguration().NotKorvaneConsole, 0);
    config.WriteSettings();

    const auto key = RegistryStore::instance().openKey(Hive::LocalMachine, kMainKey);
    ASSERT_TRUE(key);
    // An equal count, together with the check of each name below, proves that nothing beyond the
    // table was stored.
    EXPECT_EQ(key->valueNames().size(), std::size(kSettings));
    for (const auto& s : kSettings) {
        EXPECT_EQ(key->value(s.name), RegistryValue::dword(static_cast<std::uint32_t>(values.*s.member))) << s.name;
    }
    EXPECT_FALSE(key->value("NewMCS"));
    EXPECT_FALSE(key->value("NotKorvaneConsole"));

    // Puts the shared copy back to defaults, so the 64 and 1 expected below can only come from the
    // registry.
    SetConsoleConfiguration(ConsoleConfiguration{});
    CConsoleConfig reread(true);
    EXPECT_EQ(GetConsoleConfiguration().NumberOfFaders, 64);
    EXPECT_EQ(GetConsoleConfiguration().Stems12, 1);
}

TEST_F(ConsoleConfigTest, ConsoleTypesAreNamedWithTheirModelFlags) {
    const struct {
        int code;
        std::int32_t rzq2, rzqTovren, hwv, k79;
        const char* name;
    } cases[] = {
        {0, 0, 0, 0, 0, "Halden Series"}, {1, 0, 0, 0, 0, "Trask Series"}, {2, 0, 0, 0, 0, "Solvenna Music"},
        {3, 0, 0, 0, 0, "RZQ Series"},    {3, 1, 1, 0, 0, "RZQ2"},         {3, 0, 1, 0, 0, "RZQ Tovren"},
        {4, 0, 0, 0, 0, "Solvenna Live"}, {5, 0, 0, 0, 0, "Solvenna Post"}, {6, 0, 0, 0, 0, "K77"},
        {7, 0, 0, 0, 0, "PXT"},           {7, 0, 0, 1, 1, "HWV"},          {7, 0, 0, 0, 1, "K79"},
        {7, 1, 1, 0, 0, "PXT"},           {8, 0, 0, 1, 1, "Korvane"},      {9, 0, 0, 0, 0, "New Console"},
        {-1, 0, 0, 0, 0, "New Console"},
    };
    // The type code is passed in while the flags come from the shared configuration, whose own
    // type stays 3 throughout. The rows also fix precedence: type 3 with both flags is "RZQ2",
    // type 7 with HWV and K79 is "HWV", and type 7 ignores the RZQ flags. Codes outside 0 to 8
    // give "New Console".
    for (const auto& c : cases) {
        ConsoleConfiguration values;
        values.RZQ2 = c.rzq2;
        values.RZQTovren = c.rzqTovren;
        values.HWV = c.hwv;
        values.K79 = c.k79;
        SetConsoleConfiguration(values);
        EXPECT_EQ(GetConsoleTypeName(c.code), c.name) << c.code;
    }
}

TEST_F(ConsoleConfigTest, PreDubZoneWidthsAreKeptPerZoneWithinTheirRange) {
    CCurrentUserRegistryObject user;
    const char* key = "SOFTWARE\\Zet Velk\\PreDub ZonesB3";
    ASSERT_TRUE(user.WriteInt(key, "PreDub Zone Width 4", 5));  // a fourth zone does not exist
    // Stored names count zones from 1 and the functions from 0, so this is the name zone -1 would
    // reach, as the one above is for zone 3. Both must answer -1 despite the stored 5.
    ASSERT_TRUE(user.WriteInt(key, "PreDub Zone Width 0", 5));
    // Zone 0 is valid but has no stored width, so it gets the default of 8.
    EXPECT_EQ(GetPreDubZoneWidth(0), 8);
    EXPECT_EQ(GetPreDubZoneWidth(3), -1);
    EXPECT_EQ(GetPreDubZoneWidth(-1), -1);

    const struct {
        int zone;
        int width;
        bool stored;
    } cases[] = {
        {1, 9, false}, {1, 4, true}, {0, 8, true}, {2, 0, true}, {3, 4, false}, {-1, 4, false}, {2, -2, false},
    };
    for (const auto& c : cases) {
        // Clears what the previous case stored, so the names listed below belong to this case
        // alone.
        user.DeleteKeyTree(key);
        SetPreDubZoneWidth(c.zone, c.width);
        std::vector<std::string> names;
        user.EnumValues(key, names);
        if (c.stored) {
            // Exactly one value may appear, under the one-based name: zone 1 with width 4 is
            // stored as "PreDub Zone Width 2". Widths 0 and 8 are accepted, 9 and -2 leave nothing
            // behind.
            EXPECT_EQ(names, std::vector<std::string>{"PreDub Zone Width " + std::to_string(c.zone + 1)})
                << c.zone << " " << c.width;
            EXPECT_EQ(GetPreDubZoneWidth(c.zone), c.width);
        } else {
            EXPECT_TRUE(names.empty()) << c.zone << " " << c.width;
        }
    }
}
