#pragma once
// A top-level window as the operator sees it, for pixel tests: grabbed after every control
// has painted once and settled its colours (a control that takes its colours from its parent
// while it paints shows them from its second paint on), with the checks that catch a window
// drawn wrong: a shown control whose area is one flat colour (not drawn, or painted over by a
// sibling), a push button or tick box whose text is wider than the control, a control cut by
// the window's edge (one wholly beyond it is left out on purpose and not looked at; in a window
// cut to its monitor, the edge of what it scrolls over), and the window lying outside the
// monitor's work area.

#include <QImage>
#include <QRect>

#include <string>
#include <vector>

#include "framework/windows/WinDefs.h"

namespace korvane {
class CWnd;
}

namespace korvane::test {

class WindowPicture {
public:
    explicit WindowPicture(const CWnd& window);

    const QImage& Image() const { return m_image; }
    // True when the rectangle (in the window's client coordinates) holds one colour only.
    bool Blank(const QRect& area) const;
    // What is wrong with the picture, one line per control ("<id> <text>: <fault>"); empty when
    // every shown control is drawn, its text fits and it lies on the screen.
    std::vector<std::string> Faults() const;
    // The shown controls of a window that cannot be brought wholly into view, one line per
    // control as above: in a window cut to its monitor each is scrolled into view in turn (the
    // scroll is left where the last one took it) and looked for clear of the scroll bars (one
    // larger than the part the bars leave clear, for filling it that way).
    static std::vector<std::string> OutOfReach(const CWnd& window);

private:
    HWND m_hWnd = nullptr;
    QImage m_image;
};

}  // namespace korvane::test
