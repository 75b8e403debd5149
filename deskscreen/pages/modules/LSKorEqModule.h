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
#include "deskscreen/pages/modules/ModulePageFrame.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CBMButton;
class CStaticLeds;

class CLSKorEqModule : public CKorEqModule, public CModulePageFrame {
public:
    static constexpr UINT kPageId = 2035;
    static constexpr UINT kLowBandId = 2030, kMidBandId = 2031, kHighBandId = 2032;
    static constexpr int kButtons = 9;
    static constexpr const char* kClearText = "This will clear all EQ links on the console. Are you sure?";

    explicit CLSKorEqModule(CPageSink& console);
    ~CLSKorEqModule() override;

    // CScreenPage: a hidden child of the main dialog (rect 640 x 201).
    using CStatic::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    // Shows (5) or hides (0) the page; on show the band windows come first.
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override;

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
    CBMButton* GetHiqButton() const { return m_pHiqButton; }
    CStaticLeds* GetBypassLed() const { return m_pBypassLed; }
    bool IsListShown() const;

protected:
    void ShowChannelLabel(const std::string& label) override { ShowChannel(label); }

    // The frame's questions.
    bool IsShownChannelBypassed() override { return BypassByte(GetCurrentChannel()) != 0; }
    CStaticLeds* BlinkingLed() const override { return m_pBypassLed; }
    bool IsLinkLocked() const override { return m_bLinkLock; }
    void SendLinkFunction(int function) override { SendLinkCommand(function); }
    void SendLinkItem(std::uint8_t item, std::uint8_t value) override { SendLinkSetting(item, value); }

    LRESULT OnHolderButton(WPARAM id, LPARAM on);
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();

    CEqKnobLP m_Low;
    CEqKnobMb m_Mid;
    CEqKnobHP m_High;
    CFont m_CopyFont;
    CBMButton* m_pHiqButton = nullptr;
    CStaticLeds* m_pBypassLed = nullptr;
    HBITMAP m_hBackground = nullptr;
    bool m_bShown = false;
};

}  // namespace korvane
