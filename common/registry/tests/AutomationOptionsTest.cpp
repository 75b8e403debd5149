/*
 * Checks that automation options fall back one by one to their defaults and survive a write and a
 * read.
 */
#include "common/registry/AutomationOptions.h"

#include <gtest/gtest.h>

#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

TEST(AutomationOptionsTest, MissingOptionsReadAsDefaultsAndWrittenOnesReadBack) {
    korvane::testkit::ScopedSuite suite;
    // No default is -1, so a field the read leaves untouched would show.
    AutomationOptions options{-1, -1, -1, -1};
    ReadAutomationOptions(options);
    EXPECT_EQ(options, (AutomationOptions{2, 1, 0, 0}));

    CLocalMachineRegistryObject reg;
    ASSERT_TRUE(reg.WriteInt("SOFTWARE\\ZETVELK\\ZULSERVER", "AutoOptThin", 6));
    EXPECT_EQ(ReadAutomationOptions(options), (AutomationOptions{2, 1, 0, 6}));

    // Four different numbers reveal swapped fields.
    WriteAutomationOptions({10, 20, 30, 40});
    int number = 0;
    EXPECT_TRUE(reg.ReadInt("SOFTWARE\\ZETVELK\\ZULSERVER", "AutoOptComms", number, 0));
    EXPECT_EQ(number, 30);
    EXPECT_EQ(ReadAutomationOptions(options), (AutomationOptions{10, 20, 30, 40}));
}
