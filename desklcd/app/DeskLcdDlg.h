#pragma once
// The logo window: 320 x 96, topmost, never activated, at the top-left corner of the first
// non-primary monitor found, put back there 1 ms after it starts and then every 2999 ms. With
// fewer than two monitors at its start it ends at once. While no second monitor is found it is
// hidden rather than left on the main screen.

#include <optional>

#include "common/gui/ScreenPlacement.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CDeskLcdDlg : public CDialog {
public:
    enum { IDD = 102 };
    static constexpr UINT kFirstTickMs = 1;
    static constexpr UINT kTickMs = 2999;

    explicit CDeskLcdDlg(CWnd* parent = nullptr);

    // Where the window goes: the top-left corner of the found monitor; nullopt when none is found.
    static std::optional<POINT> Placement(const CScreenPlacement& layout);

protected:
    BOOL OnInitDialog() override;
    void OnTimer(UINT_PTR id);
    HCURSOR OnQueryDragIcon();
    DECLARE_MESSAGE_MAP()

private:
    HICON m_hIcon = nullptr;
    // Made at the first tick: the layout kind is decided once, the monitors are read each tick.
    std::optional<CScreenPlacement> m_Layout;
};

}  // namespace korvane
