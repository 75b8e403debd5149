/*
 * Ties the splash's owner object to its window. The constructor makes the window on the GUI
 * thread, and Start deletes the owner again if that failed. Otherwise the window calls WindowGone
 * at its end, which deletes the owner, whose destructor clears the application's pointer.
 */
#include "deskscreen/core/Splash.h"

#include "deskscreen/core/SplashWnd.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/windows/GuiThread.h"

namespace korvane {

CSplash* CSplash::Start(UINT bitmapId, int delayMs, int flags, CSplash** owner) {
    // Owned by itself: it goes when its window has closed.
    auto* splash = new CSplash(bitmapId, delayMs, flags, owner);
    if (splash->m_pSplashWnd == nullptr) {
        delete splash;
        return nullptr;
    }
    return splash;
}

UINT CSplash::PictureForConsoleType(int consoleTypeSetting) {
    return consoleTypeSetting == 1 ? res::IDB_SPLASH_CONSOLE1 : res::IDB_SPLASH;
}

CSplash::CSplash(UINT bitmapId, int delayMs, int flags, CSplash** owner)
    : m_ppOwner(owner), m_nBitmapId(bitmapId), m_nDelay(delayMs), m_nFlags(flags) {
    res::RegisterDeskScreenResources();
    m_pSplashWnd = CGuiThread::Call([this] { return CreateSplashWnd(m_nBitmapId, m_nDelay, m_nFlags); });
    if (m_pSplashWnd != nullptr && m_ppOwner != nullptr) *m_ppOwner = this;
}

CSplash::~CSplash() {
    // Clears the pointer only while it still names this object, so one that was never set, or now
    // names another splash, is left alone.
    if (m_ppOwner != nullptr && *m_ppOwner == this) *m_ppOwner = nullptr;
}

CSplashWnd* CSplash::CreateSplashWnd(UINT bitmapId, int delayMs, int flags) {
    auto window = std::make_unique<CSplashWnd>();
    if (!window->Create(bitmapId, delayMs, flags)) return nullptr;
    // Set only after Create has succeeded: a failed window is destroyed without calling back into
    // an owner still under construction.
    window->SetOnGone(&CSplash::WindowGone, this);
    return window.release();  // deletes itself when its window is gone
}

void CSplash::WindowGone(void* self) { delete static_cast<CSplash*>(self); }

}  // namespace korvane
