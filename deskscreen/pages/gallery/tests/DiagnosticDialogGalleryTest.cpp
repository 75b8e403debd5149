/*
 * Saves both views of the diagnostics dialog and compares them with each other: the frame must
 * match in size, while one button's caption and the list must differ.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

#include "deskscreen/pages/gallery/DiagnosticDialogGallery.h"
#include "deskscreen/pages/settings/LSDiagnosticDlg.h"
#include "testkit/fixtures/ScopedSuite.h"

using namespace korvane;

TEST(DiagnosticDialogGalleryTest, SavesBothViewsOfTheDialog) {
    testkit::ScopedSuite suite;
    const auto folder = suite.root() / "diagnostics-gallery";
    std::filesystem::create_directories(folder);
    const auto written = SaveDiagnosticDialogGallery(folder.string());
    ASSERT_EQ(written.size(), 2U);
    const QImage report(QString::fromStdString((folder / "diagnostics-report.png").string()));
    const QImage notes(QString::fromStdString((folder / "diagnostics-notes.png").string()));
    ASSERT_FALSE(report.isNull());
    // Equal sizes let the comparisons below use the same coordinates in both pictures.
    ASSERT_EQ(report.size(), notes.size());
    EXPECT_GE(report.width(), 600);
    const QColor back(171, 187, 201);
    EXPECT_EQ(report.pixelColor(300, report.height() - 5), back);
    // Revision Notes (505,159)-(596,182) gives way to Panel Display in its place: another caption.
    bool differs = false;
    // Stays inside the button's edges, so only its face is compared, and both loops stop at the
    // first differing pixel.
    for (int x = 510; x < 590 && !differs; ++x)
        for (int y = 162; y < 180 && !differs; ++y) differs = report.pixel(x, y) != notes.pixel(x, y);
    EXPECT_TRUE(differs);
    // The list shows other lines.
    EXPECT_NE(report.copy(12, 20, 300, 150), notes.copy(12, 20, 300, 150));
}
