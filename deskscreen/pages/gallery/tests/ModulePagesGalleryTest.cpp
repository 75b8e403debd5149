#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>

#include "deskscreen/pages/gallery/PagesGallery.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

TEST(ModulePagesGalleryTest, SavesTheModulePagesInTheirStates) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "module-gallery";
    std::filesystem::create_directories(folder);
    std::vector<std::string> written;
    SaveModulePagesGallery(folder.string(), written);
    ASSERT_EQ(written.size(), 8U);
    const auto load = [&](const char* name) { return QImage(QString::fromStdString((folder / name).string())); };

    // Channel 17's compressor meter: rows 0-2 of the compressor column lit (green, green, yellow),
    // row 3 dark; the expander's rows 0-1 lit green.
    const QImage dyn = load("dynamics-channel-17.png");
    ASSERT_EQ(dyn.width(), 640);
    EXPECT_GT(dyn.pixelColor(605, 94 + 4).green(), 150);
    const QColor yellow = dyn.pixelColor(605, 94 - 16 + 4);
    EXPECT_GT(yellow.red(), 150);
    EXPECT_GT(yellow.green(), 150);
    EXPECT_LT(dyn.pixelColor(605, 94 - 24 + 4).green(), 100);
    EXPECT_GT(dyn.pixelColor(627, 94 - 8 + 4).green(), 150);
    EXPECT_LT(dyn.pixelColor(627, 94 - 16 + 4).green(), 100);

    // The external monitor: the second block outlined in its yellow, "EXT 14" lit.
    const QImage extMon = load("external-monitor.png");
    ASSERT_EQ(extMon.width(), 640);
    EXPECT_EQ(extMon.pixelColor(225, 150), QColor(250, 252, 83));
    EXPECT_GT(extMon.pixelColor(273 + 4, 47 + 30).red(), 200);
    EXPECT_LT(extMon.pixelColor(229 + 4, 47 + 30).red(), 200);

    // The basic 2-track view highlights GRP (the bank) in its selected colours.
    const QImage basic = load("two-track-basic.png");
    ASSERT_EQ(basic.width(), 640);
    EXPECT_EQ(basic.pixelColor(80, 112), QColor(0x32, 0x3F, 0x52));

    // The processing order: kind 3 switched on in slot 2 of path 1 shows its set strip.
    const QImage ord = load("processing-order-channel-05.png");
    ASSERT_EQ(ord.width(), 640);
    const QColor strip = ord.pixelColor(380 + 20, 51 + 35);
    EXPECT_GT(strip.red(), 200);
    EXPECT_GT(strip.green(), 180);

    // The routing grid: channel 1's bus 1 set (green) on the grid at x 69, y 24.
    const QImage routing = load("routing-channel-view.png");
    ASSERT_EQ(routing.width(), 640);
    const QColor cell = routing.pixelColor(69 + 9, 24 + 13 + 4 * 17 + 7);
    EXPECT_GT(cell.green(), 150);
}
