/*
 * Shows the splash window and runs it on two timers. Create stores the bitmap, delay and flags
 * first, because OnCreate runs inside CreateEx and uses them to build the controls and start the
 * timers. After that the progress timer moves the bar while the close timer looks for the main
 * window. Closing is done by a posted WM_CLOSE, and PostNcDestroy then tells the owner and has the
 * object deleted.
 */
#include "deskscreen/core/SplashWnd.h"

#include <fmt/printf.h>

#include "common/base/SuiteVersion.h"
#include "common/gui/WindowObjectLifetime.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "framework/windows/InputState.h"
#include "framework/windows/WinApp.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr std::string_view kVistaWaitValueName = "HUI Vista Wait";
constexpr std::string_view kDisplayKey = "Software\\Zet Velk\\Korvane\\Display";
constexpr std::string_view kDualScreenOffsetValueName = "DualScreenOffset";
constexpr int kDesignWidth = 640;
constexpr int kDesignHeight = 480;
constexpr COLORREF kStaticText = RGB(200, 200, 200);
constexpr COLORREF kBlack = RGB(0, 0, 0);

}  // namespace

BEGIN_MESSAGE_MAP(CSplashWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_TIMER()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CSplashWnd::CSplashWnd() = default;

CSplashWnd::~CSplashWnd() {
    // A window still open when its object goes (the program ending) closes without the
    // self-deletion of PostNcDestroy.
    m_pOnGone = nullptr;
    DestroyWindow();
}

BOOL CSplashWnd::Create(UINT bitmapId, int delayMs, int flags) {
    m_Bitmap.LoadBitmap(bitmapId);
    m_nDelay = delayMs;
    m_nFlags = flags;
    const char* windowClass = AfxRegisterWndClass(0, LoadCursor(IDC_WAIT));
    return CreateEx(0, windowClass, "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kDesignWidth, kDesignHeight,
                    nullptr, nullptr);
}

int CSplashWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1) return -1;
    const CLocalMachineRegistryObject machine;
    CRect client;
    GetClientRect(&client);

    m_StatusFont.CreateFont(13, 0, 0, 0, 500, FALSE, FALSE, FALSE, 0, 0, 0, NONANTIALIASED_QUALITY, FF_SWISS, "Tahoma");
    m_VersionFont.CreateFont(13, 0, 0, 0, 500, FALSE, FALSE, FALSE, 0, 0, 0, NONANTIALIASED_QUALITY, FF_SWISS,
                             "Tahoma");
    // One decimal is printed even for a whole number: 5 would read "5.0".
    m_strVersion = fmt::sprintf("Version %s  Build %s", fmt::sprintf("%2.1f", kSuiteVersion), fmt::sprintf("%d", kSuiteBuild));

    // Soon after the machine started, the programs start slowly: the bar takes longer to fill.
    std::uint32_t vistaWait = kVistaWaitDefaultMs;
    machine.ReadDword(SuiteRegistryKey, kVistaWaitValueName, vistaWait, kVistaWaitDefaultMs);
    // At 50 ms a step, 740 steps fill the bar in about 37 seconds and 240 steps in about 12. An
    // uptime equal to the wait already counts as a quick start.
    m_nProgressEnd = platform::uptimeMs() < vistaWait ? kSlowStartSteps : kQuickStartSteps;

    int consoleType = ConsoleTypeSettingsDefault;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, consoleType,
                                         ConsoleTypeSettingsDefault);
    // Made before the text lines, because OnCtlColor returns it as their background.
    m_BlackBrush.CreateSolidBrush(kBlack);

    m_Progress.Create(WS_CHILD | WS_VISIBLE | PBS_SMOOTH, CRect(1, 458, 639, 479), this, kProgressId);
    // The range ends at the step count, so one timer tick is one position.
    m_Progress.SetRange32(0, m_nProgressEnd);
    m_Progress.SetPos(0);
    m_Progress.SetBarColor(consoleType == 1 ? RGB(98, 98, 98) : RGB(213, 37, 37));
    m_Progress.SetBkColor(kBlack);
    m_nProgressCounter = 0;

    m_Status.Create("", WS_CHILD | WS_VISIBLE, CRect(250, 438, 400, 451), this);
    m_Status.SetFont(&m_StatusFont);
    m_Version.Create(m_strVersion.c_str(), WS_CHILD | WS_VISIBLE, CRect(275, 426, 395, 438), this);
    m_Version.SetFont(&m_VersionFont);

    // Made last and clipping its siblings: the bar and the lines stay in front of it.
    m_Picture.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | WS_CLIPSIBLINGS, client, this, kPictureId);
    m_Picture.SetBitmap(m_Bitmap);
    m_Status.SetWindowText(kStatusText);

    int offset = 0;
    machine.ReadInt(kDisplayKey, kDualScreenOffsetValueName, offset, 0);
    CRect window;
    GetWindowRect(&window);
    // Centers on a 640 x 480 area at the screen's origin, not on the real screen. A window of the
    // design size gives (640 - 640) / 2 = 0, so it lands at x = offset, y = 0.
    SetWindowPos(nullptr, (kDesignWidth - window.Width()) / 2 + offset, (kDesignHeight - window.Height()) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
    UpdateWindow();
    SetForegroundWindow();

    // Without a first timer the close timer never starts, since only its own tick sets it again.
    // The splash then stays until something else closes it, such as a key press under
    // kCloseOnInput.
    if (m_nDelay != kNoFirstTimer) SetTimer(kCloseTimer, static_cast<UINT>(m_nDelay));
    SetTimer(kProgressTimer, kProgressPeriodMs);
    return 0;
}

