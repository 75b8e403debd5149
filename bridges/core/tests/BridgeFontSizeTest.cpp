/*
 * Checks BridgeDialogFontSize against a table: without rescaling the size stays 6 whatever the
 * height, and with it the size follows the height.
 */
#include "bridges/core/BridgeFontSize.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct Case {
    bool rescale;
    int height;
    int size;
};

// The size does not grow steadily with the height: 1001 gives 7 but 1000 gives 8, and likewise 701
// gives 5 but 700 gives 7.
TEST(BridgeDialogFontSize, FollowsThePrimaryMonitorOnlyWhenRescaling) {
    const Case cases[] = {
        {false, 1080, 6}, {false, 400, 6},  {true, 1080, 8}, {true, 1001, 7}, {true, 1000, 8},
        {true, 768, 6},   {true, 701, 5},   {true, 700, 7},  {true, 600, 6},  {true, 501, 5},
        {true, 500, 6},   {true, 480, 6},   {true, 400, 5},  {true, 2160, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BridgeDialogFontSize(c.rescale, c.height), c.size) << c.rescale << " " << c.height;
}

}  // namespace
}  // namespace korvane
