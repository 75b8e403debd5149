// The foundation library's folders are layers: a file includes its own folder and the folders
// below it, never one above. The names and the wire formats lean on nothing of the library; the
// devices (the socket link among them) use the wire formats' byte types and packets, never the
// reverse. Every include of the sources, tests, benchmarks and fuzz targets is held to it.

#include <gtest/gtest.h>

#include <string_view>

#include "testkit/fixtures/FolderLayers.h"

namespace korvane {
namespace {

// Lowest first, as the folders' READMEs say what each may use.
constexpr std::string_view kOrder[] = {"names",  "wire",   "registry", "base",     "process",
                                       "devices", "panels", "timecode", "gui"};

TEST(CommonFolderLayersTest, TheLibrarysIncludesKeepTheOrderOfItsFolders) {
    EXPECT_EQ(testkit::FolderLayers(KORVANE_COMMON_DIR, kOrder).faults(), "");
}

}  // namespace
}  // namespace korvane
