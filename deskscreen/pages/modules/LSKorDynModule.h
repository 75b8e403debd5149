#pragma once
// The dynamics module page as the operator sees it: a 640 x 200 picture with the three knob
// windows, the borrowed Exp and arrow switches and LED strip, the channel display, the link and
// copy buttons, the view button, the linked-channels list, a small gain-reduction meter and the
// button that opens the larger meters window. Timer 34 blinks the bypass LED while the current
// view is bypassed; timer 38 applies the engine's link lock to the link buttons.

#include <array>
#include <memory>
#include <string>

#include "deskscreen/pages/modules/DynKnob1.h"
#include "deskscreen/pages/modules/DynKnob2.h"
#include "deskscreen/pages/modules/DynKnob3.h"
#include "deskscreen/pages/modules/KorDynModule.h"
#include "deskscreen/pages/modules/LSKorDynMeters.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/TimeCodeDisplayWnd.h"
#include "framework/controls/ListBox.h"
#include "framework/controls/Static.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CBMButton;
class CStaticLeds;

class CLSKorDynModule : public CKorDynModule, public CDoubleBufferedStatic {
public:
    static constexpr UINT kPageId = 2038;
    static constexpr UINT kKnob1Id = 2081, kKnob2Id = 2082, kKnob3Id = 2083;
    static constexpr UINT kChannelDisplayId = 2034;
    static constexpr UINT kCopySourceId = 3114;
    static constexpr UINT kLinkedListId = 3115;
    static constexpr UINT kTitleId = 1184, kCaptionId = 1185;
    enum ButtonId : UINT {
        BypassButton = 3107,
        CopyButton = 3108,
        PasteButton = 3109,
        SetupLinksButton = 3110,
        ShowLinksButton = 3111,
        ClearLinksButton = 3112,
        LinkedChannelsButton = 3113,
        ViewButton = 3462,
        MetersButton = 3605,
        OrdButton = 3170,
        TimesFiveButton = 3405,
    };
    static constexpr int kButtons = 11;
    // The LED strip's places: Key, EQ, Fast Attack, Bypass.
    enum Led { KeyLed = 0, EqLed = 1, FastAttackLed = 2, BypassLed = 3 };
    static constexpr UINT_PTR kBypassTimer = 34;
    static constexpr UINT_PTR kLockTimer = 38;
    static constexpr UINT kBypassFirstMs = 400, kBypassLitMs = 600, kBypassDimMs = 200, kBypassIdleMs = 500;
    static constexpr UINT kBypassRestartMs = 10;
    static constexpr UINT kLockPeriodMs = 500;
    static constexpr UINT kPageSelectMessage = WM_USER + 0x100;
    static constexpr int kOrdPage = 12;
    static constexpr const char* kClearCaption = "Clear All Links";
    static constexpr const char* kClearText = "This will clear all Dynamics links on the console. Are you sure?";
    static constexpr int kMeterRows = 6;

    CLSKorDynModule();
    ~CLSKorDynModule() override;

    // CScreenPage: a hidden child of the main dialog (640 x 201).
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override;
    void SetSocket(CPageSink* socket) override;

    void UpdateControls(const DynChannelMessage& record) override;
    void SetLinkState(std::span<const std::uint8_t> data) override;
    void Refresh() override;

    // What a test looks at.
    CDynKnobWnd& GetKnobWindow(int knob);
    CStaticBitmapButton* GetButton(UINT id);
    CListBox& GetLinkedList() { return m_LinkedList; }
    CStatic& GetCopySource() { return m_CopySource; }
    CTimeCodeDisplayWnd& GetChannelDisplay() { return m_ChannelDisplay; }
    CLSKorDynMeters& GetMetersDialog() { return m_Meters; }
    CBMButton* GetExpButton() const { return m_pExp; }
    CBMButton* GetSingleArrowButton() const { return m_pSingleArrow; }
    CBMButton* GetDoubleArrowButton() const { return m_pDoubleArrow; }
    CStaticLeds* GetLed(int led) const;
    bool IsListShown() const { return m_bListShown; }
    bool IsMeterShown() const;
    bool IsPlaceholderShown() const;
    // The meter LED pictures shown: row 0-5 of the compressor (0) or expander (1) column.
    HBITMAP GetMeterLedPicture(int column, int row) const;
    HBITMAP GetTitlePicture() const { return m_Title.GetBitmap(); }
    HBITMAP GetCaptionPicture() const { return m_Caption.GetBitmap(); }
    // Opens the meters window (the Meters button).
    void OpenMeters();

protected:
    void ShowCurrentLevels(int comp, int exp) override;
    void OnReadingsChanged() override;

    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    LRESULT OnHolderButton(WPARAM id, LPARAM on);
    void OnTimer(UINT_PTR id);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();
    void CreateMeter();
    void OnButton(CStaticBitmapButton& button, bool on, bool pressReport, int before);
    void ShowList(bool show);
    void UpdateMeterArea();
    void UpdateViewPictures();
    void UpdateLeds(const DynChannelMessage& record);
    void ApplyLock(bool locked);
    void BypassTick();

    CDynKnob1 m_Knob1;
    CDynKnob2 m_Knob2;
    CDynKnob3 m_Knob3;
    std::array<CStaticBitmapButton, kButtons> m_Buttons;
    CTimeCodeDisplayWnd m_ChannelDisplay;
    CStatic m_CopySource;
    CListBox m_LinkedList;
    CStatic m_Title;
    CStatic m_Caption;
    CStatic m_Placeholder;
    std::array<std::array<CStatic, kMeterRows>, 2> m_MeterLeds;
    std::array<std::array<CStatic, kMeterRows>, 2> m_MeterScale;
    CStatic m_MeterHeader;
    CStatic m_MeterUnit;
    CFont m_Font12;
    CFont m_Font10;
    CBrush m_Brush;
    CLSKorDynMeters m_Meters;
    CBMButton* m_pExp = nullptr;
    CBMButton* m_pSingleArrow = nullptr;
    CBMButton* m_pDoubleArrow = nullptr;
    CStaticLeds* m_pLeds = nullptr;
    HBITMAP m_hBackground = nullptr;
    std::array<HBITMAP, 4> m_hViewPictures{};
    std::array<HBITMAP, 5> m_hMeterPictures{};
    bool m_bShown = false;
    bool m_bListShown = false;
    std::uint8_t m_bLastLockApplied = 0;
    bool m_bBlinkPhase = false;
};

}  // namespace korvane
