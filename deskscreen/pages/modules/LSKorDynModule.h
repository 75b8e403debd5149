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
#include "deskscreen/pages/modules/ModulePageFrame.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CBMButton;
class CStaticLeds;

class CLSKorDynModule : public CKorDynModule, public CModulePageFrame {
public:
    static constexpr UINT kPageId = 2038;
    static constexpr UINT kKnob1Id = 2081, kKnob2Id = 2082, kKnob3Id = 2083;
    static constexpr UINT kTitleId = 1184, kCaptionId = 1185;
    // The page's own buttons beside the frame's.
    enum DynButtonId : UINT { ViewButton = 3462, MetersButton = 3605 };
    static constexpr int kButtons = 11;
    // The LED strip's places: Key, EQ, Fast Attack, Bypass.
    enum Led { KeyLed = 0, EqLed = 1, FastAttackLed = 2, BypassLed = 3 };
    static constexpr const char* kClearText = "This will clear all Dynamics links on the console. Are you sure?";
    static constexpr int kMeterRows = 6;

    explicit CLSKorDynModule(CPageSink& console);
    ~CLSKorDynModule() override;

    // CScreenPage: a hidden child of the main dialog (640 x 201).
    using CStatic::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override;

    void UpdateControls(const DynChannelMessage& record) override;
    void SetLinkState(std::span<const std::uint8_t> data) override;
    void Refresh() override;

    // What a test looks at.
    CDynKnobWnd& GetKnobWindow(int knob);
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

    // The frame's questions.
    bool IsShownChannelBypassed() override { return IsBypassed(GetCurrentChannel()); }
    CStaticLeds* BlinkingLed() const override { return GetLed(BypassLed); }
    bool IsLinkLocked() const override { return m_bLinkLock; }
    void SendLinkFunction(int function) override { SendLinkCommand(function); }
    void SendLinkItem(std::uint8_t item, std::uint8_t value) override { SendLinkSetting(item, value); }
    bool RefusesLockedClicks() const override { return true; }
    void OnOwnButton(CStaticBitmapButton& button, bool on) override;
    // The list and the meter share their place.
    void ShowList(bool show) override;

    LRESULT OnHolderButton(WPARAM id, LPARAM on);
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();
    void CreateMeter();
    void UpdateMeterArea();
    void UpdateViewPictures();
    void UpdateLeds(const DynChannelMessage& record);

    CDynKnob1 m_Knob1;
    CDynKnob2 m_Knob2;
    CDynKnob3 m_Knob3;
    CStatic m_Title;
    CStatic m_Caption;
    CStatic m_Placeholder;
    std::array<std::array<CStatic, kMeterRows>, 2> m_MeterLeds;
    std::array<std::array<CStatic, kMeterRows>, 2> m_MeterScale;
    CStatic m_MeterHeader;
    CStatic m_MeterUnit;
    CFont m_Font12;
    CFont m_Font10;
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
};

}  // namespace korvane
