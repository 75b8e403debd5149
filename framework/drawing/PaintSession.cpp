/*
 * Keeps the sessions of the windows now painting in one map by window handle, where Active finds
 * them. A nested paint of the same window takes over the entry and its destructor puts the outer
 * session back, so sessions must end in reverse order of creation. The painter comes and goes
 * within a session: Suspend ends it and the next Painter call begins a new one.
 */
#include "framework/drawing/PaintSession.h"

#include <QPaintEngine>
#include <QPixmap>

#include <unordered_map>

namespace korvane::detail {

namespace {
// GUI thread only.
std::unordered_map<HWND, PaintSession*>& Sessions() {
    static std::unordered_map<HWND, PaintSession*> sessions;
    return sessions;
}
}  // namespace

PaintSession::PaintSession(HWND hwnd, QWidget* device, const QRegion& region)
    : m_hwnd(hwnd), m_device(device), m_region(region) {
    auto& sessions = Sessions();
    auto it = sessions.find(hwnd);
    if (it != sessions.end()) m_outer = it->second;
    sessions[hwnd] = this;
}

PaintSession::~PaintSession() {
    Suspend();
    auto& sessions = Sessions();
    if (m_outer != nullptr)
        sessions[m_hwnd] = m_outer;
    else
        sessions.erase(m_hwnd);
}

PaintSession* PaintSession::Active(HWND hwnd) {
    auto& sessions = Sessions();
    auto it = sessions.find(hwnd);
    return it == sessions.end() ? nullptr : it->second;
}

QPainter* PaintSession::Painter() {
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        // A painter that cannot begin is dropped, so the caller gets null and the next call tries
        // again.
        if (!m_painter->begin(m_device)) {
            m_painter.reset();
            return nullptr;
        }
    }
    return m_painter.get();
}

void PaintSession::Suspend() {
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

QImage PaintSession::Read(const QRect& rect) {
    QImage out(rect.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter* painter = Painter();
    if (painter == nullptr || rect.isEmpty()) return out;
    // The widget paints into the window's backing store; read the pixels back from there.
    QPaintDevice* target = painter->paintEngine() != nullptr ? painter->paintEngine()->paintDevice() : nullptr;
    if (target == nullptr) return out;
    painter->save();
    // rect is in widget coordinates, so the drawing code's own transform is left out of the
    // mapping; save and restore keep it for later drawing.
    painter->resetTransform();
    const QRect deviceRect = painter->deviceTransform().mapRect(QRectF(rect)).toRect();
    painter->restore();
    QImage part;
    if (target->devType() == QInternal::Image)
        part = static_cast<const QImage*>(target)->copy(deviceRect);
    else if (target->devType() == QInternal::Pixmap)
        part = static_cast<const QPixmap*>(target)->copy(deviceRect).toImage();
    else
        return out;
    part = part.convertToFormat(QImage::Format_RGB32);
    if (part.size() == out.size()) return part;
    // On a scaled display the device area can be larger, say 20 by 20 pixels for a rect of 10 by
    // 10, and is brought back to the size asked for.
    return part.scaled(out.size());
}

}  // namespace korvane::detail
