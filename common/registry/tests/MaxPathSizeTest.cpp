/*
 * Checks the path, engine and card figures that CMaxPathSize derives from a console's registry
 * values, and the values it stores itself. Console sets up one machine from nothing, and a
 * CMaxPathSize built after it picks up that machine's figures. The later tests cover file
 * versions, the stored mode, parameter counts, and the tables of cards per engine, which are
 * written through one object and read back through the same or another one.
 */
#include "common/registry/MaxPathSize.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>

#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

namespace {

constexpr const char* kMainKey = "SOFTWARE\\Zet Velk Bravik\\Main";
// Used in both hives: Type and WPK belong to the current user, the VMCount and ZPKCount values to
// the local machine.
constexpr const char* kCardTypeKey = "Software\\ZetSettings\\ZULSERVER\\CardType";
constexpr const char* kConfigurationKey = "SOFTWARE\\ZETVELK\\ZULSERVER\\Configuration";
constexpr const char* kMezzanineKey = "SOFTWARE\\ZETVELK\\Hardware\\Mezzanine";

// 21 characters with a T at index 20, and variants that are not T configurations.
constexpr const char* kTConfiguration = "KORVANE-CONFIG-0001-T";
// The T configuration without its last character, so there is nothing at index 20 to test.
constexpr const char* kTwentyCharacters = "KORVANE-CONFIG-0001-";
constexpr const char* kLowerT = "KORVANE-CONFIG-0001-t";

class MaxPathSizeTest : public ::testing::Test {
protected:
    korvane::testkit::ScopedSuite suite;
    CLocalMachineRegistryObject machine;
    CCurrentUserRegistryObject user;

    // Clears both hives first and leaves out each value whose argument is empty, so a case
    // inherits nothing from the one before. A failed ASSERT returns from this function only; the
    // calling test carries on.
    void Console(int type, std::optional<int> maxPathsMode = std::nullopt, std::optional<int> cardType = std::nullopt,
                 const char* configuration = nullptr, std::optional<int> wpk = std::nullopt) {
        machine.DeleteKeyTree("SOFTWARE");
        user.DeleteKeyTree("SOFTWARE");
        ASSERT_TRUE(machine.WriteInt(kMainKey, "BravikConsoleType", type));
        if (maxPathsMode) {
            ASSERT_TRUE(machine.WriteInt(kMainKey, "Max Paths Mode", *maxPathsMode));
        }
        if (cardType) {
            ASSERT_TRUE(user.WriteInt(kCardTypeKey, "Type", *cardType));
        }
        if (configuration) {
            ASSERT_TRUE(machine.WriteString(kConfigurationKey, "value", configuration));
        }
        if (wpk) {
            ASSERT_TRUE(user.WriteInt(kCardTypeKey, "WPK", *wpk));
        }
        // Built for the effect of its constructor and dropped at once. It has to come after the
        // writes, so that what it rereads is the new console.
        CConsoleConfig reread(true);
    }
};

}  // namespace

