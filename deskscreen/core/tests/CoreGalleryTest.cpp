/*
 * Runs the whole gallery into a new folder, then loads the saved files back to check their number,
 * their least width and a few splash pixels.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "deskscreen/core/gallery/CoreGallery.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

TEST(CoreGalleryTest, SavesTheSplashAndTheTimecodeStripInTheirStates) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "core-gallery";
    std::filesystem::create_directories(folder);
    const auto written = SaveCoreGallery(folder.string());
    // Two splashes and four strips; a splash that failed to start would be missed here.
    ASSERT_EQ(written.size(), 6U);
    for (const auto& path : written) {
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
        // The compact strip is the narrowest picture, at 319.
        EXPECT_GE(image.width(), 319) << path;
    }
    const QImage splash(QString::fromStdString((folder / "splash-console-type0.png").string()));
    EXPECT_EQ(splash.size(), QSize(640, 480));
    // A third of the bar is lit (red: the console type setting is not 1), the rest dark.
    EXPECT_GT(qRed(splash.pixel(100, 468)), 180);
    EXPECT_LT(qGreen(splash.pixel(100, 468)), 80);
    EXPECT_EQ(qRed(splash.pixel(500, 468)), 0);
}
