/*
 * Paints a window into an image and turns drawing and layout mistakes into lines of text. The
 * constructor takes the picture; Faults then sets that stored image against the widgets' live
 * geometry, so the window must not scroll or change in between. OutOfReach needs no picture: it
 * scrolls the live window and measures. Both walk the window's dependants in the registry and look
 * at the shown child controls that belong to the same Qt window.
 */
#include "framework/windows/tests/WindowPicture.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <algorithm>

#include "framework/windows/MonitorFit.h"
#include "framework/windows/WindowData.h"
#include "framework/windows/WindowRegistry.h"
#include "framework/windows/WindowScroller.h"
#include "framework/windows/Wnd.h"

namespace korvane::test {

namespace {

bool IsClass(const detail::WindowData& wd, const char* name) { return QString::fromStdString(wd.className).compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

std::string Describe(const detail::WindowData& wd) { return std::to_string(wd.id) + " \"" + wd.text + "\""; }

// A static whose text is empty or all spaces leaves its area one flat colour by right, so Faults
// must not call it undrawn. Bitmap, icon and owner-drawn statics paint without text and stay under
// the check.
bool ShowsNothing(const detail::WindowData& wd) {
    if (!IsClass(wd, WC_STATIC)) return false;
    const DWORD type = wd.style & SS_TYPEMASK;
    if (type == SS_BITMAP || type == SS_ICON || type == SS_OWNERDRAW) return false;
    return wd.text.find_first_not_of(' ') == std::string::npos;
}

// The pixels of a one-line push button's or tick box's text, its mnemonic marks left out.
int TextWidth(const detail::WindowData& wd, const QWidget& widget) {
    QString text = QString::fromStdString(wd.text);
    // Drops an ampersand unless another follows it: "&Save" is measured as "Save", and "A && B" as
    // "A & B".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return QFontMetrics(widget.font()).horizontalAdvance(text);
}

}  // namespace

WindowPicture::WindowPicture(const CWnd& window) : m_hWnd(window.m_hWnd) {
    detail::WindowData* wd = detail::WindowRegistry::Find(m_hWnd);
    if (wd == nullptr || !wd->widget) return;
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    (void)wd->widget->grab();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    m_image = wd->widget->grab().toImage();
}

bool WindowPicture::Blank(const QRect& area) const {
    const QRect r = area.intersected(m_image.rect());
    // An area wholly outside the picture counts as blank, and so does every area when the
    // constructor found no widget and left the image null.
    if (r.isEmpty()) return true;
    const QRgb first = m_image.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (m_image.pixel(x, y) != first) return false;
    return true;
}

std::vector<std::string> WindowPicture::Faults() const {
    std::vector<std::string> faults;
    detail::WindowData* top = detail::WindowRegistry::Find(m_hWnd);
    if (top == nullptr || !top->widget) return {"the window is gone"};
    QWidget& window = *top->widget;
    const QRect framed = detail::MonitorFit::Framed(window);
    const QRect area = detail::MonitorFit::WorkArea(framed);
    if (!area.isEmpty() && !area.contains(framed))
        faults.push_back("the window lies outside its monitor's work area");
    const detail::WindowScroller* scroller = detail::WindowScroller::Of(window);
    const QRect whole = scroller != nullptr ? QRect(QPoint(0, 0), scroller->Contents()) : window.rect();
    const QPoint offset = scroller != nullptr ? scroller->Offset() : QPoint();
    for (HWND h : detail::WindowRegistry::Dependants(m_hWnd)) {
        detail::WindowData* wd = detail::WindowRegistry::Find(h);
        if (wd == nullptr || !(wd->style & WS_CHILD) || !wd->widget || !wd->widget->isVisibleTo(&window)) continue;
        // mapTo below needs the window to be an ancestor of the widget, so a control in another
        // top-level widget is passed over.
        if (wd->widget->parentWidget() == nullptr || wd->widget->window() != &window) continue;
        QWidget& widget = *wd->widget;
        // Where the control shows now, in window coordinates. Adding the scroll offset gives its
        // place in the contents: one shown at y = -40 with an offset of 100 lies at y = 60.
        const QRect rect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
        // In a window cut to its monitor the edge that counts is that of what it scrolls over:
        // a control the monitor's edge cuts is scrolled into view.
        const QRect placed = rect.translated(offset);
        // A control wholly beyond the window's edge is one a window's smaller form leaves out on
        // purpose (nothing of it shows); one the edge cuts shows in part.
        if (!whole.intersects(placed)) continue;
        if (!whole.contains(placed)) faults.push_back(Describe(*wd) + ": is cut by the window's edge");
        // The picture holds only the part scrolled into view, so this uses rect and not placed. A
        // control scrolled right out would give an empty area, which Blank calls blank, hence the
        // test that it meets the window first.
        if (!ShowsNothing(*wd) && window.rect().intersects(rect) && Blank(rect))
            faults.push_back(Describe(*wd) + ": not drawn");
        if (!IsClass(*wd, WC_BUTTON) || (wd->style & BS_MULTILINE)) continue;
        const DWORD type = wd->style & BS_TYPEMASK;
        // The width left for the text: a tick box 100 pixels wide with an indicator of 13 and a
        // spacing of 6 leaves 81, so a text of 81 passes and one of 82 is reported.
        int room = widget.width();
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
            room -= 4;
        else if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            room -= widget.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &widget) +
                    widget.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &widget);
        else
            continue;
        if (TextWidth(*wd, widget) > room) faults.push_back(Describe(*wd) + ": its text is wider than the control");
    }
    return faults;
}

