// Saves a picture of SuiteUpdater's windows in their states: updater-gallery [folder]
// (default: the current folder). Runs offscreen where there is no display.

#include "framework/drawing/GalleryProgram.h"
#include "updater/app/gallery/UpdaterGallery.h"

namespace {
constexpr const char* kUsage =
    "usage: updater-gallery [folder]\n"
    "Saves a picture of SuiteUpdater's dialogs in their states into folder (default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    return korvane::RunGalleryProgram(argc, argv, kUsage, korvane::SaveUpdaterGallery);
}
