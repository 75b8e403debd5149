// Saves a picture of every DeskScreen widget in each state: widget-gallery [folder]
// (default: the current folder). Runs offscreen where there is no display.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "deskscreen/widgets/gallery/WidgetGallery.h"

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::string folder = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(folder);
    const auto written = korvane::SaveWidgetGallery(folder);
    for (const auto& path : written) std::printf("%s\n", path.c_str());
    return written.empty() ? 1 : 0;
}
