#include "framework/windows/QtMessageLog.h"

#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/windows/WindowStacking.h"
#include "platform/system/EventLog.h"

namespace korvane {

namespace {

std::atomic<bool> g_openingDisplay{false};
// Set as the program's statics begin to go: a message of Qt's after that reaches the event
// log no more (its statics may be gone), only standard error under the debug switch.
std::atomic<bool> g_exiting{false};

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

platform::EventLog::Type entryType(QtMsgType type) {
    switch (type) {
        case QtCriticalMsg:
        case QtFatalMsg: return platform::EventLog::Type::Error;
        case QtWarningMsg: return platform::EventLog::Type::Warning;
        case QtDebugMsg:
        case QtInfoMsg: break;
    }
    return platform::EventLog::Type::Information;
}

// Qt may give its messages on any thread.
std::mutex g_lock;

// Qt's messages while the display is being opened: they reach the event log
// once it is open; a program that cannot open it writes nothing into the suite root.
std::vector<std::pair<platform::EventLog::Type, std::string>>& held() {
    static std::vector<std::pair<platform::EventLog::Type, std::string>> messages;
    return messages;
}

// The notes a headless platform gives on every restack ("does not support raise()"), each
// written once.
std::set<std::string>& notedOnce() {
    static std::set<std::string> notes;
    return notes;
}

void route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const std::string text = message.toStdString();
    if (type == QtFatalMsg && g_openingDisplay.load()) {
        // Qt ends the program after a fatal message; a display that cannot be opened is no
        // crash, so the program says so and ends before Qt aborts it.
        if (environment("KORVANE_DEBUG_OUTPUT") != nullptr) std::fprintf(stderr, "%s\n", text.c_str());
        std::fprintf(stderr, "%s\n", QtMessageLog::UnreachableDisplay(program_invocation_short_name).c_str());
        std::fflush(stderr);
        ::_exit(QtMessageLog::kNoDisplayExitCode);
    }
    if (type == QtDebugMsg) {
        // Qt's debug lines are for whoever debugs Qt: only the debug switch shows them.
        if (environment("KORVANE_DEBUG_OUTPUT") != nullptr) std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    if (g_exiting.load()) {
        if (environment("KORVANE_DEBUG_OUTPUT") != nullptr) std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    const std::string category = context.category != nullptr && std::string_view(context.category) != "default"
                                     ? std::string(context.category) + ": "
                                     : std::string();
    // Qt itself asks a headless platform (offscreen, minimal) to restack the windows it shows and
    // is told it cannot; that is how such a platform is, not a fault of the program.
    const bool headlessNote = type == QtWarningMsg && text.starts_with("This plugin does not support") &&
                              !WindowStacking::CanRestackWindows();
    if (environment("KORVANE_DEBUG_OUTPUT") != nullptr) std::fprintf(stderr, "%s%s\n", category.c_str(), text.c_str());
    const platform::EventLog::Type level = headlessNote ? platform::EventLog::Type::Information : entryType(type);
    {
        std::lock_guard lock(g_lock);
        if (headlessNote && !notedOnce().insert(text).second) return;
        if (g_openingDisplay.load()) {
            held().emplace_back(level, "Qt: " + category + text);
            return;
        }
    }
    platform::EventLog(program_invocation_short_name).write(level, "Qt: " + category + text);
}

}  // namespace

void QtMessageLog::Install() {
    // Registered after the event log's statics were made, so it runs before they go.
    static const bool registered = std::atexit([] { g_exiting = true; }) == 0;
    (void)registered;
    qInstallMessageHandler(route);
}

std::optional<std::string> QtMessageLog::MissingDisplay(std::string_view program) {
    if (environment("QT_QPA_PLATFORM") != nullptr || environment("DISPLAY") != nullptr ||
        environment("WAYLAND_DISPLAY") != nullptr)
        return std::nullopt;
    return std::string(program) +
           ": no display (neither DISPLAY nor WAYLAND_DISPLAY is set); QT_QPA_PLATFORM=offscreen runs it headless";
}

std::string QtMessageLog::UnreachableDisplay(std::string_view program) {
    std::string named;
    if (const char* platform = environment("QT_QPA_PLATFORM"))
        named = std::string("the platform QT_QPA_PLATFORM=") + platform;
    else if (const char* display = environment("DISPLAY"))
        named = std::string("the display DISPLAY=") + display;
    else if (const char* wayland = environment("WAYLAND_DISPLAY"))
        named = std::string("the display WAYLAND_DISPLAY=") + wayland;
    else
        named = "a display";
    return std::string(program) + ": cannot open " + named + "; QT_QPA_PLATFORM=offscreen runs it headless";
}

void QtMessageLog::SetOpeningDisplay(bool opening) {
    std::vector<std::pair<platform::EventLog::Type, std::string>> messages;
    {
        std::lock_guard lock(g_lock);
        g_openingDisplay = opening;
        if (opening) return;
        messages.swap(held());
    }
    for (const auto& [level, text] : messages) platform::EventLog(program_invocation_short_name).write(level, text);
}

}  // namespace korvane
