#pragma once
// A user at a popup menu, for tests: while it lives, each popup menu that opens is read (its
// items' texts, "-" for a separator) and the item whose text contains the chosen words is
// clicked with the mouse; with no such item the menu is closed.

#include <QTimer>

#include <string>
#include <vector>

namespace korvane::test {

class PopupClicker {
public:
    explicit PopupClicker(std::string choose);

    // The texts of the items of every popup seen, in order.
    std::vector<std::string> texts;
    int popups = 0;

private:
    void Look();

    std::string m_choose;
    QTimer m_timer;
};

}  // namespace korvane::test
