/*
 * Checks reading and writing the server settings, which exist in two layouts: older single names
 * for links 0 and 1, and indexed names for all twelve links. A read of a key without the Version
 * mark takes the older names, carries them over to the indexed ones and sets the mark, so later
 * reads use the indexed names. Several tests therefore read twice, once for each layout. Records
 * are filled with Junk before most reads, so that a field left untouched is noticed.
 */
#include "common/registry/ServerSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/registry/LocalMachineRegistryObject.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;
using platform::Hive;
using platform::RegistryStore;
using platform::RegistryValue;

namespace {

constexpr const char* kServerKey = "SOFTWARE\\ZETVELK\\ZULSERVER";
// The delay has a key of its own outside the server key, so StoredNames doesn't list it.
constexpr const char* kDelayKey = "SOFTWARE\\Zet Velk\\TransputerDelay";

// A record whose every field differs from what any read gives, so a field a read skips shows.
ServerSettings Junk() {
    ServerSettings s;
    s.LinkType.fill(-7);
    s.LinkNumber.fill(-7);
    s.LinkLoopback.fill(true);
    s.MixEngineLinkType = -7;
    s.Timeout = -7;
    s.TransputerDelay = -7;
    s.MixEngineReboot = s.MixEngineEnable = s.SlotPlannerEnable = s.PanelMapperEnable = true;
    // The flags are set against their defaults: this one defaults to true and so starts false,
    // while the other flags default to false and start true.
    s.SharedMemComms = false;
    s.PanelMapperLoopback = true;
    return s;
}

class ServerSettingsTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    CLocalMachineRegistryObject reg;

    std::optional<RegistryValue> Stored(std::string_view name, const char* key = kServerKey) {
        const auto opened = RegistryStore::instance().openKey(Hive::LocalMachine, key);
        return opened ? opened->value(name) : std::nullopt;
    }
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        reg.EnumValues(kServerKey, names);
        return names;
    }
};

}  // namespace

TEST_F(ServerSettingsTest, AMachineWithoutSettingsReadsTheDefaultsAndIsMarkedAsIndexed) {
    ServerSettings read = Junk();
    ReadServerSettings(read);
    const ServerSettings expected;  // the checks below spell out what its initialisers must be
    EXPECT_EQ(read.LinkType, (std::array<std::int32_t, 12>{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(read.LinkNumber, (std::array<std::int32_t, 12>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(read.LinkLoopback, (std::array<bool, 12>{}));
    EXPECT_EQ(read.MixEngineLinkType, 0);
    EXPECT_EQ(read.Timeout, 213);
    EXPECT_EQ(read.TransputerDelay, 20);
    EXPECT_FALSE(read.MixEngineReboot || read.MixEngineEnable || read.SlotPlannerEnable || read.PanelMapperEnable ||
                 read.PanelMapperLoopback);
    EXPECT_TRUE(read.SharedMemComms);
    EXPECT_EQ(read, expected);
    // Reading also writes: the mark is there after a read alone, with no call to
    // WriteServerSettings.
    EXPECT_EQ(Stored("Version"), RegistryValue::dword(1));

    ServerSettings again = Junk();
    ReadServerSettings(again);  // now from the indexed names
    EXPECT_EQ(again, expected);
}

TEST_F(ServerSettingsTest, TheOlderLayoutIsReadOnceAndCarriedOverToTheIndexedNames) {
    // The Card and Auto names without FSS describe link 1, and the names with FSS describe link 0.
    // The asserts below expect type 4, number 5 and loopback on for link 1, and type 8 and number
    // 6 for link 0.
    ASSERT_TRUE(reg.WriteInt(kServerKey, "CardLinkType", 4));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "AutoLinkNo", 5));
    ASSERT_TRUE(reg.WriteBool(kServerKey, "AutoLoopbackMode", true));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "CardFSSLinkType", 8));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "FSSLinkNo", 6));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "Link Type 2", 8));
    ASSERT_TRUE(reg.WriteInt(kServerKey, "Link Type 0", 2));  // already indexed: newer than the older name

    // The first read takes link 0's type from the older name; later ones from the indexed name,
    // which was written after it.
    const struct {
        const char* pass;
        std::int32_t fileServerType;
    } passes[] = {{"first read", 8}, {"second read", 2}};
    // The order of the passes matters, as the first read changes the registry that the second one
    // sees. Link 0 goes from type 8 to type 2 because the carry-over leaves the indexed value
    // already stored as it was.
    for (const auto& [pass, fileServerType] : passes) {
        ServerSettings read = Junk();
        ReadServerSettings(read);
        EXPECT_EQ(read.LinkType[0], fileServerType) << pass;
        EXPECT_EQ(read.LinkType[1], 4) << pass;
        EXPECT_EQ(read.LinkNumber[1], 5) << pass;
        EXPECT_TRUE(read.LinkLoopback[1]) << pass;
        EXPECT_EQ(read.LinkNumber[0], 6) << pass;
        EXPECT_FALSE(read.LinkLoopback[0]) << pass;
        EXPECT_EQ(read.LinkType[2], 8) << pass;
        // Only the type of link 2 is stored, so its number falls back to the link's own index.
        EXPECT_EQ(read.LinkNumber[2], 2) << pass;
        EXPECT_FALSE(read.LinkLoopback[2]) << pass;
        EXPECT_EQ(read.LinkType[3], 1) << pass;
    }
}

