#pragma once
// A knob shown as one picture per position (a frame); the frames of one knob are consecutive
// picture numbers. Each kind has a main family (large pictures) and an alternative family
// (small ones), chosen at creation.

#include <cstdint>
#include <vector>

#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "framework/drawing/Rgn.h"

namespace korvane {

class CStaticKnob : public CDoubleBufferedStatic {
public:
    ~CStaticKnob() override;

    virtual BOOL Create(const char* text, DWORD style, const RECT& rect, CWnd* parent, BOOL altFamily, UINT id);
    using CDoubleBufferedStatic::Create;
    // Shows frame index; FALSE when there are no frames, the index is outside them or current.
    virtual BOOL SetPosition(int frame);
    virtual int GetPosition() const { return m_nCurrent; }

    int FrameCount() const { return m_nFrames; }
    int CurrentFrame() const { return m_nCurrent; }
    // The picture number frame i of the chosen family is loaded from.
    UINT FrameId(int frame) const;
    HBITMAP FrameBitmap(int frame) const;

protected:
    CStaticKnob(int frames, UINT mainFirst, UINT altFirst, int defaultFrame);

    // Frame 0's picture when the look has one frame 0 for every colour (0: none).
    virtual UINT EmptyFrameId() const { return 0; }
    // Loads the chosen family in full (while the window exists); FALSE at the first picture
    // that does not load, showing nothing new.
    BOOL LoadFamily();
    int OnCreate(LPCREATESTRUCT cs);

    DECLARE_MESSAGE_MAP()

    int m_nFrames;
    UINT m_nMainFirst;
    int m_nStripLast = -1;
    UINT m_nAltFirst;
    bool m_bAltFamily = false;
    int m_nCurrent = -1;
    int m_nDefault;
    std::vector<HBITMAP> m_frames;
    std::uint8_t m_nOffset = 0;
};

class CStaticAuxKnob : public CStaticKnob {
public:
    CStaticAuxKnob();
    // Green ring (FALSE) or red ring (TRUE); frame 0 stays the empty ring.
    void SetAltLook(BOOL red);

protected:
    UINT EmptyFrameId() const override;

private:
    bool m_bLook = false;
};

class CStaticPanKnob : public CStaticKnob {
public:
    CStaticPanKnob();
    void SetAltLook(BOOL red);
    // Dot (FALSE) or arc (TRUE) style; in the arc style frame 0 is the empty arc.
    void SetSideLook(BOOL arc);

protected:
    UINT EmptyFrameId() const override;

private:
    void ApplyLook();

    bool m_bSideLook = false;
    bool m_bAltLook = false;
};

// A knob set by a value 0 to 255, turned by dragging sideways. Tells its current parent
// WM_EQKNOB_CHANGED (0xA01) on every change a drag makes and WM_EQKNOB_DBLCLK (0xA00) on a
// double click inside its ellipse.
class CStaticEQKnob : public CStaticKnob {
public:
    CStaticEQKnob();
    ~CStaticEQKnob() override;

    BOOL Configure(int frames, int offset, UINT stripFirst, UINT stripLast, const char* text, DWORD style,
                   const RECT& rect, CWnd* parent, BOOL altFamily, UINT id);
    void SetFrameCount(int frames);
    void SetStrip(int offset, UINT stripFirst, UINT stripLast);
    // value 0 to 255.
    BOOL SetPosition(int value) override;
    // (frame - centre) x 255 / frames, truncated.
    int GetPosition() const override;
    int GetValue() const { return m_nValue; }
    void SetSensitivity(int steps) { m_nSensitivity = steps; }

protected:
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    int m_nSensitivity = 1;
    CRgn m_rgnKnob;
    int m_nLastX = -1;
    int m_nLastY = -1;
    int m_nCentre;
    int m_nValue = 0;
    double m_dStep;
    bool m_bValueSet = false;

    bool InEllipse(CPoint p) const;
};

}  // namespace korvane
