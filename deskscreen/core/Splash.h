#pragma once
// The start-up splash's owner. The application starts it with the picture for its console type,
// a first-timer delay and its own pointer to the splash, which the splash clears when it has
// closed; the application does nothing else with that pointer. The splash's window lives on the
// GUI thread like every window of the program; it stays animated because the application's
// start-up waits there are timers and events, never sleeps.

#include "framework/windows/WinDefs.h"

namespace korvane {

class CSplashWnd;

class CSplash {
public:
    static constexpr UINT kDefaultDelayMs = 75;

    // Makes the splash and shows it at once; null when its window could not be made (then the
    // owner's pointer stays null too). The object deletes itself when its window has closed,
    // and clears *owner then.
    static CSplash* Start(UINT bitmapId, int delayMs, int flags, CSplash** owner);
    // The application's choice of picture: 896 for console type setting 1, else 895.
    static UINT PictureForConsoleType(int consoleTypeSetting);

    virtual ~CSplash();
    CSplash(const CSplash&) = delete;
    CSplash& operator=(const CSplash&) = delete;

    CSplashWnd* GetSplashWnd() const { return m_pSplashWnd; }

private:
    CSplash(UINT bitmapId, int delayMs, int flags, CSplash** owner);
    // Makes and shows the window; null when it could not be made.
    CSplashWnd* CreateSplashWnd(UINT bitmapId, int delayMs, int flags);
    static void WindowGone(void* self);

    CSplashWnd* m_pSplashWnd = nullptr;
    CSplash** m_ppOwner = nullptr;
    UINT m_nBitmapId = 0;
    int m_nDelay = 0;
    int m_nFlags = 0;
};

}  // namespace korvane