HBRUSH CSplashWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if (ctlColor != CTLCOLOR_STATIC) return CWnd::OnCtlColor(dc, wnd, ctlColor);
    dc->SetTextColor(kStaticText);
    dc->SetBkColor(kBlack);
    dc->SetBkMode(TRANSPARENT);
    // The brush is a member because the system paints with it after this handler has returned.
    return m_BlackBrush;
}

void CSplashWnd::OnTimer(UINT_PTR id) {
    if (id == kProgressTimer) {
        // Shows positions 0 up to and including the end, so the counter stops one past it: at 241
        // for an end of 240. Later ticks change nothing and the bar stays full.
        if (m_nProgressCounter <= m_nProgressEnd) m_Progress.SetPos(m_nProgressCounter++);
        return;
    }
    if (id != kCloseTimer) return;
    if (!(m_nFlags & kCloseAtFirstTimer)) {
        const CWnd* main = AfxGetMainWnd();
        if (main == nullptr || main->m_hWnd == nullptr || !main->IsWindowVisible()) {
            // Setting the same timer id again replaces its period, so the first delay gives way to
            // the recheck period.
            SetTimer(kCloseTimer, kRecheckMs);
            return;
        }
    }
    KillTimer(kCloseTimer);
    // Fills the bar however far it had come, so a start quicker than expected still ends on a full
    // bar.
    m_Progress.SetPos(m_nProgressEnd);
    // Posted, not sent, so this handler returns before the window is destroyed.
    PostMessage(WM_CLOSE);
}

BOOL CSplashWnd::PreTranslateMessage(MSG* msg) {
    if (m_nFlags & kCloseOnInput) {
        switch (msg->message) {
            case WM_KEYDOWN:  // Alt combinations arrive as key-downs too
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
                PostMessage(WM_CLOSE);
                // TRUE takes the press out of further handling, so it closes the splash and does
                // nothing else.
                return TRUE;
            default:
                break;
        }
    }
    return CWnd::PreTranslateMessage(msg);
}

void CSplashWnd::PostNcDestroy() {
    // Brings the main window to the front, since the splash took the foreground for itself in
    // OnCreate.
    if (CWnd* main = AfxGetMainWnd(); main != nullptr && main->m_hWnd != nullptr) main->SetForegroundWindow();
    if (m_pOnGone == nullptr) return;  // the object is being destroyed by its owner
    const auto onGone = m_pOnGone;
    // Cleared before the call, so the owner is told once only and the destructor finds nothing
    // left to report.
    m_pOnGone = nullptr;
    onGone(m_pOnGoneContext);
    DeleteWindowObjectLater(this);
}

}  // namespace korvane
