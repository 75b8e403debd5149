#pragma once
// The start-up splash: a 640 x 480 picture with a version line, a status line and a progress bar
// that creeps forward every 50 ms, so the operator sees the start going on. It closes itself at
// the first check (after the first-timer delay, then every 100 ms) that finds the application's
// main window visible, and deletes itself when its window is gone.

#include <cstdint>
#include <string>

#include "framework/controls/ProgressCtrl.h"
#include "framework/controls/Static.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"
#include "framework/windows/Wnd.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"

namespace korvane {

class CSplashWnd : public CWnd {
public:
    // Flag bits.
    static constexpr int kCloseOnInput = 0x1;    // any key or mouse press closes the splash
    static constexpr int kCloseAtFirstTimer = 0x4;  // the first timer closes it, main window or not
    static constexpr int kNoFirstTimer = -1;
    static constexpr UINT kPictureId = 1115;
    static constexpr UINT kProgressId = 22;
    static constexpr UINT_PTR kCloseTimer = 1;
    static constexpr UINT_PTR kProgressTimer = 2;
    static constexpr UINT kProgressPeriodMs = 50;
    static constexpr UINT kRecheckMs = 100;
    // Before the machine has run this long (HKLM "HUI Vista Wait"), the start is slow and the
    // bar takes 740 steps, else 240.
    static constexpr std::uint32_t kVistaWaitDefaultMs = 100000;
    static constexpr int kSlowStartSteps = 740;
    static constexpr int kQuickStartSteps = 240;
    static constexpr const char* kStatusText = "Starting Korvane Applications";

    CSplashWnd();
    ~CSplashWnd() override;

    using CWnd::Create;
    virtual BOOL Create(UINT bitmapId, int delayMs, int flags);

    int GetProgressEnd() const { return m_nProgressEnd; }
    int GetProgressCounter() const { return m_nProgressCounter; }
    CProgressCtrl& GetProgressBar() { return m_Progress; }
    const std::string& GetVersionText() const { return m_strVersion; }
    // Called when the window object is about to delete itself (the owner stops pointing at it).
    void SetOnGone(void (*onGone)(void*), void* context) {
        m_pOnGone = onGone;
        m_pOnGoneContext = context;
    }

protected:
    BOOL PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnTimer(UINT_PTR id);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    CBitmap m_Bitmap;
    int m_nDelay = kNoFirstTimer;
    int m_nFlags = 0;
    CDoubleBufferedStatic m_Picture;
    CStatic m_Status;
    CStatic m_Version;
    std::string m_strVersion;
    CFont m_StatusFont;
    CFont m_VersionFont;
    CBrush m_BlackBrush;
    CProgressCtrl m_Progress;
    int m_nProgressCounter = 0;
    int m_nProgressEnd = kSlowStartSteps;
    void (*m_pOnGone)(void*) = nullptr;
    void* m_pOnGoneContext = nullptr;
};

}  // namespace korvane
