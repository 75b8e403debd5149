#pragma once
// One knob of the 4-band EQ page, drawn from the named knob pictures: the scale, then the frame
// of its colour at its picture position (1-102), smaller while it shows its frequency. Colours:
// "black" (the low knob), "blue_4" (the low knob while it serves the high-pass filter), "blue_3",
// "blue_2" and "blue_1" (knobs 2, 3 and 4).

#include <string>

#include <QImage>

#include "framework/controls/Static.h"

namespace korvane {

class CEQ4BandK77BKnobGDI : public CStatic {
public:
    static constexpr int kFrames = 102;

    explicit CEQ4BandK77BKnobGDI(int colourIndex = 0) : m_nColour(colourIndex) {}
    ~CEQ4BandK77BKnobGDI() override;

    void SetColourIndex(int index) { m_nColour = index; }
    void SetFrequencyLook(bool on) { m_bFrequencyLook = on; }
    bool GetFrequencyLook() const { return m_bFrequencyLook; }
    void SetHpMode(bool on) { m_bHpMode = on; }
    // 1-102; outside that range the nearest end.
    void SetPicture(int position);
    int GetPicture() const { return m_nPicture; }
    // The name of the frame it shows now.
    std::string PictureName() const;
    // The knob as it paints now (73 x 72).
    QImage Render() const;

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

private:
    int m_nColour;
    bool m_bFrequencyLook = false;
    bool m_bHpMode = false;
    int m_nPicture = 51;
};

}  // namespace korvane
