#pragma once
// Window objects that belong to their window: made with new, they go when the window does. The
// object is freed once the GUI thread has finished with the message that destroyed the window
// (the handler that called DestroyWindow may still be running in it); work queued for it
// after that must look the window up again instead of keeping the object.

#include <memory>

#include "framework/windows/GuiThread.h"
#include "framework/windows/Wnd.h"

namespace korvane {

// Call from the object's PostNcDestroy.
inline void DeleteWindowObjectLater(CWnd* wnd) {
    std::shared_ptr<CWnd> owned(wnd);
    if (CGuiThread::Available()) CGuiThread::Post([owned] {});
}

}  // namespace korvane
