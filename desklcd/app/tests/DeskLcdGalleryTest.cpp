// The gallery's picture of the logo window: the whole 320 x 96 logo.

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "desklcd/app/gallery/DeskLcdGallery.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

TEST(DeskLcdGalleryTest, SavesTheLogoWindow) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "desklcd-gallery";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(SaveDeskLcdGallery(folder.string()).size(), 1u);
    const QImage logo((folder / "desklcd-logo.png").c_str());
    ASSERT_EQ(logo.size(), QSize(320, 96));
    // Silver letters on the dark face.
    int light = 0;
    for (int x = 95; x < 310; ++x)
        if (qGray(logo.pixel(x, 40)) > 160) ++light;
    EXPECT_GT(light, 20);
}

}  // namespace
}  // namespace korvane
