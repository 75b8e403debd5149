// Saves a picture of DeskEngine's console diagnostics dialog, collapsed and expanded:
// diagnostics-gallery [folder] (default: the current folder). Runs offscreen where there is no display.

#include "deskengine/dialogs/gallery/DiagnosticsGallery.h"
#include "framework/drawing/GalleryProgram.h"

namespace {
constexpr const char* kUsage =
    "usage: diagnostics-gallery [folder]\n"
    "Saves a picture of DeskEngine's console diagnostics dialog, collapsed and expanded, into folder\n"
    "(default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    return korvane::RunGalleryProgram(argc, argv, kUsage, korvane::SaveDiagnosticsGallery);
}
