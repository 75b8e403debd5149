#include "platform/process/ProgramFolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace korvane::platform {

namespace {

// A start opens the program's file; the end of the last process running it closes it. Files
// that arrive, go or are replaced change what a later start runs. The folder's own removal ends
// the watch.
constexpr std::uint32_t kNoted =
    IN_OPEN | IN_CLOSE_NOWRITE | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

}  // namespace

ProgramFolderWatch::ProgramFolderWatch(const std::filesystem::path& folder)
    : m_watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_watch && ::inotify_add_watch(m_watch.get(), folder.c_str(), kNoted | IN_DELETE_SELF | IN_MOVE_SELF) < 0)
        m_watch.reset();
}

bool ProgramFolderWatch::takeActivity() {
    if (!m_watch) return true;
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool noted = false;
    for (;;) {
        const ssize_t got = ::read(m_watch.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            noted = true;
            // The folder is gone (or moved): from now on every turn looks.
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                m_watch.reset();
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return noted;
}

}  // namespace korvane::platform
