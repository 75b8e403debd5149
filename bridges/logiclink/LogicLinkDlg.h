#pragma once
// LogicLink's main dialog (template 102, "Korvane Logic Handler"): the bridge frame with six
// Mackie Control surface ports, built behind a progress popup from port 5 down to port 0, then
// hidden and minimised. Its engineering panel queues console events on port 0 exactly as if
// DeskEngine had sent them: keys, the "daw" toggle, the two fader sliders and "set fader".
// NuendoLink's dialog (CNuendoLinkDlg) is the same panel on NuendoLink's ports with four other
// key codes.

#include <array>
#include <cstdint>

#include "bridges/frame/BridgeDlg.h"
#include "bridges/mcu/McuVariant.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CLogicLinkDlg : public CBridgeDlg {
public:
    static constexpr UINT IDD = 102;
    static constexpr const char* kShowHideMessage = "msgShowHideHUI";

    static constexpr int kDawToggleId = 1010;
    static constexpr int kSlider1Id = 1063;
    static constexpr int kSlider2Id = 1064;
    static constexpr int kFaderValueId = 1096;
    static constexpr int kSetFaderId = 1097;
    static constexpr int kFaderSignId = 1098;
    static constexpr int kFaderSignTextId = 1099;

    explicit CLogicLinkDlg(PortFactory factory, CWnd* parent = nullptr);

    // The panel action of a control id on port 0; false for an id that queues nothing.
    bool RunPanelAction(int id);
    // Slider 1063 or 1064 moved to position p (0-100).
    void OnSlider(int id, int position);
    void OnSetFader();
    void OnFaderSign();
    bool GetFaderSign() const { return m_bFaderSign; }
    int GetDawToggle() const { return m_nDawToggle; }

    // The (code, byte1, byte2) the sliders queue for a position.
    static std::array<std::uint8_t, 2> SliderBytes(int position);
    // The bytes "set fader" queues for n with the sign flag.
    static std::array<std::uint8_t, 2> SetFaderBytes(int n, bool sign);

protected:
    CLogicLinkDlg(const CMcuVariant& variant, PortFactory factory, CWnd* parent);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);

    DECLARE_MESSAGE_MAP()

private:
    const CMcuVariant& m_Variant;
    bool m_bFaderSign = false;
    int m_nDawToggle = 1;
    CFont m_ArialFont;
    CFont m_CourierFont;
};

class CNuendoLinkDlg : public CLogicLinkDlg {
public:
    explicit CNuendoLinkDlg(PortFactory factory, CWnd* parent = nullptr);
};

}  // namespace korvane
