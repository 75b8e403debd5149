// Saves a picture of DeskLcd's logo window: desklcd-gallery [folder]
// (default: the current folder). Runs offscreen where there is no display.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/process/CommandLine.h"
#include "desklcd/app/gallery/DeskLcdGallery.h"

namespace {
constexpr const char* kUsage =
    "usage: desklcd-gallery [folder]\n"
    "Saves a picture of DeskLcd's logo window on a second monitor into folder (default: the current folder).\n";
}  // namespace

int main(int argc, char** argv) {
    const korvane::platform::CommandLine line(argc, argv, kUsage);
    if (line.helpAsked()) return line.help();
    for (const std::string& argument : line.arguments())
        if (argument.starts_with("-")) return line.refuseArgument(argument);
    if (line.arguments().size() > 1) return line.refuseArgument(line.arguments()[1]);
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::string folder = line.arguments().empty() ? "." : line.arguments()[0];
    std::filesystem::create_directories(folder);
    const auto written = korvane::SaveDeskLcdGallery(folder);
    for (const auto& path : written) std::printf("%s\n", path.c_str());
    return written.empty() ? 1 : 0;
}
