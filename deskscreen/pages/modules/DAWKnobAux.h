#pragma once
// A small window of the DAW page that hosts one aux knob borrowed from the main dialog's
// shared widget set (knob 1-4 by its index), placed at (20, 4) inside it, over its own background.

#include "deskscreen/widgets/DoubleBufferedStatic.h"

namespace korvane {

class CGlobalKnobsNLeds;
class CStaticAuxKnob;

class CDAWKnobAux : public CDoubleBufferedStatic {
public:
    CDAWKnobAux();
    ~CDAWKnobAux() override;

    BOOL CreateKnobWindow(int knobIndex, const RECT& rect, CWnd* parent, UINT id);
    // Borrows knob m_nKnobIndex of the holder, places and shows it.
    void SetKnobHolder(CGlobalKnobsNLeds* holder);
    CStaticAuxKnob* GetKnob() const { return m_pKnob; }
    int GetKnobIndex() const { return m_nKnobIndex; }

private:
    int m_nKnobIndex = 1;
    CGlobalKnobsNLeds* m_pHolder = nullptr;
    CStaticAuxKnob* m_pKnob = nullptr;
    HBITMAP m_hBackground = nullptr;
};

}  // namespace korvane
