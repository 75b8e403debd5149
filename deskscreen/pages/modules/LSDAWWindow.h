#pragma once
// The DAW page as the operator sees it. For a HUI DAW (type 0) a 640 x 161 strip at the bottom
// of the screen: eight parameter labels, four aux or four pan knobs borrowed from the main
// dialog's shared widget set (by view mode) and, in view mode 3, the plug-in labels. For Logic
// (1) or Nuendo (2) a 640 x 370 page: the six ports' two-line display texts, the view title and
// key help, the selected channel with its record-arm and automation state, the flip state, and
// the "Name/Value", "Bars+Beats/TC" (Nuendo), "DAW Meters", "Ch V-Pot Select" and refresh-delay
// controls. On those pages the display texts never redraw the page themselves: timer 2468
// compares them with what was last drawn and redraws at most once a period (HKCU
// "DAWDisplayRefresh", 0.1 s to 10 s, default 0.5 s); a period below 0.4 s brings a one-time note.

#include <array>
#include <optional>
#include <string>

#include <QImage>

#include "deskscreen/pages/modules/DAWKnobAux.h"
#include "deskscreen/pages/modules/DAWKnobPan.h"
#include "deskscreen/pages/modules/DAWWnd.h"
#include "deskscreen/pages/modules/HuiMidiSettings.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/FilingLabelWnd.h"
#include "deskscreen/widgets/KorvaneSpinButtonCtrl.h"
#include "framework/controls/Button.h"
#include "framework/controls/Edit.h"

namespace korvane {

class CStaticAuxKnob;
class CStaticPanKnob;

class CLSDAWWindow : public CDAWWnd, public CDoubleBufferedStatic {
public:
    static constexpr UINT kPageId = 1116;
    enum Id : UINT {
        BypassLabel = 1151,
        TitleLabel = 1152,
        CompareLabel = 1153,
        NameValueButton = 3157,
        BarsBeatsButton = 3158,
        MetersCheck = 3119,
        VPotSelectCheck = 3120,
        RefreshEdit = 3121,
        RefreshSpin = 3122,
        FirstAuxWindow = 1122,
        FirstPanWindow = 1126,
    };
    static constexpr UINT_PTR kRefreshTimer = 2468;
    static constexpr int kDefaultRefreshPosition = 5;  // 0.5 s
    static constexpr const char* kRefreshValue = "DAWDisplayRefresh";
    static constexpr const char* kRefreshNoteCaption = "Display Refresh Delay";
    static constexpr const char* kRefreshNoteText = "Note: Faster refresh may affect performance";
    static constexpr COLORREF kLitBack = 0x674A3F, kLitText = 0xF0E2C8;

    explicit CLSDAWWindow(CPageSink& console);
    ~CLSDAWWindow() override;

    // The label id of parameter k (0-3: 1138-1141, 4-7: 1118-1121).
    static UINT ParameterLabelId(int k) { return k < 4 ? 1138 + k : 1118 + (k - 4); }
    // The Logic page's view title for the assignment text T (port 0's line 2), port 0's line 0 and
    // the send title so far (updated); none when T matches no row.
    static std::optional<std::string> LogicViewTitle(const std::string& t, const std::string& line0,
                                                     std::string& sendTitle);
    static std::optional<std::string> LogicKeyHelp(const std::string& t);
    // The strip range label of a port with bucket B: "Ch %d-%d", "Master" or "DAW Not Connected".
    static std::string PortRangeText(int port, int bucket);

    // CScreenPage: a hidden child of the main dialog.
    using CStatic::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override { RedrawPage(); }

    bool SetPortViewMode(int port, int mode, bool allPorts) override;
    void Refresh() override;
    void SetCheck(bool on) override;

    // The page's picture as it paints it now.
    QImage RenderPage();
    // The refresh timer's work (timer 2468).
    void OnRefreshTick();
    // Applies the spin control's position as the refresh delay (also on each change of its edit).
    void ApplyRefreshDelay();

