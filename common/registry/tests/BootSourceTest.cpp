/*
 * Checks the boot source's defaults, a written value's stored name and the round trip.
 */
#include "common/registry/BootSource.h"

#include <gtest/gtest.h>

#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

TEST(BootSourceTest, MissingSettingsReadAsDefaultsAndWrittenOnesReadBack) {
    korvane::testkit::ScopedSuite suite;
    // Neither default is -1, so a field left unfilled fails the comparison.
    BootSource source{-1, -1};
    EXPECT_EQ(ReadBootSource(source), (BootSource{1, 0}));
    WriteBootSource({0, 3});
    int number = 0;
    EXPECT_TRUE(CLocalMachineRegistryObject().ReadInt("SOFTWARE\\ZETVELK\\ZULSERVER", "BootFromWhat", number, 0));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(ReadBootSource(source), (BootSource{0, 3}));
}
