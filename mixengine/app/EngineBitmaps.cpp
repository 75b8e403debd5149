/*
 * Paints the tray icon's frames in code and registers the painting function under the bitmap's id,
 * so the picture needs no image file.
 */
#include "mixengine/app/EngineBitmaps.h"

#include <QPainter>

#include "common/gui/TrayIcon.h"
#include "framework/drawing/Resources.h"
#include "mixengine/base/EngineNames.h"

namespace korvane {

QImage CEngineBitmaps::DrawTrayStrip() {
    constexpr int size = CTrayIcon::kImageSize;
    QImage strip(size * kTrayFrames, size, QImage::Format_RGB32);
    const COLORREF mask = CTrayIcon::kMaskColour;
    // Whatever the rectangles below leave uncovered, the margin around each slot, keeps the tray's
    // mask colour.
    strip.fill(QColor(GetRValue(mask), GetGValue(mask), GetBValue(mask)));
    QPainter painter(&strip);
    for (int frame = 0; frame < kTrayFrames; ++frame) {
        const int x = frame * size;
        // A fader slot with its cap: dark at rest, lit while the link is busy.
        painter.fillRect(x + 2, 1, 12, 14, QColor(32, 32, 48));
        painter.fillRect(x + 7, 3, 2, 10, QColor(160, 160, 160));
        // The cap moves as well as lights: frame 0 has it grey at y 9, frame 1 orange at y 4.
        painter.fillRect(x + 4, frame == 0 ? 9 : 4, 8, 3, frame == 0 ? QColor(200, 200, 200) : QColor(255, 160, 0));
    }
    return strip;
}

void CEngineBitmaps::Register() { CResources::AddBitmap(engine_names::TrayBitmapId, [] { return DrawTrayStrip(); }); }

}  // namespace korvane
