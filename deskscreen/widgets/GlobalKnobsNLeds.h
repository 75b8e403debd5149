#pragma once
// The one hidden holder of the knobs, LEDs, scale labels and buttons that the EQ, dynamics and
// DAW pages share. A page that shows takes the widgets it needs by re-parenting them into
// itself; they stay with the last window that took them. The holder owns every widget to the
// end: re-parenting only moves a widget on screen, and no borrower's destruction deletes one.
// It holds one set only: no page shows a second, smaller set of the same widgets.

#include <array>
#include <memory>

#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/ODStatic.h"
#include "deskscreen/widgets/StaticKnob.h"
#include "deskscreen/widgets/StaticLeds.h"
#include "framework/windows/Wnd.h"

namespace korvane {

class CGlobalKnobsNLeds : public CWnd {
public:
    static constexpr UINT kControlId = 2036;
    static constexpr int kLabels = 21;

    CGlobalKnobsNLeds();
    ~CGlobalKnobsNLeds() override;

    // Creates the hidden holder window as a child of parent, at (0, 0, 320, 96).
    BOOL CreateHolder(CWnd* parent);

    CStaticEQKnob* GetLpKnob() { return &m_lpKnob; }
    CStaticEQKnob* GetMidKnob() { return &m_midKnob; }
    CStaticEQKnob* GetHpKnob() { return &m_hpKnob; }
    CStaticEQKnob* GetDynKnob1() { return &m_dynKnobs[0]; }
    CStaticEQKnob* GetDynKnob2() { return &m_dynKnobs[1]; }
    CStaticEQKnob* GetDynKnob3() { return &m_dynKnobs[2]; }
    CStaticLeds* GetLpLeds() { return m_lpLeds.data(); }
    CStaticLeds* GetMidLeds() { return m_midLeds.data(); }
    CStaticLeds* GetHpLeds() { return m_hpLeds.data(); }
    CStaticLeds* GetDynLeds() { return m_dynLeds.data(); }
    CStaticLeds* GetEqLed() { return &m_eqLed; }
    CODStatic* GetLabel(int n);  // n 1 to 21
    CBMButton* GetEqButton() { return m_buttons[0].get(); }
    CBMButton* GetDynButton1() { return m_buttons[1].get(); }
    CBMButton* GetDynButton2() { return m_buttons[2].get(); }
    CBMButton* GetDynButton3() { return m_buttons[3].get(); }
    CStaticAuxKnob* GetAuxKnob(int n);
    CStaticPanKnob* GetPanKnob(int n);

    void LendLpSet(CWnd* borrower);
    void LendMidSet(CWnd* borrower);
    void LendHpSet(CWnd* borrower);
    void LendDynSet1(CWnd* borrower);
    void LendDynSet2(CWnd* borrower);
    void LendDynSet3(CWnd* borrower);
    void LendDynLeds(CWnd* borrower);
    void LendEqLed(CWnd* borrower);
    void LendEqButton(CWnd* borrower);
    void LendDynButton1(CWnd* borrower);
    void LendDynButton2(CWnd* borrower);
    void LendDynButton3(CWnd* borrower);
    void SetAuxKnobParent(int n, CWnd* borrower);
    void SetPanKnobParent(int n, CWnd* borrower);

protected:
    int OnCreate(LPCREATESTRUCT cs);

    DECLARE_MESSAGE_MAP()

private:
    template <std::size_t N>
    void CreateLeds(std::array<CStaticLeds, N>& leds, const int* ids, int size);
    void CreateEqKnob(CStaticEQKnob& knob, UINT id);
    void LendLabels(int first, int last, CWnd* borrower);

    // Declared first, destroyed last: the widgets' windows go before the holder's.
    std::array<CStaticLeds, 5> m_lpLeds;
    std::array<CStaticLeds, 7> m_midLeds;
    std::array<CStaticLeds, 4> m_hpLeds;
    std::array<CStaticAuxKnob, 4> m_auxKnobs;
    std::array<CStaticPanKnob, 4> m_panKnobs;
    std::array<CStaticEQKnob, 3> m_dynKnobs;
    CStaticEQKnob m_lpKnob;
    CStaticEQKnob m_midKnob;
    CStaticEQKnob m_hpKnob;
    std::array<CStaticLeds, 4> m_dynLeds;
    CStaticLeds m_eqLed;
    std::array<CODStatic, kLabels> m_labels;
    std::array<std::unique_ptr<CBMButton>, 4> m_buttons;
};

}  // namespace korvane
