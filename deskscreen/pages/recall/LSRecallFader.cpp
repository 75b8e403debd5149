/*
 * Draws a fader that is out of place as a cap at the live value and a line at the stored one, over
 * the panel's background. Only the first control is used, and a matching or disabled fader leaves
 * the background alone.
 */
#include "deskscreen/pages/recall/LSRecallFader.h"

#include <QPainter>

#include "common/gui/RecallFaderPens.h"
#include "deskscreen/res/RecallPictureIds.h"
#include "framework/drawing/Resources.h"

namespace korvane {

int CLSRecallFader::CapTop(int live) { return 16 + 325 - static_cast<int>(live / kUnitsPerPixel); }

// For equal values the line falls 17 pixels or so below the cap's top: at 21 it is at 341, while
// CapTop gives 324.
int CLSRecallFader::TargetY(int stored) { return 341 - static_cast<int>((stored - 21) / kUnitsPerPixel); }

void CLSRecallFader::AddControlRects(int, int) {
    // The cap's track and the target line beside it, so that a moved target is redrawn too.
    for (Control& c : m_Controls) c.redraw = CRect(30, 110, 66, 353);
}

QImage CLSRecallFader::Render() {
    QImage image = m_Background.convertToFormat(QImage::Format_RGB32);
    // The empty test must come first, because front() needs an element.
    if (m_Controls.empty() || !Mismatch(m_Controls.front()) || !m_Controls.front().enabled) return image;
    const Control& fader = m_Controls.front();
    QPainter p(&image);
    const QImage cap = CResources::Bitmap(res::IDB_RECALL_FADER_CAP).value_or(QImage());
    p.drawImage(32, CapTop(fader.live), cap);
    p.setPen(QPen(QColor(GetRValue(RecallFaderMagentaColour), GetGValue(RecallFaderMagentaColour),
                         GetBValue(RecallFaderMagentaColour)),
                  RecallFaderPenWidth));
    const int y = TargetY(fader.stored);
    p.drawLine(54, y, 65, y);
    return image;
}

}  // namespace korvane
