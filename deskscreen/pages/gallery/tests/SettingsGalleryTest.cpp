/*
 * Has the settings page saved as two pictures in a folder under the suite's root, loads them back
 * and reads single pixels in several areas. The places come from the page's own table through At,
 * so the test follows a moved area, while the expected colours are written out here and compared
 * exactly.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "deskscreen/pages/gallery/SettingsGallery.h"
#include "deskscreen/pages/settings/SettingsBkgndWindow.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

namespace {

// Reads the pixel dx right of and dy below the top left corner of the area's highlight. The place
// is used without a null test, so pass only areas that Find knows.
QColor At(const QImage& image, const SettingsArea& area, int dx = 5, int dy = 5) {
    const CSettingsBkgndWindow::Place* place = CSettingsBkgndWindow::Find(area);
    return image.pixelColor(place->highlight.left + dx, place->highlight.top + dy);
}

}  // namespace

TEST(SettingsGalleryTest, SavesTheSettingsPageLitAsItsRecordSays) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "settings-gallery";
    std::filesystem::create_directories(folder);
    const auto written = SaveSettingsGallery(folder.string());
    ASSERT_EQ(written.size(), 2U);
    const QImage page(QString::fromStdString((folder / "console-settings.png").string()));
    // A QImage that could not load is 0 by 0, so this also stops the test on an unreadable file
    // before any pixel is read.
    ASSERT_EQ(page.size(), QSize(640, 356));
    const QColor lit(60, 220, 70);
    EXPECT_EQ(At(page, {SettingsArea::MonitorCell, 1}), lit) << "8T1 to R";
    EXPECT_NE(At(page, {SettingsArea::MonitorCell, 2}), lit) << "8T1 not to C";
    EXPECT_EQ(At(page, {SettingsArea::PowerUp, 2}), lit);
    EXPECT_NE(At(page, {SettingsArea::PowerUp, 1}), lit);
    EXPECT_EQ(At(page, {SettingsArea::SpeakerSet, 0}), lit);
    EXPECT_EQ(At(page, {SettingsArea::CalEntry, 2}, 3, 3), QColor(82, 138, 181));
    EXPECT_EQ(At(page, {SettingsArea::CalSection, 0}, 3, 3), QColor(200, 5, 24));

    const QImage groups(QString::fromStdString((folder / "console-settings-8t-groups.png").string()));
    ASSERT_EQ(groups.size(), QSize(640, 356));
    EXPECT_EQ(At(groups, {SettingsArea::GroupsSuspend, 0}), lit) << "no cover over the 8T areas";
    EXPECT_EQ(At(groups, {SettingsArea::SpeakerSet, 2}), lit);
    EXPECT_NE(At(groups, {SettingsArea::SpeakerSet, 0}), lit);
    EXPECT_EQ(At(groups, {SettingsArea::CalSection, 4}, 3, 3), QColor(200, 5, 24));
}