TEST_F(ServerSettingsTest, ThePanelMapperLoopbackNeedsADebugMachine) {
    ASSERT_TRUE(reg.WriteBool(kServerKey, "PanelMapperLoopback", true));
    ServerSettings read;
    EXPECT_FALSE(ReadServerSettings(read).PanelMapperLoopback);
    // The loopback value stays stored throughout; this number alone changes the result from false
    // to true.
    ASSERT_TRUE(reg.WriteInt(kServerKey, "DebugMachine", 3));
    EXPECT_TRUE(ReadServerSettings(read).PanelMapperLoopback);
}

TEST_F(ServerSettingsTest, WritingStoresEveryFieldAndTheTimeOutUnderThreeNames) {
    ServerSettings s;
    s.Timeout = 500;
    s.TransputerDelay = 35;
    s.MixEngineLinkType = 8;
    s.LinkType[0] = 8;
    s.LinkType[1] = 4;
    s.LinkType[11] = 4;
    s.LinkNumber[1] = 1;
    s.LinkLoopback[0] = true;
    s.LinkLoopback[7] = true;
    s.MixEngineReboot = true;
    s.PanelMapperEnable = true;
    s.SharedMemComms = false;
    WriteServerSettings(s);

    for (const char* name : {"Timeout", "FSSTimeout", "AutoTimeout"}) EXPECT_EQ(Stored(name), RegistryValue::dword(500));
    EXPECT_EQ(Stored("Value", kDelayKey), RegistryValue::dword(35));
    EXPECT_EQ(Stored("CardFSSLinkType"), RegistryValue::dword(8));
    EXPECT_EQ(Stored("FSSLoopbackMode"), RegistryValue::dword(1));
    EXPECT_EQ(Stored("CardLinkType"), RegistryValue::dword(4));
    EXPECT_EQ(Stored("AutoLoopbackMode"), RegistryValue::dword(0));
    EXPECT_EQ(Stored("Link Type 11"), RegistryValue::dword(4));
    EXPECT_EQ(Stored("Link Loopback 7"), RegistryValue::dword(1));
    // Version stays unset after a write, so the next read still counts as the first one.
    for (const char* name : {"Version", "AutoLinkNo", "FSSLinkNo", "DebugMachine"}) EXPECT_FALSE(Stored(name)) << name;
    // The 36 are the type, number and loopback of twelve links, 12 * 3.
    EXPECT_EQ(StoredNames().size(), 10u + 36u + 4u);

    // This first read goes by the older names and sets the mark, and the one after it goes by the
    // indexed names. Both must return the same record, so a write has to keep the two layouts in
    // step.
    ServerSettings read = Junk();
    ReadServerSettings(read);
    EXPECT_EQ(read, s);
    ServerSettings again = Junk();
    EXPECT_EQ(ReadServerSettings(again), s);
}
