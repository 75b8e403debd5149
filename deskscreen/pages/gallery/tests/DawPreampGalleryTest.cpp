/*
 * Saves the DAW and preamp pictures into a scoped suite, then counts pixels near an expected
 * colour in small boxes to see that a lamp or text is drawn where it belongs.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "deskscreen/pages/gallery/DawPreampGallery.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

namespace {

// Pixels in a box close to a colour.
int Near(const QImage& image, const QRect& box, const QColor& colour, int tolerance = 40) {
    // The distance is the sum of the three channel differences, so (60, 220, 60) is 20 away from
    // (40, 220, 60) and counts. Both box edges are included, as QRect's right() and bottom() are
    // its last pixels.
    int n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <=
                tolerance)
                ++n;
        }
    return n;
}

}  // namespace

TEST(DawPreampGalleryTest, SavesTheDawAndPreampPagesAndTheirDialogs) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "daw-preamp-gallery";
    std::filesystem::create_directories(folder);
    const auto written = SaveDawPreampGallery(folder.string());
    ASSERT_EQ(written.size(), 5U);
    const QImage hui(QString::fromStdString((folder / "daw-hui-sends.png").string()));
    ASSERT_EQ(hui.size(), QSize(640, 161));
    const QImage logic(QString::fromStdString((folder / "daw-logic-pan-mixer.png").string()));
    ASSERT_EQ(logic.size(), QSize(640, 370));
    // Port 1's display text in its cyan (0x1BC0C0) and the armed channel's REC in red.
    EXPECT_GT(Near(logic, QRect(105, 38, 480, 26), QColor(0xC0, 0xC0, 0x1B)), 20);
    EXPECT_GT(Near(logic, QRect(600, 54, 36, 16), QColor(0xFF, 0x14, 0x14)), 5);
    const QImage preamp(QString::fromStdString((folder / "preamp-racks-1-2.png").string()));
    ASSERT_EQ(preamp.size(), QSize(640, 370));
    // Strip 1's 48V switch is lit green (rack 1 is assigned), strip 0's is dark.
    EXPECT_GT(Near(preamp, QRect(8 + 80 + 5, 177 + 5, 10, 10), QColor(40, 220, 60)), 50);
    // The same box one strip, 80 pixels, to the left. It holds 100 pixels: over half must be green
    // for strip 1, and none here.
    EXPECT_EQ(Near(preamp, QRect(8 + 5, 177 + 5, 10, 10), QColor(40, 220, 60)), 0);
    // A null image has width 0, so these checks also fail when a file was not written.
    EXPECT_TRUE(QImage(QString::fromStdString((folder / "preamp-assign-dialog.png").string())).width() > 100);
    EXPECT_TRUE(QImage(QString::fromStdString((folder / "console-services-dialog.png").string())).width() > 400);
}