TEST_F(MaxPathSizeTest, TheConsoleAndItsCardsGiveThePathFigures) {
    // In these rows modes 0, 1 and 2 go with file versions 18, 28 and 35. The T configuration
    // counts only in mode 2: there the capacity is 500 for each WPK, so 3 WPK give 3 engines and
    // 1500. Elsewhere a stored WPK is ignored, leaving a count of 0 and one engine. Mode 0 or card
    // type 1 brings the capacity down to 256.
    const struct {
        const char* what;
        int type;
        std::optional<int> maxPathsMode;
        std::optional<int> cardType;
        const char* configuration;
        std::optional<int> wpk;
        // With a T configuration an unset WPK counts as 1. A WPK of INT_MAX holds the capacity at
        // INT_MAX, where multiplying by 500 would overflow.
        int mode, wpkCount, engines, maxPaths, capacity, fileVersion;
    } cases[] = {
        {"type 4, no mode set", 4, {}, {}, nullptr, {}, 0, 0, 1, 192, 256, 18},
        {"type 2, short configuration", 2, {}, 2, "SHORT", {}, 2, 0, 1, 448, 500, 35},
        {"type 7, T configuration, 3 WPK", 7, {}, {}, kTConfiguration, 3, 2, 3, 3, 1800, 1500, 35},
        {"type 7, T configuration, no WPK set", 7, {}, {}, kTConfiguration, {}, 2, 1, 1, 1800, 500, 35},
        {"type 3, 20 characters", 3, {}, {}, kTwentyCharacters, 3, 2, 0, 1, 448, 500, 35},
        {"type 5, lower-case t", 5, {}, {}, kLowerT, 3, 2, 0, 1, 448, 500, 35},
        {"type 2, card type 1", 2, {}, 1, nullptr, {}, 2, 0, 1, 192, 256, 35},
        {"type 4, mode 1, card type 1", 4, 1, 1, nullptr, {}, 1, 0, 1, 192, 256, 28},
        {"type 4, mode 1", 4, 1, {}, nullptr, {}, 1, 0, 1, 448, 500, 28},
        {"type 4, mode 2, T configuration", 4, 2, {}, kTConfiguration, 2, 2, 2, 2, 1800, 1000, 35},
        {"type 4, mode 5", 4, 5, {}, kTConfiguration, 2, 0, 0, 1, 192, 256, 18},
        {"type 4, mode -1", 4, -1, 2, nullptr, {}, 0, 0, 1, 192, 256, 18},
        {"type 0", 0, 2, {}, nullptr, {}, 2, 0, 1, 128, 500, 35},
        {"type 1 ignores the mode", 1, 2, {}, kTConfiguration, 3, 1, 0, 1, 96, 500, 28},
        {"type 6", 6, {}, 1, nullptr, {}, 1, 0, 1, 96, 256, 28},
        {"type 8", 8, {}, {}, nullptr, {}, 1, 0, 1, 96, 500, 28},
        {"type 9 reads the mode", 9, 2, {}, nullptr, {}, 2, 0, 1, 96, 500, 35},
        {"type 9, mode 7", 9, 7, {}, nullptr, {}, 0, 0, 1, 96, 256, 18},
        {"type 7, huge WPK", 7, {}, {}, kTConfiguration, INT_MAX, 2, INT_MAX, INT_MAX, 1800, INT_MAX, 35},
    };
    for (const auto& c : cases) {
        Console(c.type, c.maxPathsMode, c.cardType, c.configuration, c.wpk);
        const CMaxPathSize size;
        EXPECT_EQ(size.GetPathMode(), c.mode) << c.what;
        EXPECT_EQ(size.GetWpkCount(), c.wpkCount) << c.what;
        EXPECT_EQ(size.GetEngineCount(), c.engines) << c.what;
        EXPECT_EQ(size.GetMaxPaths(), c.maxPaths) << c.what;
        EXPECT_EQ(size.GetEngineCapacity(), c.capacity) << c.what;
        EXPECT_EQ(size.GetFileVersion(), c.fileVersion) << c.what;
    }
}

