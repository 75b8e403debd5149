// Saves a picture of DeskScreen's splash and timecode strip in their states: core-gallery [folder]
// (default: the current folder). Runs offscreen where there is no display.

#include "framework/drawing/GalleryProgram.h"
#include "deskscreen/core/gallery/CoreGallery.h"

namespace {
constexpr const char* kUsage =
    "usage: core-gallery [folder]\n"
    "Saves a picture of DeskScreen's splash and timecode strip in their states into folder\n"
    "(default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    return korvane::RunGalleryProgram(argc, argv, kUsage, korvane::SaveCoreGallery);
}
