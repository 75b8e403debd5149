#pragma once
// The tray icon's pulse: while tags flow the icon flips to its next image at most once a second;
// when the link is idle it stands still.

#include <atomic>
#include <thread>

#include "platform/sync/Event.h"

namespace korvane {

class CTrayIcon;

class CTrayAnimation {
public:
    static constexpr std::uint32_t kFlipEveryMs = 1000;
    static constexpr std::uint32_t kPauseMs = 50;

    explicit CTrayAnimation(CTrayIcon& tray) : m_Tray(tray) {}
    ~CTrayAnimation() { Stop(); }
    CTrayAnimation(const CTrayAnimation&) = delete;
    CTrayAnimation& operator=(const CTrayAnimation&) = delete;

    // Reads the image count on the calling (GUI) thread; with no image nothing runs.
    void Start();
    void Stop();
    // Any thread: the engine woke.
    void Activity() { m_Activity.set(); }
    int Flips() const { return m_nFlips.load(); }

private:
    void Run();

    CTrayIcon& m_Tray;
    int m_nImages = 0;
    platform::Event m_Activity{platform::ResetMode::Auto};
    platform::Event m_Stopped{platform::ResetMode::Manual};
    std::atomic<int> m_nFlips{0};
    std::thread m_Thread;
};

}  // namespace korvane
