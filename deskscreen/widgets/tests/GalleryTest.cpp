#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "WidgetTestSupport.h"
#include "deskscreen/widgets/gallery/WidgetGallery.h"

using namespace korvane;

TEST(GalleryTest, SavesASheetOfEveryWidgetKind) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "widget-gallery";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto written = SaveWidgetGallery(folder.string());
    ASSERT_EQ(written.size(), 13U);
    for (const auto& path : written) {
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull()) << path;
        EXPECT_GT(image.width(), 100) << path;
    }
    // The message box: its skin blue under the caption band.
    const QImage box(QString::fromStdString((folder / "message-box-type0.png").string()));
    EXPECT_EQ(qBlue(box.pixel(20, 40)) > 200 && qRed(box.pixel(20, 40)) > 150, true);
    std::filesystem::remove_all(folder);
}
