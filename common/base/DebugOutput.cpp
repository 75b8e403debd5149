/*
 * Hands each text to the installed capture or else to stderr. A writer takes a shared copy of the
 * capture under the mutex and calls it after unlocking, so a capture can be replaced while another
 * thread is still inside it.
 */
#include "common/base/DebugOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace korvane {

namespace {

std::mutex g_mutex;
std::shared_ptr<const DebugOutput::Capture> g_capture;

bool stderrEnabled() {
    static const bool enabled = std::getenv("KORVANE_DEBUG_OUTPUT") != nullptr;
    return enabled;
}

std::shared_ptr<const DebugOutput::Capture> currentCapture() {
    std::lock_guard guard(g_mutex);
    return g_capture;
}

void writeLine(std::string_view text) {
    std::string line(text);
    // back() needs a character, so write() turns empty texts away first.
    if (line.back() != '\n') line.push_back('\n');
    const char* next = line.data();
    std::size_t left = line.size();
    // The system may take only part of the line; the loop then goes on with the rest.
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, next, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // a trace that cannot be shown is not worth failing the caller for
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void DebugOutput::installCapture(Capture capture) {
    std::lock_guard guard(g_mutex);
    // An empty function is stored as a null pointer, so readers need to test only the pointer.
    g_capture = capture ? std::make_shared<const Capture>(std::move(capture)) : nullptr;
}

bool DebugOutput::active() { return stderrEnabled() || currentCapture() != nullptr; }

void DebugOutput::write(std::string_view text) {
    if (const std::shared_ptr<const Capture> capture = currentCapture()) {
        (*capture)(text);
        return;
    }
    if (text.empty() || !stderrEnabled()) return;
    writeLine(text);
}

}  // namespace korvane
