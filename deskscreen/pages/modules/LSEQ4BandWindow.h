#pragma once
// The 4-band EQ page as the operator sees it: four drawn knobs (the left mouse button drags a
// band's gain, the right its frequency; the low knob serves the high-pass filter in HP mode),
// the gain, frequency, HP and channel displays, the HP, Lo Peak and Hi Peak switches, the bypass
// dot and HP LED (timer 34), the link and copy buttons with the engine's link lock (timer 38)
// and the linked-channels list.

#include <array>
#include <map>
#include <optional>
#include <string>

#include "deskscreen/pages/modules/EQ4BandK77BKnobGDI.h"
#include "deskscreen/pages/modules/EQ4BandWnd.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/IsiLcdDisplay.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/controls/ListBox.h"
#include "framework/controls/Static.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Point.h"

namespace korvane {

class CLSEQ4BandWindow : public CEQ4BandWnd, public CDoubleBufferedStatic {
public:
    static constexpr UINT kPageId = 3413;
    static constexpr UINT kChannelDisplayId = 3418;
    static constexpr UINT kCopySourceId = 3426;
    static constexpr UINT kLinkedListId = 3427;
    enum ButtonId : UINT {
        BypassButton = 3419,
        CopyButton = 3420,
        PasteButton = 3421,
        SetupLinksButton = 3422,
        ShowLinksButton = 3423,
        ClearLinksButton = 3424,
        LinkedChannelsButton = 3425,
        DefaultButton = 3732,
        OrdButton = 3170,
        TimesFiveButton = 3405,
    };
    static constexpr int kButtons = 10;
    // The nine displays: the four gains, the four frequencies, the HP filter.
    enum Display { LoGainDisplay = 0, Mid1GainDisplay, Mid2GainDisplay, HiGainDisplay, LoFreqDisplay, Mid1FreqDisplay,
                   Mid2FreqDisplay, HiFreqDisplay, HpDisplay, kDisplays };
    static constexpr COLORREF kActive = RGB(245, 0, 0);
    static constexpr COLORREF kInactive = RGB(120, 10, 10);
    static constexpr UINT_PTR kBlinkTimer = 34;
    static constexpr UINT_PTR kLockTimer = 38;
    static constexpr UINT kBlinkFirstMs = 400, kBlinkLitMs = 600, kBlinkDarkMs = 200, kBlinkIdleMs = 500;
    static constexpr UINT kLockPeriodMs = 500;
    static constexpr UINT kPageSelectMessage = WM_USER + 0x100;
    static constexpr int kOrdPage = 12;
    static constexpr const char* kTimesFiveValue = "EQx10";

    explicit CLSEQ4BandWindow(CPageSink& console);
    ~CLSEQ4BandWindow() override;

    // CScreenPage: a hidden child at (0,103), 640 x 349.
    using CStatic::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    // Remembers the command and shows or hides the page.
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_nShowCommand != SW_HIDE; }
    void Redraw() override;

    void SetState(const Eq4BandMessage& record, int own) override;
    void SetLinkState(std::span<const std::uint8_t> data) override;

    // Position of a value on the knob's 102 pictures (0-101).
    static int Position(int value);
    // The texts of the label tables.
    static std::string GainText(int value);
    static std::string FrequencyText(int band, int value);  // band 0-3
    static std::string HpText(int value);

