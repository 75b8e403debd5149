#pragma once
// A small top-most window with a line of text, a progress bar and a (hidden) Cancel button,
// shown while a long operation runs. Modeless, or modal by disabling the windows above it. A
// 100 ms timer on the suite's clock counts elapsed time so that an owner polling an outside
// process can show progress against an expected duration.

#include <string>
#include <string_view>

#include "framework/drawing/Brush.h"
#include "framework/controls/Button.h"
#include "framework/drawing/Font.h"
#include "framework/controls/ProgressCtrl.h"
#include "framework/controls/Static.h"
#include "framework/windows/Wnd.h"

namespace korvane {

class CProgressWnd : public CWnd {
public:
    static constexpr UINT kTimer = 1;
    static constexpr int kCancelId = 10;
    static constexpr int kTextId = 11;
    static constexpr int kBarId = 12;

    CProgressWnd();
    CProgressWnd(CWnd* parent, std::string_view title, BOOL smooth = FALSE);
    ~CProgressWnd() override;

    BOOL Create(CWnd* parent, std::string_view title, BOOL smooth = FALSE);
    using CWnd::Create;
    BOOL GoModal(std::string_view title = "Progress", BOOL smooth = FALSE);
    void SetRange(int lower, int upper, int step = 1);
    int SetStep(int step);
    int SetPos(int position);
    int OffsetPos(int delta);
    void SetText(std::string_view text);
    void Clear();
    void Show();
    void Hide();
    void StartTimer(int durationMs);
    void StopTimer();
    int GetElapsedMs() const { return m_nElapsedTicks * 100; }
    int StepTimer();
    void PeekAndPump(BOOL unused = TRUE);
    void OnCancel();
    BOOL DestroyWindow() override;

    CWnd* DisabledAncestor() const { return m_pDisabledAncestor; }
    BOOL IsModal() const { return m_bModal; }
    int GetPos() const { return m_nPosition; }
    const std::string& Text() const { return m_strText; }

    BOOL m_bTimeout = FALSE;
    BOOL m_bCancelled = FALSE;

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnTimer(UINT_PTR id);
    void OnClose();
    void OnCancelButton() { OnCancel(); }

    DECLARE_MESSAGE_MAP()

private:
    void UpdateLayout(int lines, int width);

    CBrush m_brBackground;
    int m_nTotalTicks = 0;
    int m_nElapsedTicks = 0;
    CWnd* m_pDisabledAncestor = nullptr;
    BOOL m_bModal = FALSE;
    int m_nPosition = 0;
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    int m_nLines = 2;
    CStatic m_text;
    CProgressCtrl m_bar;
    CButton m_cancel;
    std::string m_strText = "Progress";
    std::string m_strCancel = " Cancel ";
    CFont m_font;
    CWnd* m_pOwnerWnd = nullptr;
};

}  // namespace korvane
