#pragma once
// What every page of the screen offers the main dialog: it is created as a hidden child of the
// main dialog, shown or hidden with a show command (SW_SHOW 5, SW_HIDE 0), asked whether it is
// shown, and redrawn. Each page is made with the console link (DeskEngine's 5501) it sends its
// records through (CPageSink). Each page family's interface derives from this one; the main
// dialog's tests put the recording fakes of testkit/screen/pages/ in their place.

#include <cstdint>

#include "deskscreen/pages/PageSink.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CRect;
class CWnd;

class CScreenPage {
public:
    virtual ~CScreenPage() = default;

    virtual BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) = 0;
    virtual void Show(int showCommand) = 0;
    virtual bool IsPageVisible() const = 0;
    virtual void Redraw() = 0;
};

}  // namespace korvane
