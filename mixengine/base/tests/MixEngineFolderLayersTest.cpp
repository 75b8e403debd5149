// MixEngine's folders are layers: a file includes its own folder and the folders below it, never
// one above, so no two folders depend on each other. Every include of the sources, tests,
// benchmarks and fuzz targets is held to the order the folders' READMEs state.

#include <gtest/gtest.h>

#include <string_view>

#include "testkit/fixtures/FolderLayers.h"

namespace korvane {
namespace {

// Lowest first; all of them are the library korvane_mixengine, boot/gui/ a test program of its
// own within boot/.
constexpr std::string_view kOrder[] = {"base",  "console", "fileserver", "meters", "events", "files",
                                       "links", "engine",  "boot",       "app",    "programs"};

TEST(MixEngineFolderLayersTest, MixEnginesIncludesKeepTheOrderOfItsFolders) {
    EXPECT_EQ(testkit::FolderLayers(KORVANE_MIXENGINE_DIR, kOrder).faults(), "");
}

}  // namespace
}  // namespace korvane
