#pragma once
// A small top-most window with a line of text, a progress bar and a (hidden) Cancel button,
// shown while a long operation runs. Modeless, or modal by disabling the windows above it. A
// 100 ms timer on the suite's clock counts elapsed time so that an owner polling an outside
// process can show progress against an expected duration.
//
// Two looks share the class: DeskScreen's (a red bar under up to two lines of text) and the
// bridges' (a 200 x 40 popup at 420, 403 sized to two lines of text with a 5-pixel margin, the
// bar and button kept hidden below them). The bridges make it modal with BeginModal, which
// disables the top of the chain of enabled windows above the popup until the popup goes.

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

    enum class Look { Screen, Bridge };
    static constexpr COLORREF kBackColour = RGB(24, 69, 108);
    static constexpr COLORREF kTextColour = RGB(233, 233, 233);
    static constexpr COLORREF kScreenBarColour = RGB(213, 37, 37);
    static constexpr COLORREF kBridgeBarColour = RGB(68, 127, 178);

    CProgressWnd();
    explicit CProgressWnd(Look look);
    CProgressWnd(CWnd* parent, std::string_view title, BOOL smooth = FALSE);
    ~CProgressWnd() override;

    BOOL Create(CWnd* parent, std::string_view title, BOOL smooth = FALSE);
    using CWnd::Create;
    BOOL GoModal(std::string_view title = "Progress", BOOL smooth = FALSE);
    // Creates the popup when it does not exist (the main window as parent), then walks from the
    // popup up its parents while they exist and are enabled and disables the last one reached
    // (the popup itself when it has no enabled parent); the popup stays enabled.
    BOOL BeginModal(std::string_view title = "Progress", BOOL smooth = FALSE);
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
    Look GetLook() const { return m_Look; }
    CWnd* GetOwnerWindow() const { return m_pOwnerWnd; }
    CStatic& TextControl() { return m_text; }
    CProgressCtrl& BarControl() { return m_bar; }
    CButton& CancelControl() { return m_cancel; }
    BOOL IsModal() const { return m_bModal; }
    int GetPos() const { return m_nPosition; }
    const std::string& Text() const { return m_strText; }

    bool m_bTimeout = false;
    bool m_bCancelled = false;

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnTimer(UINT_PTR id);
    void OnClose();
    void OnCancelButton() { OnCancel(); }

    DECLARE_MESSAGE_MAP()

private:
    void UpdateLayout(int lines, int width);
    void LayOutControls();

    Look m_Look = Look::Screen;
    CBrush m_brBackground;
    int m_nTotalTicks = 0;
    int m_nElapsedTicks = 0;
    CWnd* m_pDisabledAncestor = nullptr;
    bool m_bModal = false;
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
