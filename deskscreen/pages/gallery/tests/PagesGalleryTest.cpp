#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "deskscreen/pages/gallery/PagesGallery.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

TEST(PagesGalleryTest, SavesTheEqAndRecallPages) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "pages-gallery";
    std::filesystem::create_directories(folder);
    const auto written = SavePagesGallery(folder.string());
    ASSERT_GE(written.size(), 3U);
    const QImage eq(QString::fromStdString((folder / "eq-module-channel-03.png").string()));
    ASSERT_EQ(eq.width(), 640);
    // The mid band's selection 5 (4.8 kHz: LED at 100,43 in the band window at 192,30) is lit green.
    const QColor led = eq.pixelColor(192 + 100 + 4, 30 + 43 + 4);
    EXPECT_GT(led.green(), 150);
    const QImage fourBand(QString::fromStdString((folder / "eq-4band-channel-12.png").string()));
    EXPECT_EQ(fourBand.width(), 640);
    EXPECT_GE(fourBand.height(), 348);
    const QImage recall(QString::fromStdString((folder / "recall-channel-02.png").string()));
    ASSERT_EQ(recall.width(), 640);
    // The status line in its blue at the top left, and the Mid panel's target mark in magenta.
    bool blue = false;
    for (int x = 50; x < 400 && !blue; ++x)
        for (int y = 0; y < 35 && !blue; ++y) blue = recall.pixelColor(x, y) == QColor(102, 102, 255);
    EXPECT_TRUE(blue);
    int magenta = 0;
    for (int x = 110; x < 215; ++x)
        for (int y = 74; y < 450; ++y)
            if (recall.pixelColor(x, y) == QColor(255, 0, 255)) ++magenta;
    EXPECT_GT(magenta, 5) << "Aux 5/6 Master Level out of place on the Mid panel";
}