    // What a test looks at.
    CFilingLabelWnd& GetParameterLabel(int k) { return m_Params[static_cast<std::size_t>(k)]; }
    CFilingLabelWnd& GetBypassLabel() { return m_Bypass; }
    CFilingLabelWnd& GetTitleLabel() { return m_Title; }
    CFilingLabelWnd& GetCompareLabel() { return m_Compare; }
    CDAWKnobAux& GetAuxWindow(int k) { return m_AuxWindows[static_cast<std::size_t>(k)]; }
    CDAWKnobPan& GetPanWindow(int k) { return m_PanWindows[static_cast<std::size_t>(k)]; }
    CStaticAuxKnob* GetAuxKnob(int k) const { return m_pAux[static_cast<std::size_t>(k)]; }
    CStaticPanKnob* GetPanKnob(int k) const { return m_pPan[static_cast<std::size_t>(k)]; }
    CButton& GetMetersCheck() { return m_Meters; }
    CButton& GetVPotSelectCheck() { return m_VPotSelect; }
    CKorvaneSpinButtonCtrl& GetRefreshSpin() { return m_Spin; }
    int GetRefreshPeriodMs() const { return m_nRefreshMs; }
    // How often the page asked to be redrawn, and how often the refresh timer did.
    int GetRedrawRequests() const { return m_nRedrawRequests; }
    int GetTimerRedraws() const { return m_nTimerRedraws; }
    const std::string& GetNuendoModeText() const { return m_strNuendoMode; }
    const std::string& GetSendTitle() const { return m_strSendTitle; }

protected:
    void ShowParameterLabel(int k, const std::string& text) override;
    void MoveKnob(bool pan, int knob, int frame) override;
    void SetPanRightMode(bool on) override;
    void ApplyViewMode(int mode) override;
    void ShowTitle(const std::string& text) override;
    void LightIndicator(Indicator which, bool on) override;
    void RedrawPage() override;

    void OnPaint();
    void OnTimer(UINT_PTR id);
    void OnNameValue();
    void OnBarsBeats();
    void OnMetersClicked();
    void OnVPotSelectClicked();
    void OnRefreshEditChange();
    DECLARE_MESSAGE_MAP()

private:
    bool IsFullPage() const { return m_nDawType == 1 || m_nDawType == 2; }
    void CreateChildren();
    void LayoutParameterLabels(int mode);
    static void Light(CFilingLabelWnd& label, bool on);
    void DrawFullPage(class QPainter& p);

    std::array<CFilingLabelWnd, 8> m_Params;
    CFilingLabelWnd m_Bypass;
    CFilingLabelWnd m_Title;
    CFilingLabelWnd m_Compare;
    std::array<CDAWKnobAux, 4> m_AuxWindows;
    std::array<CDAWKnobPan, 4> m_PanWindows;
    std::array<CStaticAuxKnob*, 4> m_pAux{};
    std::array<CStaticPanKnob*, 4> m_pPan{};
    CButton m_NameValue;
    CButton m_BarsBeats;
    CButton m_Meters;
    CButton m_VPotSelect;
    CEdit m_RefreshEditBox;
    CKorvaneSpinButtonCtrl m_Spin;
    // The port labels' buckets, read when the page is made.
    HuiMidiSettings m_HuiMidi;
    HBITMAP m_hBackground = nullptr;
    bool m_bShown = false;
    int m_nRefreshMs = 500;
    bool m_bCreating = false;
    bool m_bBelow400 = false;
    bool m_bWarned = false;
    std::array<std::array<std::string, DawState::kLines>, DawState::kPorts> m_LineCache{};
    std::string m_strNuendoMode;
    std::string m_strSendTitle = "Send Mixer View";
    int m_nRedrawRequests = 0;
    int m_nTimerRedraws = 0;
};

}  // namespace korvane
