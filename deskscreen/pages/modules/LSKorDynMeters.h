#pragma once
// The dynamics meters window: a small modeless window without caption that shows the
// compressor and expander gain-reduction meters of eight channels side by side and scrolls
// across every channel of the banks the console has sent readings for. The dynamics page owns
// it, creates it hidden, feeds it the readings and places it; closing only hides it.

#include <array>
#include <cstdint>
#include <vector>

#include "deskscreen/pages/modules/KorDynModule.h"
#include "deskscreen/widgets/IsiLcdDisplay.h"
#include "deskscreen/widgets/ScrollWnd.h"
#include "framework/controls/Button.h"
#include "framework/controls/Static.h"
#include "framework/dialogs/Dialog.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CLSKorDynMeters : public CDialog {
public:
    static constexpr UINT kTemplateId = 953;
    static constexpr int kStrips = 8;
    static constexpr int kRows = 6;
    static constexpr UINT kScrollId = 3606;
    static constexpr UINT kCloseId = 3619;
    static constexpr UINT kFirstNumberId = 3607;
    static constexpr std::uint8_t kNoChannel = 255;
    static constexpr int kClientWidth = 418, kClientHeight = 117;

    explicit CLSKorDynMeters(CWnd* owner = nullptr);
    ~CLSKorDynMeters() override;

    // Modeless from its template, hidden.
    BOOL CreateHidden();
    // The page's readings; channel: the page's current channel (scrolls to its bank when it is
    // listed) or kNoChannel.
    void Update(const CKorDynModule::MeterReadings& readings, std::uint8_t channel);

    // What a test looks at.
    int GetScrollPosition() const { return m_nScrollPos; }
    const std::vector<int>& GetChannelList() const { return m_Channels; }
    int GetBankCount() const { return m_nBanks; }
    CScrollWnd& GetScrollBar() { return m_Scroll; }
    // The channel number strip k shows (0 before anything was drawn).
    int GetStripNumber(int strip) const;
    HBITMAP GetLedPicture(int strip, int column, int row) const;
    void Scroll(UINT code, int position);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    void OnHScroll(UINT code, UINT position, CScrollBar* bar);
    void OnClose();
    void OnCloseButton();
    // The window is dragged from anywhere in it.
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void DrawStrip(int strip, bool useCache, bool numbers);
    void SetLeds(int strip, int column, int level);
    int ChannelAt(int strip) const;

    CWnd* m_pOwnerPage;
    CKorDynModule::MeterReadings m_Readings;
    std::vector<int> m_Channels;
    int m_nBanks = 0;
    int m_nScrollPos = 0;
    int m_nLastDrawn = 255;
    std::array<std::uint8_t, 128> m_Cache{};
    bool m_bBusy = false;
    bool m_bDragging = false;
    CPoint m_DragStart;
    std::array<int, kStrips> m_Numbers{};

    std::array<CStatic, kStrips> m_Headers;
    std::array<CStatic, kStrips> m_Units;
    std::array<std::array<std::array<CStatic, kRows>, 2>, kStrips> m_Scale;
    std::array<std::array<std::array<CStatic, kRows>, 2>, kStrips> m_Leds;
    std::array<CIsiLcdDisplay, kStrips> m_NumberDisplays;
    std::array<CStatic, kStrips - 1> m_Separators;
    CScrollWnd m_Scroll;
    CButton m_Close;
    CFont m_Font10;
    CFont m_Font9;
    CBrush m_Brush;
    std::array<HBITMAP, 6> m_hPictures{};
    HBITMAP m_hSeparator = nullptr;
};

}  // namespace korvane
