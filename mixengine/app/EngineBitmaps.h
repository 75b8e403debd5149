#pragma once
// MixEngine's own pictures: bitmap 105, the tray icon's two 16 x 16 frames side by side (the
// engine's mark, then the same mark lit while tags flow).

#include <QImage>

namespace korvane {

class CEngineBitmaps {
public:
    static constexpr int kTrayFrames = 2;

    // Registers the numbered bitmaps with the framework's resources.
    static void Register();
    static QImage DrawTrayStrip();
};

}  // namespace korvane
