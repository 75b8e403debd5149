/*
 * Saves the widget gallery to a temporary folder, loads every returned path back as an image, and
 * samples a pixel in two of the sheets.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <filesystem>

#include "WidgetTestSupport.h"
#include "deskscreen/widgets/gallery/WidgetGallery.h"

using namespace korvane;

TEST(GalleryTest, SavesASheetOfEveryWidgetKind) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "widget-gallery";
    // Clearing the folder first keeps an image from an earlier run from standing in for one that
    // was not written.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto written = SaveWidgetGallery(folder.string());
    ASSERT_EQ(written.size(), 14U);
    for (const auto& path : written) {
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
        EXPECT_GT(image.width(), 100) << path;
    }
    // The message box: its skin blue under the caption band.
    const QImage box(QString::fromStdString((folder / "message-box-type0.png").string()));
    EXPECT_EQ(qBlue(box.pixel(20, 40)) > 200 && qRed(box.pixel(20, 40)) > 150, true);
    // The bridges' popup: its dark blue around the text.
    const QImage popup(QString::fromStdString((folder / "progress-window-bridge.png").string()));
    // Counting up from the bottom keeps the sampled point at the popup's lower left edge whatever
    // its height.
    EXPECT_EQ(popup.pixelColor(1, popup.height() - 2), QColor(24, 69, 108));
    std::filesystem::remove_all(folder);
}
