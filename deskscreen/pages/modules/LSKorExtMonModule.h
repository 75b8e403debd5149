#pragma once
// The external monitor page: the console's external monitor source selector mirrored on the
// screen. It has no page number: type-25 records show and hide it and carry the lit states and
// which block of sources is outlined. A click on a source button (sources 5-20) sends event 2
// with the button's index; Exit sends 19 and hides the page. The console answers with the new
// states; the page changes no lit state itself.

#include <array>
#include <cstdint>
#include <span>

#include "deskscreen/pages/ScreenPage.h"
#include "deskscreen/pages/modules/ExtMonButton.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/windows/Wnd.h"

namespace korvane {

class CLSKorExtMonModule : public CScreenPage, public CWnd {
public:
    static constexpr int kSources = 19;
    static constexpr UINT kPageId = 1189;
    static constexpr UINT kExitId = 1063;
    static constexpr int kSourceEvent = 2;
    static constexpr int kExitIndex = 19;
    static constexpr int kFirstClickable = 3;
    static constexpr int kWidth = 640, kHeight = 240;
    // The outlines around the two blocks of sources.
    static constexpr RECT kFrameA{84, 44, 177, 224};
    static constexpr RECT kFrameB{225, 44, 318, 224};

    explicit CLSKorExtMonModule(CPageSink& console);
    ~CLSKorExtMonModule() override;

    // CScreenPage: a hidden child of the main dialog (640 x 240).
    using CWnd::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override;
    void Redraw() override;

    // Outline the first block (sources 5-12) or the second (13-20).
    virtual void SetFrameA(bool on);
    virtual void SetFrameB(bool on);
    // The lit state of the 19 source buttons.
    virtual void SetSourceStates(std::span<const std::uint8_t, kSources> states);

    // What a test looks at.
    bool GetFrameA() const { return m_bFrameA; }
    bool GetFrameB() const { return m_bFrameB; }
    CExtMonButton& GetSource(int index) { return m_Sources[static_cast<std::size_t>(index)]; }
    CStaticBitmapButton& GetExitButton() { return m_Exit; }
    // The index a click at a page point chooses (3-18), or -1.
    int HitTest(CPoint point) const;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    bool SendSource(int index);

    CPageSink& m_ConsoleSocket;
    HBITMAP m_hBackground = nullptr;
    std::array<CExtMonButton, kSources> m_Sources;
    CStaticBitmapButton m_Exit;
    bool m_bFrameA = false;
    bool m_bFrameB = false;
};

}  // namespace korvane
