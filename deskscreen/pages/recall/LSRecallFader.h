#pragma once
// The recall page's fader panel of a channel strip: the fader's cap at its live position and a
// magenta line at the stored one, while the fader is out of place.

#include "deskscreen/pages/recall/LSRecallPanel.h"

namespace korvane {

class CLSRecallFader : public CLSRecallPanel {
public:
    // Value units per pixel of fader travel.
    static constexpr double kUnitsPerPixel = 211 / 173.0;

    // The one redraw rectangle 30,110-54,353, widened over the target line.
    void AddControlRects(int width, int height) override;
    QImage Render() override;

    // Where the cap's top and the target line lie for a live and a stored value.
    static int CapTop(int live);
    static int TargetY(int stored);
};

}  // namespace korvane
