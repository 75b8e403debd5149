#pragma once
// SuiteLauncher as DeskEngine meets it on the message bus: a top-level window of the launcher's
// class in the current suite root that counts the engine's heartbeats and asks DeskEngine to save
// the launcher's way: broadcast "msgServiceControl" 3, then wait (at most 10 s) for 4. The size of
// a watched file is noted the moment 4 arrives, so a test can tell that "saved" came only after
// the file was on disk. It counts the restarts other programs ask of it ("msgServiceControl" 0,
// as DeskScreen's settings restore ends), and keeps the remote keys DeskScreen's keypad broadcasts for the
// launcher to perform ("msgKorvaneRKControl": a code, 0-3, and its value).
//
// It takes the process's bus dispatcher while it lives: one per process. The bus delivers on real
// time, so the waits are on the real clock.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "common/names/RegisteredMessages.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane::testkit {

class LauncherDouble {
public:
    // The launcher's wait for "saved" before it goes on without it.
    static constexpr std::chrono::milliseconds kSaveWait{10000};

    LauncherDouble();
    ~LauncherDouble();
    LauncherDouble(const LauncherDouble&) = delete;
    LauncherDouble& operator=(const LauncherDouble&) = delete;

    struct SaveResult {
        bool saved = false;               // 4 came within the wait
        std::chrono::milliseconds waited{0};
        // The watched file's size when 4 arrived; none when it was not there (or none watched).
        std::optional<std::uintmax_t> fileSize;
    };
    // Broadcasts "msgServiceControl" 3 and waits for the next 4.
    SaveResult saveNow(std::chrono::milliseconds wait = kSaveWait, std::optional<std::filesystem::path> watched = {});

    struct RemoteKey {
        std::uint64_t code = 0;  // 0 virtual key, 1 scan code, 2 press (1) or release (0), 3 tap
        std::int64_t value = 0;
        bool operator==(const RemoteKey&) const = default;
    };
    std::vector<RemoteKey> remoteKeys() const;
    // True once at least `count` remote keys have come.
    bool waitForRemoteKeys(std::size_t count, std::chrono::milliseconds within);

    // The "saved" answers (4) that came, whoever asked for the save.
    std::size_t saves() const;
    std::size_t heartbeats() const;
    // The restarts of the software asked for ("msgServiceControl" 0).
    std::size_t restarts() const;
    bool waitForHeartbeats(std::size_t count, std::chrono::milliseconds within);
    platform::WindowHandle window() const { return m_window; }

private:
    RegisteredMessages m_messages{RegisteredMessages::Program::SuiteLauncher};
    platform::WindowHandle m_window = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_heartbeats = 0;
    std::size_t m_saved = 0;
    std::size_t m_restarts = 0;
    std::vector<RemoteKey> m_remoteKeys;
    std::optional<std::filesystem::path> m_watched;
    std::optional<std::uintmax_t> m_sizeAtSaved;
};

}  // namespace korvane::testkit
