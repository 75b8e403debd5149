/*
 * Takes a run from command line to exit code: arguments are checked before Qt starts, then the
 * caller's save function receives the folder and returns the paths it wrote. SaveWindowPicture
 * appends to a list of the same type, so a save function can collect its result there. An empty
 * list ends the run with exit code 1.
 */
#include "framework/drawing/GalleryProgram.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "framework/windows/Wnd.h"
#include "framework/windows/WindowRegistry.h"
#include "platform/process/CommandLine.h"

namespace korvane {

int RunGalleryProgram(int argc, char** argv, const char* usage, const GallerySaver& save) {
    const platform::CommandLine line(argc, argv, usage);
    if (line.helpAsked()) return line.help();
    for (const std::string& argument : line.arguments())
        if (argument.starts_with("-")) return line.refuseArgument(argument);
    if (line.arguments().size() > 1) return line.refuseArgument(line.arguments()[1]);
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first.
    // The final 0 keeps a QT_QPA_PLATFORM that is already set.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const std::string folder = line.arguments().empty() ? "." : line.arguments()[0];
    std::filesystem::create_directories(folder);
    const std::vector<std::string> written = save(folder);
    for (const std::string& path : written) std::printf("%s\n", path.c_str());
    return written.empty() ? 1 : 0;
}

bool SaveWindowPicture(CWnd& wnd, const std::string& path, std::vector<std::string>& written) {
    // Handling one event can post others, so several rounds run; the fixed count keeps the wait
    // bounded.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    auto* wd = detail::WindowRegistry::Find(wnd.m_hWnd);
    QWidget* widget = wd != nullptr ? wd->widget.data() : nullptr;
    if (widget == nullptr) return false;
    // Controls that take their colours from their parent while they paint show them from their
    // second paint on, as on the screen: the picture is the second one.
    (void)widget->grab();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    if (!widget->grab().toImage().save(QString::fromStdString(path))) return false;
    written.push_back(path);
    return true;
}

}  // namespace korvane
