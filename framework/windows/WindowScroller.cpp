/*
 * Scrolls the children and painted contents of a window that is too small for them. Attach makes a
 * scroller owned by the window, and Layout turns the gap between contents and window size into bar
 * ranges. Wheel turns, EnsureVisible and the user's dragging all change a bar's value, whose
 * signal leads to ScrollTo. There the offset is stored and the window's pixels and children are
 * moved by the difference. A resize runs Layout again, which may clamp the offset.
 */
#include "framework/windows/WindowScroller.h"

#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

namespace korvane::detail {

// The scroller is a direct child object of its window, so no separate table is needed and it is
// deleted together with the window.
WindowScroller* WindowScroller::Of(const QWidget& window) {
    return window.findChild<WindowScroller*>(QString(), Qt::FindDirectChildrenOnly);
}

namespace {
constexpr const char* kBarName = "korvane-window-scroller-bar";
}  // namespace

bool WindowScroller::IsBar(const QWidget& widget) { return widget.objectName() == QLatin1String(kBarName); }

void WindowScroller::Attach(QWidget& window, QSize contents) {
    if (WindowScroller* s = Of(window)) {
        // Sizes grow per axis: 800x600 followed by 700x900 gives 800x900.
        s->m_contents = s->m_contents.expandedTo(contents);
        s->Layout();
        return;
    }
    (new WindowScroller(window, contents))->Layout();
}

WindowScroller::WindowScroller(QWidget& window, QSize contents)
    : QObject(&window), m_window(&window), m_contents(contents) {
    m_across = new QScrollBar(Qt::Horizontal, &window);
    m_down = new QScrollBar(Qt::Vertical, &window);
    for (QScrollBar* bar : {m_across, m_down}) {
        bar->setObjectName(QLatin1String(kBarName));
        bar->setFocusPolicy(Qt::NoFocus);
        bar->hide();
    }
    // One bar changes one axis, so the other is passed on at its stored offset.
    QObject::connect(m_across, &QScrollBar::valueChanged, this, [this](int x) { ScrollTo(x, m_y); });
    QObject::connect(m_down, &QScrollBar::valueChanged, this, [this](int y) { ScrollTo(m_x, y); });
    window.installEventFilter(this);
}

QPoint WindowScroller::Offset() const { return QPoint(m_x, m_y); }

void WindowScroller::EnsureVisible(const QRect& rect) {
    if (!m_window) return;
    // The part of the window the bars leave clear.
    const QSize view(m_window->width() - (m_down->isVisibleTo(m_window) ? m_down->width() : 0),
                     m_window->height() - (m_across->isVisibleTo(m_window) ? m_across->height() : 0));
    int x = m_x, y = m_y;
    if (rect.right() + 1 - x > view.width()) x = rect.right() + 1 - view.width();
    // The left edge is tested last and so wins when the rectangle is wider than the view. With a
    // 300 pixel view at offset 0, a rectangle from 500 to 599 gives 600 - 300 = 300.
    if (rect.left() < x) x = rect.left();
    if (rect.bottom() + 1 - y > view.height()) y = rect.bottom() + 1 - view.height();
    if (rect.top() < y) y = rect.top();
    m_across->setValue(x);
    m_down->setValue(y);
}

void WindowScroller::ScrollTo(int x, int y) {
    // Stops a second move when setRange in Layout has already clamped a bar and its signal has
    // scrolled the window.
    if (!m_window || (x == m_x && y == m_y)) return;
    // The window's children move with what it painted; the bars stay where they are.
    const int dx = m_x - x, dy = m_y - y;
    m_x = x;
    m_y = y;
    m_window->scroll(dx, dy);
    // The bars go back to the window's edges (a scroll may or may not have moved them).
    const int thick = m_window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_across);
    m_across->move(0, m_window->height() - thick);
    m_down->move(m_window->width() - thick, 0);
}

void WindowScroller::Layout() {
    if (!m_window) return;
    const int thick = m_window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_across);
    const QSize view = m_window->size();
    // One bar can force the other. Contents of 1000x500 in a 1000x400 view with 16 pixel bars need
    // the vertical one, which leaves 984 of width, so the horizontal one appears too.
    const bool across = m_contents.width() > view.width() ||
                        (m_contents.height() > view.height() && m_contents.width() > view.width() - thick);
    const bool down = m_contents.height() > view.height() || (across && m_contents.height() > view.height() - thick);
    const int width = view.width() - (down ? thick : 0);
    const int height = view.height() - (across ? thick : 0);
    m_across->setRange(0, across ? m_contents.width() - width : 0);
    m_across->setPageStep(std::max(1, width));
    m_across->setSingleStep(20);
    m_down->setRange(0, down ? m_contents.height() - height : 0);
    m_down->setPageStep(std::max(1, height));
    m_down->setSingleStep(20);
    m_across->setGeometry(0, view.height() - thick, width, thick);
    m_down->setGeometry(view.width() - thick, 0, thick, height);
    m_across->setVisible(across);
    m_down->setVisible(down);
    m_across->raise();
    m_down->raise();
    ScrollTo(m_across->value(), m_down->value());
}

bool WindowScroller::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
            case QEvent::Resize: Layout(); break;
            case QEvent::ChildAdded:
                // A window made later lies over its siblings: the bars go back on top once it is made.
                QTimer::singleShot(0, this, [this] {
                    m_across->raise();
                    m_down->raise();
                });
                break;
            case QEvent::Wheel: {
                auto* wheel = static_cast<QWheelEvent*>(event);
                QScrollBar* bar = m_down->isVisible() && !(wheel->modifiers() & Qt::ShiftModifier) ? m_down : m_across;
                if (!bar->isVisible()) break;
                // A usual wheel notch is 120 units and moves 60 pixels; turning away from the user
                // lowers the value.
                bar->setValue(bar->value() - wheel->angleDelta().y() / 2 - wheel->angleDelta().x() / 2);
                return true;
            }
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace korvane::detail
