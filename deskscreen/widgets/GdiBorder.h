#pragma once
// The frame around a display: an outline (rectangle, circle, ellipse or rounded rectangle), a
// shaded ring of a given thickness along it, and the inside left for the face.

#include <QPainter>
#include <QPainterPath>
#include <QRgb>

#include <optional>
#include <vector>

#include "framework/drawing/Rect.h"

namespace korvane {

class CGdiBorder {
public:
    enum Style { Metallic = 0, Gradient21 = 1, Gradient12 = 2, DoubleRing = 3, Radial = 4, None = 5 };
    enum Shape { Rectangle = 0, Circle = 1, Ellipse = 2, RoundRect = 3 };

    CGdiBorder() = default;
    virtual ~CGdiBorder() = default;

    void SetRect(int x, int y, int width, int height);
    CRect GetRect() const { return CRect(m_x, m_y, m_x + m_width, m_y + m_height); }
    void SetThickness(int thickness) { m_nThickness = thickness; }
    void SetStyle(int style) { m_nStyle = style; }
    int GetStyle() const { return m_nStyle; }
    void SetShape(int shape, int cornerSize) {
        m_nShape = shape;
        m_nCorner = cornerSize;
    }
    int GetShape() const { return m_nShape; }
    void SetColour(int index, QRgb argb) { (index == 0 ? m_colour1 : m_colour2) = argb; }
    QRgb GetColour(int index) const { return index == 0 ? m_colour1 : m_colour2; }
    // Every field but the remembered inside.
    void CopyFrom(const CGdiBorder& other);

    BOOL HitTest(float x, float y) const;
    void BuildPath(QPainterPath& path) const;
    // Draws the ring along rect and shrinks rect to its inside; style None draws nothing.
    virtual void Draw(QPainter& graphics, CRect& rect);
    bool HasInner() const { return m_inner.has_value(); }

    // The four quarter arcs of a rounded rectangle, as squares, in drawing order.
    static std::vector<QRectF> RoundRectArcs(int x, int y, int width, int height, int cornerSize);

private:
    void OutlinePath(QPainterPath& path, int x, int y, int w, int h) const;

    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    int m_nThickness = 0;
    int m_nCorner = 0;
    int m_nStyle = None;
    int m_nShape = Rectangle;
    std::optional<QPainterPath> m_inner;
    QRgb m_colour1 = qRgba(240, 240, 240, 255);
    QRgb m_colour2 = qRgba(16, 16, 16, 255);
};

}  // namespace korvane
