// The gallery's pictures of SuiteUpdater's dialogs: every state saved, each the dialog's size,
// with the animation's lit globe and the download stripe where the state shows them.

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "testkit/fixtures/ScopedSuite.h"
#include "updater/app/gallery/UpdaterGallery.h"

namespace korvane {
namespace {

// Whether any pixel of the rectangle is the animations' light blue.
bool HasLightBlue(const QImage& image, const QRect& area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() > 200 && c.green() > 150 && c.red() < 180) return true;
        }
    return false;
}

TEST(UpdaterGalleryTest, SavesEveryStateOfTheDialogs) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "updater-gallery";
    std::filesystem::create_directories(folder);
    const auto written = SaveUpdaterGallery(folder.string());
    ASSERT_EQ(written.size(), 4u);
    const QImage checking((folder / "updater-checking.png").c_str());
    const QImage downloading((folder / "updater-downloading.png").c_str());
    const QImage notes((folder / "updater-release-notes.png").c_str());
    ASSERT_FALSE(checking.isNull());
    EXPECT_EQ(checking.size(), downloading.size()) << "one dialog, several states";
    EXPECT_GT(checking.width(), 400);
    EXPECT_TRUE(HasLightBlue(checking, QRect(0, 0, 60, checking.height()))) << "the globe turns at the left";
    EXPECT_FALSE(HasLightBlue(checking, QRect(120, 0, 200, 20))) << "no download stripe while checking";
    EXPECT_TRUE(HasLightBlue(downloading, QRect(60, 0, 300, 24))) << "the stripe while downloading";
    EXPECT_GT(notes.height(), checking.height() * 3) << "the release notes' dialog is the tall one";
}

}  // namespace
}  // namespace korvane
