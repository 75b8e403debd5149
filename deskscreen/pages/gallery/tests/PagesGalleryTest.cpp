#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "deskscreen/pages/gallery/PagesGallery.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

TEST(PagesGalleryTest, SavesTheEqRecallAndFilingPages) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "pages-gallery";
    std::filesystem::create_directories(folder);
    const auto written = SavePagesGallery(folder.string());
    ASSERT_EQ(written.size(), 15U);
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

namespace {

int CountColour(const QImage& image, const QRect& area, const QColor& colour) {
    int n = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (image.pixelColor(x, y) == colour) ++n;
    return n;
}

}  // namespace

TEST(PagesGalleryTest, TheFilingPicturesShowTheirViewsAndTheDrag) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "pages-gallery";
    std::filesystem::create_directories(folder);
    SavePagesGallery(folder.string());
    auto load = [&](const char* name) { return QImage(QString::fromStdString((folder / name).string())); };
    const QImage page = load("filing-page.png");
    ASSERT_EQ(page.size(), QSize(640, 356));
    // The PC frame's column heads under the lists, the console picture's dark field above.
    const QColor head(70, 80, 86);
    EXPECT_GT(CountColour(page, QRect(14, 178 + 31, 122, 14), head), 200);
    EXPECT_EQ(CountColour(page, QRect(14, 31, 122, 14), head), 0) << "no USB frame in view 0";

    const QImage drag = load("filing-usb-drag.png");
    ASSERT_EQ(drag.size(), QSize(640, 356));
    EXPECT_GT(CountColour(drag, QRect(14, 31, 610, 14), head), 1000) << "the USB frame's heads above";
    // The dragged row in the drag colour, held over the PC's Stores column.
    const QColor dragColour(0x00, 0x96, 0x64);
    EXPECT_GT(CountColour(drag, QRect(440, 250, 200, 100), dragColour), 100);
    EXPECT_EQ(CountColour(page, QRect(0, 0, 640, 356), dragColour), 0);

    const QImage network = load("filing-network.png");
    ASSERT_EQ(network.size(), QSize(640, 356));
    // The path line's bar with its text in it.
    const QRect bar(14, 32, 600, 12);
    const int light = CountColour(network, bar, QColor(250, 247, 255));
    EXPECT_GT(light, 3000);
    EXPECT_LT(light, bar.width() * bar.height()) << "the path is written on the bar";

    const QImage save = load("save-snapshot.png");
    EXPECT_GT(save.width(), 100);
    EXPECT_GT(save.height(), 50);
}
