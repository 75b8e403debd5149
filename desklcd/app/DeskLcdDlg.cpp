/*
 * Keeps the logo on the second monitor by polling. OnInitDialog either ends the dialog or starts
 * the timer; each tick asks Placement for a corner, then moves and shows the window or hides it.
 */
#include "desklcd/app/DeskLcdDlg.h"

#include "desklcd/app/DeskLcdResources.h"
#include "framework/drawing/Resources.h"
#include "framework/windows/MessageMap.h"
#include "framework/windows/Monitors.h"
#include "framework/windows/WinConstants.h"

namespace korvane {

namespace {
constexpr UINT_PTR kTimer = 0;
}  // namespace

BEGIN_MESSAGE_MAP(CDeskLcdDlg, CDialog)
    ON_WM_QUERYDRAGICON()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CDeskLcdDlg::CDeskLcdDlg(CWnd* parent) : CDialog(IDD, parent) { m_hIcon = LoadIcon(desklcd_res::kProgramIcon); }

std::optional<POINT> CDeskLcdDlg::Placement(const CScreenPlacement& layout) {
    const CRect found = layout.GetSecondMonitorRect();
    // With one ordinary screen the layout answers the primary itself, and with several it
    // answers nothing when no probe touched another monitor: neither is a second monitor.
    if (found.IsRectEmpty() || found == layout.GetPrimaryRect()) return std::nullopt;
    return POINT{found.left, found.top};
}

BOOL CDeskLcdDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Returns before the timer is set, so no tick follows on a single monitor.
    if (GetSystemMetrics(SM_CMONITORS) < 2) {
        EndDialog(IDOK);
        return FALSE;
    }
    SetTimer(kTimer, kFirstTickMs);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    return TRUE;
}

void CDeskLcdDlg::OnTimer(UINT_PTR) {
    if (!m_Layout) m_Layout.emplace();
    const std::optional<POINT> at = Placement(*m_Layout);
    // Setting the same timer id again replaces the 1 ms period with the long one. It comes before
    // the early return, so a hidden logo goes on looking for its monitor.
    SetTimer(kTimer, kTickMs);
    if (!at) {
        ShowWindow(SW_HIDE);
        return;
    }
    SetWindowPos(&wndTopMost, at->x, at->y, desklcd_res::kLogoWidth, desklcd_res::kLogoHeight,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ShowWindow(SW_SHOWNOACTIVATE);
}

HCURSOR CDeskLcdDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hIcon); }

}  // namespace korvane
