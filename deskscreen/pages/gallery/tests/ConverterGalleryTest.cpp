/*
 * Runs the converter gallery inside a scoped suite and checks its two pictures by size and by
 * colour counts rather than against stored images.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "deskscreen/pages/gallery/ConverterGallery.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

TEST(ConverterGalleryTest, SavesTheConfiguratorOverFireWireAndOverMadi) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "converter-gallery";
    std::filesystem::create_directories(folder);
    const auto written = SaveConverterGallery(folder.string());
    ASSERT_EQ(written.size(), 2U);
    for (const char* name : {"converter-firewire-channels.png", "converter-madi-monitor.png"}) {
        SCOPED_TRACE(name);
        const QImage image(QString::fromStdString((folder / name).string()));
        // A file that is missing or unreadable loads as a null image; stopping here keeps the
        // pixel checks off it.
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 600);
        // The dialog's dark ground and the Apply button's light face.
        int dark = 0, light = 0;
        // Every fourth pixel both ways is sampled, so a count of 1000 stands for roughly 16000
        // pixels of the picture.
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4) {
                const QColor c = image.pixelColor(x, y);
                if (c == QColor(49, 56, 57)) ++dark;
                if (c.red() > 150 && c.green() > 170 && c.blue() > 190) ++light;
            }
        EXPECT_GT(dark, 1000);
        EXPECT_GT(light, 20);
    }
}
