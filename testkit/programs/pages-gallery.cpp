// Saves pictures of DeskScreen's channel module, recall and filing pages: pages-gallery [folder]
// (default: the current folder). Runs offscreen where there is no display.

#include "framework/drawing/GalleryProgram.h"
#include "deskscreen/pages/gallery/PagesGallery.h"

namespace {
constexpr const char* kUsage =
    "usage: pages-gallery [folder]\n"
    "Saves pictures of DeskScreen's channel module, recall and filing pages into folder\n"
    "(default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    return korvane::RunGalleryProgram(argc, argv, kUsage, korvane::SavePagesGallery);
}
