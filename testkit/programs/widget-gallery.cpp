// Saves a picture of every DeskScreen widget in each state: widget-gallery [folder]
// (default: the current folder). Runs offscreen where there is no display.

#include "framework/drawing/GalleryProgram.h"
#include "deskscreen/widgets/gallery/WidgetGallery.h"

namespace {
constexpr const char* kUsage =
    "usage: widget-gallery [folder]\n"
    "Saves a picture of every DeskScreen widget in each state into folder (default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    return korvane::RunGalleryProgram(argc, argv, kUsage, korvane::SaveWidgetGallery);
}
