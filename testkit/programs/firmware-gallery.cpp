// Saves pictures of DeskEngine's firmware window, as it opens and with its advanced controls:
// firmware-gallery [folder] (default: the current folder). Runs offscreen where there is no display.

#include "deskengine/dialogs/gallery/FirmwareUpdateGallery.h"
#include "framework/drawing/GalleryProgram.h"

namespace {
constexpr const char* kUsage =
    "usage: firmware-gallery [folder]\n"
    "Saves pictures of DeskEngine's firmware window, as it opens and with its advanced controls, into folder\n"
    "(default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    return korvane::RunGalleryProgram(argc, argv, kUsage, korvane::SaveFirmwareUpdateGallery);
}
