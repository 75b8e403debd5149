#pragma once
// The scroll bars of a top-level window cut to its monitor. A window larger than the work area
// of its monitor, even without its title bar, is shown at the size of the work area; its
// contents keep their size and places, and scroll bars along the cut edges move them (child
// windows and what is painted, as a scroll of the window moves them), so every control can be
// brought into view. The bars are the framework's own widgets, not windows of the program.

#include <QObject>
#include <QPointer>
#include <QSize>

class QScrollBar;
class QWidget;

namespace korvane::detail {

class WindowScroller final : public QObject {
    Q_OBJECT

public:
    // Makes the window scroll over contents of the given size (the size it was cut from); a
    // window that already scrolls keeps the larger of the two.
    static void Attach(QWidget& window, QSize contents);
    // The scroller of a window; null when it does not scroll.
    static WindowScroller* Of(const QWidget& window);
    // Whether the widget is one of a scroller's bars.
    static bool IsBar(const QWidget& widget);

    QSize Contents() const { return m_contents; }
    // How far the contents are scrolled (right and down).
    QPoint Offset() const;
    // Scrolls so that the rectangle of the contents is in view.
    void EnsureVisible(const QRect& rect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowScroller(QWidget& window, QSize contents);
    void Layout();
    void ScrollTo(int x, int y);

    QPointer<QWidget> m_window;
    QSize m_contents;
    QScrollBar* m_across = nullptr;
    QScrollBar* m_down = nullptr;
    int m_x = 0;
    int m_y = 0;
};

}  // namespace korvane::detail