std::vector<std::string> WindowPicture::OutOfReach(const CWnd& window) {
    std::vector<std::string> faults;
    detail::WindowData* top = detail::WindowRegistry::Find(window.m_hWnd);
    if (top == nullptr || !top->widget) return {"the window is gone"};
    QWidget& w = *top->widget;
    detail::WindowScroller* scroller = detail::WindowScroller::Of(w);
    // The client area less the shown scroll bars: a horizontal bar at y = 580 makes 579 the last
    // clear row. Only direct children are asked for, so a bar inside a control takes nothing away.
    const auto view = [&w] {
        QRect r = w.rect();
        for (QScrollBar* bar : w.findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!bar->isVisibleTo(&w)) continue;
            if (bar->orientation() == Qt::Horizontal) r.setBottom(std::min(r.bottom(), bar->y() - 1));
            else r.setRight(std::min(r.right(), bar->x() - 1));
        }
        return r;
    };
    for (HWND h : detail::WindowRegistry::Dependants(window.m_hWnd)) {
        detail::WindowData* wd = detail::WindowRegistry::Find(h);
        if (wd == nullptr || !(wd->style & WS_CHILD) || !wd->widget || !wd->widget->isVisibleTo(&w)) continue;
        if (wd->widget->parentWidget() == nullptr || wd->widget->window() != &w) continue;
        QWidget& widget = *wd->widget;
        // Measured afresh at each call, because EnsureVisible may move the widget between one call
        // and the next.
        const auto rect = [&] { return QRect(widget.mapTo(&w, QPoint(0, 0)), widget.size()); };
        // One wholly beyond the window's edge is left out on purpose, as above.
        const QRect whole = scroller != nullptr ? QRect(QPoint(0, 0), scroller->Contents()) : w.rect();
        if (!whole.intersects(rect().translated(scroller != nullptr ? scroller->Offset() : QPoint()))) continue;
        if (scroller != nullptr) {
            // EnsureVisible is given a place in the contents, so the current offset is added to
            // the window coordinates.
            scroller->EnsureVisible(rect().translated(scroller->Offset()));
            QCoreApplication::processEvents();
        }
        // One larger than the view is reached where it fills the view across that way.
        const QRect v = view(), r = rect();
        // With a view from 0 to 399, a control 500 wide at -50 ends at 449 and fills the view, so
        // it passes; at 10 it leaves a gap on the left and is reported.
        const bool across = r.width() <= v.width() ? r.left() >= v.left() && r.right() <= v.right()
                                                   : r.left() <= v.left() && r.right() >= v.right();
        const bool down = r.height() <= v.height() ? r.top() >= v.top() && r.bottom() <= v.bottom()
                                                   : r.top() <= v.top() && r.bottom() >= v.bottom();
        if (!across || !down) faults.push_back(Describe(*wd) + ": cannot be brought into view");
    }
    return faults;
}

}  // namespace korvane::test
