#pragma once
// The routing page as the operator sees it: the channel grid, the cells of the 8T and reverb
// returns, the selected path's number, the clear, set-all and link buttons and, once the console
// reports per-channel flags, the channel- and monitor-path selectors.

#include <array>

#include "deskscreen/pages/modules/LSSelChannelsWindow.h"
#include "deskscreen/pages/modules/SelRoutingWnd.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/TimeCodeDisplayWnd.h"
#include "framework/controls/Static.h"

namespace korvane {

class CLSSelRoutingWindow : public CSelRoutingWnd, public CDoubleBufferedStatic {
public:
    static constexpr UINT kPageId = 1154;
    static constexpr UINT kDisplayId = 1157;
    enum ButtonId : UINT {
        ClearButton = 1179,
        SetAllButton = 3059,
        LinkButton = 3060,
        ChannelSelector = 3084,
        MonitorSelector = 3085,
    };
    static constexpr UINT kChannelLabelId = 3076, kMonitorLabelId = 3077;
    static constexpr int kWidth = 640, kHeight = 262;
    static constexpr const char* kClearCaption = "Clear Console Routing";

    explicit CLSSelRoutingWindow(CPageSink& console);
    ~CLSSelRoutingWindow() override;

    // CScreenPage: a hidden child of the main dialog (640 x 262).
    using CStatic::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override { RedrawCells(); }
    void RedrawCells() override;

    // The place of a return path's cell (8T: cells 0-1, reverb: 0-3) in the page.
    static CRect ReturnCellRect(int path, int cell);
    // What a test looks at.
    CLSSelChannelsWindow& GetGrid() { return m_Grid; }
    CTimeCodeDisplayWnd& GetDisplay() { return m_Display; }
    CStaticBitmapButton* GetButton(UINT id);
    HBITMAP GetLegend() const { return m_Legend.GetBitmap(); }
    bool IsShownControl(UINT id);

protected:
    void ShowSelectedPath(const std::string& label, bool eightTrack) override;
    void ApplyViewMode() override;
    void ApplyScroll() override;
    bool AskClear(const std::string& prompt) override;

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();

    CLSSelChannelsWindow m_Grid;
    CTimeCodeDisplayWnd m_Display;
    std::array<CStaticBitmapButton, 5> m_Buttons;
    CStatic m_ChannelLabel;
    CStatic m_MonitorLabel;
    CStatic m_Legend;
    HBITMAP m_hBackground = nullptr;
    std::array<HBITMAP, 3> m_hLegends{};
    std::array<HBITMAP, 2> m_hLabels{};
    HBITMAP m_hSetCell = nullptr;
    bool m_bShown = false;
};

}  // namespace korvane