TEST_F(MaxPathSizeTest, AFileVersionGivesTheModeItWasWrittenIn) {
    Console(7);  // mode 2
    // Must keep mode 2 after the next Console call replaces the registry contents, since it is
    // questioned only after that.
    const CMaxPathSize large;
    Console(4, 0);
    const CMaxPathSize small;
    // Up to version 18 both objects give mode 0, and from 19 to 34 mode 1. From 35 on the answer
    // depends on the object: 2 for the large one, 0 for the small one.
    const struct {
        int version;
        int largeMode;
        int smallMode;
    } cases[] = {{0, 0, 0}, {18, 0, 0}, {19, 1, 1}, {28, 1, 1}, {34, 1, 1}, {35, 2, 0}, {99, 2, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(large.ModeForVersion(c.version), c.largeMode) << c.version;
        EXPECT_EQ(small.ModeForVersion(c.version), c.smallMode) << c.version;
    }
}

TEST_F(MaxPathSizeTest, TheStoredModeIsOneForTypesThatFixTheirMode) {
    // Types 1, 2, 7 and 8 store 1 even when they work in another mode: type 7 runs in mode 2 and
    // still writes 1. Types 0, 4 and 9 store the mode they read, and the unknown mode 9 is written
    // back as 0.
    const struct {
        int type;
        std::optional<int> storedMode;
        int written;
    } cases[] = {{2, {}, 1}, {7, {}, 1}, {1, 0, 1}, {8, {}, 1}, {4, 2, 2}, {0, {}, 0}, {9, 1, 1}, {4, 9, 0}};
    for (const auto& c : cases) {
        Console(c.type, c.storedMode);
        CMaxPathSize().WriteMaxPathsMode();
        int written = -1;
        EXPECT_TRUE(machine.ReadInt(kMainKey, "Max Paths Mode", written, -1)) << c.type;
        EXPECT_EQ(written, c.written) << c.type;
    }
}

TEST_F(MaxPathSizeTest, ParameterCountsFollowTheConsoleType) {
    const struct {
        int type;
        int route;
        int ctrl;
    } cases[] = {{1, 1, 5}, {6, 1, 5}, {8, 1, 5}, {0, 48, 36}, {2, 48, 36}, {7, 48, 36}, {9, 48, 36}};
    for (const auto& c : cases) {
        Console(c.type);
        // Both counts are static, so they follow the console that Console has just set up and need
        // no CMaxPathSize object.
        EXPECT_EQ(CMaxPathSize::GetRouteParamCount(), c.route) << c.type;
        EXPECT_EQ(CMaxPathSize::GetCtrlParamCount(), c.ctrl) << c.type;
    }
}

TEST_F(MaxPathSizeTest, TheZpkTableIsStoredPerEngineAndSlotAndSummed) {
    Console(7);
    CMaxPathSize size;
    EXPECT_FALSE(size.TableRead());
    CMaxPathSize::ZpkTable table{};
    // The 64 entries repeat 0 to 4. Twelve full rounds of 10 and a last 0, 1, 2, 3 make 126, the
    // total expected from the read below.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<int>(i % 5);
    size.WriteZpkTable(table);

    // Engine 0 has no engine prefix in its names. The others do: Engine 3 ZPK 15 is index 3 * 16 +
    // 15 = 63, and 63 % 5 = 3.
    const struct {
        const char* name;
        int number;
    } stored[] = {{"ZPK 0", 0}, {"ZPK 3", 3}, {"ZPK 15", 0}, {"Engine 1 ZPK 0", 1}, {"Engine 3 ZPK 15", 3}};
    for (const auto& s : stored) {
        int number = -1;
        EXPECT_TRUE(user.ReadInt(kMezzanineKey, s.name, number, -1)) << s.name;
        EXPECT_EQ(number, s.number) << s.name;
    }
    EXPECT_FALSE(user.ValueExists(kMezzanineKey, "Engine 0 ZPK 0"));
    EXPECT_FALSE(user.ValueExists(kMezzanineKey, "ZPK 16"));

    CMaxPathSize::ZpkTable read;
    // No stored entry is -1, so an entry that the read skipped would show in the comparison with
    // the table.
    read.fill(-1);
    EXPECT_EQ(size.ReadZpkTable(read), 126);
    EXPECT_EQ(read, table);
    EXPECT_TRUE(size.TableRead());
    EXPECT_EQ(size.ZpkSums(), (CMaxPathSize::EngineCounts{30, 31, 32, 33}));

    user.DeleteValue(kMezzanineKey, "Engine 2 ZPK 4");  // a missing entry reads as 0
    ASSERT_TRUE(user.WriteInt(kMezzanineKey, "ZPK 1", INT_MAX));
    ASSERT_TRUE(user.WriteInt(kMezzanineKey, "ZPK 2", INT_MAX));
    // Two entries of INT_MAX would overflow a plain int sum; both the total and the sum for engine
    // 0 stop at INT_MAX.
    EXPECT_EQ(size.ReadZpkTable(read), INT_MAX);
    EXPECT_EQ(read[2 * 16 + 4], 0);
    EXPECT_EQ(size.ZpkSums()[0], INT_MAX);
    // The deleted entry was index 36, which held 36 % 5 = 1, so the sum for engine 2 falls from 32
    // to 31.
    EXPECT_EQ(size.ZpkSums()[2], 32 - 1);
}

TEST_F(MaxPathSizeTest, CardCountsAreWrittenAndReadPerEngine) {
    Console(7);
    CMaxPathSize size;
    EXPECT_EQ(size.VmCounts(), (CMaxPathSize::EngineCounts{}));
    size.WriteVmCounts({1, 2, 3, 4});
    size.WriteZpkCounts({5, 6, 7, 8});
    size.WriteWpkCount(4);
    // The written counts are visible in the same object without a call to ReadVmCounts.
    EXPECT_EQ(size.VmCounts(), (CMaxPathSize::EngineCounts{1, 2, 3, 4}));

    int number = 0;
    EXPECT_TRUE(machine.ReadInt(kCardTypeKey, "VMCount Engine 3", number, 0));
    EXPECT_EQ(number, 4);
    EXPECT_TRUE(machine.ReadInt(kCardTypeKey, "ZPKCount Engine 0", number, 0));
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(user.ReadInt(kCardTypeKey, "WPK", number, 0));
    EXPECT_EQ(number, 4);

    machine.DeleteValue(kCardTypeKey, "VMCount Engine 1");
    // A second object has seen none of the writes, so its counts have to come from the registry.
    // The deleted entry for engine 1 reads as 0 and the engines after it keep their places.
    CMaxPathSize other;
    other.ReadVmCounts();
    other.ReadZpkCounts();
    EXPECT_EQ(other.VmCounts(), (CMaxPathSize::EngineCounts{1, 0, 3, 4}));
    EXPECT_EQ(other.ZpkCounts(), (CMaxPathSize::EngineCounts{5, 6, 7, 8}));
}
