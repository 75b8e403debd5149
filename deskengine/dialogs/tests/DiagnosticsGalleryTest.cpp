// The gallery's pictures of the diagnostics dialog: both forms saved, at their sizes, with the
// expanded form's editing area drawn.

#include "deskengine/dialogs/gallery/DiagnosticsGallery.h"

#include <gtest/gtest.h>

#include <QImage>

#include "framework/windows/Monitors.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

TEST(DiagnosticsGalleryTest, BothFormsArePicturedAtTheirSizes) {
    testkit::ScopedSuite suite;
    // A screen that holds the expanded form: a window never reaches past its monitor.
    CMonitors::Install(MonitorLayout::Single(1920, 1080));
    const std::vector<std::string> files = SaveDiagnosticsGallery(suite.root().string());
    ASSERT_EQ(files.size(), 2u);
    const QImage collapsed(QString::fromStdString(files[0]));
    const QImage expanded(QString::fromStdString(files[1]));
    ASSERT_FALSE(collapsed.isNull());
    ASSERT_FALSE(expanded.isNull());
    EXPECT_LE(collapsed.width(), 637);
    EXPECT_GT(collapsed.width(), 600);
    EXPECT_LE(expanded.width(), 1400);
    EXPECT_GT(expanded.width(), 1300);
    EXPECT_GT(expanded.height(), collapsed.height() + 200);
    // The editing area (right of the collapsed width) holds drawn controls, not one flat colour.
    const QImage area = expanded.copy(700, 20, 600, 400);
    int differing = 0;
    const QRgb first = area.pixel(0, 0);
    for (int y = 0; y < area.height(); y += 4)
        for (int x = 0; x < area.width(); x += 4) differing += area.pixel(x, y) != first ? 1 : 0;
    EXPECT_GT(differing, 500);
    CMonitors::Uninstall();
}

}  // namespace
}  // namespace korvane
