// DeskScreen's folders are layers: a file includes its own folder and the folders below it, never
// one above. The page families are layers of their own: the channel module pages lie below the
// settings pages (which open the 2-track mixer and read the desk setup), and the gallery draws
// every family. Every include of the sources, tests, benchmarks and fuzz targets is held to it.

#include <gtest/gtest.h>

#include <string_view>

#include "testkit/fixtures/FolderLayers.h"

namespace korvane {
namespace {

// Lowest first. pages/ holds the page seams; pages/tests the page tests' shared fixture.
constexpr std::string_view kOrder[] = {"res",           "widgets",      "pages",          "pages/tests",
                                       "pages/modules", "pages/filing", "pages/recall",   "pages/settings",
                                       "pages/gallery", "core",         "programs"};

TEST(DeskScreenFolderLayersTest, DeskScreensIncludesKeepTheOrderOfItsFolders) {
    EXPECT_EQ(testkit::FolderLayers(KORVANE_DESKSCREEN_DIR, kOrder).faults(), "");
}

}  // namespace
}  // namespace korvane
