// Saves pictures of DeskScreen's channel module, recall, filing, DAW and preamplifier pages, their
// dialogs, the console settings page, the converter configurator, the settings dialogs and the
// system diagnostics dialog into a
// folder: pages-gallery [folder] (default: the current folder). Runs offscreen where there is no display.

#include "framework/drawing/GalleryProgram.h"
#include "deskscreen/pages/gallery/ConverterGallery.h"
#include "deskscreen/pages/gallery/DawPreampGallery.h"
#include "deskscreen/pages/gallery/DiagnosticDialogGallery.h"
#include "deskscreen/pages/gallery/PagesGallery.h"
#include "deskscreen/pages/gallery/SettingsGallery.h"
#include "deskscreen/pages/gallery/SettingsDialogsGallery.h"

namespace {
constexpr const char* kUsage =
    "usage: pages-gallery [folder]\n"
    "Saves pictures of DeskScreen's channel module, recall, filing, DAW and preamplifier pages and\n"
    "the Console Services and preamplifier assign dialogs into folder\n"
    "(default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    return korvane::RunGalleryProgram(argc, argv, kUsage, [](const std::string& folder) {
        std::vector<std::string> written = korvane::SavePagesGallery(folder);
        for (std::string& path : korvane::SaveDawPreampGallery(folder)) written.push_back(std::move(path));
        for (std::string& path : korvane::SaveSettingsGallery(folder)) written.push_back(std::move(path));
        for (std::string& path : korvane::SaveConverterGallery(folder)) written.push_back(std::move(path));
        for (std::string& path : korvane::SaveSettingsDialogsGallery(folder)) written.push_back(std::move(path));
        for (std::string& path : korvane::SaveDiagnosticDialogGallery(folder)) written.push_back(std::move(path));
        return written;
    });
}
