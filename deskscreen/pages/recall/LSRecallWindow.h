#pragma once
// The recall page's window: the status line at the top, the section panels of the strip being
// verified (only those still holding a control out of place), the large display with the control
// to turn next, and the select, stop and walk-mode buttons. It runs the page's timers (the 200 ms
// verify tick, the 900 ms match blank, the 250 ms advance) and shows the failure list at the end
// of the last pass.

#include <array>
#include <memory>
#include <string>

#include "deskscreen/pages/recall/LSRecallFader.h"
#include "deskscreen/pages/recall/LSRecallPanel.h"
#include "deskscreen/pages/recall/LSRecallPanelBig.h"
#include "deskscreen/pages/recall/RecallWnd.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/windows/Wnd.h"

namespace korvane {

class CLSRecallWindow : public CRecallWnd, public CWnd {
public:
    static constexpr UINT kPageId = 1059;
    static constexpr UINT kSelectButton = 1061, kStopButton = 1063;
    static constexpr UINT kChannelsButton = 1064, kSectionsButton = 1065, kLastSectionButton = 1066,
                          kAllStripsButton = 1067;
    static constexpr UINT kPictureId = 991;
    // The main window's recall-mode message and the failure prompt's tick message.
    static constexpr UINT kRecallModeMessage = WM_USER + 0x27;
    static constexpr UINT kIgnoreFailuresMessage = 0x712;
    static constexpr COLORREF kStatusColour = RGB(102, 102, 255);

    explicit CLSRecallWindow(CPageSink& console);
    ~CLSRecallWindow() override;

    // CScreenPage: the page at 0,0-640,452 of the main dialog, hidden.
    using CWnd::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override;
    void SetStatusText(std::string_view text) override;

    CLSRecallPanel& GetPanel(int panel) { return *m_Panels.at(static_cast<std::size_t>(panel)); }
    CLSRecallPanelBig& GetLargeDisplay() { return m_Large; }
    CStaticBitmapButton* GetButton(UINT id);
    // The page as it paints now (black, the status line).
    QImage RenderStatus() const;
    // How many failure prompts were shown, and the caption of the last.
    int GetPromptCount() const { return m_nPrompts; }
    const std::string& GetLastPromptCaption() const { return m_strLastPrompt; }

protected:
    void StartTimer(UINT_PTR id, UINT ms) override;
    void StopTimer(UINT_PTR id) override;
    void OnPanelsChanged() override;
    void OnWalkButtonsChanged() override;
    void OnLargeDisplayChanged() override;
    void OnPanelMode(int mode) override;
    void ShowFailurePrompt(const char* caption, const char* heading) override;
    void RequestStopSequence() override;

    void OnTimer(UINT_PTR id);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    DECLARE_MESSAGE_MAP()

private:
    void CreatePanels();

    std::array<std::unique_ptr<CLSRecallPanel>, recall::kPanels> m_Panels;
    CLSRecallPanelBig m_Large;
    std::array<CStaticBitmapButton, 6> m_Buttons;
    CDoubleBufferedStatic m_Picture;
    HBITMAP m_hPicture = nullptr;
    bool m_bShown = false;
    int m_nPrompts = 0;
    std::string m_strLastPrompt;
};

}  // namespace korvane
