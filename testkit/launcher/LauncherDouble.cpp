/*
 * The bus handler counts and stores what arrives under m_mutex and wakes m_changed; the test's
 * threads wait on that one condition, each checking its own count. The totals run from
 * construction and are never reset, so a save is recognised by its count rising past a baseline.
 */
#include "testkit/launcher/LauncherDouble.h"

#include <system_error>

#include "common/names/WindowMessageNames.h"
#include "platform/bus/MessageBus.h"
#include "platform/system/Clock.h"

namespace korvane::testkit {

using platform::MessageBus;

LauncherDouble::LauncherDouble() {
    MessageBus::instance().setDispatcher([this](const MessageBus::Message& message, MessageBus::Reply reply) {
        // The registered message number is optional, so it is tested before it is compared.
        if (m_messages.msgServiceControl && message.message == *m_messages.msgServiceControl) {
            std::lock_guard lock(m_mutex);
            if (message.wParam == static_cast<std::uint64_t>(ServiceControlCode::Heartbeat)) {
                ++m_heartbeats;
            } else if (message.wParam == static_cast<std::uint64_t>(ServiceControlCode::Restart)) {
                ++m_restarts;
            } else if (message.wParam == static_cast<std::uint64_t>(ServiceControlCode::Saved)) {
                ++m_saved;
                // Cleared first, so a missing file gives no size instead of the one noted at an
                // earlier save.
                m_sizeAtSaved.reset();
                std::error_code error;
                if (m_watched && std::filesystem::is_regular_file(*m_watched, error))
                    m_sizeAtSaved = std::filesystem::file_size(*m_watched, error);
            }
            m_changed.notify_all();
        }
        if (m_messages.msgKorvaneRKControl && message.message == *m_messages.msgKorvaneRKControl) {
            std::lock_guard lock(m_mutex);
            m_remoteKeys.push_back({message.wParam, message.lParam});
            m_changed.notify_all();
        }
        // Messages that neither branch handles are answered too, after the locks above are
        // released.
        if (reply.expected()) reply.answer(0);
    });
    // Added after the dispatcher is set, so whoever finds the window meets a working handler.
    m_window = platform::WindowDirectory::add(WindowClassName::SuiteLauncher, "");
}

LauncherDouble::~LauncherDouble() {
    // The window goes first, then the handler, which holds a pointer to this object.
    platform::WindowDirectory::remove(m_window);
    MessageBus::instance().setDispatcher(nullptr);
    MessageBus::instance().stop();
}

LauncherDouble::SaveResult LauncherDouble::saveNow(std::chrono::milliseconds wait,
                                                   std::optional<std::filesystem::path> watched) {
    platform::RealClock clock;
    std::unique_lock lock(m_mutex);
    m_watched = std::move(watched);
    // The baseline is read before the broadcast, so even an immediate answer counts: with 2 saves
    // so far, the third ends the wait.
    const std::size_t before = m_saved;
    const std::uint64_t start = clock.uptimeMs();
    // Released because the handler needs this mutex to record the answer.
    lock.unlock();
    MessageBus::broadcast(*m_messages.msgServiceControl, static_cast<std::uint64_t>(ServiceControlCode::SaveNow), 0);
    lock.lock();
    SaveResult result;
    result.saved = clock.waitFor(m_changed, lock, wait, [&] { return m_saved > before; });
    result.waited = std::chrono::milliseconds(clock.uptimeMs() - start);
    // After a timeout the stored size could belong to an earlier save, so it is left out.
    if (result.saved) result.fileSize = m_sizeAtSaved;
    return result;
}

std::vector<LauncherDouble::RemoteKey> LauncherDouble::remoteKeys() const {
    std::lock_guard lock(m_mutex);
    return m_remoteKeys;
}

bool LauncherDouble::waitForRemoteKeys(std::size_t count, std::chrono::milliseconds within) {
    platform::RealClock clock;
    std::unique_lock lock(m_mutex);
    return clock.waitFor(m_changed, lock, within, [&] { return m_remoteKeys.size() >= count; });
}

std::size_t LauncherDouble::saves() const {
    std::lock_guard lock(m_mutex);
    return m_saved;
}

std::size_t LauncherDouble::restarts() const {
    std::lock_guard lock(m_mutex);
    return m_restarts;
}

std::size_t LauncherDouble::heartbeats() const {
    std::lock_guard lock(m_mutex);
    return m_heartbeats;
}

// Heartbeats already counted are included: after 5, waiting for two more takes a count of 7.
bool LauncherDouble::waitForHeartbeats(std::size_t count, std::chrono::milliseconds within) {
    platform::RealClock clock;
    std::unique_lock lock(m_mutex);
    return clock.waitFor(m_changed, lock, within, [&] { return m_heartbeats >= count; });
}

}  // namespace korvane::testkit
