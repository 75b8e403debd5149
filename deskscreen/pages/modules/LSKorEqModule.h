#pragma once
// The EQ module page as the operator sees it: a 640 x 200 picture with the three band windows,
// the borrowed HIQ button and bypass LED, the channel display, the link and copy buttons, the
// linked-channels list and the copy-source text. Timer 34 blinks the bypass LED while the
// channel is bypassed; timer 38 applies the engine's link lock to the link buttons.

#include <array>
#include <memory>
#include <string>

#include "deskscreen/pages/modules/EqKnobHP.h"
#include "deskscreen/pages/modules/EqKnobLP.h"
#include "deskscreen/pages/modules/EqKnobMb.h"
#include "deskscreen/pages/modules/KorEqModule.h"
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

class CLSKorEqModule : public CKorEqModule, public CDoubleBufferedStatic {
public:
    static constexpr UINT kPageId = 2035;
    static constexpr UINT kLowBandId = 2030, kMidBandId = 2031, kHighBandId = 2032;
    static constexpr UINT kChannelDisplayId = 2034;
    static constexpr UINT kCopySourceId = 3114;
    static constexpr UINT kLinkedListId = 3115;
    enum ButtonId : UINT {
        BypassButton = 3107,
        CopyButton = 3108,
        PasteButton = 3109,
        SetupLinksButton = 3110,
        ShowLinksButton = 3111,
        ClearLinksButton = 3112,
        LinkedChannelsButton = 3113,
        OrdButton = 3170,
        TimesFiveButton = 3405,
    };
    static constexpr int kButtons = 9;
    static constexpr UINT_PTR kBypassTimer = 34;
    static constexpr UINT_PTR kLockTimer = 38;
    static constexpr UINT kBypassFirstMs = 400, kBypassLitMs = 600, kBypassDimMs = 200, kBypassIdleMs = 500;
    static constexpr UINT kBypassRestartMs = 10;
    static constexpr UINT kLockPeriodMs = 500;
    // The page-select message to the main window and the page it asks for.
    static constexpr UINT kPageSelectMessage = WM_USER + 0x100;
    static constexpr int kOrdPage = 12;
    static constexpr const char* kClearCaption = "Clear All Links";
    static constexpr const char* kClearText = "This will clear all EQ links on the console. Are you sure?";

    CLSKorEqModule();
    ~CLSKorEqModule() override;

    // CScreenPage: a hidden child of the main dialog (rect 640 x 201).
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    // Shows (5) or hides (0) the page; on show the band windows come first.
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override;
    void SetSocket(CPageSink* socket) override;

    void NextLowFrequency() override { m_Low.NextLed(); }
    void NextMidFrequency() override { m_Mid.NextLed(); }
    void NextHighFrequency() override { m_High.NextLed(); }
    void StepLowGain(bool up) override { m_Low.StepGain(up); }
    void StepMidGain(bool up) override { m_Mid.StepGain(up); }
    void StepHighGain(bool up) override { m_High.StepGain(up); }
    void SelectLowFrequency(int n) override { m_Low.SelectLed(n); }
    void SelectMidFrequency(int n) override { m_Mid.SelectLed(n); }
    void SelectHighFrequency(int n) override { m_High.SelectLed(n); }
    void SetLowGain(int value) override { m_Low.ShowGain(value); }
    void SetMidGain(int value) override { m_Mid.ShowGain(value); }
    void SetHighGain(int value) override { m_High.ShowGain(value); }
    void UpdateControls() override;
    void SetLinkState(std::span<const std::uint8_t> data) override;
    void Refresh() override;

    // What a test looks at.
    CEqBandWnd& GetBand(CEqBandWnd::Band band);
    CStaticBitmapButton* GetButton(UINT id);
    CListBox& GetLinkedList() { return m_LinkedList; }
    CStatic& GetCopySource() { return m_CopySource; }
    CTimeCodeDisplayWnd& GetChannelDisplay() { return m_ChannelDisplay; }
    CBMButton* GetHiqButton() const { return m_pHiqButton; }
    CStaticLeds* GetBypassLed() const { return m_pBypassLed; }
    bool IsListShown() const;

protected:
    void ShowChannelLabel(const std::string& label) override;

    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    LRESULT OnHolderButton(WPARAM id, LPARAM on);
    void OnTimer(UINT_PTR id);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();
    void OnButton(CStaticBitmapButton& button, bool on, bool pressReport);
    void ShowList(bool show);
    void ApplyLock(bool locked);
    void BypassTick();

    CEqKnobLP m_Low;
    CEqKnobMb m_Mid;
    CEqKnobHP m_High;
    std::array<CStaticBitmapButton, kButtons> m_Buttons;
    CTimeCodeDisplayWnd m_ChannelDisplay;
    CStatic m_CopySource;
    CListBox m_LinkedList;
    CFont m_CopyFont;
    CBrush m_Brush;
    CBMButton* m_pHiqButton = nullptr;
    CStaticLeds* m_pBypassLed = nullptr;
    HBITMAP m_hBackground = nullptr;
    bool m_bShown = false;
    std::uint8_t m_bLastLockApplied = 0;
    bool m_bBlinkPhase = false;
};

}  // namespace korvane
