// DeskEngine's folders are layers: a file includes its own folder and the folders below it, never
// one above. Every include of the sources, tests, benchmarks and fuzz targets is held to the order
// the folders' READMEs state.

#include <gtest/gtest.h>

#include <string_view>

#include "testkit/fixtures/FolderLayers.h"

namespace korvane {
namespace {

// Lowest first. The library korvane_deskengine is base to shell; firmware and dialogs are
// libraries of their own above it; the front panel's tests and the programs sit on top.
constexpr std::string_view kOrder[] = {"base", "panellink", "links", "engine", "shell",
                                       "firmware", "dialogs", "frontpanel", "programs"};

TEST(DeskEngineFolderLayersTest, DeskEnginesIncludesKeepTheOrderOfItsFolders) {
    EXPECT_EQ(testkit::FolderLayers(KORVANE_DESKENGINE_DIR, kOrder).faults(), "");
}

}  // namespace
}  // namespace korvane
