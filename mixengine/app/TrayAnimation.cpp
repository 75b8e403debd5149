/*
 * A worker thread turns bursts of activity signals into tray image changes; it decides only when
 * to flip, while the drawing itself is posted to the GUI thread.
 */
#include "mixengine/app/TrayAnimation.h"

#include "common/gui/TrayIcon.h"
#include "framework/windows/GuiThread.h"
#include "platform/system/Clock.h"
#include "platform/process/Thread.h"

namespace korvane {

void CTrayAnimation::Start() {
    m_nImages = m_Tray.GetImageCount();
    if (m_nImages <= 0) return;
    m_Thread = std::thread([this] { Run(); });
}

void CTrayAnimation::Stop() {
    m_Stopped.set();
    if (m_Thread.joinable()) m_Thread.join();
}

void CTrayAnimation::Run() {
    platform::Thread::setCurrentName("MixEngTray");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::BelowNormal);
    std::uint64_t lastFlip = platform::uptimeMs();
    platform::Event* const waits[] = {&m_Activity, &m_Stopped};
    for (;;) {
        const std::optional<std::size_t> woken = platform::Event::waitAny(waits, platform::kForever);
        if (!woken || *woken == 1) return;
        const std::uint64_t now = platform::uptimeMs();
        if (now - lastFlip > kFlipEveryMs - 1) {
            lastFlip = now;
            const int image = ++m_nFlips % m_nImages;
            // The posted call holds the tray's address and not this, so it may run after this
            // object is gone, but the tray must still exist then.
            CTrayIcon* tray = &m_Tray;
            CGuiThread::Post([tray, image] { tray->ShowImage(image); });
        }
        // Signals set during this pause collapse into one, so a busy engine wakes the loop at most
        // about 20 times a second.
        if (m_Stopped.wait(std::chrono::milliseconds(kPauseMs))) return;
    }
}

}  // namespace korvane
