#pragma once
// The processing-order page as the operator sees it: one 41 x 41 item per module kind in the
// slots of the two paths, a second EQ item, the channel display, the paths' names, the rows'
// "all" buttons and drop markers. An item is dragged to reorder the paths; the strip below an
// item switches its module; a double click opens the dynamics or EQ page. Timer 2467 blinks the
// switched-on items while the page shows; timer 2469 blinks the drop marker during a drag.

#include <array>

#include "deskscreen/pages/modules/ORDWnd.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/TimeCodeDisplayWnd.h"
#include "framework/controls/Static.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CLSORDWindow : public CORDWnd, public CDoubleBufferedStatic {
public:
    static constexpr UINT kPageId = 3444;
    static constexpr UINT kChannelDisplayId = 3140;
    static constexpr UINT kSecondEqId = 3142;
    static constexpr UINT kMarker1Id = 3146, kMarker2Id = 3145;
    static constexpr UINT kAll1Id = 3166, kAll2Id = 3167;
    static constexpr UINT kName1Id = 3742, kName2Id = 3743;
    static constexpr UINT_PTR kBlinkTimer = 2467, kMarkerTimer = 2469;
    static constexpr UINT kBlinkMs = 400, kMarkerMs = 150;
    static constexpr UINT kPageSelectMessage = WM_USER + 0x100;
    static constexpr RECT kSecondEqRect{200, 178, 241, 219};

    explicit CLSORDWindow(CPageSink& console);
    ~CLSORDWindow() override;

    // CScreenPage: a hidden child of the main dialog (640 x 240).
    using CStatic::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_nShow == SW_SHOW; }
    void Redraw() override;
    void SetChannelState(std::span<const std::uint8_t> data) override;
    void SetPathNames(std::span<const std::uint8_t> data) override;
    void UpdateTimers() override;

    // What a test looks at.
    CStatic& GetItem(int kind) { return m_Items[static_cast<std::size_t>(kind - 1)]; }
    CStatic& GetSecondEq() { return m_SecondEq; }
    const CRect& GetItemRect(int kind) const { return m_ItemRects[static_cast<std::size_t>(kind - 1)]; }
    bool IsItemShown(int kind);
    CTimeCodeDisplayWnd& GetChannelDisplay() { return m_ChannelDisplay; }
    std::string NameText(int path);
    CStaticBitmapButton& GetAllButton(int row) { return m_All[static_cast<std::size_t>(row)]; }
    bool IsDragging() const { return m_nDragSource != 0; }
    bool IsIdle() const { return m_bIdle; }
    bool IsMarkerShown(int row);

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnTimer(UINT_PTR id);
    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();
    void ShowNames();
    void ApplyItemBitmaps(bool set);
    HBITMAP ItemBitmap(int kind, bool set) const;
    void ShowMarker(int row, bool show);

    std::array<CStatic, kKinds> m_Items;
    std::array<CRect, kKinds> m_ItemRects{};
    CStatic m_SecondEq;
    CTimeCodeDisplayWnd m_ChannelDisplay;
    std::array<CStatic, kRows> m_Markers;
    std::array<CStaticBitmapButton, kRows> m_All;
    std::array<CStatic, kRows> m_Names;
    CFont m_Font;
    CBrush m_Brush;
    HBITMAP m_hBackground = nullptr;
    std::array<HBITMAP, 10> m_hItemPictures{};  // per kind clear and set, then the second EQ's
    std::array<HBITMAP, 2> m_hMarkers{};
    int m_nShow = SW_HIDE;
    int m_nDragSource = 0;
    CPoint m_Grab;
    CPoint m_LastMouse;
    bool m_bIdle = true;
    bool m_bMarkerPhase = false;
    int m_nBlinkTick = 0;
};

}  // namespace korvane
