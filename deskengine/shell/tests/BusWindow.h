#pragma once
// A top-level window of the test process on the message bus, keeping what reaches it: where
// the crash tests catch the report's broadcast.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/system/Clock.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"

namespace korvane::testsupport {

inline constexpr std::chrono::seconds kBusPatience{20};

class BusWindow {
public:
    BusWindow() {
        platform::MessageBus::instance().setDispatcher(
            [this](const platform::MessageBus::Message& message, platform::MessageBus::Reply) {
                std::lock_guard lock(m_mutex);
                m_messages.push_back(message);
                m_arrived.notify_all();
            });
        m_window = platform::WindowDirectory::add("CrashTestProbe", "");
    }
    ~BusWindow() {
        platform::WindowDirectory::remove(m_window);
        platform::MessageBus::instance().setDispatcher(nullptr);
        platform::MessageBus::instance().stop();
    }
    // The messages once at least count have come; what came when the time is up.
    std::vector<platform::MessageBus::Message> waitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_clock.waitFor(m_arrived, lock, kBusPatience, [&] { return m_messages.size() >= count; });
        return m_messages;
    }
    std::size_t count() {
        std::lock_guard lock(m_mutex);
        return m_messages.size();
    }

private:
    platform::WindowHandle m_window = 0;
    platform::RealClock m_clock;  // the bus delivers on real time
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<platform::MessageBus::Message> m_messages;
};

}  // namespace korvane::testsupport
