// Saves a picture of DeskScreen's EQ module, 4-band EQ and recall pages: pages-gallery [folder]
// (default: the current folder). Runs offscreen where there is no display.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "deskscreen/pages/gallery/PagesGallery.h"
#include "platform/process/CommandLine.h"

namespace {
constexpr const char* kUsage =
    "usage: pages-gallery [folder]\n"
    "Saves a picture of DeskScreen's EQ module, 4-band EQ and recall pages into folder\n"
    "(default: the current folder).\n";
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
    const auto written = korvane::SavePagesGallery(folder);
    for (const auto& path : written) std::printf("%s\n", path.c_str());
    return written.empty() ? 1 : 0;
}
