// Saves a picture of DeskEngine's engineering front panel in a working state: frontpanel-gallery
// [folder] (default: the current folder). Runs offscreen where there is no display.

#include "deskengine/shell/gallery/FrontPanelGallery.h"
#include "framework/drawing/GalleryProgram.h"

namespace {
constexpr const char* kUsage =
    "usage: frontpanel-gallery [folder]\n"
    "Saves a picture of DeskEngine's engineering front panel in a working state into folder\n"
    "(default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    return korvane::RunGalleryProgram(argc, argv, kUsage, korvane::SaveFrontPanelGallery);
}
