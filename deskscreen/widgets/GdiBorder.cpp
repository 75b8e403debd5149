/*
 * Draws a shaded frame by building the same outline at successive insets and filling the space
 * between neighbouring outlines. Draw takes its rectangle from the caller, fills one or two rings
 * according to the style, then remembers the innermost outline and hands the shrunken rectangle
 * back. BuildPath and HitTest work on that remembered inside once there is one, and on the full
 * outline before that.
 */
#include "deskscreen/widgets/GdiBorder.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>

namespace korvane {

void CGdiBorder::SetRect(int x, int y, int width, int height) {
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
}

void CGdiBorder::CopyFrom(const CGdiBorder& other) {
    m_x = other.m_x;
    m_y = other.m_y;
    m_width = other.m_width;
    m_height = other.m_height;
    m_nThickness = other.m_nThickness;
    m_nCorner = other.m_nCorner;
    m_nStyle = other.m_nStyle;
    m_nShape = other.m_nShape;
    m_colour1 = other.m_colour1;
    m_colour2 = other.m_colour2;
}

std::vector<QRectF> CGdiBorder::RoundRectArcs(int x, int y, int width, int height, int cornerSize) {
    // The corner square can't be larger than the box, so a large corner size on a small box is
    // reduced to its shorter side.
    const int d = std::min({cornerSize, width, height});
    int side = d;
    // At 20 the other three squares grow to 21 while width and height drop by one, so the far
    // edges stay put: for a width of 100, 78 + 21 and 79 + 20 both end at 99.
    if (d == 20) {
        side = 21;
        width -= 1;
        height -= 1;
    }
    return {QRectF(x, y, d, d), QRectF(x + width - d - 1, y, side, side),
            QRectF(x + width - d - 1, y + height - d - 1, side, side), QRectF(x, y + height - d - 1, side, side)};
}

void CGdiBorder::OutlinePath(QPainterPath& path, int x, int y, int w, int h) const {
    switch (m_nShape) {
        case Rectangle: path.addRect(x, y, w, h); break;
        case Circle: {
            const int side = std::min(w, h);
            // The circle takes the shorter side and is centred: in a 100 x 60 box it is 60 across
            // and starts 20 in from the left.
            path.addEllipse(x + (w - side) / 2, y + (h - side) / 2, side, side);
            break;
        }
        case Ellipse: path.addEllipse(x, y, w, h); break;
        case RoundRect: {
            // Quarter arcs from 180, 270, 0 and 90 degrees, clockwise on the screen.
            const auto arcs = RoundRectArcs(x, y, w, h, m_nCorner);
            const double starts[4] = {180.0, 270.0, 0.0, 90.0};
            QPainterPath figure;
            for (int i = 0; i < 4; ++i) {
                const QRectF& r = arcs[static_cast<std::size_t>(i)];
                // Qt measures angles counter-clockwise, so the starts are negated and the sweep is
                // -90. Only the first arc moves the pen; each later arcTo joins on with a straight
                // line, which forms the sides.
                if (i == 0) figure.arcMoveTo(r, -starts[i]);
                figure.arcTo(r, -starts[i], -90.0);
            }
            figure.closeSubpath();
            path.addPath(figure);
            break;
        }
        default: break;
    }
}

void CGdiBorder::BuildPath(QPainterPath& path) const {
    path = QPainterPath();
    if (m_inner) {
        path.addPath(*m_inner);
        return;
    }
    OutlinePath(path, m_x, m_y, m_width, m_height);
}

BOOL CGdiBorder::HitTest(float x, float y) const {
    QPainterPath path;
    BuildPath(path);
    return path.contains(QPointF(x, y)) ? TRUE : FALSE;
}

void CGdiBorder::Draw(QPainter& graphics, CRect& rect) {
    SetRect(rect.left, rect.top, rect.Width(), rect.Height());
    // Cleared before the style check, so a frame with style None hit-tests against its full
    // outline and not an earlier inside.
    m_inner.reset();
    if (m_nStyle == None) return;
    // This keeps the outer size while the members shrink below, so both rings' gradients span the
    // full height.
    const QRectF box(m_x, m_y, m_width, m_height);
    auto vertical = [&](std::initializer_list<std::pair<double, QColor>> stops) {
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        for (const auto& [at, colour] : stops) g.setColorAt(at, colour);
        return QBrush(g);
    };
    const QColor c1 = QColor::fromRgba(m_colour1);
    const QColor c2 = QColor::fromRgba(m_colour2);
    std::optional<QBrush> first;
    std::optional<QBrush> second;
    double split = 1.0;
    switch (m_nStyle) {
        case Metallic:
            first = vertical({{0, QColor(140, 136, 135)}, {0.05, Qt::white}, {0.5, Qt::white},
                              {0.6, QColor(120, 120, 120)}, {0.7, QColor(247, 241, 243)}, {1, QColor(148, 148, 148)}});
            second = vertical(
                {{0, QColor(83, 83, 83)}, {0.25, QColor(232, 232, 232)}, {0.5, QColor(77, 77, 77)}, {1, QColor(244, 245, 247)}});
            split = 2.0 / 3.0;
            break;
        case Gradient21: first = vertical({{0, c2}, {1, c1}}); break;
        case Gradient12: first = vertical({{0, c1}, {1, c2}}); break;
        case DoubleRing:
            first = vertical({{0, c1}, {1, c2}});
            second = vertical({{0, c2}, {1, c1}});
            split = 2.0 / 3.0;
            break;
        case Radial: break;
        default: return;
    }
    QPainterPath a;
    OutlinePath(a, m_x, m_y, m_width, m_height);
    // split is the first ring's share of the thickness. With thickness 10 and a split of 2/3, this
    // inset is 6 and the second is 3; the fractions are dropped, so the total is 9.
    const int d1 = static_cast<int>(m_nThickness * split);
    m_x += d1;
    m_y += d1;
    m_width -= 2 * d1;
    m_height -= 2 * d1;
    QPainterPath b;
    OutlinePath(b, m_x, m_y, m_width, m_height);
    if (m_nStyle <= DoubleRing && first) {
        QPainterPath ring = a;
        ring.addPath(b);
        // Under the odd-even rule the space between the two outlines is filled, while the area
        // inside both is left untouched.
        ring.setFillRule(Qt::OddEvenFill);
        graphics.fillPath(ring, *first);
    } else if (m_nStyle == Radial && m_width > 0 && m_height > 0) {
        const QPointF centre(m_x + m_width / 2.0, m_y + m_height / 2.0);
        QRadialGradient g(centre, std::max(box.width(), box.height()) / 2.0);
        // The first colour stays solid out to this fraction of the radius, then fades to the
        // second. A 120-pixel square with thickness 10 has 100 left inside, giving 1 - 20 / 100 =
        // 0.8. The clamp keeps a thick frame from going below 0.
        const double focus = std::clamp(1.0 - 2.0 * m_nThickness / std::max(1, std::min(m_width, m_height)), 0.0, 1.0);
        g.setColorAt(0, c1);
        g.setColorAt(focus, c1);
        g.setColorAt(1, c2);
        graphics.fillPath(a, g);
    }
    // With one ring split is 1, so this inset is 0 and the third outline equals the second.
    const int d2 = static_cast<int>((1.0 - split) * m_nThickness);
    m_x += d2;
    m_y += d2;
    m_width -= 2 * d2;
    m_height -= 2 * d2;
    QPainterPath c;
    OutlinePath(c, m_x, m_y, m_width, m_height);
    if (second) {
        QPainterPath ring = b;
        ring.addPath(c);
        ring.setFillRule(Qt::OddEvenFill);
        graphics.fillPath(ring, *second);
    }
    m_inner = c;
    // The caller gets the inside for the face: 200 x 100 at the origin, inset by 9, becomes 9, 9,
    // 191, 91. Each Draw needs the full rectangle again, or the frame would move inwards.
    rect.SetRect(m_x, m_y, m_x + m_width, m_y + m_height);
}

}  // namespace korvane