    // What a test looks at.
    CEQ4BandK77BKnobGDI& GetKnob(int n) { return m_Knobs.at(static_cast<std::size_t>(n - 1)); }
    const std::string& GetDisplayText(int display) const { return m_Texts.at(static_cast<std::size_t>(display)); }
    COLORREF GetDisplayColour(int display) const { return m_Colours.at(static_cast<std::size_t>(display)); }
    const CIsiLcdDisplay& GetDisplay(int display) const { return m_Displays.at(static_cast<std::size_t>(display)); }
    const CIsiLcdDisplay& GetChannelDisplay() const { return m_ChannelDisplay; }
    CStaticBitmapButton* GetButton(UINT id);
    CListBox& GetLinkedList() { return m_LinkedList; }
    CStatic& GetCopySource() { return m_CopySource; }
    bool IsHpMode() const { return m_bHpMode; }
    bool IsBypassed() const { return m_bBypass; }
    bool IsDotShown() const;
    UINT GetHpLedPicture() const { return m_nHpLed; }
    UINT GetLoPeakPicture() const { return m_nLoPeakLed; }
    UINT GetHiPeakPicture() const { return m_nHiPeakLed; }
    bool IsHintShown(UINT picture) const;
    int GetLevelPosition(int n) const { return m_Level.at(static_cast<std::size_t>(n - 1)); }
    int GetFrequencyPosition(int n) const { return m_Frequency.at(static_cast<std::size_t>(n - 1)); }
    int GetHpPosition() const { return m_nHpPosition; }
    int GetChannelShown() const { return m_nChannelShown; }

protected:
    void OnLButtonDown(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    void OnTimer(UINT_PTR id);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();
    void PressKnob(int knob, bool right, CPoint point);
    void ReleaseKnob(bool right);
    void SetDisplay(int display, const std::string& text);
    void Colour(int display, bool active);
    void RecolourLowKnob();
    void RewriteHp(const Eq4BandMessage& record);
    void ApplyEdit();
    void ResetEq();
    void OnButton(CStaticBitmapButton& button, bool on, bool pressReport);
    void ShowList(bool show);
    void ShowPicture(CDoubleBufferedStatic& statik, UINT picture, UINT& shown);
    void ShowHint(int hint, bool show);
    void BlinkTick();
    int KnobAt(CPoint point) const;

    std::array<CEQ4BandK77BKnobGDI, 4> m_Knobs;
    std::array<CIsiLcdDisplay, kDisplays> m_Displays;
    std::array<std::string, kDisplays> m_Texts;
    std::array<COLORREF, kDisplays> m_Colours{};
    CIsiLcdDisplay m_ChannelDisplay;
    std::array<CStaticBitmapButton, kButtons> m_Buttons;
    std::array<CDoubleBufferedStatic, 3> m_Hints;  // Lo Peak [F1], HP [F2], Hi Peak [F4]
    std::array<bool, 3> m_HintShown{};
    CDoubleBufferedStatic m_Dot;
    CDoubleBufferedStatic m_HpLed;
    CDoubleBufferedStatic m_LoPeakLed;
    CDoubleBufferedStatic m_HiPeakLed;
    UINT m_nHpLed = 0, m_nLoPeakLed = 0, m_nHiPeakLed = 0, m_nDotShown = 0;
    CStatic m_CopySource;
    CListBox m_LinkedList;
    CFont m_CopyFont;
    CFont m_ListFont;
    CBrush m_CopyBrush;
    CBrush m_Brush;
    HBITMAP m_hBackground = nullptr;
    // The pictures the statics show, loaded once each and freed with the page.
    HBITMAP Picture(UINT id);
    std::map<UINT, HBITMAP> m_Pictures;

    int m_nShowCommand = SW_HIDE;
    std::array<int, 4> m_Level{51, 51, 51, 51};
    std::array<int, 4> m_Frequency{51, 51, 51, 51};
    std::array<bool, 4> m_FrequencyFlag{};
    std::array<bool, 4> m_Marked{true, true, true, true};
    int m_nHpPosition = 51;
    int m_nChannelShown = 1;
    bool m_bBypass = false;
    bool m_bHpMode = false;
    bool m_bHpOn = false;
    int m_nDrag = 0;
    bool m_bDragRight = false;
    std::optional<CPoint> m_LastPoint;
    bool m_bLastLockApplied = false;
    bool m_bBlinkPhase = false;
};

}  // namespace korvane
