#pragma once
// What the tests of the foundation library's window classes share: a screen layout installed
// for one test, plain top-level windows to place, and the operator's interface settings.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string_view>

#include "framework/windows/tests/FrameworkTestSupport.h"
#include "common/registry/RegCU.h"
#include "common/gui/DisplaySettingsNames.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/Wnd.h"

namespace korvane::test {

class InstalledLayout {
public:
    explicit InstalledLayout(const MonitorLayout& layout) { CMonitors::Install(layout); }
    ~InstalledLayout() { CMonitors::Uninstall(); }
    InstalledLayout(const InstalledLayout&) = delete;
    InstalledLayout& operator=(const InstalledLayout&) = delete;
};

// A frameless top-level window at rect (hidden unless visible is set).
inline std::unique_ptr<CWnd> MakePopup(const RECT& rect, bool visible = false) {
    auto wnd = std::make_unique<CWnd>();
    const DWORD style = WS_POPUP | (visible ? WS_VISIBLE : 0);
    EXPECT_TRUE(wnd->CreateEx(0, AfxRegisterWndClass(0), "", style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, nullptr, 0));
    return wnd;
}

inline CRect WindowRectOf(const CWnd& wnd) {
    CRect r;
    wnd.GetWindowRect(&r);
    return r;
}

inline void SetInterfaceFlag(std::string_view value, bool on) {
    ASSERT_TRUE(CRegCU().WriteBool(InterfaceSettingsKey, value, on));
}

}  // namespace korvane::test

namespace korvane {
inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
}  // namespace korvane
