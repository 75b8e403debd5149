/*
 * Builds the splash for two console types and the timecode strip in four looks, and saves a PNG of
 * each window. One list of file names is handed through both picture functions to
 * SaveWindowPicture, so its order is splashes first, then strips. Each window is closed or goes
 * out of scope before the next one is built.
 */
#include "deskscreen/core/gallery/CoreGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "deskscreen/core/Splash.h"
#include "deskscreen/core/SplashWnd.h"
#include "deskscreen/core/TimeCodeWindow.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

// Handling one event can post another, so a single pass could leave work behind; five passes let
// short chains run out.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The main dialog's stand-in: a dark window holding the strip.
class Holder : public CWnd {
public:
    Holder() {
        CreateEx(0, AfxRegisterWndClass(0), "gallery", WS_POPUP | WS_VISIBLE, 0, 0, 360, 96, nullptr, nullptr);
    }
};

void SplashPicture(const std::string& folder, std::vector<std::string>& written) {
    for (const int consoleType : {0, 1}) {
        CSplash* splash = nullptr;
        CSplash::Start(CSplash::PictureForConsoleType(consoleType), CSplashWnd::kNoFirstTimer, 0, &splash);
        // A splash that did not start is skipped, which leaves the returned list shorter.
        if (splash == nullptr) continue;
        CSplashWnd* window = splash->GetSplashWnd();
        // Held a third of the way, whatever the time the picture takes.
        window->KillTimer(CSplashWnd::kProgressTimer);
        window->GetProgressBar().SetPos(window->GetProgressEnd() / 3);
        SaveWindowPicture(*window, folder + "/splash-console-type" + std::to_string(consoleType) + ".png", written);
        window->SendMessage(WM_CLOSE);
        Settle();
    }
}

void StripPictures(const std::string& folder, std::vector<std::string>& written) {
    struct Look {
        const char* name;
        bool automation;
        int mode;
        bool feet;
        bool compact;
    };
    const Look looks[] = {
        {"daw-text", false, CTimeCodeWindow::kDawTimecode, false, false},
        {"ltc", true, CTimeCodeWindow::kLtc, false, false},
        {"mtc-feet", true, CTimeCodeWindow::kMtc, true, false},
        {"ltc-compact", true, CTimeCodeWindow::kLtc, false, true},
    };
    for (const Look& look : looks) {
        // Declared before the strip, so that the strip is destroyed first, while its parent still
        // exists.
        Holder holder;
        CTimeCodeWindow strip;
        strip.SetAutomationFlag(look.automation);
        strip.Create(CRect(0, 0, 360, 96), &holder, 1200);
        strip.SetMode(look.mode, look.feet, false);
        strip.ShowDawText(u"01:00:12:05", 11);
        strip.SetTimecodeValue(372468);
        if (look.compact) {
            // The holder shrinks to the strip's new 319 by 81, or the picture would keep an empty
            // margin from the 360 by 96 window.
            strip.SetLayout(false, 0, 0, 319, 81);
            holder.MoveWindow(0, 0, 319, 81);
        }
        SaveWindowPicture(holder, folder + "/timecode-strip-" + look.name + ".png", written);
    }
}

}  // namespace

std::vector<std::string> SaveCoreGallery(const std::string& folder) {
    res::RegisterDeskScreenResources();
    std::vector<std::string> written;
    SplashPicture(folder, written);
    StripPictures(folder, written);
    return written;
}

}  // namespace korvane
