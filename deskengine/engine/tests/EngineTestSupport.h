#pragma once
// Fixtures shared by the engine's tests: the settings that keep the engine on this computer, a
// recorder of companion-program starts, a window of the test that stands in for DeskEngine's main
// window and records what the bus brings it, and a count of this process's threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/base/CompanionPrograms.h"
#include "deskengine/base/EngineSettings.h"
#include "platform/system/Clock.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "testkit/fixtures/Eventually.h"

namespace korvane::enginetest {

using namespace std::chrono_literals;
using testkit::eventually;

// The embedded host is always looked for on this computer, whatever a test configures.
inline void UseLocalHost(std::optional<std::uint32_t> newComputer = 0) {
    CLocalMachineRegistryObject machine;
    machine.WriteString(SuiteRegistryKey, EmbeddedHostAddressValueName, "LocalHost");
    if (newComputer) machine.WriteDword(SuiteRegistryKey, NewComputerValueName, *newComputer);
}

inline std::size_t ThreadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

class CompanionRecorder : public CompanionPrograms {
public:
    CompanionRecorder() { CompanionPrograms::Install(this); }
    ~CompanionRecorder() override { CompanionPrograms::Install(nullptr); }

    void KillProgram(std::string_view imageName) override { Note("kill " + std::string(imageName)); }
    void RestartProgram(std::string_view folder, std::string_view file, std::string_view, bool kill) override {
        Note(std::string(kill ? "restart " : "start ") + std::string(folder) + std::string(file));
    }
    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_Mutex);
        return m_Calls;
    }

private:
    void Note(std::string call) {
        std::lock_guard lock(m_Mutex);
        m_Calls.push_back(std::move(call));
    }
    mutable std::mutex m_Mutex;
    std::vector<std::string> m_Calls;
};

// A window of this process that takes every message the bus brings the process. As the engine's
// main window it spares the engine its wait for the front panel.
class WatchWindow {
public:
    explicit WatchWindow(bool asMainWindow = true) {
        platform::MessageBus::instance().setDispatcher(
            [this](const platform::MessageBus::Message& message, platform::MessageBus::Reply reply) {
                {
                    std::lock_guard lock(m_Mutex);
                    m_Messages.push_back({message, std::chrono::steady_clock::now()});
                }
                m_Changed.notify_all();
                if (reply.expected()) reply.answer(0);
            });
        m_Handle = platform::WindowDirectory::add("KorvaneTestWatch", "watch");
        if (asMainWindow) GetEngineSettings().hMainWindow = m_Handle;
    }
    ~WatchWindow() {
        GetEngineSettings().hMainWindow = 0;
        platform::WindowDirectory::remove(m_Handle);
        platform::MessageBus::instance().stop();
    }

    struct Seen {
        platform::MessageBus::Message message;
        std::chrono::steady_clock::time_point at;
    };
    using Match = std::function<bool(const platform::MessageBus::Message&)>;

    std::vector<Seen> Matching(const Match& match) const {
        std::lock_guard lock(m_Mutex);
        std::vector<Seen> seen;
        for (const Seen& item : m_Messages)
            if (match(item.message)) seen.push_back(item);
        return seen;
    }
    bool WaitFor(const Match& match, std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, timeout, [&] {
            std::size_t found = 0;
            for (const Seen& item : m_Messages) found += match(item.message) ? 1 : 0;
            return found >= count;
        });
    }
    // Posts a marker to this window and waits for it: every message queued for the process
    // before has then been taken.
    bool Flush() {
        const std::uint32_t marker = platform::MessageBus::registerMessage("KorvaneTestFlush");
        const std::uint64_t serial = ++m_nFlushes;
        platform::MessageBus::post(m_Handle, marker, serial, 0);
        return WaitFor([&](const auto& m) { return m.message == marker && m.wParam == serial; }, 1, 10s);
    }
    platform::WindowHandle Handle() const { return m_Handle; }

private:
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<Seen> m_Messages;
    platform::WindowHandle m_Handle = 0;
    std::uint64_t m_nFlushes = 0;
};

}  // namespace korvane::enginetest
