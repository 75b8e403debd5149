/*
 * Paints a knob in two layers, the scale picture and over it the frame picked by colour and
 * position. The setters only store state and request no repaint, so a caller must invalidate the
 * window for a change to show. Each paint composes the image anew.
 */
#include "deskscreen/pages/modules/EQ4BandK77BKnobGDI.h"

#include <QPainter>

#include <algorithm>

#include "deskscreen/res/EqKnobPictures.h"
#include "framework/drawing/PaintDC.h"
#include "framework/drawing/Resources.h"

namespace korvane {

BEGIN_MESSAGE_MAP(CEQ4BandK77BKnobGDI, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CEQ4BandK77BKnobGDI::~CEQ4BandK77BKnobGDI() { DestroyWindow(); }

void CEQ4BandK77BKnobGDI::SetPicture(int position) { m_nPicture = std::clamp(position, 1, kFrames); }

std::string CEQ4BandK77BKnobGDI::PictureName() const {
    const char* colour = "black";
    switch (m_nColour) {
        case 0: colour = m_bHpMode ? "blue_4" : "black"; break;
        case 1: colour = "blue_3"; break;
        case 2: colour = "blue_2"; break;
        default: colour = "blue_1"; break;
    }
    return res::KnobPictureName(colour, m_nPicture);
}

QImage CEQ4BandK77BKnobGDI::Render() const {
    QImage image = CResources::Bitmap(res::FindNamedPicture(res::kKnobScaleName)).value_or(QImage(73, 72, QImage::Format_RGB32));
    // QPainter cannot draw on an indexed image, so the scale is converted before the painter opens
    // on it.
    image = image.convertToFormat(QImage::Format_RGB32);
    const QImage knob = CResources::Bitmap(res::FindNamedPicture(PictureName())).value_or(QImage());
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frequency look pulls the frame in by one pixel on each side, from 59 x 62 to 57 x 60;
    // smooth scaling fits the picture to either size.
    const QRect target = m_bFrequencyLook ? QRect(11, 11, 57, 60) : QRect(10, 10, 59, 62);
    p.drawImage(target, knob);
    return image;
}

// TRUE reports the background as handled, which avoids a flash before OnPaint draws.
BOOL CEQ4BandK77BKnobGDI::OnEraseBkgnd(CDC*) { return TRUE; }

void CEQ4BandK77BKnobGDI::OnPaint() {
    CPaintDC dc(this);
    if (QPainter* painter = dc.GetPainter()) painter->drawImage(0, 0, Render());
}

}  // namespace korvane
