// Saves a picture of DeskLcd's logo window: desklcd-gallery [folder]
// (default: the current folder). Runs offscreen where there is no display.

#include "framework/drawing/GalleryProgram.h"
#include "desklcd/app/gallery/DeskLcdGallery.h"

namespace {
constexpr const char* kUsage =
    "usage: desklcd-gallery [folder]\n"
    "Saves a picture of DeskLcd's logo window on a second monitor into folder (default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    return korvane::RunGalleryProgram(argc, argv, kUsage, korvane::SaveDeskLcdGallery);
}
